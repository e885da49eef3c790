/*
 * Runs CModbusMaster end to end against CModbusPeer, a Modbus server the test plays, once over a
 * TCP port and once over a pseudo-terminal reached through a COM port map. Reads go through CMbId
 * blocks; writes and file-record reads are queued as jobs whose outcomes arrive in a
 * CResultRecorder and in the buffer's result. Results in the window keep the order the jobs were
 * queued in. The log is the shared CModbusLog instance, cleared in SetUp, and several tests count
 * its texts. Two further fixtures cover a connect that never completes and a serial port that
 * cannot open.
 */
#include "MasterTestSupport.h"
#include "ModbusPeer.h"

#include "base/UiText.h"
#include "modbus/MbId.h"
#include "modbus/ModbusTexts.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <thread>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ModbusTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
enum class eLink { Tcp, Rtu };

// Gives each parameterised test a readable suffix, Tcp or Rtu, in place of the parameter's index.
std::string LinkName(const ::testing::TestParamInfo<eLink>& info)
{
    return info.param == eLink::Tcp ? "Tcp" : "Rtu";
}

const QString kPort = QStringLiteral("COM5");

// A TCP socket bound to an ephemeral loopback port; *address is its address.
int BindLoopback(sockaddr_in* address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    *address = {};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the kernel choose; getsockname then writes the chosen port
    // back into *address.
    socklen_t size = sizeof *address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(address), size) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(address), &size) != 0) {
        ADD_FAILURE() << "cannot bind on loopback";
        return -1;
    }
    return fd;
}

// A master of a test device talking to a peer played by the test, over TCP or a pty.
class MasterOverPeer : public ::testing::TestWithParam<eLink>
{
protected:
    void SetUp() override
    {
        // The log is a shared instance, so texts of earlier tests would skew the counts below.
        CModbusLog::Instance().Clear();
        std::vector<uint16_t> words;
        // word = 0x0100 × (i % 256) + i / 256 + 1, so register 1 holds 0x0001, register 2 0x0101
        // and register 257 0x0002; all 400 values differ, so a read from a wrong address shows.
        for (int i = 0; i < 400; ++i)
            words.push_back(uint16_t(0x0100 * (i % 256) + i / 256 + 1));
        m_peer.SetRegisters(1, words);
        Connect(m_device, m_peer);
    }
    void TearDown() override { m_device.Master().Stop(); }

    void Connect(CTestDevice& device, CModbusPeer& peer)
    {
        if (GetParam() == eLink::Tcp) {
            const int port = peer.ServeTcp();
            ASSERT_NE(port, 0);
            device.UseTcp(port);
        } else {
            const QString path = peer.ServeRtu();
            ASSERT_FALSE(path.isEmpty());
            // The map line "COM5=<pty path>" lets the master open the pty under the COM name the
            // device is configured with.
            ASSERT_TRUE(TestEnv::WriteFile(m_mapFile, (kPort + QStringLiteral("=") + path + QStringLiteral("\n")).toUtf8()));
            device.UseSerial(kPort);
        }
    }

    QString Name() const { return m_device.Name(); }
    QString ModbusOk() const { return LoadUiText(TXT_MB_MODBUS_OK); }

    // Starts and waits for the first clean cycle to be confirmed.
    void StartAndWaitOnline()
    {
        ASSERT_TRUE(m_device.Master().Start());
        // On timeout the device's log texts are printed to show why it never came online.
        ASSERT_TRUE(WaitUntil([&] { return !m_device.Master().ErrorState(); }, 5s)) << LoggedTexts(Name()).join(u'|').toStdString();
    }

    // m_device reads m_mapFile in its initialiser, and members initialise in declaration order, so
    // this line must stay above it.
    const QString m_mapFile = TestEnv::NewFolder(QStringLiteral("map")) + QStringLiteral("/comports.map");
    CModbusPeer m_peer;
    CTestDevice m_device{QStringLiteral("EVC peer"), m_mapFile};
    CMbId m_handle;
    CResultRecorder m_window;
};

