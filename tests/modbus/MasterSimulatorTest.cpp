#include "MasterTestSupport.h"
#include "SimulatorRun.h"

#include "base/UiText.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTexts.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace ModbusTest;
using namespace std::chrono_literals;

namespace {
// RtuEcho: a converter that echoes every request before the device answers.
enum class eLink { Tcp, Rtu, RtuEcho };

std::string LinkName(const ::testing::TestParamInfo<eLink>& info)
{
    switch (info.param) {
    case eLink::Tcp: return "Tcp";
    case eLink::Rtu: return "Rtu";
    case eLink::RtuEcho: return "RtuEcho";
    }
    return "?";
}

const QString kPort = QStringLiteral("COM6");

// The value of a version with this access category, or nullptr.
const CDeviceValue* ValueWithAccess(const CDeviceWerte& version, int access, const std::vector<std::pair<int, int>>& ranges)
{
    for (const CDeviceValue* value : version.Values()) {
        const bool polled = std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
            return r.first == value->registerNumber && r.second == value->registerCount;
        });
        if (value->access == access && polled && value->registerCount <= 2)
            return value;
    }
    return nullptr;
}

// The real master against the device simulator, on loopback TCP or on the simulator's pty.
class MasterOnSimulator : public ::testing::TestWithParam<eLink>
{
protected:
    void SetUp() override
    {
        CModbusLog::Instance().Clear();
        const CMatrixCatalog* catalogue = InstalledCatalogue(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx")));
        ASSERT_NE(catalogue, nullptr);
        m_version = catalogue->NewestVersion();
        m_ranges = ValueRanges(*m_version, 60);
        m_device.UseBlockEnds(*m_version);

        const QString folder = TestEnv::NewFolder(QStringLiteral("sim"));
        const QString link = folder + QStringLiteral("/evc");
        QString spec = GetParam() == eLink::Tcp ? QStringLiteral("tcp=0,addr=7") : QStringLiteral("rtu=%1,addr=7,baud=38400").arg(link);
        if (GetParam() == eLink::RtuEcho)
            spec += QStringLiteral(",echo=on");
        QString error;
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {spec}, folder, {}, &error))
            << error.toStdString();
        sModbusSettings settings;
        settings.address = 7;
        m_device.Master().SetSettings(settings);
        if (GetParam() == eLink::Tcp) {
            m_device.UseTcp(m_simulator.TcpPort(1));
        } else {
            ASSERT_TRUE(TestEnv::WriteFile(m_mapFile, (kPort + QStringLiteral("=") + link + QStringLiteral("\n")).toUtf8()));
            m_device.UseSerial(kPort);
        }
        ASSERT_TRUE(m_handle.Add(m_device, 10, 10));
        ASSERT_TRUE(m_handle.Add(m_device, 200, 1));
        for (const auto& [start, count] : m_ranges) {
            if (start != 10 && start != 200) {
                ASSERT_TRUE(m_handle.Add(m_device, start, count));
            }
        }
    }
    void TearDown() override { m_device.Master().Stop(); }

    void StartAndWaitOnline()
    {
        ASSERT_TRUE(m_device.Master().Start());
        uint8_t identification[20];
        ASSERT_TRUE(WaitUntil([&] { return m_handle.Read(m_device, 10, 10, identification); }, 20s))
            << LoggedTexts(m_device.Name()).join(u'|').toStdString();
    }

    // Writes a value's current bytes back; the job's status.
    int WriteBack(const CDeviceValue& value)
    {
        uint8_t current[200] = {};
        m_handle.Read(m_device, value.registerNumber, value.registerCount, current);
        CModbusMaster::sMbBuffer* buffer = NewBuffer(QByteArray(reinterpret_cast<char*>(current), 2 * value.registerCount));
        const qintptr cookie = ++m_cookie;
        m_device.Master().QueueWriteRegisters(value.registerNumber, value.registerCount, buffer, &m_window, cookie);
        buffer->Release();
        if (!WaitUntil([&] { return m_window.CountOf(cookie) == 1; }, 10s))
            return -1;
        return std::find_if(m_window.results.begin(), m_window.results.end(), [&](const auto& r) { return r.second == cookie; })->first;
    }

    const QString m_mapFile = TestEnv::NewFolder(QStringLiteral("map")) + QStringLiteral("/comports.map");
    const CDeviceWerte* m_version = nullptr;
    std::vector<std::pair<int, int>> m_ranges;
    CSimulatorRun m_simulator;
    CTestDevice m_device{QStringLiteral("EVC sim"), m_mapFile};
    CMbId m_handle;
    CResultRecorder m_window;
    qintptr m_cookie = 0;
};

