#pragma once

#include <QByteArray>

#include <cstdint>

// Small helpers for the server side of Modbus frames. A unit frame is the address followed by
// the function code and its data; RTU adds the CRC, TCP the 6-byte header.
namespace SimModbus {

enum eException : uint8_t {
    EX_ILLEGAL_FUNCTION = 1,
    EX_ILLEGAL_ADDRESS = 2,
    EX_ILLEGAL_VALUE = 3,
    EX_DEVICE_FAILURE = 4,
    EX_GATEWAY_PATH = 10,
    EX_GATEWAY_TARGET = 11,
};

inline uint16_t ReadU16(const QByteArray& bytes, int offset)
{
    return uint16_t((uint8_t(bytes[offset]) << 8) | uint8_t(bytes[offset + 1]));
}

inline void AppendU16(QByteArray& bytes, uint16_t value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

// An exception answer: address, function code | 0x80, exception code.
inline QByteArray ExceptionFrame(uint8_t address, uint8_t function, uint8_t code)
{
    QByteArray frame;
    frame.append(char(address));
    frame.append(char(function | 0x80));
    frame.append(char(code));
    return frame;
}

// Length of the RTU request (with CRC) that starts the buffer: the length when the function
// code tells it, 0 when more bytes are needed to tell, -1 for a function whose length only
// the end of the transmission tells.
inline int RtuRequestLength(const QByteArray& buffer)
{
    if (buffer.size() < 2)
        return 0;
    switch (uint8_t(buffer[1])) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return 8;
    case 15: case 16:
        return buffer.size() < 7 ? 0 : 9 + uint8_t(buffer[6]);
    case 20: case 21:
        return buffer.size() < 3 ? 0 : 5 + uint8_t(buffer[2]);
    default:
        return -1;
    }
}

} // namespace SimModbus
