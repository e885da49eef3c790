/*
 * Tests CDevice and CDeviceMonitor against a Modbus peer that serves matrix version 5 on loopback
 * TCP. The tests cover identification, sampling into per-value rings, bit states, notifications,
 * writes and their history entries, parameter selection, identification failures and the sample
 * clock. SetUp clears the shared log and starts the peer. MakeSite then builds the site with an
 * optional login level and history, and AddIdentified adds a device with a sped-up clock and ticks
 * until it is identified. Each test drives the site through TickUntil and changes the peer's
 * registers between ticks to see the monitor follow. The MonitorClock test needs no peer: it sets
 * the clock by hand against a device that never answers.
 */
#include "DeviceTestSupport.h"
#include "ModbusPeer.h"

#include "app/Login.h"
#include "base/Ini.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/DeviceIdentification.h"
#include "devices/DeviceMonitor.h"
#include "matrix/BitState.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "modbus/ModbusLog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Copies the float's bytes in host order, so SetPeerRaw can place NaN or infinity into the peer's
// registers.
QByteArray FloatBytes(float value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A device of a site, played by a Modbus peer on loopback TCP.
class PeerDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is a process-wide singleton. Clearing it lets a test count only its own entries.
        CModbusLog::Instance().Clear();
        // m_version is the matrix version the peer plays. Tests compare device.Werte() against it
        // and look up register layouts in it.
        m_version = ServeVersion5Peer(m_peer, m_port);
        ASSERT_GT(m_port, 0);
        ASSERT_NE(m_version, nullptr);
    }

    // The level lambda reads the login on every call, and the history is only pointed to. Both
    // must outlive the site.
    void MakeSite(const CLogin* login = nullptr, const CDeviceHistory* history = nullptr)
    {
        sSiteEnvironment environment = Environment(m_folders);
        if (login)
            environment.loginLevel = [login] { return login->Level(); };
        environment.history = history;
        m_site = std::make_unique<CSite>(environment);
        m_site->SetName(QStringLiteral("Plant"));
    }

    // Adds the device and waits until it completed its first identification.
    CDevice& AddIdentified(quint32 visibility = 0x1E)
    {
        // A site is created on demand when the test has not built one with MakeSite.
        if (!m_site)
            MakeSite();
        CDevice* device = m_site->AddDevice(TcpSettings(m_port), QStringLiteral("EVC 1"), visibility, 0, 0, false);
        // Ten monitor seconds per second keep the tests short.
        device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        // If identification does not finish in time, the failure message shows the last Modbus log
        // line as the likely reason.
        EXPECT_TRUE(TickUntil(*m_site, [device] { return device->Monitor()->FirstIdentificationDone(); }, 5s))
            << CModbusLog::SingleLine(CModbusLog::Instance().Entries().empty() ? QString() : CModbusLog::Instance().Entries().back().text).toStdString();
        return *device;
    }

    // Ticks until the monitor has taken a sample in which the value's latest sample holds.
    bool SampleUntil(CDevice& device, int index, const std::function<bool(double)>& holds)
    {
        // LatestSample is empty until the value has been sampled, and also when its newest sample
        // holds no value; holds is only asked about real numbers.
        return TickUntil(*m_site, [&] {
            const std::optional<double> sample = device.Monitor()->LatestSample(index);
            return sample && holds(*sample);
        }, 5s);
    }

    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("site"));
    ModbusTest::CModbusPeer m_peer;
    int m_port = 0;
    const CDeviceWerte* m_version = nullptr;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    std::unique_ptr<CSite> m_site;
};

