/*
 * Tests the Modbus TCP transport against a scripted peer on loopback inside the same process.
 * CLoopbackDevice listens on an ephemeral loopback port and, on its own thread, accepts one
 * connection per script in order and runs that script on it. Scripts record each request they read
 * and write canned answers; tests read that record only after Finish has joined the thread. The
 * fixture wires a reporter that logs into m_log, plus a stop event, into the transport, and tests
 * judge it by return values, ConnectPending and the last logged text. The last test checks the
 * stop event's auto-reset behaviour on its own.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusFrame.h"
#include "modbus/ModbusReporter.h"
#include "modbus/StopEvent.h"
#include "modbus/TcpTransport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ModbusTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// A listening socket on 127.0.0.1 with an ephemeral port.
int Listen(int backlog, int* port)
{
    // Port 0 in the zeroed address lets the kernel choose; getsockname then reads back the chosen
    // port.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, backlog) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // Reports a non-fatal test failure and returns -1; callers go on with that descriptor.
        ADD_FAILURE() << "cannot listen on loopback";
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A device on loopback: accepts connections one after the other and runs a script for each.
// Its waits end early when the test is over, so no test waits for a script's full delays.
class CLoopbackDevice
{
public:
    using Script = std::function<void(CLoopbackDevice&, int connection)>;

    explicit CLoopbackDevice(std::vector<Script> scripts)
    {
        m_listener = Listen(4, &m_port);
        // The scripts move into the thread, which owns them for its whole run.
        m_thread = std::thread([this, scripts = std::move(scripts)] {
            for (const Script& script : scripts) {
                pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_done.Descriptor(), POLLIN, 0}};
                // Gives up on a script when no client arrives within 10 s or the test's end is
                // signalled; later scripts are then skipped as well.
                if (poll(entries, 2, 10000) <= 0 || entries[1].revents)
                    return;
                const int connection = accept(m_listener, nullptr, nullptr);
                if (connection < 0)
                    return;
                script(*this, connection);
                // Each connection is closed after its script, so the client sees end of stream or,
                // with SO_LINGER set, a reset.
                close(connection);
            }
        });
    }
    ~CLoopbackDevice()
    {
        // Setting m_done first wakes every poll in the thread, so the join cannot wait out a
        // script's delays; the listener is closed only after the thread no longer polls it.
        m_done.Set();
        Finish();
        close(m_listener);
    }

    int Port() const { return m_port; }
    // Blocks until every script has run.
    void Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Returns a copy; read it after Finish so the thread is no longer appending.
    std::vector<QByteArray> Requests() const { return m_requests; }

    // Reads one request (header and the unit frame it announces) and records it.
    bool ReadRequest(int connection)
    {
        QByteArray request = ReadExactly(connection, kModbusTcpHeaderSize);
        if (request.size() != kModbusTcpHeaderSize)
            return false;
        // The header's length field gives how many unit bytes follow; a short read of those is
        // still recorded and still counts as success.
        request += ReadExactly(connection, ModbusTcpHeaderLength(Data(request)));
        m_requests.push_back(request);
        return true;
    }
    static void Send(int connection, const QByteArray& bytes)
    {
        // A short or failed send fails the test; ASSERT only leaves this function, not the script.
        ASSERT_EQ(send(connection, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    // Waits; false when the wait ended early because the test has ended or the client has gone.
    bool Pause(int connection, std::chrono::milliseconds delay)
    {
        pollfd entries[2] = {{connection, POLLIN, 0}, {m_done.Descriptor(), POLLIN, 0}};
        // A zero result means the full delay passed quietly; any data or end of stream from the
        // client, or the end signal, ends it early and yields false.
        return poll(entries, 2, static_cast<int>(delay.count())) == 0;
    }

private:
    // Reads until the length is complete, the client closes, or the test ends: a blocking read
    // here could outlive a test that never sends, and its destructor would wait forever.
    QByteArray ReadExactly(int connection, int length)
    {
        QByteArray bytes;
        while (bytes.size() < length) {
            pollfd entries[2] = {{connection, POLLIN, 0}, {m_done.Descriptor(), POLLIN, 0}};
            if (poll(entries, 2, 10000) <= 0 || entries[1].revents)
                break;
            char chunk[512];
            // Reads never exceed the bytes still missing, so the start of a next request stays in
            // the socket; MSG_DONTWAIT keeps recv from blocking once poll has reported.
            const ssize_t n = recv(connection, chunk, std::min<size_t>(sizeof chunk, size_t(length - bytes.size())), MSG_DONTWAIT);
            if (n <= 0)
                break;
            bytes.append(chunk, n);
        }
        return bytes;
    }

    int m_listener = -1;
    int m_port = 0;
    CStopEvent m_done;
    std::thread m_thread;
    std::vector<QByteArray> m_requests;
};

QByteArray Envelope(const QByteArray& unit)
{
    // Frames a unit the way the transport does; going by the expected request below, the header is
    // six bytes whose last one gives the unit's length.
    uint8_t header[kModbusTcpHeaderSize];
    WriteModbusTcpHeader(header, static_cast<int>(unit.size()));
    return QByteArray(reinterpret_cast<const char*>(header), kModbusTcpHeaderSize) + unit;
}

const QByteArray kRequest = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
const QByteArray kAnswer = Bytes({0x01, 0x03, 0x02, 0x00, 0x2A});

CLoopbackDevice::Script Answering(int requests)
{
    return [requests](CLoopbackDevice& device, int connection) {
        // Stops early when the client closes or stops sending, so fewer requests than asked for
        // are fine.
        for (int i = 0; i < requests && device.ReadRequest(connection); ++i)
            CLoopbackDevice::Send(connection, Envelope(kAnswer));
    };
}

CLoopbackDevice::Script AfterRequest(std::function<void(CLoopbackDevice&, int)> then)
{
    // The follow-up runs only once a full request header has arrived; otherwise the connection
    // simply closes.
    return [then](CLoopbackDevice& device, int connection) {
        if (device.ReadRequest(connection))
            then(device, connection);
    };
}

class TcpTransport : public ::testing::Test
{
protected:
    bool ConnectTo(const QString& address, int port)
    {
        m_transport.ApplySettings(address, port);
        // Connect is only tried while the transport reports a connect as pending, so a call on a
        // connected transport returns false without reconnecting.
        return m_transport.ConnectPending() && m_transport.Connect();
    }

    bool Send() { return m_transport.SendFrame(Data(kRequest), static_cast<int>(kRequest.size())); }

    // Receives one answer; empty after a failure.
    QByteArray Receive()
    {
        uint8_t buffer[kModbusResponseSize];
        // The buffer holds kModbusResponseSize bytes; the length written back decides how many of
        // them form the answer.
        int length = -1;
        if (!m_transport.ReceiveFrame(buffer, kModbusResponseSize, &length, MB_READ_HOLDING_REGISTERS))
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(buffer), length);
    }

    QString LastText() const
    {
        const QStringList texts = Texts(m_log);
        // Empty text when nothing has been logged yet.
        return texts.isEmpty() ? QString() : texts.last();
    }

    CModbusLog m_log;
    CModbusReporter m_reporter{QStringLiteral("EVC 1"), &m_log};
    CStopEvent m_stop;
    // Declared after m_reporter and m_stop, so both exist before the transport that takes them is
    // built.
    CTcpTransport m_transport{m_reporter, m_stop};
};

TEST_F(TcpTransport, ExchangesFramesWithTransactionZero)
{
    CLoopbackDevice device({Answering(2)});
    ASSERT_TRUE(ConnectTo(QStringLiteral("127.0.0.1"), device.Port()));
    EXPECT_TRUE(m_transport.IsConnected());
    EXPECT_FALSE(m_transport.ConnectPending());
    EXPECT_EQ(Texts(m_log), QStringList{QStringLiteral("Socket connected to 127.0.0.1 port %1").arg(device.Port())});

    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Send());
        // Timing starts after the send, so only the receive and the pause after it are measured.
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(Receive(), kAnswer);
        // The pause after each answer.
        EXPECT_GE(Clock::now() - start, 50ms);
    }
    device.Finish();
    // Transaction identifier zero in both requests; the header's 0x06 is the six bytes of
    // kRequest.
    const QByteArray expected = Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    EXPECT_EQ(device.Requests(), (std::vector<QByteArray>{expected, expected}));
    // The single entry is the connect message: successful exchanges log nothing.
    EXPECT_EQ(m_log.Entries().size(), 1u);
}

TEST_F(TcpTransport, HostNameIsResolved)
{
    CLoopbackDevice device({Answering(1)});
    ASSERT_TRUE(ConnectTo(QStringLiteral("localhost"), device.Port()));
    EXPECT_EQ(LastText(), QStringLiteral("Socket connected to localhost port %1").arg(device.Port()));
    // Only the low 16 bits of the port count.
    m_transport.Close();
    CLoopbackDevice second({Answering(1)});
    ASSERT_TRUE(ConnectTo(QStringLiteral("127.0.0.1"), second.Port() + 0x10000));
    EXPECT_EQ(LastText(), QStringLiteral("Socket connected to 127.0.0.1 port %1").arg(second.Port()));
}

TEST_F(TcpTransport, ConnectFailures)
{
    int port = 0;
    // Binding and then closing frees a port that nothing listens on, so a connect to it is
    // refused.
    const int closed = Listen(1, &port);
    close(closed);
    const struct
    {
        QString address;
        QString message;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("Socket connect: Connection refused")},
        {QString(), QStringLiteral("IP-Address missing")},
        // A name the resolver refuses by its form, so no query leaves the machine.
        {QStringLiteral("no such host!"), QStringLiteral("Invalid IP-Address no such host!")},
    };
    // Each failure leaves a connect pending, which is what lets ConnectTo try again on the next
    // case.
    for (const auto& c : cases) {
        EXPECT_FALSE(ConnectTo(c.address, port)) << c.address.toStdString();
        EXPECT_EQ(LastText(), c.message);
        EXPECT_FALSE(m_transport.IsConnected());
        EXPECT_TRUE(m_transport.ConnectPending());
    }
}

struct sReceiveCase
{
    const char* name;
    CLoopbackDevice::Script script;
    QString message;
    bool reconnect;
};

TEST_F(TcpTransport, ReceiveFailures)
{
    // Worked example for the overflow case: header bytes 0x04 0xB0 give 4 × 256 + 176 = 1200
    // announced bytes. For the partial case, 8 bytes are 6 of header and 2 of the 5-byte answer,
    // giving nbytes=2 len=5.
    const sReceiveCase cases[] = {
        {"closed after the request", AfterRequest([](CLoopbackDevice&, int) {}),
         QStringLiteral("Receive Header: Connection closed gracefully"), true},
        {"announces 1200 bytes", AfterRequest([](CLoopbackDevice&, int c) { CLoopbackDevice::Send(c, Bytes({0, 0, 0, 0, 0x04, 0xB0})); }),
         QStringLiteral("Receive Buffer Overflow len=1200"), true},
        {"short header", AfterRequest([](CLoopbackDevice&, int c) { CLoopbackDevice::Send(c, Bytes({0, 0, 0})); }),
         QStringLiteral("Receive Header failed nbytes=3"), true},
        {"header only", AfterRequest([](CLoopbackDevice&, int c) { CLoopbackDevice::Send(c, Envelope(kAnswer).left(6)); }),
         QStringLiteral("Receive: Connection closed gracefully"), true},
        // Receiving the announced nothing gives nothing, as a closed connection does.
        {"announces no data", AfterRequest([](CLoopbackDevice&, int c) { CLoopbackDevice::Send(c, Envelope(QByteArray())); }),
         QStringLiteral("Receive: Connection closed gracefully"), true},
        {"part of the data", AfterRequest([](CLoopbackDevice&, int c) { CLoopbackDevice::Send(c, Envelope(kAnswer).left(8)); }),
         QStringLiteral("Receive Data failed nbytes=2 len=5"), true},
    };
    // One fresh device per case; the fixture's transport is reused, which works because each
    // failure leaves it wanting a connect again.
    for (const sReceiveCase& c : cases) {
        CLoopbackDevice device({c.script});
        ASSERT_TRUE(ConnectTo(QStringLiteral("127.0.0.1"), device.Port())) << c.name;
        ASSERT_TRUE(Send()) << c.name;
        EXPECT_TRUE(Receive().isEmpty()) << c.name;
        EXPECT_EQ(LastText(), c.message) << c.name;
        EXPECT_EQ(m_transport.ConnectPending(), c.reconnect) << c.name;
    }
}

TEST_F(TcpTransport, LateAnswerTimesOutAndReconnects)
{
    // The transport gives up before the 2500 ms answer; its reconnect then closes the old
    // connection, which ends the pause early so no late answer is sent, and the second script
    // serves the new connection.
    CLoopbackDevice device({AfterRequest([](CLoopbackDevice& d, int c) {
                                if (d.Pause(c, 2500ms))
                                    CLoopbackDevice::Send(c, Envelope(kAnswer));
                            }),
                            Answering(1)});
    ASSERT_TRUE(ConnectTo(QStringLiteral("127.0.0.1"), device.Port()));
    ASSERT_TRUE(Send());
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(Receive().isEmpty());
    // The transport must really have waited, not failed at once.
    EXPECT_GE(Clock::now() - start, 1900ms);
    EXPECT_EQ(LastText(), QStringLiteral("Receive Header: Connection timed out"));
    ASSERT_TRUE(m_transport.ConnectPending());

    // Reconnects without ConnectTo, since the timeout already left a connect pending.
    ASSERT_TRUE(m_transport.Connect());
    ASSERT_TRUE(Send());
    EXPECT_EQ(Receive(), kAnswer);
}

TEST_F(TcpTransport, SendOnAResetConnectionFails)
{
    CLoopbackDevice device({[](CLoopbackDevice& self, int connection) {
        // Give the client time to finish its connect first: a reset during the connect would
        // fail the connect instead of the send under test.
        self.Pause(connection, 300ms);
        // A zero linger time makes the close after this script reset the connection instead of
        // ending it normally.
        const linger reset{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }});
    ASSERT_TRUE(ConnectTo(QStringLiteral("127.0.0.1"), device.Port()));
    // Joining here means the reset has been issued before any send is tried.
    device.Finish();
    // The reset may need a moment to arrive; the first send can still go out.
    bool sent = true;
    // Up to 50 attempts 10 ms apart, about half a second, for the reset to reach the client.
    for (int i = 0; i < 50 && sent; ++i) {
        sent = Send();
        if (sent)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(sent);
    EXPECT_TRUE(LastText().startsWith(QStringLiteral("Send : "))) << LastText().toStdString();
    EXPECT_TRUE(m_transport.ConnectPending());
}

TEST_F(TcpTransport, StopEndsAPendingConnectAtOnce)
{
    // A listener that never accepts: once its backlog is full, further connects stay pending.
    int port = 0;
    // Backlog 0 and no accept: the queue fills quickly.
    const int listener = Listen(0, &port);
    std::vector<int> fillers;
    bool pending = false;
    for (int i = 0; i < 16 && !pending; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd entry{filler, POLLOUT, 0};
        // A connect that is still not writable after 100 ms is taken as pending; then the loop
        // stops adding fillers.
        pending = poll(&entry, 1, 100) == 0;
        fillers.push_back(filler);
    }
    ASSERT_TRUE(pending) << "loopback connects never pend here";

    m_transport.ApplySettings(QStringLiteral("127.0.0.1"), port);
    bool connected = true;
    Clock::time_point stopped;
    // Connect blocks on this thread until it is stopped; the 200 ms sleep lets it reach that wait
    // first.
    std::thread worker([&] { connected = m_transport.Connect(); });
    std::this_thread::sleep_for(200ms);
    stopped = Clock::now();
    m_stop.Set();
    worker.join();
    const auto took = Clock::now() - stopped;
    EXPECT_FALSE(connected);
    // The stop must end the connect well within 500 ms, not after a connect timeout.
    EXPECT_LT(took, 500ms);
    // A stopped connect is not logged.
    EXPECT_TRUE(m_log.Entries().empty());
    EXPECT_TRUE(m_transport.ConnectPending());

    for (int filler : fillers)
        close(filler);
    close(listener);
}

TEST(StopEvent, AutoReset)
{
    CStopEvent event;
    ASSERT_TRUE(event.IsValid());
    // Wait(0) only tests the current state: false before Set, true once after it, then false again
    // because Wait resets the event.
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // Reset clears an event that was set but not yet waited for.
    event.Reset();
    EXPECT_FALSE(event.Wait(10));
}
} // namespace
