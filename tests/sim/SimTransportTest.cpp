// The simulator on the wire: Modbus TCP on loopback and Modbus RTU on its pseudo-terminals,
// with every fault switch, and the boot loader dialogue on a serial line.

#include "SimTestSupport.h"

#include "SimBootLoader.h"
#include "flash/BootLoaderFrame.h"
#include "matrix/DeviceValue.h"
#include "modbus/ModbusFrame.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

using namespace SimTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// A loopback port that was free a moment ago (for devices that must share a known port).
int FreePort()
{
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The
    // socket is closed again, so the port is only likely to be free when the simulator binds it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int RegisterOf(CRunningSimulator& simulator, const char* macro)
{
    // Stays -1 when the first device has no value by that name.
    int number = -1;
    simulator.Invoke([&] {
        // Device(0) is the first device: the index is 0-based here, unlike the 1-based numbers
        // that TcpPort and SlavePath take.
        if (const CDeviceValue* value = simulator.Simulator().Device(0)->Registers().Find(QString::fromLatin1(macro)))
            number = value->registerNumber;
    });
    return number;
}
} // namespace

// --- TCP ------------------------------------------------------------------------------------

TEST(SimTcp, ReadsAndWritesWithTheTransactionEchoed)
{
    // tcp=0 gives the device a port that TcpPort reads back.
    CRunningSimulator simulator({QStringLiteral("tcp=0,addr=1,codeword=open")});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    CTcpClient client;
    ASSERT_TRUE(client.Connect(simulator.TcpPort(1)));
    QByteArray answer;
    QByteArray header;
    ASSERT_EQ(client.Exchange(ReadRequest(1, 10, 10), answer, 2s, &header), CTcpClient::eResult::Answer);
    // The transaction 0x1234 comes back with protocol 0 and length 0x17 = 23: address, function,
    // byte count and 20 data bytes.
    EXPECT_EQ(header.toHex(), QByteArray("123400000017"));
    // The seventh word of registers 10 to 19 is register 16, which the other tests also read as
    // 1004.
    EXPECT_EQ(Words(answer).value(6), 1004);

    const int qmMax = RegisterOf(simulator, "QmMax");
    ASSERT_EQ(client.Exchange(WriteRequest(1, qmMax, FloatWords(480.0f)), answer, 2s), CTcpClient::eResult::Answer);
    // The answer to a register write is the first six bytes of the request: address, function,
    // start register and count.
    EXPECT_EQ(answer, WriteRequest(1, qmMax, FloatWords(480.0f)).left(6));
    ASSERT_EQ(client.Exchange(ReadRequest(1, qmMax, 2), answer, 2s), CTcpClient::eResult::Answer);
    EXPECT_FLOAT_EQ(WordsFloat(Words(answer)), 480.0f);
}

TEST(SimTcp, SeveralUnitsShareOnePortLikeAGateway)
{
    // Both devices must be given the same port number in their specs, so a free port is chosen in
    // advance.
    const int port = FreePort();
    CRunningSimulator simulator({QStringLiteral("tcp=%1,addr=1,version=4").arg(port),
                                 QStringLiteral("tcp=%1,addr=2,version=5").arg(port)});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    CTcpClient client;
    ASSERT_TRUE(client.Connect(port));
    QByteArray answer;
    ASSERT_EQ(client.Exchange(ReadRequest(1, 200, 1), answer, 2s), CTcpClient::eResult::Answer);
    // Register 200 holds the version given in each device spec.
    EXPECT_EQ(Words(answer), QList<uint16_t>{4});
    ASSERT_EQ(client.Exchange(ReadRequest(2, 200, 1), answer, 2s), CTcpClient::eResult::Answer);
    EXPECT_EQ(Words(answer), QList<uint16_t>{5});
    ASSERT_EQ(client.Exchange(ReadRequest(9, 200, 1), answer, 2s), CTcpClient::eResult::Answer);
    // An unknown unit gets exception 0x0B, the gateway answer for a target that does not respond:
    // 09, 03|0x80, 0B.
    EXPECT_EQ(answer.toHex(), QByteArray("09830b"));
}