TEST_F(PeerDevice, IdentifiesTheDeviceAndSamplesTheStandardValues)
{
    CNotificationRecorder notifications;
    CDevice& device = AddIdentified();
    const CDeviceMonitor& monitor = *device.Monitor();

    EXPECT_EQ(monitor.State(), CDeviceMonitor::STATE_IDENTIFIED);
    EXPECT_TRUE(device.IsOnline());
    EXPECT_EQ(device.MatrixVersionRead(), 5);
    EXPECT_EQ(device.Werte(), m_version);
    // The version read must be announced exactly once, and every such notification must name this
    // device as its subject.
    ASSERT_EQ(notifications.Count(eNotification::MatrixVersionChanged), 1);
    for (const sNotification& notification : notifications.received) {
        if (notification.kind == eNotification::MatrixVersionChanged) {
            EXPECT_EQ(notification.subject, &device);
        }
    }

    ASSERT_TRUE(SampleUntil(device, CDeviceMonitor::SV_QM, [](double qm) { return qm == 12.5; }));
    // Qm shows two decimals, while the device number below shows none.
    EXPECT_EQ(monitor.DisplayText(CDeviceMonitor::SV_QM), QStringLiteral("12,50")); // German decimal mark
    EXPECT_EQ(monitor.UnitText(CDeviceMonitor::SV_QM), QStringLiteral("m3/h"));
    EXPECT_EQ(monitor.DisplayText(CDeviceMonitor::SV_DEVICE_NUMBER), QStringLiteral("4711"));
    EXPECT_EQ(monitor.LatestSample(CDeviceMonitor::SV_DEVICE_NUMBER), 4711.0);
    // The read-once value is never registered: its ring of one holds no value.
    EXPECT_EQ(monitor.Value(CDeviceMonitor::SV_MATRIX_VERSION).ring.size(), 1u);
    EXPECT_FALSE(monitor.LatestSample(CDeviceMonitor::SV_MATRIX_VERSION).has_value());
    // A sampled value keeps a ring of kHistoryLength samples, unlike the one-slot ring of the
    // read-once value above.
    EXPECT_EQ(monitor.Value(CDeviceMonitor::SV_QM).ring.size(), size_t(CDeviceMonitor::kHistoryLength));
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join(u'|').toStdString();
    // The first number read is taken as the expected one.
    EXPECT_EQ(device.MesswerkNr(), 4711u);
    EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_CONFIRMED);
}

TEST_F(PeerDevice, NonFiniteNumbersAreStoredAsZeroAndReportedOncePerRun)
{
    // Frequency reads as NaN and Qm as infinity, two non-finite values in the same samples.
    SetPeerRaw(m_peer, *m_version, QStringLiteral("Frequency"), FloatBytes(std::numeric_limits<float>::quiet_NaN()));
    SetPeerRaw(m_peer, *m_version, QStringLiteral("Qm"), FloatBytes(std::numeric_limits<float>::infinity()));
    CDevice& device = AddIdentified();
    // Two samples are awaited, so the one-message check below covers a repeated read of the bad
    // values.
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.Monitor()->SamplesTaken() >= 2 && device.Monitor()->LatestSample(CDeviceMonitor::SV_QM); }, 5s));

    EXPECT_EQ(device.Monitor()->LatestSample(CDeviceMonitor::SV_FREQUENCY), 0.0);
    EXPECT_EQ(device.Monitor()->LatestSample(CDeviceMonitor::SV_QM), 0.0);
    // Only one message arrives, naming Frequency, even though two values were non-finite over at
    // least two samples.
    EXPECT_EQ(m_prompt.messages, QStringList{QStringLiteral("invalid floating point number read.\n DEVICE EVC 1 macro Frequency")});
}

TEST_F(PeerDevice, BitStatesAndStatusWordFollowTheSamples)
{
    // Error word 0x0005 sets bits 0 and 2, and status word 0x0006 sets bits 1 and 2. With these
    // values the calibration switch reads open and the code word free.
    SetPeerValue(m_peer, *m_version, QStringLiteral("ErrorRegister0"), QStringLiteral("0005"));
    SetPeerValue(m_peer, *m_version, QStringLiteral("StatusRegister0"), QStringLiteral("0006"));
    MakeSite();
    CDevice& device = AddIdentified();
    ASSERT_NE(device.ErrorBits(), nullptr);
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.ErrorBits()->TestBit(2); }, 5s));
    EXPECT_TRUE(device.ErrorBits()->TestBit(0));
    EXPECT_FALSE(device.ErrorBits()->TestBit(1));
    EXPECT_TRUE(device.CalibrationSwitchOpen());
    EXPECT_TRUE(device.CodeWordFree());
    EXPECT_EQ(device.CalibrationSwitchText(), QStringLiteral("Eichschalter offen"));
    EXPECT_EQ(device.CodeWordText(), QStringLiteral("Codewort: Zugriff frei"));
    EXPECT_TRUE(device.StatusBits()->TestBit(1));

    // Error word 0x0004 keeps only bit 2, and status 0 turns both the switch and the code word
    // state back.
    SetPeerValue(m_peer, *m_version, QStringLiteral("ErrorRegister0"), QStringLiteral("0004"));
    SetPeerValue(m_peer, *m_version, QStringLiteral("StatusRegister0"), QStringLiteral("0000"));
    ASSERT_TRUE(TickUntil(*m_site, [&] { return !device.ErrorBits()->TestBit(0); }, 5s));
    EXPECT_TRUE(device.ErrorBits()->TestBit(2));
    ASSERT_TRUE(TickUntil(*m_site, [&] { return !device.CalibrationSwitchOpen(); }, 5s));
    EXPECT_EQ(device.CodeWordText(), QStringLiteral("Codewort: Zugriff gesperrt"));
}

