/*
 * Tests CSerialTransport against a pseudo terminal whose master side plays the device, along with
 * the static settings checks and the line-format and answer-length helpers. The fixture writes a
 * port map in which COM7 and COM8 name two pseudo terminals, COM9 names a plain file and COM4 a
 * missing path. Exchange sends the fixed read request, lets the device thread read it and play
 * timed steps, then receives the answer. Each test checks the frame, the log texts and the
 * transport's pending connect or reconfigure flags.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusFrame.h"
#include "modbus/ModbusReporter.h"
#include "modbus/SerialTransport.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ModbusTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// A pseudo terminal whose master side plays the device.
class CPtyDevice
{
public:
    CPtyDevice()
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        // If openpty fails, m_ok stays false; SetUp asserts Ok before any test runs.
        m_ok = openpty(&m_master, &m_slave, name, &raw, nullptr) == 0;
        m_path = QString::fromLocal8Bit(name);
    }
    ~CPtyDevice()
    {
        // Joins before closing so the device thread never uses a closed master.
        Join();
        CloseMaster();
        if (m_slave >= 0)
            close(m_slave);
    }

    bool Ok() const { return m_ok; }
    QString Path() const { return m_path; }
    // The terminal settings the port was given, read through the test's own slave descriptor.
    termios Line() const
    {
        termios line{};
        tcgetattr(m_slave, &line);
        return line;
    }
    // Bytes the port has received but nobody has read yet.
    int PendingInput() const
    {
        int count = -1;
        // FIONREAD on the slave counts the bytes queued towards the port; count stays -1 if the
        // ioctl fails.
        ioctl(m_slave, FIONREAD, &count);
        return count;
    }
    void CloseMaster()
    {
        if (m_master >= 0)
            close(m_master);
        // Reset to -1 so the destructor's later call does nothing.
        m_master = -1;
    }

    struct sStep
    {
        std::chrono::milliseconds delay;
        QByteArray bytes;
    };

    // In the background: reads a request of requestLength bytes, then writes the steps.
    void Answer(int requestLength, std::vector<sStep> steps)
    {
        // The steps are moved into the thread. The request is read first, so echo and answer
        // always come after it.
        m_thread = std::thread([this, requestLength, steps = std::move(steps)] {
            m_request = Read(requestLength);
            for (const sStep& step : steps) {
                std::this_thread::sleep_for(step.delay);
                Write(step.bytes);
            }
        });
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    QByteArray Request() const { return m_request; }

    void Write(const QByteArray& bytes) const
    {
        // ASSERT in a void function only leaves this function; the test goes on, marked as failed.
        ASSERT_EQ(write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    }
    QByteArray Read(int length) const
    {
        QByteArray bytes;
        while (bytes.size() < length) {
            pollfd entry{m_master, POLLIN, 0};
            // A 2 s quiet spell or an error ends the read with whatever arrived, so a missing
            // request shows up as a short Request.
            if (poll(&entry, 1, 2000) <= 0)
                break;
            char buffer[512];
            // Never asks for more than the bytes still missing, so the read stops exactly at the
            // request's end.
            const ssize_t n = read(m_master, buffer, static_cast<size_t>(std::min<qsizetype>(length - bytes.size(), sizeof buffer)));
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }

private:
    bool m_ok = false;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::thread m_thread;
    QByteArray m_request;
};

// Function 3 from address 1, start 0, count 2, without CRC.
const QByteArray kReadRequest = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});

class SerialTransport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_device.Ok());
        ASSERT_TRUE(m_second.Ok());
        // COM9 points at a regular file and COM4 at nothing, for the open-failure tests.
        TestEnv::WriteFile(m_mapFile, QStringLiteral("COM7=%1\nCOM8=%2\nCOM9=%3/plain-file\nCOM4=%3/missing\n")
                                          .arg(m_device.Path(), m_second.Path(), m_folder)
                                          .toUtf8());
        TestEnv::WriteFile(m_folder + QStringLiteral("/plain-file"), "not a terminal");
    }

    sSerialSettings Settings(const QString& port, int baud = 9600, const QString& format = QStringLiteral("8N1")) const
    {
        sSerialSettings settings;
        settings.portName = port;
        settings.baudRate = baud;
        settings.lineFormat = format;
        // 50 ms is the smallest valid timeout, which keeps failing receives short.
        settings.timeoutMs = 50;
        return settings;
    }

    bool Open(const QString& port = QStringLiteral("COM7"))
    {
        // The settings must leave a connect pending before Connect opens the port.
        return m_transport.ApplySettings(Settings(port)) && m_transport.ConnectPending() && m_transport.Connect();
    }

    // Sends the read request and lets the device play the steps; returns the received frame
    // (empty after a failed receive).
    QByteArray Exchange(std::vector<CPtyDevice::sStep> steps, bool* received)
    {
        // The device must receive the request with its CRC; SendFrame is given only the unit.
        const QByteArray sent = WithCrc(kReadRequest);
        EXPECT_TRUE(m_transport.SendFrame(Data(kReadRequest), static_cast<int>(kReadRequest.size())));
        // Started after SendFrame; the bytes wait in the pseudo terminal until the thread reads
        // them.
        m_device.Answer(static_cast<int>(sent.size()), std::move(steps));
        uint8_t buffer[kModbusResponseSize];
        int length = 0;
        *received = m_transport.ReceiveFrame(buffer, kModbusResponseSize, &length, MB_READ_HOLDING_REGISTERS);
        // Joined before checking the request so that m_request is fully written.
        m_device.Join();
        EXPECT_EQ(m_device.Request(), sent);
        return *received ? QByteArray(reinterpret_cast<const char*>(buffer), length) : QByteArray();
    }

    QString LastText() const
    {
        const QStringList texts = Texts(m_log);
        return texts.isEmpty() ? QString() : texts.last();
    }

    CPtyDevice m_device;
    CPtyDevice m_second;
    const QString m_folder = TestEnv::NewFolder(QStringLiteral("serial"));
    const QString m_mapFile = m_folder + QStringLiteral("/comports.map");
    CModbusLog m_log;
    CModbusReporter m_reporter{QStringLiteral("EVC 1"), &m_log};
    CSerialTransport m_transport{m_reporter, m_mapFile};
    CScriptedPrompt m_prompt;
};

TEST(SerialSettings, TimeoutRange)
{
    // Valid timeouts run from 50 to 1000 ms inclusive.
    EXPECT_FALSE(CSerialTransport::IsTimeoutValid(49));
    EXPECT_TRUE(CSerialTransport::IsTimeoutValid(50));
    EXPECT_TRUE(CSerialTransport::IsTimeoutValid(1000));
    EXPECT_FALSE(CSerialTransport::IsTimeoutValid(1001));
    // Out-of-range values fall back to 50 instead of being clamped, so 1001 gives 50, not 1000.
    EXPECT_EQ(CSerialTransport::ValidTimeout(20), 50);
    EXPECT_EQ(CSerialTransport::ValidTimeout(1000), 1000);
    EXPECT_EQ(CSerialTransport::ValidTimeout(1001), 50);
}

TEST(SerialSettings, CheckedWithTheirMessages)
{
    const struct
    {
        const char* port;
        int baud;
        const char* format;
        bool accepted;
        const char* message;
    } cases[] = {
        {"COM1", 1200, "8N1", false, "Baudrate 1200 unzulässig"},
        {"COM1", 115200, "8N1", false, "Baudrate 115200 unzulässig"},
        {"COM1", 57600, "8N1", true, nullptr},
        {"COM1", 2400, "7E2", true, nullptr},
        {"COM1", 9600, "8O1", true, nullptr},
        {"COM1", 9600, "8n1", false, "BPS 8n1 unzulässig"},
        {"COM1", 9600, "8N", false, "BPS 8N unzulässig"},
        {"COM1", 9600, "9N1", false, "BPS 9N1 unzulässig"},
        {"COM1", 9600, "8N3", false, "BPS 8N3 unzulässig"},
        {"COM1", 9600, "", false, "BPS  unzulässig"},
        {"", 9600, "8N1", false, nullptr},
    };
    // Each case builds its own prompt, log and transport, so no messages carry over between cases.
    for (const auto& c : cases) {
        CScriptedPrompt prompt;
        CModbusLog log;
        CModbusReporter reporter(QStringLiteral("EVC"), &log);
        CSerialTransport transport(reporter, QString());
        sSerialSettings settings;
        settings.portName = QString::fromUtf8(c.port);
        settings.baudRate = c.baud;
        settings.lineFormat = QString::fromUtf8(c.format);
        EXPECT_EQ(transport.ApplySettings(settings), c.accepted) << c.baud << c.format;
        // Rejected settings leave no connect pending; the empty port name is rejected without any
        // message.
        EXPECT_EQ(transport.ConnectPending(), c.accepted);
        EXPECT_EQ(prompt.messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.baud << c.format;
    }
}

TEST(SerialLine, TerminalSettingsForEachFormat)
{
    // Starts from a line with cooked input, output processing, flow control and an odd format, to
    // show that LineFor clears all of them.
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IXOFF | INPCK;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 5;
    const struct
    {
        sLineSettings settings;
        speed_t speed;
        tcflag_t format;
    } cases[] = {
        {{9600, 8, 'N', 1}, B9600, CS8},
        {{19200, 7, 'E', 2}, B19200, CS7 | PARENB | CSTOPB},
        {{2400, 8, 'O', 1}, B2400, CS8 | PARENB | PARODD},
        {{57600, 7, 'N', 2}, B57600, CS7 | CSTOPB},
    };
    for (const auto& c : cases) {
        const termios line = CSerialPort::LineFor(cooked, c.settings);
        // Both directions get the same speed.
        EXPECT_EQ(cfgetospeed(&line), c.speed);
        EXPECT_EQ(cfgetispeed(&line), c.speed);
        EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS), c.format);
        // Receiver on, modem control lines ignored, other control flags kept.
        EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL | HUPCL), static_cast<tcflag_t>(CREAD | CLOCAL | HUPCL));
        // No input processing, software flow control or parity checking.
        EXPECT_EQ(line.c_iflag, 0u);
        // ONLCR stays set but OPOST is clear, so output is not translated.
        EXPECT_EQ(line.c_oflag, static_cast<tcflag_t>(ONLCR));
        EXPECT_EQ(line.c_lflag, 0u);
        // With VMIN and VTIME both 0, a read returns at once with whatever is there.
        EXPECT_EQ(line.c_cc[VMIN], 0);
        EXPECT_EQ(line.c_cc[VTIME], 0);
    }
}

TEST_F(SerialTransport, OpensWithARawLine)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(m_transport.IsConnected());
    EXPECT_FALSE(m_transport.ConnectPending());
    EXPECT_EQ(m_transport.OpenName(), QStringLiteral("COM7"));
    EXPECT_EQ(Texts(m_log), QStringList{QStringLiteral("COM7 geöffnet")});
    const termios line = m_device.Line();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    // 8N1 with no hardware flow control.
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

struct sReceiveCase
{
    const char* name;
    std::vector<CPtyDevice::sStep> steps;
    QByteArray frame;       // expected frame, empty when the receive fails
    const char* logged;     // the message of a failed receive, if any
};

TEST_F(SerialTransport, ReceivesAnswersWithAndWithoutEcho)
{
    ASSERT_TRUE(Open());
    // A converter echo is the request with its CRC, 8 bytes, arriving before the answer.
    const QByteArray echo = WithCrc(kReadRequest);
    // A read answer with byte count 4: 7 bytes, or 9 with CRC.
    const QByteArray answer = Bytes({0x01, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x02});
    const QByteArray exception = Bytes({0x01, 0x83, 0x02});
    QByteArray damagedEcho = echo;
    // Changing byte 3 keeps the echo's length but breaks its CRC.
    damagedEcho[3] = 0x7F;
    // Bad CRC is the first 8 bytes of the 9-byte frame plus 0x00, so the length fits but the CRC
    // fails. The damaged echo gives 8 + 9 = 17 bytes. Two bytes are too short to judge and fail
    // without a log entry.
    const sReceiveCase cases[] = {
        {"answer", {{0ms, WithCrc(answer)}}, answer, nullptr},
        {"echo and answer at once", {{0ms, echo + WithCrc(answer)}}, answer, nullptr},
        {"echo, then answer", {{0ms, echo}, {20ms, WithCrc(answer)}}, answer, nullptr},
        {"answer split across reads", {{0ms, WithCrc(answer).left(3)}, {20ms, WithCrc(answer).mid(3)}}, answer, nullptr},
        {"answer shorter than the request", {{0ms, WithCrc(exception)}}, exception, nullptr},
        {"echo, then short answer", {{0ms, echo}, {10ms, WithCrc(exception)}}, exception, nullptr},
        {"bad CRC", {{0ms, WithCrc(answer).left(8) + Bytes({0x00})}}, QByteArray(), "Modbusfehler: CRC falsch: 9 bytes received"},
        // A damaged echo is the start of the answer, and the whole fails its CRC.
        {"damaged echo", {{0ms, damagedEcho + WithCrc(answer)}}, QByteArray(), "Modbusfehler: CRC falsch: 17 bytes received"},
        {"two bytes", {{0ms, Bytes({0x01, 0x83})}}, QByteArray(), nullptr},
    };
    for (const sReceiveCase& c : cases) {
        // The log is cleared for each case so that only this exchange's message counts.
        m_log.Clear();
        bool received = false;
        EXPECT_EQ(Exchange(c.steps, &received), c.frame) << c.name;
        EXPECT_EQ(received, !c.frame.isEmpty()) << c.name;
        EXPECT_EQ(Texts(m_log), c.logged ? QStringList{QString::fromUtf8(c.logged)} : QStringList()) << c.name;
        // Whatever the device sent is consumed; the next exchange starts clean.
        EXPECT_EQ(m_device.PendingInput(), 0) << c.name;
    }
}

// The read of an answer ends with its last byte when its length and CRC say it is complete; only
// an answer that is not (short, damaged, unknown function) waits for the inter-character gap.
TEST_F(SerialTransport, CompleteAnswerEndsTheReadWithoutWaitingForTheGap)
{
    // Uses the largest timeout so that waiting for the gap takes close to the full timeout, which
    // shows as 900 ms or more.
    sSerialSettings settings = Settings(QStringLiteral("COM7"));
    settings.timeoutMs = CSerialTransport::kMaxTimeoutMs;
    ASSERT_TRUE(m_transport.ApplySettings(settings) && m_transport.Connect());
    const QByteArray answer = Bytes({0x01, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x02});
    const QByteArray exception = Bytes({0x01, 0x83, 0x02});
    const struct
    {
        const char* name;
        std::vector<CPtyDevice::sStep> steps;
        bool waitsForTheGap;
    } cases[] = {
        {"answer", {{0ms, WithCrc(answer)}}, false},
        {"echo and answer", {{0ms, WithCrc(kReadRequest)}, {10ms, WithCrc(answer)}}, false},
        {"exception", {{0ms, WithCrc(exception)}}, false},
        {"answer in two parts", {{0ms, WithCrc(answer).left(4)}, {20ms, WithCrc(answer).mid(4)}}, false},
        {"bad CRC", {{0ms, WithCrc(answer).left(8) + Bytes({0x00})}}, true},
        {"unknown function", {{0ms, WithCrc(Bytes({0x01, 0x2B, 0x0E}))}}, true},
    };
    for (const auto& c : cases) {
        const Clock::time_point start = Clock::now();
        bool received = false;
        Exchange(c.steps, &received);
        const auto took = Clock::now() - start;
        if (c.waitsForTheGap)
            EXPECT_GE(took, 900ms) << c.name;
        else
            EXPECT_LT(took, 500ms) << c.name;
    }
}

// Bytes that arrived after an earlier exchange ended (a late answer) are not the answer to the
// next request, even when they form a valid frame of the same size.
TEST_F(SerialTransport, LateBytesAreDiscardedBeforeTheNextRequest)
{
    ASSERT_TRUE(Open());
    const QByteArray stale = Bytes({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    const QByteArray answer = Bytes({0x01, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x02});
    // A valid 9-byte answer sits unread at the port before the request is sent.
    m_device.Write(WithCrc(stale));
    std::this_thread::sleep_for(20ms);
    bool received = false;
    // Only the new answer may come back, so the stale bytes must be dropped before sending.
    EXPECT_EQ(Exchange({{0ms, WithCrc(answer)}}, &received), answer);
}

// The lengths that end a read early and that size the total read time on slow lines.
TEST(SerialAnswerLength, ExpectedLengthsOfTheRequestsThisProgramSends)
{
    uint8_t frame[kModbusRequestSize];
    // 100 registers: address, function, byte count, 200 data bytes and CRC make 205.
    EXPECT_EQ(RtuExpectedAnswerLength(frame, BuildReadRegistersRequest(frame, 1, 10, 100)), 205);
    // A write answer echoes address, function, start and count, plus the CRC: 8 bytes.
    EXPECT_EQ(RtuExpectedAnswerLength(frame, BuildWriteRegistersRequest(frame, 1, 10, 2, Data(Bytes({1, 2, 3, 4})))), 8);
    // 30 record registers: address, function, response length, sub-response length, reference
    // type, 60 bytes and CRC make 67.
    EXPECT_EQ(RtuExpectedAnswerLength(frame, BuildReadFileRecordRequest(frame, 1, 4, 7, 30)), 67);
    const QByteArray answers[] = {Bytes({1, 3, 4, 0, 0, 0, 0}), Bytes({1, 0x83, 2}), Bytes({1, 0x10, 0, 9, 0, 2}),
                                  Bytes({1, 0x14, 4, 3, 6, 0, 0})};
    for (const QByteArray& unit : answers) {
        const QByteArray frameBytes = WithCrc(unit);
        // Every prefix must give 0 (more bytes needed) or the full length, never a wrong length.
        for (int count = 1; count <= frameBytes.size(); ++count) {
            const int length = RtuAnswerLength(Data(frameBytes), count);
            EXPECT_TRUE(length == 0 || length == frameBytes.size()) << unit.toHex().toStdString() << " " << count;
        }
        EXPECT_EQ(RtuAnswerLength(Data(frameBytes), int(frameBytes.size())), frameBytes.size());
    }
    // An unknown function code cannot be sized and gives -1.
    EXPECT_EQ(RtuAnswerLength(Data(Bytes({1, 0x2B, 0x0E})), 3), -1);
}

TEST_F(SerialTransport, NothingReceivedTellsWhetherAnEchoCame)
{
    ASSERT_TRUE(Open());
    bool received = true;
    // With no steps, the device reads the request and sends nothing back.
    Exchange({}, &received);
    EXPECT_FALSE(received);
    EXPECT_EQ(LastText(), QStringLiteral("Read Func03  COM7: Timeout, converter echo=false"));

    // With only the echo, the log reports that the converter answered but the device did not.
    Exchange({{0ms, WithCrc(kReadRequest)}}, &received);
    EXPECT_FALSE(received);
    EXPECT_EQ(LastText(), QStringLiteral("Read Func03  COM7: Timeout, converter echo=true"));
    // Timeouts fail the request only.
    EXPECT_FALSE(m_transport.ConnectPending());
    EXPECT_TRUE(m_transport.IsConnected());
}

TEST_F(SerialTransport, NewLineSettingsKeepThePortOpen)
{
    ASSERT_TRUE(Open());
    // The same port with a new speed and format needs reconfiguring, not reopening.
    ASSERT_TRUE(m_transport.ApplySettings(Settings(QStringLiteral("COM7"), 19200, QStringLiteral("7E2"))));
    EXPECT_TRUE(m_transport.ReconfigurePending());
    EXPECT_FALSE(m_transport.ConnectPending());

    // Bytes that arrived before are discarded with the new settings.
    m_device.Write(Bytes({0x55, 0x55, 0x55}));
    m_transport.ApplyLineSettings();
    EXPECT_FALSE(m_transport.ReconfigurePending());
    // A pseudo terminal keeps speed and stop bits but always reports 8 data bits, no parity.
    const termios line = m_device.Line();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_TRUE(line.c_cflag & CSTOPB);
    EXPECT_TRUE(m_transport.IsConnected());
    // No close or open is logged, because the port stayed open.
    EXPECT_EQ(Texts(m_log), QStringList{QStringLiteral("COM7 geöffnet")});

    const QByteArray answer = Bytes({0x01, 0x03, 0x02, 0x00, 0x07});
    bool received = false;
    EXPECT_EQ(Exchange({{0ms, WithCrc(answer)}}, &received), answer);
}

TEST_F(SerialTransport, NewPortNameReopens)
{
    ASSERT_TRUE(Open());
    // A different port name needs a full reopen instead.
    ASSERT_TRUE(m_transport.ApplySettings(Settings(QStringLiteral("COM8"))));
    EXPECT_TRUE(m_transport.ConnectPending());
    EXPECT_FALSE(m_transport.ReconfigurePending());
    ASSERT_TRUE(m_transport.Connect());
    EXPECT_EQ(m_transport.OpenName(), QStringLiteral("COM8"));
    EXPECT_EQ(Texts(m_log), (QStringList{QStringLiteral("COM7 geöffnet"), QStringLiteral("COM7 gechlossen"), QStringLiteral("COM8 geöffnet")}));
}

TEST_F(SerialTransport, RequestedReopenClosesAndOpensAgain)
{
    ASSERT_TRUE(Open());
    m_transport.RequestReopen();
    ASSERT_TRUE(m_transport.ConnectPending());
    ASSERT_TRUE(m_transport.Connect());
    EXPECT_EQ(Texts(m_log), (QStringList{QStringLiteral("COM7 geöffnet"), QStringLiteral("COM7 gechlossen"), QStringLiteral("COM7 geöffnet")}));
    // CancelRequests drops the pending reopen, so nothing is pending after the second request
    // either.
    m_transport.CancelRequests();
    m_transport.RequestReopen();
    m_transport.CancelRequests();
    EXPECT_FALSE(m_transport.ConnectPending());
}

TEST_F(SerialTransport, OpenFailuresAreRetried)
{
    // COM9 is a plain file and is refused as not a COM port, COM4's mapped path is missing, and
    // PORT1, which is not in the map, fails with no path in its message.
    const struct
    {
        const char* port;
        QString message;
    } cases[] = {
        {"COM9", QStringLiteral("COM9 ist kein COM-Port")},
        {"COM4", QStringLiteral("kann COM4 nicht öffnen: %1/missing: No such file or directory").arg(m_folder)},
        {"PORT1", QStringLiteral("kann PORT1 nicht öffnen: No such file or directory")},
    };
    for (const auto& c : cases) {
        m_log.Clear();
        ASSERT_TRUE(m_transport.ApplySettings(Settings(QString::fromUtf8(c.port))));
        EXPECT_FALSE(m_transport.Connect()) << c.port;
        EXPECT_FALSE(m_transport.IsConnected());
        // Each failure logs its message and leaves the connect pending, so it is tried again.
        EXPECT_TRUE(m_transport.ConnectPending()) << c.port;
        EXPECT_EQ(Texts(m_log), QStringList{c.message});
    }
}

TEST_F(SerialTransport, PortIsNotShared)
{
    ASSERT_TRUE(Open());
    CSerialTransport other(m_reporter, m_mapFile);
    ASSERT_TRUE(other.ApplySettings(Settings(QStringLiteral("COM7"))));
    // The second transport cannot open the port while the first holds it, and logs Device or
    // resource busy.
    EXPECT_FALSE(other.Connect());
    EXPECT_EQ(LastText(), QStringLiteral("kann COM7 nicht öffnen: %1: Device or resource busy").arg(m_device.Path()));
    m_transport.Close();
    // Once the first transport closes, the port is free for the other one.
    EXPECT_TRUE(other.Connect());
}

TEST_F(SerialTransport, FailedWriteReopens)
{
    ASSERT_TRUE(Open());
    // Closing the master makes writes on the slave fail with EIO.
    m_device.CloseMaster();
    EXPECT_FALSE(m_transport.SendFrame(Data(kReadRequest), static_cast<int>(kReadRequest.size())));
    EXPECT_EQ(LastText(), QStringLiteral("Write COM7: Input/output error"));
    // A write error asks for a reconnect.
    EXPECT_TRUE(m_transport.ConnectPending());
}

TEST_F(SerialTransport, WriteThatCannotFinishTimesOut)
{
    ASSERT_TRUE(Open());
    // Nobody reads the device side, so the line's buffer fills up.
    const QByteArray frame(250, '\x11');
    bool sent = true;
    for (int i = 0; i < 100000 && sent; ++i)
        sent = m_transport.SendFrame(Data(frame), static_cast<int>(frame.size()));
    EXPECT_FALSE(sent);
    EXPECT_EQ(LastText(), QStringLiteral("Write COM7: Timeout"));
    // Unlike a write error, a write timeout does not ask for a reconnect.
    EXPECT_FALSE(m_transport.ConnectPending());
}

TEST_F(SerialTransport, ClosingLogsTheOpenName)
{
    ASSERT_TRUE(Open());
    m_transport.Close();
    // A second Close neither fails nor logs anything.
    m_transport.Close();
    EXPECT_FALSE(m_transport.IsConnected());
    EXPECT_TRUE(m_transport.OpenName().isEmpty());
    EXPECT_EQ(Texts(m_log), (QStringList{QStringLiteral("COM7 geöffnet"), QStringLiteral("COM7 gechlossen")}));
}
} // namespace
