/*
 * Keeps the register image of one simulated device. Build lays each value of a matrix version into
 * a 65536-word space, records which value owns each register and which registers are served, and
 * then writes every value's default. Words are stored in wire order. HostBytes and SetHostBytes
 * move a value's registers to and from host order through SwapWireOrder. EncodeNumber and
 * DecodeNumber map numbers to host bytes by the storage class of the type. Number and SetNumber
 * combine both steps, and lookups by macro find nothing until Build has run.
 */
#include "SimRegisters.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/ValueBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
template <typename T>
QByteArray NativeBytes(T value, int registerCount)
{
    // The buffer is the larger of the value's register bytes and the size of T. For example, a
    // uint16_t in 2 registers gives 4 bytes: the number in the first two and zeros after.
    QByteArray bytes(std::max<int>(2 * registerCount, int(sizeof(T))), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

template <typename T>
T FromNative(const QByteArray& bytes)
{
    T value{};
    // Input shorter than T yields a zero value instead of reading past the end.
    if (bytes.size() >= qsizetype(sizeof(T)))
        std::memcpy(&value, bytes.constData(), sizeof(T));
    return value;
}

template <typename T>
T ClampRound(double number)
{
    // NaN becomes 0 and out-of-range numbers saturate. For uint16_t, 70000.4 gives 65535 and -3.6
    // rounds to -4, which gives 0.
    if (std::isnan(number))
        return T(0);
    const double rounded = std::round(number);
    if (rounded <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (rounded >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(rounded);
}
} // namespace

CSimRegisters::CSimRegisters()
    : m_words(kRegisterSpace, 0), m_owner(kRegisterSpace, nullptr), m_served(kRegisterSpace, 0)
{
}

void CSimRegisters::Build(const CDeviceWerte& version, const sConversionDevice& conversion, QStringList* warnings)
{
    m_values.clear();
    m_byMacro.clear();
    for (CDeviceValue* value : version.Values()) {
        // Values without a register, or running past the space, are skipped. For example, register
        // 65535 with count 2 gives 65537, which is more than 65536.
        if (value->registerNumber < 1 || value->registerCount < 1
            || value->registerNumber + value->registerCount > kRegisterSpace)
            continue;
        m_values.append(value);
        // With duplicate macros, the first value laid out is the one Find returns.
        if (!m_byMacro.contains(value->macro))
            m_byMacro.insert(value->macro, value);
        const int first = value->registerNumber;
        const int last = first + value->registerCount - 1;
        for (int r = first; r <= last; ++r) {
            // Where values overlap, the value laid out first keeps the register.
            if (!m_owner[size_t(r)])
                m_owner[size_t(r)] = value;
        }
        // The served area reaches the block end register, but never ends before the value's last
        // register and never goes beyond register 65535.
        const int areaEnd = std::min(std::max(last, int(value->blockEndRegister)), kRegisterSpace - 1);
        for (int r = first; r <= areaEnd; ++r)
            m_served[size_t(r)] = 1;
    }
    for (CDeviceValue* value : m_values) {
        const QString text = value->defaultValue.trimmed();
        // Empty defaults and T_HEAD16 values are not written here; their registers stay as they
        // are, which is 0 after construction.
        if (text.isEmpty() || value->type == T_HEAD16)
            continue;
        if (value->type == T_MENU16) {
            bool ok = false;
            const uint index = text.toUInt(&ok);
            // A menu default is its index as a decimal integer and must fit one 16-bit word.
            if (ok && index <= 0xFFFF) {
                SetNumber(value, index);
                continue;
            }
        } else {
            QByteArray host;
            if (TextToRaw(conversion, value, text, host)) {
                SetHostBytes(value, host);
                continue;
            }
        }
        // Any default that failed its conversion lands here, and its registers are not written.
        if (warnings)
            *warnings << QStringLiteral("%1: default \"%2\" does not convert as %3, the value starts at 0")
                             .arg(value->macro, text, ValueTypeName(value->type));
    }
}

CDeviceValue* CSimRegisters::ValueAt(int registerNumber) const
{
    if (registerNumber < 0 || registerNumber >= kRegisterSpace)
        return nullptr;
    return m_owner[size_t(registerNumber)];
}

CDeviceValue* CSimRegisters::Find(const QString& macro) const
{
    return m_byMacro.value(macro, nullptr);
}

bool CSimRegisters::IsServed(int registerNumber) const
{
    return registerNumber >= 0 && registerNumber < kRegisterSpace && m_served[size_t(registerNumber)];
}

void CSimRegisters::Serve(int first, int count)
{
    for (int r = std::max(first, 0); r < std::min(first + count, kRegisterSpace); ++r)
        m_served[size_t(r)] = 1;
}

bool CSimRegisters::AreServed(int first, int count) const
{
    for (int r = first; r < first + count; ++r) {
        if (!IsServed(r))
            return false;
    }
    // A count of 0 or less gives false, even though the loop checks nothing.
    return count > 0;
}

bool CSimRegisters::Read(int registerNumber, int count, quint8* wireBytes) const
{
    if (!AreServed(registerNumber, count))
        return false;
    for (int i = 0; i < count; ++i) {
        const uint16_t word = Get(registerNumber + i);
        // High byte first, matching how the registers are kept.
        wireBytes[2 * i] = quint8(word >> 8);
        wireBytes[2 * i + 1] = quint8(word & 0xFF);
    }
    return true;
}

QByteArray CSimRegisters::HostBytes(const CDeviceValue* value) const
{
    const int count = value->registerCount;
    QByteArray wire(2 * count, '\0');
    for (int i = 0; i < count; ++i) {
        const uint16_t word = Get(value->registerNumber + i);
        wire[2 * i] = char(word >> 8);
        wire[2 * i + 1] = char(word & 0xFF);
    }
    // SwapWireOrder reorders the wire bytes into host order according to the value's type.
    return SwapWireOrder(value->type, wire);
}

void CSimRegisters::SetHostBytes(const CDeviceValue* value, const QByteArray& hostBytes)
{
    // The bytes are cut or zero-padded to exactly the value's register bytes before they are
    // swapped back to wire order.
    QByteArray host = hostBytes.left(2 * value->registerCount);
    host.resize(2 * value->registerCount, '\0');
    const QByteArray wire = SwapWireOrder(value->type, host);
    for (int i = 0; i < value->registerCount; ++i)
        Set(value->registerNumber + i, uint16_t((uint8_t(wire[2 * i]) << 8) | uint8_t(wire[2 * i + 1])));
}

namespace {
// How a type keeps its number in host order.
enum class eStorage { None, U16, I16, U32, I32, F32, F64 };

eStorage StorageOf(eValueType type)
{
    switch (type) {
    case T_MENU16:
    case T_CODE16:
    case T_UINT16:
    case T_HEX16:
    case T_COORDINATE16:
    case T_MESSAGETYPE16:
        return eStorage::U16;
    case T_INT16:
        return eStorage::I16;
    case T_UINT32:
    case T_HEX32:
    case T_COUNTER32:
        return eStorage::U32;
    case T_INT32:
    case T_UNIXTIME32:
        return eStorage::I32;
    case T_FLOAT:
        return eStorage::F32;
    case T_DOUBLE:
        return eStorage::F64;
    default:
        return eStorage::None;
    }
}
} // namespace

QByteArray CSimRegisters::EncodeNumber(eValueType type, int registerCount, double number)
{
    switch (StorageOf(type)) {
    case eStorage::U16:
        return NativeBytes(ClampRound<uint16_t>(number), registerCount);
    case eStorage::I16:
        return NativeBytes(ClampRound<int16_t>(number), registerCount);
    case eStorage::U32:
        return NativeBytes(ClampRound<uint32_t>(number), registerCount);
    case eStorage::I32:
        return NativeBytes(ClampRound<int32_t>(number), registerCount);
    case eStorage::F32:
        return NativeBytes(float(number), registerCount);
    case eStorage::F64:
        return NativeBytes(number, registerCount);
    case eStorage::None:
        break;
    }
    // An empty result marks a type without a number, so SetNumber writes nothing for it.
    return QByteArray();
}

double CSimRegisters::DecodeNumber(eValueType type, const QByteArray& hostBytes)
{
    switch (StorageOf(type)) {
    case eStorage::U16:
        return FromNative<uint16_t>(hostBytes);
    case eStorage::I16:
        return FromNative<int16_t>(hostBytes);
    case eStorage::U32:
        return FromNative<uint32_t>(hostBytes);
    case eStorage::I32:
        return FromNative<int32_t>(hostBytes);
    case eStorage::F32:
        return FromNative<float>(hostBytes);
    case eStorage::F64:
        return FromNative<double>(hostBytes);
    case eStorage::None:
        break;
    }
    // Types without numeric storage, such as texts, decode as NaN.
    return std::numeric_limits<double>::quiet_NaN();
}

double CSimRegisters::Number(const CDeviceValue* value) const
{
    return DecodeNumber(value->type, HostBytes(value));
}

void CSimRegisters::SetNumber(const CDeviceValue* value, double number)
{
    const QByteArray host = EncodeNumber(value->type, value->registerCount, number);
    if (!host.isEmpty())
        SetHostBytes(value, host);
}

double CSimRegisters::Number(const QString& macro) const
{
    const CDeviceValue* value = Find(macro);
    // A macro the version lacks reads as NaN, the same as a value without a number.
    return value ? Number(value) : std::numeric_limits<double>::quiet_NaN();
}

void CSimRegisters::SetNumber(const QString& macro, double number)
{
    if (const CDeviceValue* value = Find(macro))
        SetNumber(value, number);
}
