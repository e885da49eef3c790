/*
 * Runs site devices against an external simulator process that the test starts with one spec
 * string per simulated device. The tests cover identification over TCP and over a serial line, a
 * device of another kind, a matrix version missing from the catalogue, connection loss and return,
 * and stopping devices that never answer. The fixture clears the shared log in SetUp. AddDevice
 * speeds up the monitor clock, WaitIdentified ticks until the first identification, and Logged
 * gathers the log texts of one device by name. m_site is declared last, so it is built after the
 * folders it uses and destroyed before the simulator and the prompts.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/PolledRegisters.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusLog.h"
#include "modbus/TcpSocket.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Devices of a site against the device simulator.
class SimulatedDevice : public ::testing::Test
{
protected:
    void SetUp() override { CModbusLog::Instance().Clear(); }

    // Starts the simulator with one device; false after a test failure.
    bool StartSimulator(const QString& device)
    {
        QString error;
        // The simulator runs in the site's root folder. On failure, error holds the reason, which
        // the expectation prints.
        const bool started = m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {device},
                                               m_folders.root, {}, &error);
        EXPECT_TRUE(started) << error.toStdString();
        return started;
    }

    CDevice& AddDevice(const sDeviceSettings& settings)
    {
        CDevice& device = *m_site.AddDevice(settings, QStringLiteral("EVC 1"), 1, 0, 0, false);
        // Ten monitor seconds per second keep the tests short.
        device.Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        return device;
    }

    bool WaitIdentified(CDevice& device)
    {
        return TickUntil(m_site, [&] { return device.Monitor()->FirstIdentificationDone(); }, 10s);
    }

    // Texts the Modbus message log holds for the device.
    static QStringList Logged(const CDevice& device)
    {
        QStringList texts;
        for (const CModbusLog::sEntry& entry : CModbusLog::Instance().Entries()) {
            // Entries are matched by device name only, so devices with the same name would share
            // their texts.
            if (entry.device == device.Name())
                texts.append(entry.text);
        }
        return texts;
    }

    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("sim"));
    ModbusTest::CSimulatorRun m_simulator;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CSite m_site{Environment(m_folders)};
};

TEST_F(SimulatedDevice, IdentifiesAVarlixOverTcp)
{
    // The TCP port is looked up after start through TcpPort(1). The Modbus address 3 in the spec
    // must match the one passed to TcpSettings.
    ASSERT_TRUE(StartSimulator(QStringLiteral("tcp=0,addr=3,version=4,number=12345678")));
    CDevice& device = AddDevice(TcpSettings(m_simulator.TcpPort(1), 3));
    ASSERT_TRUE(WaitIdentified(device)) << Logged(device).join(u'|').toStdString();
    EXPECT_EQ(device.Werte()->VersionNumber(), 4);
    ASSERT_TRUE(TickUntil(m_site, [&] { return device.MesswerkNr() == 12345678; }, 5s));
    EXPECT_EQ(device.Monitor()->DisplayText(CDeviceMonitor::SV_DEVICE_NUMBER), QStringLiteral("12345678"));
    EXPECT_FALSE(device.IsOtherKind());
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join(u'|').toStdString();
}

TEST_F(SimulatedDevice, IdentifiesAVarlixOnItsSerialLine)
{
    const QString link = m_folders.root + QStringLiteral("/evc");
    ASSERT_TRUE(StartSimulator(QStringLiteral("rtu=%1,addr=2,baud=38400,format=8N1").arg(link)));
    // The port map file routes COM6 to the simulator's link path, so the device's COM-port setting
    // reaches it.
    ASSERT_TRUE(TestEnv::WriteFile(m_folders.portMapFile, QStringLiteral("COM6=%1\n").arg(link).toUtf8()));
    sDeviceSettings settings;
    settings.isTcp = false;
    settings.comPort = QStringLiteral("COM6");
    settings.modbusAddress = 2;
    CDevice& device = AddDevice(settings);
    ASSERT_TRUE(WaitIdentified(device)) << Logged(device).join(u'|').toStdString();
    EXPECT_EQ(device.Werte()->VersionNumber(), 5);
    EXPECT_EQ(device.ConnectionAddress(), QStringLiteral("COM6"));
    ASSERT_TRUE(TickUntil(m_site, [&] { return device.Monitor()->LatestSample(CDeviceMonitor::SV_QB).has_value(); }, 5s));
}

TEST_F(SimulatedDevice, AnotherKindOfDeviceIsLoggedOnceAndItsValuesAreNotRead)
{
    ASSERT_TRUE(StartSimulator(QStringLiteral("tcp=0,addr=1,type=1003")));
    CDevice& device = AddDevice(TcpSettings(m_simulator.TcpPort(1)));
    CMbId consumer;
    ASSERT_TRUE(device.AddValueRanges(consumer, Catalogue().FindHead(QStringLiteral("Qm"))));
    ASSERT_TRUE(TickUntil(m_site, [&] { return device.IsOtherKind(); }, 10s)) << Logged(device).join(u'|').toStdString();
    ASSERT_TRUE(TickUntil(m_site, [&] { return consumer.AllValid(); }, 5s));
    for (int i = 0; i < 10; ++i)
        m_site.Tick();

    // The kind message appears once, even over ten more ticks.
    EXPECT_EQ(Logged(device).count(QStringLiteral("Das angeschlossene Gerät ist ein Dostrel")), 1);
    EXPECT_EQ(device.Monitor()->State(), CDeviceMonitor::STATE_IDENTIFYING);
    EXPECT_FALSE(device.Monitor()->FirstIdentificationDone());
    const QString text = DisplayText(device.ConversionDevice(), Catalogue().FindHead(QStringLiteral("Qm")),
                                     CPolledRegisters(device, consumer), sOutputForm::Screen());
    EXPECT_EQ(text, QStringLiteral("???"));
}

TEST_F(SimulatedDevice, MatrixVersionNotInstalledFallsBackToTheNewestWithAMessage)
{
    ASSERT_TRUE(StartSimulator(QStringLiteral("tcp=0,addr=1,version=7")));
    CNotificationRecorder notifications;
    CDevice& device = AddDevice(TcpSettings(m_simulator.TcpPort(1)));
    ASSERT_TRUE(WaitIdentified(device)) << Logged(device).join(u'|').toStdString();

    EXPECT_EQ(device.MatrixVersionRead(), 7);
    // Version 7 is not in the catalogue, so the newest version, 5, is used. MatrixVersionRead
    // keeps 7, and one message names the missing file and the matrix folder.
    EXPECT_EQ(device.Werte(), Catalogue().NewestVersion());
    EXPECT_EQ(device.Werte()->VersionNumber(), 5);
    EXPECT_EQ(m_prompt.messages,
              QStringList{QStringLiteral("EVC 1: Varlix_007_Matrix.dmx fehlt in %1\n Varlix_005_Matrix.dmx wird benutzt.\n"
                                         "Wahrscheinlich sind einige Werte falsch")
                              .arg(m_folders.matrixFolder)});
    EXPECT_EQ(notifications.Count(eNotification::MatrixVersionChanged), 1);
}

TEST_F(SimulatedDevice, ConnectionLossAndReturnIdentifyAgainAndKeepTheHistories)
{
    ASSERT_TRUE(StartSimulator(QStringLiteral("tcp=0,addr=1")));
    CDevice& device = AddDevice(TcpSettings(m_simulator.TcpPort(1)));
    ASSERT_TRUE(WaitIdentified(device));
    CDeviceMonitor& monitor = *device.Monitor();
    // At least three real samples are waited for, so the check that they survive the loss compares
    // actual values.
    ASSERT_TRUE(TickUntil(m_site, [&] {
        const std::vector<double> qm = monitor.History(CDeviceMonitor::SV_QM);
        return std::count_if(qm.begin(), qm.end(), [](double s) { return s != CDeviceMonitor::kNoValue; }) >= 3;
    }, 5s));
    const std::vector<double> before = monitor.History(CDeviceMonitor::SV_QM);

    // Every request closes the connection: the monitor goes back to identifying.
    ASSERT_TRUE(m_simulator.Command(QStringLiteral("fault close 1")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(TickUntil(m_site, [&] { return monitor.State() == CDeviceMonitor::STATE_IDENTIFYING; }, 10s));
    EXPECT_FALSE(device.IsOnline());
    // Clearing the fault lets the monitor identify the device again on the same CDevice.
    ASSERT_TRUE(m_simulator.Command(QStringLiteral("nofault all 1")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(TickUntil(m_site, [&] { return monitor.State() == CDeviceMonitor::STATE_IDENTIFIED; }, 10s));
    ASSERT_TRUE(TickUntil(m_site, [&] { return monitor.LatestSample(CDeviceMonitor::SV_QM).has_value(); }, 5s));

    const std::vector<double> after = monitor.History(CDeviceMonitor::SV_QM);
    ASSERT_GT(after.size(), before.size());
    // The samples from before the loss stay at the front of the longer history, not replaced or
    // shifted.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the samples before the loss are kept";
    // While the connection was gone, the samples hold no value.
    EXPECT_TRUE(std::find(after.begin() + qsizetype(before.size()), after.end(), CDeviceMonitor::kNoValue) != after.end());
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join(u'|').toStdString();
}
// Closing the program must not wait for devices that do not answer nor for a name server that
// does not: every device's worker ends at once, all of them together.
TEST_F(SimulatedDevice, StoppingDevicesThatDoNotAnswerEndsAtOnce)
{
    const QString link = m_folders.root + QStringLiteral("/evc");
    QString error;
    ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                  {QStringLiteral("tcp=0,addr=1,fault=noanswer"), QStringLiteral("tcp=0,addr=1,fault=noanswer"),
                                   QStringLiteral("rtu=%1,addr=3,fault=noanswer").arg(link)},
                                  m_folders.root, {}, &error))
        << error.toStdString();
    ASSERT_TRUE(TestEnv::WriteFile(m_folders.portMapFile, QStringLiteral("COM5=%1\n").arg(link).toUtf8()));
    // A name server that takes its time.
    SetHostResolver([](const QByteArray&, uint32_t*) {
        std::this_thread::sleep_for(5s);
        return false;
    });
    sDeviceSettings serial;
    serial.isTcp = false;
    serial.comPort = QStringLiteral("COM5");
    serial.modbusAddress = 3;
    serial.timeoutMs = 1000;
    sDeviceSettings named = TcpSettings(502);
    named.ipAddress = QStringLiteral("evc.plant.example");
    // Two TCP devices and one serial device never answer, and the fourth needs a name look-up.
    for (const sDeviceSettings& settings : {TcpSettings(m_simulator.TcpPort(1)), TcpSettings(m_simulator.TcpPort(2)), serial, named})
        m_site.AddDevice(settings, QStringLiteral("EVC %1").arg(m_site.DeviceCount() + 1), 1, 0, 0, false);
    // Every worker is now inside a wait: a request without answer, or the look-up.
    TickUntil(m_site, [] { return false; }, 1500ms);

    QElapsedTimer timer;
    timer.start();
    // The stop must return within 500 ms, although the look-up sleeps 5 s and the serial timeout
    // is 1 s.
    m_site.StopDevices();
    const qint64 took = timer.elapsed();
    // The resolver is reset right after the stop, before any check, so later tests get the default
    // again.
    SetHostResolver(nullptr);
    EXPECT_LT(took, 500);
    for (int i = 0; i < m_site.DeviceCount(); ++i)
        EXPECT_EQ(m_site.Device(i)->Monitor(), nullptr);
}
} // namespace