TEST_P(MasterOverPeer, ReadIsTrueFromTheEndOfTheSecondCleanCycle)
{
    // Slow answers keep the first cycle's data apart from the second cycle's end.
    m_peer.SetFaults({.slow = 1.0, .slowMs = 150});
    // The two blocks are adjacent, and the master reads them as one request of 6 registers from
    // 10, as the first recorded read confirms.
    ASSERT_TRUE(m_handle.Add(m_device, 10, 4));
    ASSERT_TRUE(m_handle.Add(m_device, 14, 2));
    uint8_t bytes[8] = {};
    bool sawValidOffline = false;
    ASSERT_TRUE(m_device.Master().Start());
    const bool online = WaitUntil(
        [&] {
            // The request count is taken before Read, so it shows how many reads had been made
            // when the answer turned true.
            const int before = m_peer.Requests(3);
            const bool read = m_handle.Read(m_device, 10, 4, bytes);
            // The data can already be valid while Read still answers false because the device
            // isn't confirmed online yet.
            if (!read && m_handle.AllValid())
                sawValidOffline = true;
            // One block per cycle: a true answer needs two answered reads.
            if (read) {
                EXPECT_GE(before, 2);
            }
            return read;
        },
        5s);
    ASSERT_TRUE(online);
    EXPECT_TRUE(sawValidOffline);
    EXPECT_GE(m_device.Master().CompletedCycles(), 2u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 8), m_peer.RegisterBytes(10, 4));
    EXPECT_EQ(m_peer.Reads().front(), std::make_pair(10, 6));

    RunEvents(600ms);
    // More cycles run in these 600 ms, yet "Modbus ok" is logged only once, on going online.
    EXPECT_EQ(CountLogged(Name(), ModbusOk()), 1);
    EXPECT_TRUE(m_handle.Read(m_device, 14, 2, bytes));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 4), m_peer.RegisterBytes(14, 2));
}

TEST_P(MasterOverPeer, OnlineTestOfTheDeviceGatesRead)
{
    ASSERT_TRUE(m_handle.Add(m_device, 20, 2));
    StartAndWaitOnline();
    uint8_t bytes[4] = {};
    ASSERT_TRUE(WaitUntil([&] { return m_handle.Read(m_device, 20, 2, bytes); }, 2s));
    // Once the device is no longer identified, Read answers false although the master stays
    // online.
    m_device.SetIdentified(false);
    std::memset(bytes, 0, sizeof bytes);
    EXPECT_FALSE(m_handle.Read(m_device, 20, 2, bytes));
    // The bytes are copied all the same.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 4), m_peer.RegisterBytes(20, 2));
}

TEST_P(MasterOverPeer, WriteJobs)
{
    // The peer refuses writes to registers 300 and 301; the refusal is logged as illegal data.
    m_peer.Protect(300, 2);
    const QByteArray protectedBefore = m_peer.RegisterBytes(300, 2);
    ASSERT_TRUE(m_handle.Add(m_device, 1, 10));
    StartAndWaitOnline();

    CModbusMaster::sMbBuffer* accepted = NewBuffer(QByteArray::fromHex("BEEF0102"));
    m_device.Master().QueueWriteRegisters(200, 2, accepted, &m_window, 1);
    CModbusMaster::sMbBuffer* rejected = NewBuffer(QByteArray::fromHex("00070008"));
    m_device.Master().QueueWriteRegisters(300, 2, rejected, &m_window, 2);
    ASSERT_TRUE(WaitUntil([&] { return m_window.results.size() == 2; }, 5s));

    // Results arrive in queued order with the tag given at queueing; the buffer's result is 0 for
    // success and 1 for a refusal.
    EXPECT_EQ(m_window.results[0], std::make_pair(int(MB_JOB_OK), qintptr(1)));
    EXPECT_EQ(m_window.results[1], std::make_pair(int(MB_JOB_REJECTED), qintptr(2)));
    EXPECT_TRUE(accepted->IsDone());
    EXPECT_EQ(accepted->Result(), 0);
    EXPECT_EQ(rejected->Result(), 1);
    EXPECT_EQ(m_peer.RegisterBytes(200, 2), QByteArray::fromHex("BEEF0102"));
    EXPECT_EQ(m_peer.RegisterBytes(300, 2), protectedBefore);
    // The log stores the single-line form of the illegal-data text.
    EXPECT_TRUE(LoggedTexts(Name()).contains(CModbusLog::SingleLine(LoadUiText(TXT_MB_ILLEGAL_DATA))));
    accepted->Release();
    rejected->Release();

    // The refusal is no communication failure: the next cycles stay clean.
    RunEvents(400ms);
    // A refused write leaves the error state clear, and no second "Modbus ok" appears.
    EXPECT_FALSE(m_device.Master().ErrorState());
    EXPECT_EQ(CountLogged(Name(), ModbusOk()), 1);
}

