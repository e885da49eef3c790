#pragma once

#include "modbus/ModbusTransport.h"
#include "modbus/TcpSocket.h"

#include <QString>

#include <atomic>
#include <mutex>

class CModbusReporter;
class CStopEvent;

// Modbus TCP to a device's IP address and port. The window thread hands over the address
// (ApplySettings); the worker connects and talks. The connect waits for the master's stop
// event as well, so stopping never waits for the system's connect timeout. Every failure
// that leaves the connection in doubt asks for a fresh connection on the next pass.
class CTcpTransport final : public IModbusTransport
{
public:
    static constexpr int kSocketTimeoutMs = 2000;
    static constexpr int kPauseAfterResponseMs = 50;

    CTcpTransport(const CModbusReporter& reporter, CStopEvent& stopEvent);

    // Window thread. Takes the address (dotted IPv4 or host name) and port (its low 16 bits)
    // as the active ones and asks for a new connection.
    void ApplySettings(const QString& address, int port);

    // Worker thread.
    bool ConnectPending() const override { return m_reconnect; }
    bool Connect() override { return ConnectTcp(); }
    bool IsConnected() const override { return m_connected; }
    void Close() override;
    bool SendFrame(const uint8_t* frame, int length) override;
    // Reads the 6-byte header, then the unit frame it announces; after a complete answer it
    // pauses kPauseAfterResponseMs, so a device gets at most about 20 requests a second.
    bool ReceiveFrame(uint8_t* buffer, int capacity, int* length, int functionCode) override;

    bool ConnectTcp();

private:
    bool FailConnect(const QString& message);
    bool Fail(const QString& message);

    const CModbusReporter& m_reporter;
    CStopEvent& m_stopEvent;

    mutable std::mutex m_lock; // guards the active address and port
    QString m_address;
    int m_port = 502;
    std::atomic<bool> m_reconnect{false};

    // Worker only.
    CTcpSocket m_socket;
    bool m_connected = false;
};
