#pragma once

#include <cstdint>

// The connection a Modbus master's worker talks through: a COM port (RTU) or a TCP
// connection. Every operation runs on the worker thread; each logs its own failures through
// the device's reporter.
class IModbusTransport
{
public:
    virtual ~IModbusTransport() = default;

    // True while the connection must be (re)made: after new settings, a request to reopen,
    // or a failure that lost the connection.
    virtual bool ConnectPending() const = 0;
    // Closes what is open and makes the connection; false (with the reason logged) when that
    // failed, which leaves ConnectPending set so that the next pass tries again.
    virtual bool Connect() = 0;
    virtual bool IsConnected() const = 0;
    virtual void Close() = 0;

    // Sends a unit frame (address, function code, data) of at most kModbusRequestSize - 2
    // bytes in the transport's envelope.
    virtual bool SendFrame(const uint8_t* frame, int length) = 0;
    // Receives the answer's unit frame into buffer; *length is its size. The function code
    // (3, 16 or 20) only names the request in messages.
    virtual bool ReceiveFrame(uint8_t* buffer, int capacity, int* length, int functionCode) = 0;
};
