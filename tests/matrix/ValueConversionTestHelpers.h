#pragma once

#include "matrix/DeviceValue.h"
#include "matrix/RegisterImage.h"
#include "matrix/ValueBytes.h"
#include "matrix/ValueConversion.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Test fixtures for value conversions: hand-made definitions and a register source that counts
// its reads.
namespace ConversionTest {

// A definition of one type as the catalogue would build it: register 100, the type's register
// count, flags from type and format, used by the version with bit 1.
inline std::unique_ptr<CDeviceValue> MakeValue(eValueType type, const QString& format = QStringLiteral("%d"),
                                               int registerCount = -1)
{
    auto value = std::make_unique<CDeviceValue>();
    value->macro = QStringLiteral("TestValue");
    value->type = type;
    value->format = format;
    value->registerNumber = 100;
    value->registerCount = registerCount >= 0 ? registerCount : std::max(1, TypeRegisterCount(type));
    value->isUnsigned = IsUnsignedValueType(type);
    value->isHexInput = format.endsWith(u'x') || format.endsWith(u'X');
    value->versionMask = 1;
    value->coordLetters = QStringLiteral("C");
    value->coordNumber = 1;
    return value;
}

// A register image that counts the reads.
class CTestRegisters : public CRegisterImage
{
public:
    bool Read(int registerNumber, int count, quint8* wireBytes) const override
    {
        ++reads;
        return CRegisterImage::Read(registerNumber, count, wireBytes);
    }

    mutable int reads = 0;
};

// The wire bytes of a hexadecimal text ("12 34" style spaces allowed).
inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Host bytes as wire-order hexadecimal, upper case, for comparing written values.
inline QString WireHex(eValueType type, const QByteArray& hostBytes)
{
    return QString::fromLatin1(SwapWireOrder(type, hostBytes).toHex().toUpper());
}

} // namespace ConversionTest