TEST_F(PeerDevice, VisibilityChangeIsSavedAndAnnouncedBelowExpert)
{
    // Each level gets a fresh ini, login and site, so the two runs share no saved visibility.
    for (const int level : {LEVEL_MONITOR, LEVEL_EXPERT}) {
        SCOPED_TRACE(level);
        CIni ini(TestEnv::NewFolder(QStringLiteral("ini")) + QStringLiteral("/Kalmeda.ini"));
        CLogin login(ini, nullptr);
        login.LogIn(level, QString());
        MakeSite(&login);
        CNotificationRecorder notifications;
        // The device is added with visibility 1. It must reach 0x1E after identification and be
        // written to the site file.
        CDevice& device = AddIdentified(1);
        ASSERT_TRUE(TickUntil(*m_site, [&] { return device.Visibility() == 0x1E; }, 5s));
        // The change is announced below expert level only.
        EXPECT_EQ(notifications.Count(eNotification::VisibilityChanged), level == LEVEL_EXPERT ? 0 : 1);
        sSiteFile file;
        ASSERT_TRUE(file.Read(m_site->FilePath()));
        ASSERT_EQ(file.devices.size(), 1u);
        EXPECT_EQ(file.devices[0].visibility, 0x1Eu);
        // The site's level lambda points at this iteration's login, so the site must go before the
        // login does.
        m_site.reset();
    }
}

TEST_F(PeerDevice, CounterFactorChangeIsAnnouncedOnce)
{
    CNotificationRecorder notifications;
    CDevice& device = AddIdentified();
    // The first factor read, 1.0, is not announced as a change.
    ASSERT_TRUE(SampleUntil(device, CDeviceMonitor::SV_COUNTER_FACTOR, [](double f) { return f == 1.0; }));
    EXPECT_EQ(notifications.Count(eNotification::CounterFactorChanged), 0);

    SetPeerValue(m_peer, *m_version, QStringLiteral("CounterFactorModbus"), QStringLiteral("10"));
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.CounterFactor() == 10.0f; }, 5s));
    const int samples = device.Monitor()->SamplesTaken();
    // Two more samples after the change show that the announcement is not repeated.
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.Monitor()->SamplesTaken() >= samples + 2; }, 5s));
    EXPECT_EQ(notifications.Count(eNotification::CounterFactorChanged), 1);
}

