#pragma once

#include <QByteArray>

#include <cstdint>

class CStopEvent;

// An IPv4 stream socket for Modbus TCP (POSIX sockets). The connect runs non-blocking and
// waits for the socket together with a stop event, so a stopping master never waits for
// the system's connect timeout; afterwards the socket is blocking with send and receive
// timeouts.
class CTcpSocket
{
public:
    enum class eConnect {
        Connected,
        Failed,         // *error: the errno value of connect or of the connect's outcome
        Stopped,        // the stop event ended the wait
        WaitFailed,     // *error: the errno value of the wait
        NoConnectEvent, // the socket woke without a completed connect
        StateUnknown,   // the outcome could not be read
    };

    CTcpSocket() = default;
    ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    bool Create(int* error);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // ipv4 in network byte order.
    eConnect Connect(uint32_t ipv4, uint16_t port, CStopEvent& stop, int* error);
    // The send and receive timeouts; a receive also ends at once, failing with ECANCELED,
    // when the stop descriptor becomes readable.
    void SetTimeouts(int milliseconds, int stopDescriptor = -1);

    // One send call; the count sent, or -1 with *error. A timed-out send reports ETIMEDOUT.
    int Send(const uint8_t* data, int length, int* error);
    // One receive call that waits for all `length` bytes (or the timeout, or the peer's close);
    // the count received (0 when the peer closed), or -1 with *error. A timeout with
    // nothing received reports ETIMEDOUT.
    int Receive(uint8_t* buffer, int length, int* error);

private:
    int m_fd = -1;
    int m_receiveTimeoutMs = 0;
    int m_stopFd = -1;
};

// A dotted IPv4 address, else the first IPv4 address of a host name; false when neither.
bool ResolveIPv4(const QByteArray& host, uint32_t* ipv4);

enum class eResolve { Resolved, Failed, Stopped };
// ResolveIPv4 on a thread of its own, waited for together with the stop event: a look-up that
// hangs (an unreachable name server) never holds up a stopping master. The look-up goes on in
// the background until the system gives up.
eResolve ResolveIPv4(const QByteArray& host, uint32_t* ipv4, CStopEvent& stop);
// The function that looks host names up: the system's resolver; tests put a slow one in.
using HostResolver = bool (*)(const QByteArray& host, uint32_t* ipv4);
void SetHostResolver(HostResolver resolver);