TEST_P(MasterOnSimulator, PollsTheDeviceAndConfirmsTheConnectionOnce)
{
    StartAndWaitOnline();
    // Read turned true only after the clean cycle that logged "Modbus ok".
    EXPECT_EQ(CountLogged(m_device.Name(), LoadUiText(TXT_MB_MODBUS_OK)), 1);
    EXPECT_TRUE(m_handle.AllValid());
    EXPECT_EQ(m_handle.CountValid(), m_handle.Count());

    uint8_t identification[20];
    ASSERT_TRUE(m_handle.Read(m_device, 10, 10, identification));
    // Register 16 holds the type code, register 200 the matrix version.
    EXPECT_EQ((identification[12] << 8) | identification[13], 1004);
    uint8_t version[2];
    ASSERT_TRUE(m_handle.Read(m_device, 200, 1, version));
    EXPECT_EQ((version[0] << 8) | version[1], m_version->VersionNumber());

    RunEvents(1500ms);
    EXPECT_FALSE(m_device.Master().ErrorState());
    EXPECT_EQ(CountLogged(m_device.Name(), LoadUiText(TXT_MB_MODBUS_OK)), 1);
}

TEST_P(MasterOnSimulator, WritesAreAcceptedOrRejectedByTheDevice)
{
    StartAndWaitOnline();
    const CDeviceValue* free = ValueWithAccess(*m_version, ACCESS_FREI, m_ranges);
    const CDeviceValue* calibrated = ValueWithAccess(*m_version, ACCESS_EICHSCHALTER, m_ranges);
    ASSERT_NE(free, nullptr);
    ASSERT_NE(calibrated, nullptr);

    EXPECT_EQ(WriteBack(*free), MB_JOB_OK) << free->macro.toStdString();
    // The calibration switch is closed: the device refuses with exception 3.
    const uint64_t exceptionsBefore = m_device.Master().Reporter().Statistics().Snapshot().exceptions;
    EXPECT_EQ(WriteBack(*calibrated), MB_JOB_REJECTED) << calibrated->macro.toStdString();
    EXPECT_EQ(m_device.Master().Reporter().Statistics().Snapshot().exceptions, exceptionsBefore + 1);
    RunEvents(500ms);
    EXPECT_FALSE(m_device.Master().ErrorState());
    EXPECT_EQ(CountLogged(m_device.Name(), LoadUiText(TXT_MB_MODBUS_OK)), 1);

    ASSERT_EQ(m_simulator.Command(QStringLiteral("calib open")).left(2), QStringLiteral("ok"));
    EXPECT_EQ(WriteBack(*calibrated), MB_JOB_OK);
}

TEST_P(MasterOnSimulator, FileRecordReadDeliversAnArchiveHeader)
{
    StartAndWaitOnline();
    // Header file 7 (interval archive): records of four registers, the last one the CRC of
    // the three before.
    for (int record = 0; record < 4; ++record) {
        CModbusMaster::sMbBuffer* buffer = NewBuffer();
        m_device.Master().QueueReadFileRecord(7, record, 4, buffer, nullptr, 0);
        ASSERT_TRUE(buffer->WaitDone(10000));
        EXPECT_EQ(buffer->Result(), 0);
        const int crc = (buffer->data[6] << 8) | buffer->data[7];
        EXPECT_EQ(crc, ModbusCrc16(buffer->data, 6)) << record;
        buffer->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, MasterOnSimulator, ::testing::Values(eLink::Tcp, eLink::Rtu, eLink::RtuEcho), LinkName);

// The master against a simulated device on its own pty line with the given simulator keys.
struct sSerialRig
{
    explicit sSerialRig(const QString& keys, int baud)
    {
        const QString folder = TestEnv::NewFolder(QStringLiteral("line"));
        const QString link = folder + QStringLiteral("/evc");
        QString error;
        started = simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                  {QStringLiteral("rtu=%1,addr=7,%2").arg(link, keys)}, folder, {}, &error);
        EXPECT_TRUE(started) << error.toStdString();
        EXPECT_TRUE(TestEnv::WriteFile(mapFile, (kPort + QStringLiteral("=") + link + QStringLiteral("\n")).toUtf8()));
        device.UseSerial(kPort);
        sModbusSettings settings = device.Master().Settings();
        settings.address = 7;
        settings.serial.baudRate = baud;
        device.Master().SetSettings(settings);
    }
    ~sSerialRig() { device.Master().Stop(); }

    const QString mapFile = TestEnv::NewFolder(QStringLiteral("map")) + QStringLiteral("/comports.map");
    CSimulatorRun simulator;
    bool started = false;
    CTestDevice device{QStringLiteral("EVC line"), mapFile};
    CMbId handle;
};

