/*
 * Serves Modbus TCP on a loopback port for a set of simulated devices. Open binds the listening
 * socket and registers it with the event loop. Each accepted socket becomes an sConnection stored
 * under a growing id, and the loop callbacks look it up again by that id, so a callback for a
 * connection closed in between does nothing. Received bytes collect in the connection's input
 * buffer, and ProcessInput cuts complete MBAP frames out of it and hands each unit frame to the
 * device with that unit identifier. Answers go through the output buffer, written at once and
 * again whenever the socket reports it writable; a delayed answer holds a timer that stops later
 * requests of the connection until it has been sent.
 */
#include "SimTcpServer.h"

#include "SimDevice.h"
#include "SimEventLoop.h"
#include "SimIo.h"
#include "SimModbusPdu.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kTcpHeaderSize = 6;
constexpr int kMaxUnitFrame = 254; // address + the largest PDU
} // namespace

CSimTcpPort::CSimTcpPort(CSimEventLoop& loop, int port) : m_loop(loop), m_port(port)
{
}

CSimTcpPort::~CSimTcpPort()
{
    // CloseConnection erases the first entry each time, so the loop ends; erasing inside a
    // range-for would invalidate its iterator.
    while (!m_connections.empty())
        CloseConnection(m_connections.begin()->first);
    StopListening();
}

bool CSimTcpPort::Open(QString* error)
{
    if (!Listen(error))
        return false;
    UpdateListening();
    return true;
}

bool CSimTcpPort::Listen(QString* error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const int one = 1;
    // SO_REUSEADDR lets the port be bound again while earlier connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_port));
    // Only the loopback address: the port is reachable from this machine alone.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        if (error)
            *error = QStringLiteral("TCP port %1: %2").arg(m_port).arg(QString::fromLocal8Bit(strerror(errno)));
        close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    // With port 0 the system chose the port; reading it back makes Port() report the real number.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    m_listenFd = fd;
    m_loop.Watch(fd, POLLIN, [this](short) { OnAccept(); });
    return true;
}

void CSimTcpPort::StopListening()
{
    if (m_listenFd < 0)
        return;
    m_loop.Unwatch(m_listenFd);
    close(m_listenFd);
    m_listenFd = -1;
}

bool CSimTcpPort::RefusesAll() const
{
    for (CSimDevice* device : m_devices) {
        const CSimFaults& faults = device->Faults();
        // A fraction of 1.0 or more refuses every connection, so the port stops listening; a
        // smaller fraction is drawn per connection in OnAccept.
        if (faults.IsOn(eSimFault::RefuseConnection) && faults.Fraction(eSimFault::RefuseConnection) >= 1.0)
            return true;
    }
    return false;
}

void CSimTcpPort::UpdateListening()
{
    if (RefusesAll())
        StopListening();
    else if (m_listenFd < 0)
        Listen(nullptr); // the port was ours a moment ago; a failure leaves it closed
}

void CSimTcpPort::OnAccept()
{
    // Accepts until no connection is pending: on the non-blocking socket accept4 then fails and
    // the loop returns.
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        bool refuse = int(m_connections.size()) >= kMaxConnections;
        for (CSimDevice* device : m_devices)
            refuse = device->Faults().DrawRefuse() || refuse;
        if (refuse) {
            // Reset rather than a graceful close: the master sees the connection refused.
            const linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(fd);
            continue;
        }
        auto connection = std::make_unique<sConnection>();
        connection->id = m_nextConnectionId++;
        connection->fd = fd;
        const uint64_t id = connection->id;
        m_connections.emplace(id, std::move(connection));
        // The callback captures the id, not the pointer, so after CloseConnection it finds nothing
        // instead of touching freed memory.
        m_loop.Watch(fd, POLLIN, [this, id](short revents) { OnConnection(id, revents); });
    }
}

