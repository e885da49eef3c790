#pragma once

#include "modbus/ModbusLog.h"
#include "support/QtPrint.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

// Small helpers shared by the Modbus tests.
namespace ModbusTest {
QByteArray Bytes(std::initializer_list<int> values);
// The bytes followed by their Modbus CRC.
QByteArray WithCrc(QByteArray bytes);
// The texts of a log, oldest first.
QStringList Texts(const CModbusLog& log);
inline const uint8_t* Data(const QByteArray& bytes) { return reinterpret_cast<const uint8_t*>(bytes.constData()); }
} // namespace ModbusTest