TEST_P(MasterOverPeer, FileRecordReadDeliversTheRecord)
{
    StartAndWaitOnline();
    // 18 bytes are 9 registers, matching the length 9 queued below.
    const QByteArray record = QByteArray::fromHex("0001000265A1F00D123456789ABCDEF0C0DE");
    m_peer.SetFileRecord(8, 3, record);

    CModbusMaster::sMbBuffer* buffer = NewBuffer();
    m_device.Master().QueueReadFileRecord(8, 3, 9, buffer, &m_window, 30);
    CModbusMaster::sMbBuffer* missing = NewBuffer();
    // Record 4 was never set, so this job fails with result 1; with no window it delivers no
    // window result.
    m_device.Master().QueueReadFileRecord(8, 4, 9, missing, nullptr, 0);
    // Without a window the caller waits on the buffer's event.
    ASSERT_TRUE(missing->WaitDone(5000));
    ASSERT_TRUE(WaitUntil([&] { return !m_window.results.empty(); }, 5s));

    EXPECT_EQ(m_window.results.front(), std::make_pair(int(MB_JOB_OK), qintptr(30)));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer->data), record.size()), record);
    EXPECT_EQ(missing->Result(), 1);
    // The window holds only the first job's result, as the second had no window.
    EXPECT_EQ(m_window.results.size(), 1u);
    buffer->Release();
    missing->Release();
}

TEST_P(MasterOverPeer, FailuresSetTheErrorStateUntilACleanCycle)
{
    ASSERT_TRUE(m_handle.Add(m_device, 1, 4));
    StartAndWaitOnline();
    // A silent peer must raise the error state within 8 s, and Read then answers false.
    m_peer.SetAnswering(false);
    ASSERT_TRUE(WaitUntil([&] { return m_device.Master().ErrorState(); }, 8s));
    uint8_t bytes[8];
    EXPECT_FALSE(m_handle.Read(m_device, 1, 4, bytes));
    m_peer.SetAnswering(true);
    ASSERT_TRUE(WaitUntil([&] { return !m_device.Master().ErrorState(); }, 8s));
    // Each return online logs "Modbus ok" once, so two in all.
    EXPECT_EQ(CountLogged(Name(), ModbusOk()), 2);
    EXPECT_TRUE(m_handle.Read(m_device, 1, 4, bytes));
}