TEST(SimTcp, ConnectionsFollowEachOtherAndOverlap)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0")});
    const int port = simulator.TcpPort(1);
    QByteArray answer;
    // Five connections one after the other; each client closes when it goes out of scope.
    for (int i = 0; i < 5; ++i) {
        CTcpClient client;
        ASSERT_TRUE(client.Connect(port));
        ASSERT_EQ(client.Exchange(ReadRequest(1, 16, 1), answer, 2s), CTcpClient::eResult::Answer) << "connection " << i;
        EXPECT_EQ(Words(answer), QList<uint16_t>{1004});
    }
    CTcpClient first;
    CTcpClient second;
    // Both stay open. Asking the second before the first checks that a newer connection is served
    // while the older one waits.
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(second.Connect(port));
    EXPECT_EQ(second.Exchange(ReadRequest(1, 16, 1), answer, 2s), CTcpClient::eResult::Answer);
    EXPECT_EQ(first.Exchange(ReadRequest(1, 16, 1), answer, 2s), CTcpClient::eResult::Answer);
}

TEST(SimTcp, EveryAnswerFaultShowsOnTheWire)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0,addr=1")});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    const int port = simulator.TcpPort(1);
    // Each case turns on one fault, makes one exchange and checks the result, the answer and the
    // elapsed milliseconds.
    struct sCase
    {
        const char* fault;
        std::function<void(CTcpClient::eResult, const QByteArray&, int64_t)> check;
    };
    auto answered = [](CTcpClient::eResult result) { return result == CTcpClient::eResult::Answer; };
    const sCase cases[] = {
        {"noanswer", [&](auto result, const QByteArray&, int64_t) { EXPECT_EQ(result, CTcpClient::eResult::Timeout); }},
        {"delay=400", [&](auto result, const QByteArray& answer, int64_t ms) {
             // A delayed answer still holds all 10 words and arrives after at least 400 ms.
             EXPECT_TRUE(answered(result));
             EXPECT_GE(ms, 400);
             EXPECT_EQ(Words(answer).size(), 10);
         }},
        {"short", [&](auto result, const QByteArray& answer, int64_t) {
             EXPECT_TRUE(answered(result));
             // "short" cuts the answer down to address and function.
             EXPECT_EQ(answer.toHex(), QByteArray("0103"));
         }},
        {"address", [&](auto result, const QByteArray& answer, int64_t) {
             EXPECT_TRUE(answered(result));
             // "address" answers from address 2, and the full 23 bytes still arrive.
             EXPECT_EQ(uint8_t(answer[0]), 2);
             EXPECT_EQ(answer.size(), 23);
         }},
        {"function", [&](auto result, const QByteArray& answer, int64_t) {
             EXPECT_TRUE(answered(result));
             // "function" answers with function 4 in place of 3.
             EXPECT_EQ(uint8_t(answer[1]), 4);
         }},
        {"bytecount", [&](auto result, const QByteArray& answer, int64_t) {
             EXPECT_TRUE(answered(result));
             // "bytecount" changes the byte count away from 20 while the frame stays 23 bytes
             // long.
             EXPECT_NE(uint8_t(answer[2]), 20);
             EXPECT_EQ(answer.size(), 23);
         }},
        {"badcrc", [&](auto result, const QByteArray& answer, int64_t) {
             // A TCP frame carries no CRC: the answer arrives as it is.
             EXPECT_TRUE(answered(result));
             EXPECT_EQ(Words(answer).value(6), 1004);
         }},
        {"close", [&](auto result, const QByteArray&, int64_t) { EXPECT_EQ(result, CTcpClient::eResult::Closed); }},
        {"type", [&](auto result, const QByteArray& answer, int64_t) {
             EXPECT_TRUE(answered(result));
             // "type" turns 1004 in register 16 into 1003; "type=1001" sets the value directly.
             EXPECT_EQ(Words(answer).value(6), 1003);
         }},
        {"type=1001", [&](auto, const QByteArray& answer, int64_t) { EXPECT_EQ(Words(answer).value(6), 1001); }},
    };
    for (const sCase& c : cases) {
        // Each fault must be accepted with "ok" before it is tested.
        ASSERT_TRUE(simulator.Command(QStringLiteral("fault %1 1").arg(QString::fromLatin1(c.fault))).startsWith("ok"));
        CTcpClient client;
        // Each case uses a new connection, because the "close" case drops its connection.
        ASSERT_TRUE(client.Connect(port));
        QByteArray answer;
        const auto start = Clock::now();
        // 900 ms is longer than the 400 ms delay but still bounds how long the noanswer case
        // takes.
        const auto result = client.Exchange(ReadRequest(1, 10, 10), answer, 900ms);
        SCOPED_TRACE(c.fault);
        c.check(result, answer, MillisecondsSince(start));
        // Clearing all faults keeps one case from leaking into the next.
        simulator.Command(QStringLiteral("nofault all"));
    }
    for (int code : {1, 2, 3, 4, 10, 11}) {
        simulator.Command(QStringLiteral("fault exception=%1").arg(code));
        CTcpClient client;
        ASSERT_TRUE(client.Connect(port));
        QByteArray answer;
        ASSERT_EQ(client.Exchange(ReadRequest(1, 10, 10), answer, 2s), CTcpClient::eResult::Answer);
        // For example code 4 expects 01 83 04.
        EXPECT_EQ(answer, QByteArray::fromHex("0183") + char(code));
        simulator.Command(QStringLiteral("nofault exception"));
    }
    // Another matrix version answers in register 200.
    simulator.Command(QStringLiteral("fault version=9"));
    // A new connection after "fault version=9" reads 9 from register 200.
    CTcpClient client;
    ASSERT_TRUE(client.Connect(port));
    QByteArray answer;
    ASSERT_EQ(client.Exchange(ReadRequest(1, 200, 1), answer, 2s), CTcpClient::eResult::Answer);
    EXPECT_EQ(Words(answer), QList<uint16_t>{9});
}