TEST_F(PeerDevice, WritesReachTheDeviceAndTheHistory)
{
    const QString appData = TestEnv::NewFolder(QStringLiteral("history"));
    // No user-data folder is given and the operator name is fixed, so entries can be compared
    // exactly.
    CDeviceHistory history(appData, QString(), [] { return QStringLiteral("Anna"); });
    MakeSite(nullptr, &history);
    // 5 is the old value that the history entry for the timeout write must report.
    SetPeerValue(m_peer, *m_version, QStringLiteral("ModbusTimeout"), QStringLiteral("5"));
    CDevice& device = AddIdentified();
    CDeviceValue* timeout = Catalogue().FindHead(QStringLiteral("ModbusTimeout"));
    CDeviceValue* codeWord = Catalogue().FindHead(QStringLiteral("CodeWord"));
    CMbId handle;
    // The handle has the timeout's registers polled. The write below passes the handle, and its
    // entry reports the 5 read there.
    ASSERT_TRUE(device.AddValueRanges(handle, timeout));
    ASSERT_TRUE(TickUntil(*m_site, [&] { return handle.AllValid(); }, 5s));

    EXPECT_TRUE(device.WriteValue(timeout, QStringLiteral("7"), &handle, true));
    EXPECT_TRUE(device.WriteValue(codeWord, QStringLiteral("4711"), nullptr, true));
    // The peer keeps the timeout in register 903 and the code word in register 209.
    ASSERT_TRUE(TickUntil(*m_site, [&] { return m_peer.Register(903) == 7 && m_peer.Register(209) == 4711; }, 5s));

    // A text that does not convert sends nothing.
    const int writes = m_peer.Requests(16);
    EXPECT_FALSE(device.WriteValue(timeout, QStringLiteral("seven"), &handle, true));
    // A raw value of four bytes is refused for this value, whose raw form is the two bytes written
    // further down.
    EXPECT_FALSE(device.WriteRaw(timeout, QByteArray(4, '\0')));

    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(history.Read(entries));
    // Only the two successful writes produced entries; the refused ones left none.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, QStringLiteral("EVC 1"));
    EXPECT_EQ(entries[0].op, QStringLiteral("Anna"));
    EXPECT_EQ(entries[0].msg, QStringLiteral("Modbus Zeichenpause (ModbusTimeout): alter Wert: 5 neuer Wert: 7"));
    // The code word entry only states that it changed, as the flag passed to ValueWrittenText
    // controls.
    EXPECT_TRUE(entries[1].msg.endsWith(QStringLiteral("(CodeWord): geändert"))) << entries[1].msg.toStdString();

    // The raw form reports the end of its job.
    struct CWindow : QObject
    {
        // The status stays -1 until the result event arrives. customEvent treats every event it
        // gets as a CModbusResultEvent.
        int status = -1;
        void customEvent(QEvent* event) override { status = static_cast<CModbusResultEvent*>(event)->Status(); }
    } window;
    const quint16 raw = 9;
    ASSERT_TRUE(device.WriteRaw(timeout, QByteArray(reinterpret_cast<const char*>(&raw), 2), &window, 5));
    ASSERT_TRUE(TickUntil(*m_site, [&] { return window.status >= 0; }, 5s));
    EXPECT_EQ(window.status, MB_JOB_OK);
    EXPECT_EQ(m_peer.Register(903), 9);
    // Exactly one request with Modbus function 16 (write multiple registers) was added since the
    // count was taken. This also shows the two refused writes sent nothing.
    EXPECT_EQ(m_peer.Requests(16), writes + 1);
    ASSERT_TRUE(history.Read(entries));
    // The raw write changed the device but added no history entry.
    EXPECT_EQ(entries.size(), 2u);
}

// The history names the value the device now holds as the screen shows it: a counter with the
// decimals of its factor, whatever the user typed.
TEST_F(PeerDevice, CounterWrittenEntersTheHistoryWithTheScreensDecimals)
{
    const QString appData = TestEnv::NewFolder(QStringLiteral("counter-history"));
    CDeviceHistory history(appData, QString(), [] { return QStringLiteral("Anna"); });
    MakeSite(nullptr, &history);
    // A factor of 0.01 gives two decimals, so the preset's raw 500 shows as 5,00, the old value
    // checked at the end.
    SetPeerValue(m_peer, *m_version, QStringLiteral("CounterFactorModbus"), QStringLiteral("0.01"));
    SetPeerValue(m_peer, *m_version, QStringLiteral("VbPreset"), QStringLiteral("500"));
    CDevice& device = AddIdentified();
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.CounterFactor() == 0.01f; }, 5s));
    CDeviceValue* preset = Catalogue().FindHead(QStringLiteral("VbPreset"));
    CMbId handle;
    ASSERT_TRUE(device.AddValueRanges(handle, preset));
    ASSERT_TRUE(TickUntil(*m_site, [&] { return handle.AllValid(); }, 5s));

    struct sCase
    {
        const char* typed;
        const char* entered;
        qint32 raw;
    };
    // Each text is divided by the factor and cut to whole counts. For example, 12.349 / 0.01 is
    // 1234.9, which is stored as 1234 and shown as 12,34. The text " 7,5 " is trimmed, its comma
    // is read as the decimal mark, and it gives 750.
    const sCase cases[] = {
        {"1300", "1300,00", 130000},     // the decimals the screen shows
        {"12.349", "12,34", 1234},       // a digit the factor cannot hold is not claimed
        {" 7,5 ", "7,50", 750},
    };
    for (const sCase& c : cases) {
        ASSERT_TRUE(device.WriteValue(preset, QString::fromUtf8(c.typed), &handle, true)) << c.typed;
        ASSERT_TRUE(TickUntil(*m_site, [&] {
            // The preset is a signed 32-bit value with its high word in register 112 and its low
            // word in register 113.
            return qint32(quint32(m_peer.Register(112)) << 16 | m_peer.Register(113)) == c.raw;
        }, 5s)) << c.typed;
    }
    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(history.Read(entries));
    // Each write of the loop left exactly one entry, in the order of the cases.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(entries[i].msg.endsWith(QStringLiteral("neuer Wert: ") + QString::fromUtf8(cases[i].entered)))
            << entries[i].msg.toStdString();
    EXPECT_TRUE(entries[0].msg.contains(QStringLiteral("alter Wert: 5,00 "))) << entries[0].msg.toStdString();
}

