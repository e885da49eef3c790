/*
 * Byte-building helpers for the Modbus tests: literal bytes, appending a CRC and the texts of a
 * log.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusFrame.h"

namespace ModbusTest {
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

QByteArray WithCrc(QByteArray bytes)
{
    const int length = static_cast<int>(bytes.size());
    // Makes two bytes of room for the CRC, which covers the first length bytes.
    bytes.resize(length + 2);
    AppendModbusCrc(reinterpret_cast<uint8_t*>(bytes.data()), length);
    return bytes;
}

QStringList Texts(const CModbusLog& log)
{
    QStringList texts;
    for (const CModbusLog::sEntry& entry : log.Entries())
        texts.append(entry.text);
    return texts;
}
} // namespace ModbusTest