TEST(SimTcp, RefusedConnections)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0")});
    const int port = simulator.TcpPort(1);
    // While refuse is on, connect itself fails and the saved errno is ECONNREFUSED.
    simulator.Command(QStringLiteral("fault refuse"));
    CTcpClient client;
    EXPECT_FALSE(client.Connect(port));
    EXPECT_EQ(client.ConnectError(), ECONNREFUSED);
    simulator.Command(QStringLiteral("nofault refuse"));
    // The same client object connects again once the fault is cleared.
    ASSERT_TRUE(client.Connect(port));
    QByteArray answer;
    EXPECT_EQ(client.Exchange(ReadRequest(1, 16, 1), answer, 2s), CTcpClient::eResult::Answer);

    // A fraction of connections is reset right after it was accepted.
    simulator.Command(QStringLiteral("fault refuse@0.5"));
    // With the fault at 0.5 over 20 attempts, both counts must be above 2. A reset can show as a
    // failed connect or as a failed exchange, and both count as refused.
    int answeredCount = 0;
    int refusedCount = 0;
    for (int i = 0; i < 20; ++i) {
        CTcpClient attempt;
        if (attempt.Connect(port) && attempt.Exchange(ReadRequest(1, 16, 1), answer, 2s) == CTcpClient::eResult::Answer)
            ++answeredCount;
        else
            ++refusedCount;
    }
    EXPECT_GT(answeredCount, 2);
    EXPECT_GT(refusedCount, 2);
}

TEST(SimTcp, FractionOfRequestsRepeatsItsPattern)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0")});
    CTcpClient client;
    ASSERT_TRUE(client.Connect(simulator.TcpPort(1)));
    auto pattern = [&] {
        // The fault is turned on again for each pattern, so each run of 24 requests starts from
        // the same point.
        simulator.Command(QStringLiteral("fault exception=4@0.5"));
        QString hits;
        QByteArray answer;
        for (int i = 0; i < 24; ++i) {
            client.Exchange(ReadRequest(1, 16, 1), answer, 2s);
            // x marks exception 4 and a dot marks any other answer.
            hits += ExceptionCode(answer) == 4 ? u'x' : u'.';
        }
        simulator.Command(QStringLiteral("nofault exception"));
        return hits;
    };
    const QString first = pattern();
    // With the same seed and the fault turned on again, the same requests are hit; the counts also
    // check that the fraction really mixes both outcomes.
    EXPECT_EQ(pattern(), first);
    EXPECT_GT(first.count(u'x'), 3);
    EXPECT_GT(first.count(u'.'), 3);
}

