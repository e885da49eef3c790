/*
 * Carries Modbus TCP frames for the worker thread. The window thread stores address and port under
 * m_lock and raises m_reconnect; the worker sees ConnectPending and calls Connect. Connect
 * resolves the name and connects, with both steps waiting on the stop event, and then sets the
 * socket's timeouts. SendFrame puts the TCP header in front of a frame and sends it in one call;
 * ReceiveFrame reads the header and then the byte count it announces. Each failure that may leave
 * the stream out of step goes through Fail or FailConnect, which log and set m_reconnect; a stop
 * (ECANCELED) returns false with neither.
 */
#include "modbus/TcpTransport.h"

#include "base/UserPrompt.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusReporter.h"
#include "modbus/StopEvent.h"
#include "modbus/SystemError.h"

#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
// The address as the resolver takes it: plain ASCII, an international host name in its
// ASCII form. False for a text that has no such form.
bool ToAscii(const QString& address, QByteArray* ascii)
{
    if (address.contains(QChar(0)))
        return false;
    // Pure ASCII text passes through toLatin1 unchanged. One character at or above 0x80 sends the
    // whole text through QUrl::toAce, which gives the IDNA ASCII form or an empty array when the
    // name has none.
    bool plain = true;
    for (QChar c : address)
        plain = plain && c.unicode() < 0x80;
    *ascii = plain ? address.toLatin1() : QUrl::toAce(address);
    return !ascii->isEmpty();
}
} // namespace

CTcpTransport::CTcpTransport(const CModbusReporter& reporter, CStopEvent& stopEvent)
    : m_reporter(reporter)
    , m_stopEvent(stopEvent)
{
}

// Only the copy under m_lock and the atomic flag are touched here, so the window thread never
// waits on the socket. The running connection stays as it is until the worker calls Connect.
void CTcpTransport::ApplySettings(const QString& address, int port)
{
    std::lock_guard guard(m_lock);
    m_address = address;
    m_port = port;
    m_reconnect = true;
}

// Leaves m_reconnect as it was, so closing alone does not ask for a new connection.
void CTcpTransport::Close()
{
    m_socket.Close();
    m_connected = false;
}

// An empty message stands for a stop or an unreadable outcome, and nothing is logged. m_connected
// is already false from the Close at the start of ConnectTcp.
bool CTcpTransport::FailConnect(const QString& message)
{
    if (!message.isEmpty())
        m_reporter.Log(message);
    m_socket.Close();
    m_reconnect = true;
    return false;
}

// Order: close, clear the flag, copy the settings, create the socket, check and convert the
// address, resolve, connect, set the timeouts. Every failure after Create goes through
// FailConnect, which closes the new socket again.
bool CTcpTransport::ConnectTcp()
{
    Close();
    // Cleared before the settings are read: a change that arrives meanwhile sets it again.
    m_reconnect = false;
    QString address;
    int port = 0;
    {
        std::lock_guard guard(m_lock);
        address = m_address;
        // Only the low 16 bits count: a port of 70000 becomes 70000 - 65536 = 4464.
        port = m_port & 0xFFFF;
    }
    int error = 0;
    if (!m_socket.Create(&error))
        return FailConnect(FormatText(QStringLiteral("Create Socket: %s"), SystemErrorText(error)));
    if (address.isEmpty())
        return FailConnect(QStringLiteral("IP-Address missing"));
    QByteArray ascii;
    if (!ToAscii(address, &ascii))
        return FailConnect(FormatText(QStringLiteral("Can't convert %s to ASCII"), address));
    uint32_t ipv4 = 0;
    switch (ResolveIPv4(ascii, &ipv4, m_stopEvent)) {
    case eResolve::Resolved:
        break;
    case eResolve::Failed:
        return FailConnect(FormatText(QStringLiteral("Invalid IP-Address %s"), address));
    case eResolve::Stopped:
        // A stop logs nothing but still asks for a connection, so the next run tries again.
        return FailConnect(QString());
    }

    // The mask above keeps port within 0..65535, so the cast loses nothing.
    switch (m_socket.Connect(ipv4, static_cast<uint16_t>(port), m_stopEvent, &error)) {
    case CTcpSocket::eConnect::Connected:
        break;
    case CTcpSocket::eConnect::Failed:
        return FailConnect(FormatText(QStringLiteral("Socket connect: %s"), SystemErrorText(error)));
    case CTcpSocket::eConnect::WaitFailed:
        return FailConnect(FormatText(QStringLiteral("Socket connect: WaitForMultipleEvents failed %s"), SystemErrorText(error)));
    case CTcpSocket::eConnect::NoConnectEvent:
        return FailConnect(QStringLiteral("Socket connect: Timeout"));
    case CTcpSocket::eConnect::Stopped:
    case CTcpSocket::eConnect::StateUnknown:
        return FailConnect(QString());
    }
    m_reporter.Log(FormatText(QStringLiteral("Socket connected to %s port %d"), address, port));
    // The timeouts come only after the connect, which ran non-blocking. From here each Send and
    // Receive waits at most kSocketTimeoutMs, and a Receive ends with ECANCELED once the stop
    // descriptor is readable.
    m_socket.SetTimeouts(kSocketTimeoutMs, m_stopEvent.Descriptor());
    m_connected = true;
    return true;
}