TEST_F(PeerDevice, ParameterSelectionKeepsSettableValuesOfTheDevicesVersion)
{
    CDevice& device = AddIdentified();
    struct sCase
    {
        const char* macro;
        bool parametersOnly;
        bool selected;
    };
    const sCase cases[] = {
        {"Qm", false, true},            // display value, everything listed
        {"Qm", true, false},            // display value, parameters only
        {"ModbusTimeout", true, true},  // freely settable parameter
        {"TempAlarmLow", true, true},   // code-word parameter
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.macro);
        // With parametersOnly set, display values such as Qm drop out, while both freely settable
        // and code-word parameters stay.
        EXPECT_EQ(CDevice::ParameterSelected(Catalogue().FindHead(QString::fromLatin1(c.macro)), device, c.parametersOnly), c.selected);
    }
    // A macro the device's version lacks is no parameter of it.
    for (const CDeviceValue* head : Catalogue().Heads()) {
        if (!head->ForVersion(m_version->VersionBit())) {
            EXPECT_FALSE(CDevice::ParameterSelected(head, device, true)) << head->macro.toStdString();
            break;
        }
    }
}

TEST_F(PeerDevice, IdentificationFailuresCountAsTransientUpToTheEleventh)
{
    MakeSite();
    // A device without a connection: its identification registers are never read.
    CDevice& device = *m_site->AddDevice(TcpSettings(1), QStringLiteral("EVC 1"), 1, 0, 0, false);
    CMbId handle;
    ASSERT_TRUE(handle.Add(device, 10, 10));
    // The first ten failures return true and count up one by one. The eleventh returns false,
    // resets the count to 0 and marks the device not identified.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(CDeviceIdentification::Identify(device, handle)) << i;
        EXPECT_EQ(device.IdentificationFailures(), i);
    }
    EXPECT_FALSE(CDeviceIdentification::Identify(device, handle));
    EXPECT_EQ(device.IdentificationFailures(), 0);
    EXPECT_TRUE(device.MarkedNotIdentified());
    // The blocked device's next failed read counts as transient again.
    EXPECT_TRUE(CDeviceIdentification::Identify(device, handle));
    EXPECT_FALSE(device.MarkedNotIdentified());
    EXPECT_EQ(device.IdentificationFailures(), 1);
}

TEST_F(PeerDevice, AnotherKindStaysBlockedUntilTheTypeCodeIsRight)
{
    // Register 16 holds the type code. 1002 is one the monitor takes as another kind of device.
    m_peer.SetRegisters(16, {1002});
    MakeSite();
    CDevice& device = *m_site->AddDevice(TcpSettings(m_port), QStringLiteral("EVC 1"), 1, 0, 0, false);
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.IsOtherKind(); }, 5s));
    // Extra ticks show the device stays in identifying and the kind message is not logged again.
    for (int i = 0; i < 5; ++i)
        m_site->Tick();
    EXPECT_EQ(device.Monitor()->State(), CDeviceMonitor::STATE_IDENTIFYING);
    EXPECT_FALSE(device.IsOnline());
    const std::vector<CModbusLog::sEntry> entries = CModbusLog::Instance().Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const CModbusLog::sEntry& e) { return e.text == u"Das angeschlossene Gerät ist ein Pyralon"; }),
              1);

    // The device behind the connection is replaced by a Varlix.
    m_peer.SetRegisters(16, {1004});
    // Once the type code is an accepted one, the same device finishes identification without being
    // added again.
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.Monitor()->FirstIdentificationDone(); }, 5s));
    EXPECT_TRUE(device.IsOnline());
}