TEST(SimTcp, SwitchesAndFullLogRefuseWrites)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0")});
    CTcpClient client;
    ASSERT_TRUE(client.Connect(simulator.TcpPort(1)));
    const int rangeMin = RegisterOf(simulator, "PressureRangeMin"); // needs the calibration switch
    const int status = RegisterOf(simulator, "StatusRegister0");
    QByteArray answer;
    // With the calibration switch closed, the protected write is refused with exception 3.
    client.Exchange(WriteRequest(1, rangeMin, FloatWords(1.0f)), answer, 2s);
    EXPECT_EQ(ExceptionCode(answer), 3);
    EXPECT_EQ(simulator.Command(QStringLiteral("calib open 1")), QStringLiteral("ok\n"));
    client.Exchange(ReadRequest(1, status, 1), answer, 2s);
    // "calib open 1" sets bit 0x4 of the status word.
    EXPECT_EQ(Words(answer).value(0) & 0x4, 0x4);
    client.Exchange(WriteRequest(1, rangeMin, FloatWords(1.0f)), answer, 2s);
    EXPECT_EQ(ExceptionCode(answer), 0);
    simulator.Command(QStringLiteral("fault logfull"));
    client.Exchange(WriteRequest(1, rangeMin, FloatWords(1.5f)), answer, 2s);
    // With the log full, the protected write is refused again even though the switch is open.
    EXPECT_EQ(ExceptionCode(answer), 3);
    // Values outside calibration protection are not logged and stay writable.
    client.Exchange(WriteRequest(1, RegisterOf(simulator, "ModbusTimeout"), {20}), answer, 2s);
    EXPECT_EQ(ExceptionCode(answer), 0);
    simulator.Command(QStringLiteral("codeword open"));
    client.Exchange(ReadRequest(1, status, 1), answer, 2s);
    // Opening the code word adds bit 0x2, so both bits read 0x6.
    EXPECT_EQ(Words(answer).value(0) & 0x6, 0x6);
    simulator.Command(QStringLiteral("calib closed"));
    simulator.Command(QStringLiteral("codeword closed"));
    client.Exchange(ReadRequest(1, status, 1), answer, 2s);
    // After both are closed, neither bit remains.
    EXPECT_EQ(Words(answer).value(0) & 0x6, 0);
}

TEST(SimTcp, CorruptedArchiveRecordsOnTheWire)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0")});
    CTcpClient client;
    ASSERT_TRUE(client.Connect(simulator.TcpPort(1)));
    auto firstRecordCrcValid = [&] {
        QByteArray answer;
        client.Exchange(FileRecordRequest(1, 2, 0, 8), answer, 2s); // first event record, 8 registers
        // The record data starts at offset 5, after address, function, byte count, sub-response
        // length and reference type; 8 registers are 16 bytes.
        const QByteArray record = answer.mid(5, 16);
        // The last two bytes of the record hold a big-endian CRC over its first 14 bytes.
        const uint16_t stored = uint16_t((uint8_t(record[14]) << 8) | uint8_t(record[15]));
        return ModbusCrc16(reinterpret_cast<const uint8_t*>(record.constData()), 14) == stored;
    };
    EXPECT_TRUE(firstRecordCrcValid());
    simulator.Command(QStringLiteral("fault archivecrc"));
    // After "fault archivecrc" the stored CRC no longer matches the record.
    EXPECT_FALSE(firstRecordCrcValid());
}

// --- RTU on a pseudo-terminal ---------------------------------------------------------------

