#pragma once

#include "matrix/ValueConversion.h"
#include "matrix/ValueType.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CDeviceValue;
class CDeviceWerte;

// The holding registers of one simulated device, laid out by a matrix version. A register is
// served when a value covers it or when it lies inside a value's memory area: from the value's
// register up to its block end register (column 15), where the device answers unused
// registers with 0. Reading any other register gives exception 2. Registers keep wire order
// (high byte first), as the device sends them.
class CSimRegisters : public IRegisterSource
{
public:
    static constexpr int kRegisterSpace = 65536;

    CSimRegisters();

    // Lays out every value of the version and sets it to its matrix default, converted by its
    // type (menu values take the default as their index). Values whose default is empty start
    // at 0; a default that does not convert is listed in warnings and also starts at 0.
    void Build(const CDeviceWerte& version, const sConversionDevice& conversion, QStringList* warnings);

    // The values laid out, in the version's display order.
    const QList<CDeviceValue*>& Values() const { return m_values; }
    // The value whose registers include this register number, or nullptr.
    CDeviceValue* ValueAt(int registerNumber) const;
    // The value of a macro, or nullptr when the version has none.
    CDeviceValue* Find(const QString& macro) const;

    bool IsServed(int registerNumber) const;
    // Serves registers no value covers (identification registers the program always reads).
    void Serve(int first, int count);
    // Every register of [first, first + count) served.
    bool AreServed(int first, int count) const;

    uint16_t Get(int registerNumber) const { return m_words[size_t(registerNumber)]; }
    void Set(int registerNumber, uint16_t word) { m_words[size_t(registerNumber)] = word; }

    // IRegisterSource: wire bytes of served registers.
    bool Read(int registerNumber, int count, quint8* wireBytes) const override;

    // A value's registers in host order (the order conversions work in), and back.
    QByteArray HostBytes(const CDeviceValue* value) const;
    void SetHostBytes(const CDeviceValue* value, const QByteArray& hostBytes);

    // A value's number from its registers (NaN for types without a number).
    double Number(const CDeviceValue* value) const;
    // Stores a number in a value's registers by its type: integers are rounded and clamped to
    // the type's range, counters stay raw (the caller scales), texts are left alone.
    void SetNumber(const CDeviceValue* value, double number);
    // Convenience by macro; does nothing for a macro the version lacks.
    double Number(const QString& macro) const;
    void SetNumber(const QString& macro, double number);

    // Raw bytes (host order) encoding a number for a type of n registers; used for values
    // and for archive fields of the same types.
    static QByteArray EncodeNumber(eValueType type, int registerCount, double number);
    static double DecodeNumber(eValueType type, const QByteArray& hostBytes);

private:
    std::vector<uint16_t> m_words;
    std::vector<CDeviceValue*> m_owner;
    std::vector<uint8_t> m_served;
    QList<CDeviceValue*> m_values;
    QHash<QString, CDeviceValue*> m_byMacro;
};