bool CTcpTransport::Fail(const QString& message)
{
    m_reporter.Log(message);
    m_reconnect = true;
    return false;
}

bool CTcpTransport::SendFrame(const uint8_t* frame, int length)
{
    // A frame that does not fit the packet is refused without a log or a reconnect request, so the
    // connection stays untouched.
    if (length < 1 || length + 2 > kModbusRequestSize)
        return false;
    uint8_t packet[kModbusTcpHeaderSize + kModbusRequestSize];
    WriteModbusTcpHeader(packet, length);
    std::memcpy(packet + kModbusTcpHeaderSize, frame, static_cast<size_t>(length));
    const int total = length + kModbusTcpHeaderSize;
    int error = 0;
    // A single Send call: a partial send is not retried but counts as a failure, e.g. 8 of 12
    // bytes logs "nbytes=8 buflen+6=12".
    const int sent = m_socket.Send(packet, total, &error);
    if (sent < 0)
        return Fail(FormatText(QStringLiteral("Send : %s"), SystemErrorText(error)));
    if (sent < total)
        return Fail(FormatText(QStringLiteral("Send failed nbytes=%d buflen+6=%d"), sent, total));
    return true;
}

bool CTcpTransport::ReceiveFrame(uint8_t* buffer, int capacity, int* length, int)
{
    uint8_t header[kModbusTcpHeaderSize];
    int error = 0;
    const int headerBytes = m_socket.Receive(header, kModbusTcpHeaderSize, &error);
    // A stop returns without Fail: nothing is logged and no reconnect is requested.
    if (headerBytes < 0 && error == ECANCELED)
        return false; // the master stops
    // A timeout is counted, then falls through to Fail below, so it is logged and the connection
    // is made again.
    if (headerBytes < 0 && error == ETIMEDOUT)
        m_reporter.Statistics().CountTimeout();
    if (headerBytes < 0)
        return Fail(FormatText(QStringLiteral("Receive Header: %s"), SystemErrorText(error)));
    if (headerBytes == 0)
        return Fail(QStringLiteral("Receive Header: Connection closed gracefully"));
    if (headerBytes != kModbusTcpHeaderSize)
        return Fail(FormatText(QStringLiteral("Receive Header failed nbytes=%d"), headerBytes));
    // Checked against capacity before any data is read, so an oversized announcement never writes
    // past buffer.
    const int announced = ModbusTcpHeaderLength(header);
    if (announced > capacity)
        return Fail(FormatText(QStringLiteral("Receive Buffer Overflow len=%d"), announced));
    // A header that announces no data gets none: a receive of nothing reads like a closed
    // connection, and the connection is made again.
    const int received = announced > 0 ? m_socket.Receive(buffer, announced, &error) : 0;
    if (received < 0 && error == ECANCELED)
        return false;
    if (received < 0)
        return Fail(FormatText(QStringLiteral("Receive: %s"), SystemErrorText(error)));
    if (received == 0)
        return Fail(QStringLiteral("Receive: Connection closed gracefully"));
    // The rest of a short answer may still come and would be read as the next answer: a new
    // connection starts clean.
    if (received != announced)
        return Fail(FormatText(QStringLiteral("Receive Data failed nbytes=%d len=%d"), received, announced));
    *length = announced;
    // Only a complete answer pauses, and the pause blocks the worker thread itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterResponseMs));
    return true;
}