TEST(SimRtu, AnswersOnItsPtyThroughTheStableLink)
{
    const QString link = TestEnv::NewFolder(QStringLiteral("rtu")) + QStringLiteral("/evc");
    CRunningSimulator simulator({QStringLiteral("rtu=%1,addr=7").arg(link)});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    // The link given in the spec points at the slave side of the simulator's pseudo-terminal.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), simulator.SlavePath(1));
    CPtyClient line;
    ASSERT_TRUE(line.Open(link));
    line.SendFrame(ReadRequest(7, 10, 10));
    const QByteArray answer = line.Receive(1s);
    // 25 bytes are the 23-byte unit answer plus 2 CRC bytes.
    ASSERT_EQ(answer.size(), 25);
    EXPECT_TRUE(HasValidCrc(answer));
    // The CRC is cut off first, because otherwise Words would read it as one more register.
    EXPECT_EQ(Words(answer.left(23)).value(6), 1004);

    // Another address is not answered; a damaged request neither.
    line.SendFrame(ReadRequest(8, 10, 10));
    // Address 8 gets no answer within 200 ms.
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
    QByteArray damaged = WithCrc(ReadRequest(7, 10, 10));
    // The unit frame of a read request is 6 bytes, so byte 7 is the second CRC byte; flipping one
    // bit in it makes the CRC invalid.
    damaged[7] = char(damaged[7] ^ 0x01);
    line.Send(damaged);
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
    // A function the device does not know: exception 1 once the gap ends the frame.
    line.SendFrame(QByteArray::fromHex("072b0e0100"));
    // Function 0x2B with bit 0x80 set is 0xAB, followed by exception 1.
    EXPECT_EQ(line.Receive(1s), WithCrc(QByteArray::fromHex("07ab01")));
}

TEST(SimRtu, LineNoiseShorterThanAFrameIsIgnored)
{
    // "rtu=" with no path lets the simulator choose its own pseudo-terminal, and SlavePath reads
    // it back.
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=7")});
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    // FF FF is the CRC of no bytes at all; a lone address or garbage neither makes a request.
    for (const char* noise : {"ffff", "07", "0703", "ff"}) {
        SCOPED_TRACE(noise);
        line.Send(QByteArray::fromHex(noise));
        EXPECT_TRUE(line.Receive(150ms).isEmpty());
    }
    line.SendFrame(ReadRequest(7, 10, 1));
    // 7 bytes are address, function, byte count, one word and the CRC.
    EXPECT_EQ(line.Receive(1s).size(), 7);
}

TEST(SimRtu, BroadcastWritesAreCarriedOutWithoutAnswer)
{
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=3")});
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    const int timeout = RegisterOf(simulator, "ModbusTimeout");
    // Address 0 is a broadcast: the write is carried out but not answered.
    line.SendFrame(WriteRequest(0, timeout, {42}));
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
    line.SendFrame(ReadRequest(3, timeout, 1));
    // The read from address 3 shows the 42 written by the broadcast; chopped(2) strips the CRC.
    EXPECT_EQ(Words(line.Receive(1s).chopped(2)), QList<uint16_t>{42});
}

TEST(SimRtu, DevicesOnOneLineAnswerTheirOwnAddress)
{
    const QString link = TestEnv::NewFolder(QStringLiteral("bus")) + QStringLiteral("/bus");
    // Both specs name the same link, so both devices share one pseudo-terminal.
    CRunningSimulator simulator({QStringLiteral("rtu=%1,addr=1,version=3").arg(link),
                                 QStringLiteral("rtu=%1,addr=2,version=4").arg(link)});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    CPtyClient line;
    ASSERT_TRUE(line.Open(link));
    for (int address : {1, 2}) {
        line.SendFrame(ReadRequest(uint8_t(address), 200, 1));
        const QByteArray answer = line.Receive(1s);
        ASSERT_TRUE(HasValidCrc(answer));
        EXPECT_EQ(uint8_t(answer[0]), address);
        // The specs set versions 3 and 4, so each device reports its address plus 2.
        EXPECT_EQ(Words(answer.chopped(2)), QList<uint16_t>{uint16_t(address + 2)});
    }
}

