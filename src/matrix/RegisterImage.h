#pragma once

#include "matrix/ValueConversion.h"

#include <QByteArrayView>
#include <QHash>
#include <QtGlobal>

// Register contents held in memory: a register source for conversions outside polling (the
// command-line tool, the benchmark, tests). A register that was never set cannot be read.
class CRegisterImage : public IRegisterSource
{
public:
    // Stores wire bytes (each register high byte first) from a register number on; an odd last
    // byte is ignored.
    void SetWire(int registerNumber, QByteArrayView wireBytes);
    // Stores a value's raw bytes in host order at its definition's registers.
    void SetValue(const CDeviceValue& value, QByteArrayView hostBytes);
    void Clear() { m_words.clear(); }

    bool Read(int registerNumber, int count, quint8* wireBytes) const override;

private:
    QHash<int, quint16> m_words;
};
