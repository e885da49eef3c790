#pragma once

#include <QString>
#include <QStringView>

#include <array>

// The value types of a register definition. The code is the type's position in this list and is
// what the catalogue (and its cache file) stores; the order never changes.
enum eValueType : int {
    T_HEAD16 = 0,
    T_MENU16,
    T_CODE16,
    T_UINT16,
    T_UINT32,
    T_HEX16,
    T_HEX32,
    T_INT16,
    T_INT32,
    T_COUNTER32,
    T_UNIXTIME32,
    T_FLOAT,
    T_DOUBLE,
    T_COUNTERFACTOR8_10,
    T_COUNTERFACTOR8_12,
    T_DATE8_6,
    T_TIME8_6,
    T_STRING8_8,
    T_STRING8_10,
    T_STRING8_12,
    T_COORDINATE16,
    T_MESSAGETYPE16,
    T_UNKNOWN,
    VALUE_TYPE_COUNT
};

// The type names as written in column 6 of a matrix row, indexed by type code.
inline constexpr std::array<const char*, VALUE_TYPE_COUNT> kValueTypeNames = {
    "head16_t",
    "menu16_t",
    "code16_t",
    "uint16_t",
    "uint32_t",
    "hex16_t",
    "hex32_t",
    "int16_t",
    "int32_t",
    "counter32_t",
    "unixTime32_t",
    "float",
    "double",
    "counterFactor8_10_t",
    "counterFactor8_12_t",
    "date8_6_t",
    "time8_6_t",
    "string8_8_t",
    "string8_10_t",
    "string8_12_t",
    "coordinate16_t",
    "messageType16_t",
    "unknown",
};

inline QString ValueTypeName(eValueType type)
{
    return type >= 0 && type < VALUE_TYPE_COUNT ? QString::fromLatin1(kValueTypeNames[type]) : QString();
}

// The code of a type name (exact, case-sensitive comparison); -1 for a name outside the list.
inline int ValueTypeFromName(QStringView name)
{
    for (int code = 0; code < VALUE_TYPE_COUNT; ++code) {
        if (name == QLatin1StringView(kValueTypeNames[code]))
            return code;
    }
    return -1;
}

// The types whose raw number is unsigned.
inline bool IsUnsignedValueType(eValueType type)
{
    return type == T_CODE16 || type == T_UINT16 || type == T_UINT32 || type == T_HEX16 || type == T_HEX32
        || type == T_COUNTER32;
}

// The 16- and 32-bit integer types (code16_t through counter32_t): formats "d", "u", "x", "X".
inline bool IsIntegerValueType(eValueType type)
{
    return type >= T_CODE16 && type <= T_COUNTER32;
}

inline bool IsFloatingValueType(eValueType type)
{
    return type == T_FLOAT || type == T_DOUBLE;
}