TEST(SimRtu, ConverterEchoComesBeforeTheAnswer)
{
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=1,echo=on")});
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    const QByteArray request = WithCrc(ReadRequest(1, 16, 1));
    line.Send(request);
    const QByteArray received = line.Receive(1s);
    // The 8-byte echo and the 7-byte answer come in one Receive, because the gap between them is
    // shorter than the 30 ms quiet time.
    ASSERT_EQ(received.size(), request.size() + 7);
    EXPECT_EQ(received.left(request.size()), request);
    EXPECT_TRUE(HasValidCrc(received.mid(request.size())));
    // The converter echoes requests for other devices too.
    const QByteArray foreign = WithCrc(ReadRequest(4, 16, 1));
    line.Send(foreign);
    // The foreign request is only echoed; address 4 gives no answer.
    EXPECT_EQ(line.Receive(300ms), foreign);
}

TEST(SimRtu, LineSpeedHoldsTheAnswerForTheWireTime)
{
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=1,baud=2400,format=8E1,linespeed=on")});
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    // 8 request bytes and 25 answer bytes of 11 bits at 2400 baud, plus two gaps of 3.5 characters.
    const double characterMs = 11.0 * 1000.0 / 2400.0;
    // 11000 / 2400 is about 4.58 ms per character, so 40 characters come to about 183.3 ms.
    const double expectedMs = (8 + 25) * characterMs + 7 * characterMs;
    const auto start = Clock::now();
    line.SendFrame(ReadRequest(1, 10, 10));
    // ReceiveCount returns at byte 25, so no 30 ms quiet wait is added to the measured time.
    const QByteArray answer = line.ReceiveCount(25, 2s);
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_EQ(answer.size(), 25);
    EXPECT_GE(double(elapsed), expectedMs - 1.0);
    // 1 ms of slack below the wire time and 300 ms above it.
    EXPECT_LT(double(elapsed), expectedMs + 300.0);
}

TEST(SimRtu, FaultsShowOnTheLine)
{
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=1")});
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    // Each call turns on one fault, reads register 16 once (a 7-byte answer) and clears all
    // faults.
    auto ask = [&](const char* fault) {
        simulator.Command(QStringLiteral("fault %1").arg(QString::fromLatin1(fault)));
        line.SendFrame(ReadRequest(1, 16, 1));
        // 700 ms leaves room for the 300 ms delay case.
        const QByteArray answer = line.Receive(700ms);
        simulator.Command(QStringLiteral("nofault all"));
        return answer;
    };
    const QByteArray badCrc = ask("badcrc");
    // badcrc keeps the frame length of 7 but breaks its CRC.
    EXPECT_EQ(badCrc.size(), 7);
    EXPECT_FALSE(HasValidCrc(badCrc));
    EXPECT_EQ(ask("short"), WithCrc(QByteArray::fromHex("0103")));
    EXPECT_TRUE(ask("noanswer").isEmpty());
    EXPECT_EQ(ask("exception=4"), WithCrc(QByteArray::fromHex("018304")));
    const QByteArray otherAddress = ask("address");
    EXPECT_TRUE(HasValidCrc(otherAddress));
    EXPECT_EQ(uint8_t(otherAddress[0]), 2);
    // The start time is taken before ask, so the elapsed time also includes both control commands.
    const auto start = Clock::now();
    EXPECT_EQ(ask("delay=300").size(), 7);
    EXPECT_GE(MillisecondsSince(start), 300);
}

