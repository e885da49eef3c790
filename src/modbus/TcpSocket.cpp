#include "modbus/TcpSocket.h"

#include "modbus/StopEvent.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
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

    SetBlocking(m_fd, false);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            *error = errno;
            return eConnect::Failed;
        }
        pollfd entries[2] = {{stop.Descriptor(), POLLIN, 0}, {m_fd, POLLOUT, 0}};
        int ready;
        while ((ready = poll(entries, 2, -1)) < 0 && errno == EINTR) {
        }
        if (ready <= 0 || (entries[0].revents | entries[1].revents) & POLLNVAL) {
            *error = ready < 0 ? errno : EBADF;
            return eConnect::WaitFailed;
        }
        if (entries[0].revents & POLLIN) {
            stop.Reset();
            return eConnect::Stopped;
        }
        int outcome = 0;
        socklen_t size = sizeof outcome;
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

void CTcpSocket::SetTimeouts(int milliseconds)
{
    const timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

int CTcpSocket::Send(const uint8_t* data, int length, int* error)
{
    ssize_t sent;
    while ((sent = send(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent < 0)
        *error = TimeoutAsTimedOut(errno);
    return static_cast<int>(sent);
}

int CTcpSocket::Receive(uint8_t* buffer, int length, int* error)
{
    ssize_t received;
    while ((received = recv(m_fd, buffer, static_cast<size_t>(length), MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    if (received < 0)
        *error = TimeoutAsTimedOut(errno);
    return static_cast<int>(received);
}

bool ResolveIPv4(const QByteArray& host, uint32_t* ipv4)
{
    in_addr numeric{};
    if (inet_aton(host.constData(), &numeric)) {
        *ipv4 = numeric.s_addr;
        return true;
    }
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