TEST_P(MasterOverPeer, JobsFailAtOnceWithoutConnection)
{
    // A closed port or a missing device node.
    if (GetParam() == eLink::Tcp) {
        sockaddr_in address;
        const int closed = BindLoopback(&address);
        ASSERT_GE(closed, 0);
        // Closing the bound socket leaves a port with no listener, so connects to it are refused.
        close(closed);
        m_device.UseTcp(ntohs(address.sin_port));
    } else {
        // Maps the COM port to a device node that doesn't exist.
        ASSERT_TRUE(TestEnv::WriteFile(m_mapFile, (kPort + QStringLiteral("=/dev/kalmeda-no-such-port\n")).toUtf8()));
    }
    // Start succeeds even though no connection can be made; the jobs below then fail.
    ASSERT_TRUE(m_device.Master().Start());
    RunEvents(300ms);
    for (int i = 0; i < 3; ++i) {
        CModbusMaster::sMbBuffer* buffer = NewBuffer(QByteArray::fromHex("0001"));
        const Clock::time_point queued = Clock::now();
        m_device.Master().QueueWriteRegisters(100, 1, buffer, &m_window, 40 + i);
        ASSERT_TRUE(buffer->WaitDone(3000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - queued);
        // The worker fails queued jobs on each pass, about every 100 ms.
        EXPECT_LT(took, 1000ms);
        EXPECT_EQ(buffer->Result(), 1);
        buffer->Release();
        // Stores each job's time to failure in the test report.
        RecordProperty("failed after ms", int(took.count()));
    }
    ASSERT_TRUE(WaitUntil([&] { return m_window.results.size() == 3; }, 2s));
    for (const auto& result : m_window.results)
        EXPECT_EQ(result.first, MB_JOB_FAILED);
    EXPECT_TRUE(m_device.Master().ErrorState());
    // No write request ever reached the peer.
    EXPECT_EQ(m_peer.Requests(16), 0);
}

TEST_P(MasterOverPeer, ResultForADeletedWindowIsSkipped)
{
    // Slowed answers keep the write pending while the recorder is deleted.
    m_peer.SetFaults({.slow = 1.0, .slowMs = 200});
    StartAndWaitOnline();
    auto* window = new CResultRecorder;
    CModbusMaster::sMbBuffer* buffer = NewBuffer(QByteArray::fromHex("0001"));
    m_device.Master().QueueWriteRegisters(100, 1, buffer, window, 5);
    delete window;
    ASSERT_TRUE(buffer->WaitDone(5000));
    // Gives any queued result delivery a chance to run after the recorder is gone; the job itself
    // still succeeds.
    RunEvents(100ms);
    EXPECT_EQ(buffer->Result(), 0);
    buffer->Release();
}

TEST_P(MasterOverPeer, JobsTheProtocolCannotCarryFailWithoutARequest)
{
    StartAndWaitOnline();
    CModbusMaster::sMbBuffer* buffer = NewBuffer();
    // 101 registers, 0 registers and a 101-register file record are all refused by the master
    // without reaching the peer; one buffer serves all three.
    m_device.Master().QueueWriteRegisters(100, 101, buffer, &m_window, 1);
    m_device.Master().QueueWriteRegisters(100, 0, buffer, &m_window, 2);
    m_device.Master().QueueReadFileRecord(1, 1, 101, buffer, &m_window, 3);
    ASSERT_TRUE(WaitUntil([&] { return m_window.results.size() == 3; }, 2s));
    for (const auto& result : m_window.results)
        EXPECT_EQ(result.first, MB_JOB_FAILED);
    // Requests(16) and Requests(20) count the peer's write and file-record requests.
    EXPECT_EQ(m_peer.Requests(16) + m_peer.Requests(20), 0);
    buffer->Release();
}

TEST_P(MasterOverPeer, StopAndStartAgain)
{
    ASSERT_TRUE(m_handle.Add(m_device, 1, 4));
    StartAndWaitOnline();
    m_device.Master().Stop();
    EXPECT_FALSE(m_device.Master().IsRunning());
    // Stop sets the error state, so a restart has to go online again.
    EXPECT_TRUE(m_device.Master().ErrorState());
    const int reads = m_peer.Requests(3);
    // A job queued while stopped fails at once: after the next start it could meet another
    // firmware (a flashed device).
    CModbusMaster::sMbBuffer* buffer = NewBuffer(QByteArray::fromHex("4242"));
    m_device.Master().QueueWriteRegisters(150, 1, buffer, &m_window, 9);
    ASSERT_TRUE(WaitUntil([&] { return m_window.results.size() == 1; }, 2s));
    EXPECT_EQ(m_window.results[0], std::make_pair(int(MB_JOB_FAILED), qintptr(9)));
    EXPECT_EQ(buffer->Result(), 1);

    StartAndWaitOnline();
    RunEvents(300ms);
    // Polling resumes after the restart, but the write queued while stopped is never sent.
    EXPECT_GT(m_peer.Requests(3), reads);
    EXPECT_EQ(m_peer.Requests(16), 0);
    EXPECT_NE(m_peer.Register(150), 0x4242);
    buffer->Release();
}

TEST_P(MasterOverPeer, RequestReopen)
{
    ASSERT_TRUE(m_handle.Add(m_device, 1, 4));
    StartAndWaitOnline();
    // Asks the master to reopen its connection while it keeps running.
    m_device.Master().RequestReopen();
    if (GetParam() == eLink::Rtu) {
        // The port is closed and opened again, and the error state is set until a clean cycle.
        ASSERT_TRUE(WaitUntil([&] { return CountLogged(Name(), ModbusOk()) == 2; }, 5s)) << LoggedTexts(Name()).join(u'|').toStdString();
        const QStringList texts = LoggedTexts(Name());
        const qsizetype closed = texts.indexOf(FormatText(LoadUiText(TXT_MB_PORT_CLOSED), kPort));
        ASSERT_GE(closed, 0) << texts.join(u'|').toStdString();
        // The close message is followed at once by the open message for the same port.
        EXPECT_EQ(texts.value(closed + 1), FormatText(LoadUiText(TXT_MB_PORT_OPENED), kPort));
        // The port closed when the worker ends is not reported.
        m_device.Master().Stop();
        EXPECT_EQ(LoggedTexts(Name()).count(FormatText(LoadUiText(TXT_MB_PORT_CLOSED), kPort)), 1);
    } else {
        // TCP keeps its connection and goes on polling.
        const int reads = m_peer.Requests(3);
        // At least three more reads with the error state clear show polling went on, and only one
        // connect was logged.
        ASSERT_TRUE(WaitUntil([&] { return m_peer.Requests(3) >= reads + 3 && !m_device.Master().ErrorState(); }, 5s));
        EXPECT_EQ(LoggedTexts(Name()).filter(QStringLiteral("Socket connected")).size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, MasterOverPeer, ::testing::Values(eLink::Tcp, eLink::Rtu), LinkName);

TEST(ModbusMaster, StopReturnsPromptlyDuringAPendingConnect)
{
    // A listener that never accepts: once its backlog is full, further connects stay pending.
    sockaddr_in address;
    const int listener = BindLoopback(&address);
    ASSERT_GE(listener, 0);
    // A backlog of 0 accepts very few connections, and the listener never calls accept.
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> fillers;
    bool pending = false;
    // Up to 16 non-blocking connects; a poll that times out after 100 ms without POLLOUT means the
    // last connect is still pending.
    for (int i = 0; i < 16 && !pending; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd entry{filler, POLLOUT, 0};
        pending = poll(&entry, 1, 100) == 0;
        fillers.push_back(filler);
    }
    // Fails instead of passing vacuously where loopback never lets connects pend.
    ASSERT_TRUE(pending) << "loopback connects never pend here";

    CModbusLog::Instance().Clear();
    CTestDevice device(QStringLiteral("EVC pending"));
    device.UseTcp(ntohs(address.sin_port));
    ASSERT_TRUE(device.Master().Start());
    // Gives the worker time to begin its connect to the full listener.
    std::this_thread::sleep_for(300ms);
    const Clock::time_point stopping = Clock::now();
    device.Master().Stop();
    const auto took = Clock::now() - stopping;
    // Stop must not wait for the pending connect to finish.
    EXPECT_LT(took, 500ms);
    EXPECT_FALSE(device.Master().IsRunning());
    // No connect message: the attempt was still pending.
    EXPECT_TRUE(LoggedTexts(device.Name()).filter(QStringLiteral("Socket connect")).isEmpty()) << LoggedTexts(device.Name()).join(u'|').toStdString();

    for (int filler : fillers)
        close(filler);
    close(listener);
}

// A port map that sends COM9 nowhere, so that no test touches a real serial port.
QString MapWithoutPorts()
{
    // Each call gets a fresh folder, so every fixture has its own map file; the result of
    // WriteFile is not checked.
    const QString file = TestEnv::NewFolder(QStringLiteral("nomap")) + QStringLiteral("/comports.map");
    TestEnv::WriteFile(file, "COM9=/dev/kalmeda-no-such-port\n");
    return file;
}

// A serial master whose COM port leads nowhere.
class MasterWithoutPort : public ::testing::Test
{
protected:
    // Sets the serial port to COM9 and writes the given baud rate and timeout into the master's
    // settings without applying them.
    void Configure(int baudRate, int timeoutMs)
    {
        m_device.UseSerial(QStringLiteral("COM9"));
        sModbusSettings settings = m_device.Master().Settings();
        settings.serial.baudRate = baudRate;
        settings.serial.timeoutMs = timeoutMs;
        m_device.Master().SetSettings(settings);
    }

    // Collects the texts the master shows to the user, in order.
    CScriptedPrompt m_prompt;
    CTestDevice m_device{QStringLiteral("EVC without port"), MapWithoutPorts()};
};

TEST_F(MasterWithoutPort, RefusedSettingsLeaveTheMasterWithoutConnection)
{
    Configure(1200, 50);
    EXPECT_FALSE(m_device.Master().ApplySettings());
    ASSERT_TRUE(m_device.Master().Start());
    // The refusal is shown twice, once by ApplySettings and once by Start.
    EXPECT_EQ(m_prompt.messages, (QStringList{QStringLiteral("Baudrate 1200 unzulässig"), QStringLiteral("Baudrate 1200 unzulässig")}));
    CResultRecorder window;
    CModbusMaster::sMbBuffer* buffer = NewBuffer(QByteArray::fromHex("0001"));
    m_device.Master().QueueWriteRegisters(1, 1, buffer, &window, 1);
    // With the settings refused the master has no connection, so the write fails with result 1.
    ASSERT_TRUE(buffer->WaitDone(2000));
    EXPECT_EQ(buffer->Result(), 1);
    EXPECT_TRUE(m_device.Master().ErrorState());
    buffer->Release();
    m_device.Master().Stop();
}

TEST_F(MasterWithoutPort, InvalidTimeoutIsReplacedAtStart)
{
    Configure(9600, 20);
    ASSERT_TRUE(m_device.Master().Start());
    m_device.Master().Stop();
    // A timeout of 20 ms is replaced by 50 ms when the master starts.
    EXPECT_EQ(m_device.Master().Settings().serial.timeoutMs, 50);
    EXPECT_TRUE(CModbusMaster::IsTimeoutValid(1000));
    // 1000 ms is the largest timeout accepted; 1001 is refused.
    EXPECT_FALSE(CModbusMaster::IsTimeoutValid(1001));
}
} // namespace