// An answer that comes after its request timed out must never be taken for the answer to a later
// request: three blocks of the same size with constant contents are polled while a share of the
// answers comes late, and every value read is the block's own.
TEST(MasterOnSerialLine, LateAnswersAreNeverStoredForAnotherBlock)
{
    sSerialRig rig(QStringLiteral("baud=38400"), 38400);
    ASSERT_TRUE(rig.started);
    const int blocks[] = {10, 30, 400}; // identification, a text, a menu area: constant registers
    for (int start : blocks)
        ASSERT_TRUE(rig.handle.Add(rig.device, start, 10));
    ASSERT_TRUE(rig.device.Master().Start());
    std::map<int, QByteArray> expected;
    // Valid blocks are readable only once a clean cycle has cleared the error state, which on a
    // loaded machine can come a cycle after the last block turned valid.
    const auto readAll = [&] {
        for (int start : blocks) {
            uint8_t data[20];
            if (!rig.handle.Read(rig.device, start, 10, data))
                return false;
            expected[start] = QByteArray(reinterpret_cast<const char*>(data), 20);
        }
        return true;
    };
    ASSERT_TRUE(WaitUntil(readAll, 20s));
    ASSERT_NE(expected[10], expected[30]);
    ASSERT_NE(expected[30], expected[400]);

    // Late by more than the second the master waits for an answer.
    ASSERT_EQ(rig.simulator.Command(QStringLiteral("fault delay=1150@30%")).left(2), QStringLiteral("ok"));
    const auto timeouts = [&] { return LoggedTexts(rig.device.Name()).filter(QStringLiteral("Timeout")).size(); };
    const qsizetype timeoutsBefore = timeouts();
    int wrong = 0;
    int reads = 0;
    const auto end = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < end) {
        for (int start : blocks) {
            uint8_t data[20];
            if (rig.handle.Read(rig.device, start, 10, data)) {
                ++reads;
                wrong += QByteArray(reinterpret_cast<const char*>(data), 20) != expected[start];
            }
        }
        RunEvents(10ms);
    }
    EXPECT_EQ(wrong, 0) << reads << " reads";
    EXPECT_GT(timeouts(), timeoutsBefore); // answers did come late
    // The figures tell the same: every late answer is a timeout, the rest answers in time.
    const sModbusStatisticsSnapshot figures = rig.device.Master().Reporter().Statistics().Snapshot();
    EXPECT_GT(figures.timeouts, 0u);
    EXPECT_GT(figures.answers, figures.timeouts);
    EXPECT_EQ(figures.requests, figures.answers + figures.timeouts) << figures.Text().toStdString();
    EXPECT_LE(figures.maxMs, 1000.0);
}

// At 2400 baud a 100-register answer needs about 940 ms on the wire; the read waits for it.
TEST(MasterOnSerialLine, SlowLineReadsLongAnswers)
{
    sSerialRig rig(QStringLiteral("baud=2400,linespeed=on"), 2400);
    ASSERT_TRUE(rig.started);
    ASSERT_TRUE(rig.handle.Add(rig.device, 1000, 100));
    ASSERT_TRUE(rig.device.Master().Start());
    EXPECT_TRUE(WaitUntil([&] { return rig.handle.AllValid(); }, 20s)) << LoggedTexts(rig.device.Name()).join(u'|').toStdString();
}
} // namespace
