/*
 * Keeps register words in a hash keyed by register number. SetWire and SetValue fill it in wire
 * order, and Read hands the words back high byte first.
 */
#include "matrix/RegisterImage.h"

#include "matrix/ValueBytes.h"

void CRegisterImage::SetWire(int registerNumber, QByteArrayView wireBytes)
{
    // Bytes 12 34 56 stored at register 10 put 0x1234 at register 10. The lone 56 is ignored, and
    // existing words are overwritten.
    for (qsizetype i = 0; i + 1 < wireBytes.size(); i += 2)
        m_words.insert(registerNumber + int(i / 2), quint16(quint8(wireBytes[i]) << 8 | quint8(wireBytes[i + 1])));
}

void CRegisterImage::SetValue(const CDeviceValue& value, QByteArrayView hostBytes)
{
    SetWire(value.registerNumber, SwapWireOrder(value.type, hostBytes));
}

bool CRegisterImage::Read(int registerNumber, int count, quint8* wireBytes) const
{
    for (int i = 0; i < count; ++i) {
        const auto word = m_words.constFind(registerNumber + i);
        // A register that was never set stops the read with false, after the bytes of the earlier
        // registers are already written. A count of 0 returns true.
        if (word == m_words.constEnd())
            return false;
        wireBytes[2 * i] = quint8(*word >> 8);
        wireBytes[2 * i + 1] = quint8(*word & 0xFF);
    }
    return true;
}