TEST(SimRtu, BootLoaderDialogueReplacesTheFirmware)
{
    // boot=on starts the device in its boot loader; the connect answer later reports 512 in bytes
    // 8 to 11.
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=1,boot=on,firmware=512")});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    line.SendFrame(ReadRequest(1, 12, 1));
    EXPECT_TRUE(line.Receive(200ms).isEmpty()); // the boot loader does not speak Modbus

    // Sends one boot loader frame and waits for exactly the expected number of answer bytes.
    auto request = [&](uint8_t command, const QByteArray& data, int expected) {
        line.Send(CSimBootLoader::BuildFrame(command, data));
        return line.ReceiveCount(expected, 3s);
    };
    // Little-endian 32-bit value, low byte first.
    auto le32 = [](uint32_t value) {
        QByteArray bytes;
        for (int i = 0; i < 4; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
        return bytes;
    };
    line.Send(CSimBootLoader::BuildFrame(0, {}));
    const QByteArray connect = line.Receive(1s);
    ASSERT_GT(connect.size(), 9);
    EXPECT_EQ(connect.mid(8, 4), le32(512));
    EXPECT_EQ(request(1, {}, 10).toHex(), QByteArray("90680000680000010116"));
    QByteArray image(300, '\x5A');
    // The text sits at offset 16 of the 300-byte image; after flashing, register 12 reads 777.
    image.replace(16, 9, "FWVER=777");
    const uint32_t start = CSimBootLoader::kMemoryStart;
    // The image goes in two blocks of 240 and 60 bytes, each prefixed with its start address, and
    // each block is acknowledged by 0x90.
    EXPECT_EQ(request(2, le32(start) + image.left(240), 1), QByteArray(1, char(0x90)));
    EXPECT_EQ(request(2, le32(start + 240) + image.mid(240), 1), QByteArray(1, char(0x90)));
    // Command 5 with start and length returns 13 bytes; bytes 9 and 10 hold the CRC of the image,
    // low byte first.
    const QByteArray verify = request(5, le32(start) + le32(uint32_t(image.size())), 13);
    ASSERT_EQ(verify.size(), 13);
    const uint16_t crc = BootLoader::Crc16(image);
    EXPECT_EQ(uint8_t(verify[9]) | (uint8_t(verify[10]) << 8), crc);
    // After commands 3 and 7 are acknowledged, the device answers Modbus again.
    EXPECT_EQ(request(3, {}, 1), QByteArray(1, char(0x90)));
    EXPECT_EQ(request(7, {}, 1), QByteArray(1, char(0x90)));

    line.SendFrame(ReadRequest(1, 12, 1));
    const QByteArray answer = line.Receive(1s);
    ASSERT_TRUE(HasValidCrc(answer));
    EXPECT_EQ(Words(answer.chopped(2)), QList<uint16_t>{777});

    // The control command sends it back into its boot loader.
    EXPECT_TRUE(simulator.Command(QStringLiteral("bootloader 1")).startsWith("ok"));
    line.SendFrame(ReadRequest(1, 12, 1));
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
    line.Send(CSimBootLoader::BuildFrame(0, {}));
    // Back in the boot loader, the connect answer now reports 777 in place of 512.
    EXPECT_EQ(line.Receive(1s).mid(8, 4), le32(777));
}

TEST(SimRtu, ConnectRequestOfTheFlashingToolStartsTheBootLoader)
{
    CRunningSimulator simulator({QStringLiteral("rtu=,addr=1")});
    CPtyClient line;
    ASSERT_TRUE(line.Open(simulator.SlavePath(1)));
    // The first connect request restarts the device; the boot loader answers the next one.
    line.Send(CSimBootLoader::BuildFrame(0, {}));
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
    line.Send(CSimBootLoader::BuildFrame(0, {}));
    const QByteArray answer = line.Receive(1s);
    ASSERT_GT(answer.size(), 9);
    // Checks only the frame shape: start byte 0x68, equal bytes 1 and 2, and 0x68 again at byte 3.
    EXPECT_EQ(uint8_t(answer[0]), 0x68);
    EXPECT_EQ(answer[1], answer[2]);
    EXPECT_EQ(uint8_t(answer[3]), 0x68);
    line.SendFrame(ReadRequest(1, 16, 1));
    // Now that the boot loader is running, Modbus requests get no answer.
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
}

TEST(SimRtu, ConnectRequestOnABusLeavesTheDevicesRunning)
{
    const QString link = TestEnv::NewFolder(QStringLiteral("bus")) + QStringLiteral("/bus");
    CRunningSimulator simulator({QStringLiteral("rtu=%1,addr=1").arg(link), QStringLiteral("rtu=%1,addr=2").arg(link)});
    CPtyClient line;
    ASSERT_TRUE(line.Open(link));
    // With two devices on the line, the connect request gets no answer.
    line.Send(CSimBootLoader::BuildFrame(0, {}));
    EXPECT_TRUE(line.Receive(200ms).isEmpty());
    line.SendFrame(ReadRequest(2, 16, 1));
    // Device 2 still answers Modbus with a valid CRC, so it was not restarted.
    EXPECT_TRUE(HasValidCrc(line.Receive(1s)));
}