TEST_F(PeerDevice, MeasuringUnitNumberReadIsCheckedEverySample)
{
    CDevice& device = AddIdentified();
    // The first number read becomes the expected one. Changing it later must raise the prompt.
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.MesswerkNr() == 4711; }, 5s));
    SetPeerValue(m_peer, *m_version, QStringLiteral("DeviceNumber"), QStringLiteral("815"));
    // The scripted answer accepts the exchange, so 815 becomes the new expected number.
    m_messwerkPrompt.choices = {eMesswerkNrChoice::DeviceExchanged};
    ASSERT_TRUE(TickUntil(*m_site, [&] { return device.MesswerkNr() == 815; }, 5s));
    ASSERT_EQ(m_messwerkPrompt.questions.size(), 1u);
    EXPECT_EQ(m_messwerkPrompt.questions[0].caption, QStringLiteral("EVC 1: Messwerknummer geändert"));
    EXPECT_EQ(m_messwerkPrompt.questions[0].text,
              QStringLiteral("Der EVC mit der IP-Adresse 127.0.0.1 hat eine unerwartete Messwerknummer.\nerwartet:\t\t 4711\nausgelesen:\t\t 815"));
}

TEST_F(PeerDevice, SecondsOfALateTickKeepTheirPlaceInTheHistory)
{
    CDevice& device = AddIdentified();
    CDeviceMonitor& monitor = *device.Monitor();
    ASSERT_TRUE(SampleUntil(device, CDeviceMonitor::SV_QM, [](double qm) { return qm == 12.5; }));
    // Setting the clock one second past the last sample makes the next Tick take exactly one
    // sample.
    qint64 now = monitor.LastSampleTime() + 1;
    monitor.SetClock([&now] { return now; });
    monitor.Tick();
    ASSERT_EQ(monitor.LatestSample(CDeviceMonitor::SV_QM), 12.5);

    // Thirty seconds late: one read, and the 29 seconds before it without value.
    now += 30;
    monitor.Tick();
    EXPECT_EQ(monitor.LastSampleTime(), now);
    EXPECT_EQ(monitor.SampleBack(CDeviceMonitor::SV_QM, 0), 12.5);
    for (int back = 1; back < 30; ++back)
        EXPECT_FALSE(monitor.SampleBack(CDeviceMonitor::SV_QM, back).has_value()) << back;
    // SampleBack counts back from the newest sample. 0 is the new read, 1 to 29 are the marks, and
    // 30 is the sample taken before the gap.
    EXPECT_EQ(monitor.SampleBack(CDeviceMonitor::SV_QM, 30), 12.5);
}

TEST(MonitorClock, CatchesUpAtMostTenSecondsAndWaitsForAClockSetBack)
{
    CScriptedPrompt prompt;
    const sSiteFolders folders = NewSiteFolders(QStringLiteral("clock"));
    CSite site(Environment(folders));
    // Nothing answers: the monitor samples no-value marks, which is all the clock needs.
    CDevice& device = *site.AddDevice(TcpSettings(1), QStringLiteral("EVC 1"), 1, 0, 0, false);
    CDeviceMonitor& monitor = *device.Monitor();
    // ResetMonitor after setting the clock starts counting from this time with no samples taken.
    qint64 now = 1'000'000;
    monitor.SetClock([&now] { return now; });
    device.ResetMonitor();
    ASSERT_EQ(monitor.SamplesTaken(), 0);

    struct sStep
    {
        qint64 time;
        int samples; // taken in total
    };
    // A gap of up to ten seconds is caught up one read per second. For example, the step from 4 to
    // 14 makes ten reads. A longer gap makes one read plus marks, which still counts every second:
    // 14 to 44 adds 30. A clock at or before the last sample does nothing. The last step misses
    // 99,955 seconds, yet the count only reaches 14400.
    const sStep steps[] = {
        {1'000'001, 1},  // one second: one sample
        {1'000'004, 4},  // three seconds missed: three samples
        {1'000'014, 14}, // ten seconds late: caught up one by one
        {1'000'044, 44}, // thirty seconds late: one read, the missed seconds marked
        {1'000'020, 44}, // clock set back: nothing
        {1'000'044, 44}, // back at the last sample: still nothing
        {1'000'045, 45}, // past it: sampling goes on
        {1'100'000, 14400}, // a day late: the marks fill the history once, not more
    };
    for (const sStep& step : steps) {
        now = step.time;
        monitor.Tick();
        EXPECT_EQ(monitor.SamplesTaken(), step.samples) << step.time;
    }
    // The history is full but not longer than kHistoryLength, and its newest entry has no value,
    // since nothing answers.
    EXPECT_EQ(monitor.History(CDeviceMonitor::SV_QM).size(), size_t(CDeviceMonitor::kHistoryLength));
    EXPECT_FALSE(monitor.LatestSample(CDeviceMonitor::SV_QM).has_value());
}
} // namespace
