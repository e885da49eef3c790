/*
 * Wraps an IPv4 TCP socket and resolves host names for the Modbus TCP transport. Connect runs
 * non-blocking so its wait can also watch the stop event, then goes back to blocking; Send relies
 * on the send timeout from SetTimeouts, while Receive times itself with poll against the stored
 * receive timeout and stop descriptor. Name look-ups run on a detached thread that reports through
 * an eventfd, so a stop ends the wait at once.
 */
#include "modbus/TcpSocket.h"

#include "modbus/StopEvent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A receive or send timeout shows as "would block"; callers report it as a timeout.
int TimeoutAsTimedOut(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK ? ETIMEDOUT : error;
}

void SetBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}
} // namespace

CTcpSocket::~CTcpSocket()
{
    Close();
}

bool CTcpSocket::Create(int* error)
{
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) {
        *error = errno;
        return false;
    }
    return true;
}

void CTcpSocket::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

CTcpSocket::eConnect CTcpSocket::Connect(uint32_t ipv4, uint16_t port, CStopEvent& stop, int* error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = ipv4;

    // Non-blocking so that connect returns EINPROGRESS instead of waiting for the handshake.
    SetBlocking(m_fd, false);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            *error = errno;
            return eConnect::Failed;
        }
        pollfd entries[2] = {{stop.Descriptor(), POLLIN, 0}, {m_fd, POLLOUT, 0}};
        int ready;
        // No time limit: only the handshake's end or the stop event ends this wait.
        while ((ready = poll(entries, 2, -1)) < 0 && errno == EINTR) {
        }
        if (ready <= 0 || (entries[0].revents | entries[1].revents) & POLLNVAL) {
            *error = ready < 0 ? errno : EBADF;
            return eConnect::WaitFailed;
        }
        // The stop wins over a connect result arriving with it, and is reset here because the
        // caller gets Stopped.
        if (entries[0].revents & POLLIN) {
            stop.Reset();
            return eConnect::Stopped;
        }
        int outcome = 0;
        socklen_t size = sizeof outcome;
        // SO_ERROR holds the outcome of the non-blocking connect: 0 on success, else the
        // handshake's errno.
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0)
            return eConnect::StateUnknown;
        if (outcome != 0) {
            *error = outcome;
            return eConnect::Failed;
        }
        if (!(entries[1].revents & POLLOUT))
            return eConnect::NoConnectEvent;
    }
    SetBlocking(m_fd, true);
    return eConnect::Connected;
}

void CTcpSocket::SetTimeouts(int milliseconds, int stopDescriptor)
{
    const timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Only the send timeout goes to the socket; Receive uses m_receiveTimeoutMs and m_stopFd with
    // poll.
    m_receiveTimeoutMs = milliseconds;
    m_stopFd = stopDescriptor;
}

int CTcpSocket::Send(const uint8_t* data, int length, int* error)
{
    ssize_t sent;
    // MSG_NOSIGNAL turns a closed peer into EPIPE rather than SIGPIPE; the count sent may be below
    // length.
    while ((sent = send(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent < 0)
        *error = TimeoutAsTimedOut(errno);
    return static_cast<int>(sent);
}

int CTcpSocket::Receive(uint8_t* buffer, int length, int* error)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole call: bytes already in are returned when it passes, ETIMEDOUT
    // only when none came.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_receiveTimeoutMs);
    int done = 0;
    while (done < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entries[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = poll(entries, m_stopFd >= 0 ? 2 : 1, int(std::max<long long>(0, left)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            *error = errno;
            return -1;
        }
        if (m_stopFd >= 0 && (entries[1].revents & POLLIN)) {
            *error = ECANCELED; // the master stops; the stop stays signalled for its other waits
            return -1;
        }
        if (ready == 0) {
            if (done > 0)
                return done;
            *error = ETIMEDOUT;
            return -1;
        }
        const ssize_t received = recv(m_fd, buffer + done, static_cast<size_t>(length - done), MSG_DONTWAIT);
        // The peer's close returns what arrived, possibly 0 with *error untouched.
        if (received == 0)
            return done; // the peer closed
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            *error = errno;
            return -1;
        }
        done += static_cast<int>(received);
    }
    return done;
}

namespace {
bool SystemResolve(const QByteArray& host, uint32_t* ipv4)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// Atomic so that a replacement resolver can be set while look-ups load it.
std::atomic<HostResolver> g_resolver{&SystemResolve};

bool IsDottedAddress(const QByteArray& host, uint32_t* ipv4)
{
    in_addr numeric{};
    // A numeric host is never passed to the resolver.
    if (!inet_aton(host.constData(), &numeric))
        return false;
    *ipv4 = numeric.s_addr;
    return true;
}

// One look-up on its own thread; whoever ends last frees it.
struct sLookup
{
    QByteArray host;
    uint32_t address = 0;
    std::atomic<bool> found{false};
    // The look-up thread writes here when done; without an eventfd the caller resolves on its own
    // thread.
    int done = eventfd(0, EFD_CLOEXEC);
    ~sLookup()
    {
        if (done >= 0)
            close(done);
    }
};
} // namespace

void SetHostResolver(HostResolver resolver)
{
    g_resolver = resolver ? resolver : &SystemResolve;
}

bool ResolveIPv4(const QByteArray& host, uint32_t* ipv4)
{
    return IsDottedAddress(host, ipv4) || g_resolver.load()(host, ipv4);
}

eResolve ResolveIPv4(const QByteArray& host, uint32_t* ipv4, CStopEvent& stop)
{
    if (IsDottedAddress(host, ipv4))
        return eResolve::Resolved;
    // Shared ownership: the caller may return on a stop while the detached thread still runs, and
    // the last holder frees the look-up and its eventfd.
    auto lookup = std::make_shared<sLookup>();
    lookup->host = host;
    if (lookup->done < 0)
        return ResolveIPv4(host, ipv4) ? eResolve::Resolved : eResolve::Failed;
    try {
        // The resolver is loaded once, so a later SetHostResolver does not touch a look-up already
        // started.
        std::thread([lookup, resolver = g_resolver.load()] {
            uint32_t address = 0;
            if (resolver(lookup->host, &address)) {
                lookup->address = address;
                // Release here pairs with the acquire below, so the address is visible once found
                // reads true.
                lookup->found.store(true, std::memory_order_release);
            }
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(lookup->done, &one, sizeof one);
        }).detach();
    } catch (const std::system_error&) {
        return ResolveIPv4(host, ipv4) ? eResolve::Resolved : eResolve::Failed;
    }
    pollfd entries[2] = {{lookup->done, POLLIN, 0}, {stop.Descriptor(), POLLIN, 0}};
    int ready;
    while ((ready = poll(entries, 2, -1)) < 0 && errno == EINTR) {
    }
    // A finished look-up is taken over a stop seen at the same time; a failed poll also reports
    // Stopped, and the stop event is not reset.
    if (ready > 0 && (entries[0].revents & POLLIN)) {
        if (!lookup->found.load(std::memory_order_acquire))
            return eResolve::Failed;
        *ipv4 = lookup->address;
        return eResolve::Resolved;
    }
    return eResolve::Stopped;
}