CSimTcpPort::sConnection* CSimTcpPort::Connection(uint64_t id)
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void CSimTcpPort::OnConnection(uint64_t id, short revents)
{
    sConnection* connection = Connection(id);
    if (!connection)
        return;
    // Pending output is flushed before new input is read, which may add more to it.
    if (revents & POLLOUT)
        Flush(*connection);
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        if (SimIo::ReadAvailable(connection->fd, connection->input) == SimIo::eRead::Closed) {
            CloseConnection(id); // closed by the master, or broken
            return;
        }
        ProcessInput(*connection);
    }
}

CSimDevice* CSimTcpPort::DeviceFor(uint8_t unit) const
{
    for (CSimDevice* device : m_devices) {
        if (device->Address() == unit)
            return device;
    }
    return nullptr;
}

void CSimTcpPort::ProcessInput(sConnection& connection)
{
    const uint64_t id = connection.id;
    // The MBAP header is transaction id, protocol id and length, two bytes each; length counts the
    // unit id and the PDU. For example, a read of holding registers has length 6 and makes a
    // 12-byte frame. While an answer is pending the loop stops, and the timer callback resumes it.
    while (connection.pendingTimer == 0 && connection.input.size() >= kTcpHeaderSize) {
        const int length = SimModbus::ReadU16(connection.input, 4);
        // A length of at least 2 guarantees the unit id and function code that unitFrame[0] and
        // unitFrame[1] read below.
        if (length < 2 || length > kMaxUnitFrame) {
            CloseConnection(id); // not Modbus TCP: a device drops such a connection
            return;
        }
        if (connection.input.size() < kTcpHeaderSize + length)
            return;
        // The answer reuses the transaction and protocol id so the master can match it; only the
        // length is rewritten.
        const QByteArray header = connection.input.left(4);
        const bool modbus = SimModbus::ReadU16(header, 2) == 0;
        const QByteArray unitFrame = connection.input.mid(kTcpHeaderSize, length);
        connection.input.remove(0, kTcpHeaderSize + length);
        if (!modbus)
            continue; // another protocol identifier: ignored

        sSimAnswer answer;
        if (CSimDevice* device = DeviceFor(uint8_t(unitFrame[0]))) {
            answer = device->Answer(unitFrame);
        } else {
            answer.send = true;
            // No device has this unit id: the gateway answers exception 11 itself.
            answer.unitFrame = SimModbus::ExceptionFrame(uint8_t(unitFrame[0]), uint8_t(unitFrame[1]),
                                                         SimModbus::EX_GATEWAY_TARGET);
        }
        if (answer.closeConnection) {
            CloseConnection(id);
            return;
        }
        if (!answer.send)
            continue;
        QByteArray frame = header;
        SimModbus::AppendU16(frame, uint16_t(answer.unitFrame.size()));
        frame.append(answer.unitFrame);
        if (answer.delayMs <= 0) {
            Send(connection, frame);
            continue;
        }
        // The frame is captured by value because the connection may be gone when the timer fires;
        // that is checked through the id.
        connection.pendingTimer = m_loop.AddTimer(std::chrono::milliseconds(answer.delayMs), [this, id, frame] {
            sConnection* later = Connection(id);
            if (!later)
                return;
            later->pendingTimer = 0;
            Send(*later, frame);
            // Resumes the requests that arrived while this answer was held back.
            if (Connection(id))
                ProcessInput(*later);
        });
    }
}

void CSimTcpPort::Send(sConnection& connection, const QByteArray& bytes)
{
    connection.output.append(bytes);
    Flush(connection);
}

void CSimTcpPort::Flush(sConnection& connection)
{
    // A master that is gone is noticed (and closed) by the read side.
    SimIo::WritePending(connection.fd, connection.output, true);
    // POLLOUT is watched only while output is pending; otherwise poll would report the socket
    // writable again and again.
    m_loop.SetEvents(connection.fd, connection.output.isEmpty() ? POLLIN : short(POLLIN | POLLOUT));
}

void CSimTcpPort::CloseConnection(uint64_t id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    if (it->second->pendingTimer)
        m_loop.CancelTimer(it->second->pendingTimer);
    m_loop.Unwatch(it->second->fd);
    close(it->second->fd);
    m_connections.erase(it);
}
