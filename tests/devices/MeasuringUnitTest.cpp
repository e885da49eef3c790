/*
 * Checks how a device handles the measuring-unit number it reads. A device without a known number
 * takes the first one silently, and a matching number changes nothing. A mismatch asks the
 * scripted prompt once, which either keeps the expected number as a declared mismatch or adopts
 * the new one; the ignore flag adopts without asking. Each outcome is checked in the device, in
 * the site file read back from disk, and in the device's reference file. Further tests cover the
 * question texts, the kind texts of type codes, the reference file's content and renaming, and an
 * unwritable reference folder.
 */
#include "DeviceTestSupport.h"
#include "ModbusPeer.h"

#include "devices/Device.h"
#include "devices/DeviceIdentification.h"
#include "devices/DeviceMonitor.h"
#include "devices/DeviceReference.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// A device of a persistent site without a connection: the check and the reference file are
// driven directly.
class MeasuringUnit : public ::testing::Test
{
protected:
    // Adds one device with the given expected number and state. The default base uses TCP port 1,
    // and the ignore flag is applied on top of whatever settings are passed.
    CDevice& AddDevice(quint32 expected, int state, bool ignore = false, const sDeviceSettings& base = TcpSettings(1))
    {
        sDeviceSettings settings = base;
        settings.ignoreMesswerkNr = ignore;
        return *m_site.AddDevice(settings, QStringLiteral("EVC 1"), 1, expected, state, false);
    }

    // The stored entry of the device (the site file is written on every change).
    std::optional<sSiteDevice> Stored() const
    {
        // The file is read back on each call, so every Stored() shows what is on disk at that
        // moment. It yields nullopt when the file is missing or holds no device, and only the
        // first device is looked at.
        sSiteFile file;
        if (!file.Read(m_site.FilePath()) || file.devices.empty())
            return std::nullopt;
        return file.devices.front();
    }

    QByteArray ReferenceFile(const CDevice& device) const { return TestEnv::ReadFile(device.Reference().FilePath()); }

    // Members are built in declaration order. The folders exist and the measuring-unit prompt is
    // installed before the site is constructed, and the site is destroyed before the prompt
    // restores the previous one.
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("site"));
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CSite m_site{Environment(m_folders)};

    void SetUp() override { m_site.SetName(QStringLiteral("Plant")); }
};

TEST_F(MeasuringUnit, UnknownStateTakesTheFirstNumberSilently)
{
    // An expected number of 0 with the unknown state is the case where no number has been taken
    // yet.
    CDevice& device = AddDevice(0, CDevice::MESSWERK_UNKNOWN);
    CDeviceIdentification::CheckMesswerkNr(device, 4711);
    EXPECT_EQ(device.MesswerkNr(), 4711u);
    EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_CONFIRMED);
    EXPECT_TRUE(m_messwerkPrompt.questions.empty());
    EXPECT_TRUE(m_prompt.messages.isEmpty());
    ASSERT_TRUE(Stored().has_value());
    EXPECT_EQ(Stored()->messwerkNr, 4711u);
    EXPECT_EQ(Stored()->messwerkState, CDevice::MESSWERK_CONFIRMED);
    // The CRLF on both sides makes the match a whole line of the file rather than part of another
    // line.
    EXPECT_TRUE(ReferenceFile(device).contains("\r\nMesswerkNr 4711\r\n"));
}

TEST_F(MeasuringUnit, TheExpectedNumberChangesNothing)
{
    CDevice& device = AddDevice(4711, CDevice::MESSWERK_CONFIRMED);
    CDeviceIdentification::CheckMesswerkNr(device, 4711);
    EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_CONFIRMED);
    // Neither the site file nor the reference file exists afterwards, which shows that a matching
    // number writes nothing.
    EXPECT_FALSE(QFileInfo::exists(m_site.FilePath()));
    EXPECT_FALSE(QFileInfo::exists(device.Reference().FilePath()));
}

TEST_F(MeasuringUnit, DeclaredMismatchAsksOnceAndReportsTheReturnOfTheExpectedNumber)
{
    CDevice& device = AddDevice(4711, CDevice::MESSWERK_CONFIRMED);
    // CheckConnection keeps the expected number and marks the device as a declared mismatch.
    m_messwerkPrompt.choices = {eMesswerkNrChoice::CheckConnection};
    CDeviceIdentification::CheckMesswerkNr(device, 815);
    ASSERT_EQ(m_messwerkPrompt.questions.size(), 1u);
    EXPECT_EQ(device.MesswerkNr(), 4711u);
    EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_MISMATCH);
    ASSERT_TRUE(Stored().has_value());
    EXPECT_EQ(Stored()->messwerkNr, 4711u);
    EXPECT_FALSE(QFileInfo::exists(device.Reference().FilePath())) << "the expected number did not change";

    // The declared mismatch is not asked again.
    CDeviceIdentification::CheckMesswerkNr(device, 815);
    // A different wrong number, 816, is not asked about either, so the declared state covers any
    // mismatch.
    CDeviceIdentification::CheckMesswerkNr(device, 816);
    EXPECT_EQ(m_messwerkPrompt.questions.size(), 1u);
    EXPECT_TRUE(m_prompt.messages.isEmpty());

    // The expected number is back: told once.
    CDeviceIdentification::CheckMesswerkNr(device, 4711);
    // The second check with the right number gives no second message, so the return is reported
    // only on the change back.
    CDeviceIdentification::CheckMesswerkNr(device, 4711);
    EXPECT_EQ(m_prompt.messages, QStringList{QStringLiteral("EVC EVC 1:\nDie Messwerknummer ist jetzt richtig")});
    EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_CONFIRMED);
    EXPECT_EQ(Stored()->messwerkState, CDevice::MESSWERK_CONFIRMED);
}

TEST_F(MeasuringUnit, ExchangedDeviceTakesTheNewNumberAndStartsTheReferenceAfresh)
{
    CDevice& device = AddDevice(4711, CDevice::MESSWERK_CONFIRMED);
    // DeviceExchanged adopts the read number as the new expected one and rewrites the reference
    // file with it.
    m_messwerkPrompt.choices = {eMesswerkNrChoice::DeviceExchanged};
    CDeviceIdentification::CheckMesswerkNr(device, 815);
    EXPECT_EQ(m_messwerkPrompt.questions.size(), 1u);
    EXPECT_EQ(device.MesswerkNr(), 815u);
    EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_CONFIRMED);
    EXPECT_EQ(Stored()->messwerkNr, 815u);
    EXPECT_TRUE(ReferenceFile(device).contains("\r\nMesswerkNr 815\r\n"));
    // The adopted number now matches, so checking it again asks nothing.
    CDeviceIdentification::CheckMesswerkNr(device, 815);
    EXPECT_EQ(m_messwerkPrompt.questions.size(), 1u);
}

TEST_F(MeasuringUnit, IgnoreFlagTakesEveryNewNumberWithoutAsking)
{
    // The ignore flag is tried from both the confirmed and the mismatch state. SetMesswerk forces
    // the state because AddDevice here always passes confirmed.
    for (const int state : {CDevice::MESSWERK_CONFIRMED, CDevice::MESSWERK_MISMATCH}) {
        SCOPED_TRACE(state);
        CDevice& device = AddDevice(4711, CDevice::MESSWERK_CONFIRMED, true);
        device.SetMesswerk(4711, state);
        CDeviceIdentification::CheckMesswerkNr(device, 815);
        EXPECT_TRUE(m_messwerkPrompt.questions.empty());
        EXPECT_TRUE(m_prompt.messages.isEmpty());
        EXPECT_EQ(device.MesswerkNr(), 815u);
        EXPECT_EQ(device.MesswerkState(), CDevice::MESSWERK_CONFIRMED);
        EXPECT_EQ(Stored()->messwerkNr, 815u);
        // Deleting the device makes the next round's device the site file's first one, which is
        // the only one Stored() reads.
        m_site.DeleteDevice(device);
    }
}

TEST_F(MeasuringUnit, QuestionNamesTheConnectionAndBothNumbers)
{
    sDeviceSettings serial;
    serial.isTcp = false;
    serial.comPort = QStringLiteral("COM3");
    struct sCase
    {
        sDeviceSettings settings;
        QString text;
    };
    const sCase cases[] = {
        {TcpSettings(502), QStringLiteral("Der EVC mit der IP-Adresse 127.0.0.1 hat eine unerwartete Messwerknummer.")},
        {serial, QStringLiteral("Der EVC an COM3 hat eine unerwartete Messwerknummer.")},
    };
    for (const sCase& c : cases) {
        CDevice& device = AddDevice(4711, CDevice::MESSWERK_CONFIRMED, false, c.settings);
        // 4294967295 is the largest 32-bit unsigned value, so the test shows that the read number
        // is printed in full and without a sign.
        const sMesswerkNrQuestion question = CDeviceIdentification::MesswerkNrQuestion(device, 4711, 4294967295u);
        EXPECT_EQ(question.caption, QStringLiteral("EVC 1: Messwerknummer geändert"));
        // The connection sentence depends on the settings: TCP names the IP address and serial
        // names the COM port. Both numbers follow on their own lines.
        EXPECT_EQ(question.text, c.text + QStringLiteral("\nerwartet:\t\t 4711\nausgelesen:\t\t 4294967295"));
        EXPECT_EQ(question.choiceExchanged,
                  QStringLiteral("Das ist ok. Der EVC wurde ausgetauscht. Referenzdatenbank zurücksetzen"));
        EXPECT_EQ(question.choiceCheckConnection,
                  QStringLiteral("Das kann nicht sein. Die Verbindung wird geprüft. Referenzdatenbank nicht benutzen"));
        EXPECT_TRUE(question.note.startsWith(QStringLiteral("Wenn Sie den DEVICE regelmäßig tauschen (Service)")));
        m_site.DeleteDevice(device);
    }
}

TEST(DeviceKind, TextsOfOtherTypeCodes)
{
    // Codes without a text of their own, here 1005 and 0, fall back to one shared text.
    const std::pair<int, const char*> cases[] = {
        {1001, "Halrik"}, {1002, "Pyralon"}, {1003, "Dostrel"}, {1005, "unknown Veltran device"}, {0, "unknown Veltran device"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(CDeviceIdentification::KindText(code), QString::fromLatin1(text)) << code;
}

TEST(ReferenceFile, HoldsTheStandardValuesWithMetricUnitsAndMovesWithTheName)
{
    CScriptedPrompt prompt;
    ModbusTest::CModbusPeer peer;
    const int port = peer.ServeTcp();
    ASSERT_GT(port, 0);
    const CDeviceWerte& version = *Catalogue().FindVersion(5);
    // The device number set below is what the site reads as the measuring-unit number, so the wait
    // below ends at 4711.
    FillPeer(peer, version, 1004, 5);
    SetPeerValue(peer, version, QStringLiteral("DeviceNumber"), QStringLiteral("4711"));
    // The device reports its flow unit as acfh, yet the file's unit row still shows m3/h, which is
    // what the test name means by metric units.
    SetPeerValue(peer, version, QStringLiteral("UnitFlow"), QStringLiteral("acfh"));
    const sSiteFolders folders = NewSiteFolders(QStringLiteral("reference"));
    CSite site(Environment(folders));
    site.SetName(QStringLiteral("Plant"));
    CDevice& device = *site.AddDevice(TcpSettings(port), QStringLiteral("EVC 1"), 0x1E, 0, 0, false);
    // The monitor's clock is replaced by one that counts steps of 100 ms since the epoch.
    device.Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
    // The first number read is taken as the expected one, which writes the file.
    ASSERT_TRUE(TickUntil(site, [&] { return device.MesswerkNr() == 4711; }, 10s));
    // Every unit register has been read.
    ASSERT_TRUE(TickUntil(site, [&] {
        // The wait ends when the flow unit equals the device's acfh and the temperature and
        // pressure units are set, so the file is written only after all unit registers are in.
        const CDeviceMonitor& monitor = *device.Monitor();
        return monitor.Value(CDeviceMonitor::SV_QM).unitText0 == u"acfh" && !monitor.Value(CDeviceMonitor::SV_TEMP).unitText0.isEmpty()
            && !monitor.Value(CDeviceMonitor::SV_PRESSURE).unitText0.isEmpty();
    }, 5s));
    // The file is written explicitly here, after the units are known, so the comparison sees it
    // with its unit row filled.
    device.Reference().Write();

    // Lines end in CRLF. The rows are the header, visibility, number, column captions, value names
    // and units, with no row of values.
    const QByteArray expected =
        "OrbiskDEVICE Reference File Ver2.0\r\n"
        "Visibility 30\r\n"
        "MesswerkNr 4711\r\n"
        ";Messwerk-Nr.;Sichtbarkeit;Zählerfaktor Modbus;Fehlerregister 0;Fehlerregister 1;Statusregister 0;Statusregister 1;"
        "Frequenz;Qm;Zustandszahl;K-Zahl;Temperatur;Druck;Qb;Stromausgang;Matrix-Version\r\n"
        "Time;DeviceNumber;Visibility;CounterFactorModbus;ErrorRegister0;ErrorRegister1;StatusRegister0;StatusRegister1;"
        "Frequency;Qm;ConversionNumber;Compressibility;Temp;Pressure;Qb;CurrentOut;MatrixVersion\r\n"
        ";;;;;;;;Hz;m3/h;;;°C;bar;m3/h;mA;\r\n";
    const QString path = folders.appDataFolder + QStringLiteral("/EVC 1.ref.csv");
    EXPECT_EQ(TestEnv::ReadFile(path), expected);

    // The slash of the new name becomes an underscore in the file name, and the old file is
    // removed rather than left behind.
    site.RenameDevice(device, QStringLiteral("Meter/North"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(TestEnv::ReadFile(folders.appDataFolder + QStringLiteral("/Meter_North.ref.csv")), expected);

    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST(ReferenceFile, AFileThatCannotBeWrittenIsSkippedSilently)
{
    CScriptedPrompt prompt;
    sSiteFolders folders = NewSiteFolders(QStringLiteral("unwritable"));
    // A folder below a plain file cannot exist, whoever runs the test.
    ASSERT_TRUE(TestEnv::WriteFile(folders.root + QStringLiteral("/file"), "x"));
    // The application data folder lies below a plain file, so no reference file can be created in
    // it.
    folders.appDataFolder = folders.root + QStringLiteral("/file/appdata");
    CSite site(Environment(folders));
    CDevice& device = *site.AddDevice(TcpSettings(1), QStringLiteral("EVC 1"), 1, 0, 0, false);
    // The failed write shows no message, as the final check of the prompt confirms.
    device.Reference().Write();
    CDeviceIdentification::CheckMesswerkNr(device, 4711);
    EXPECT_FALSE(QFileInfo::exists(device.Reference().FilePath()));
    // The device still takes the number even though its reference file could not be written.
    EXPECT_EQ(device.MesswerkNr(), 4711u);
    EXPECT_TRUE(prompt.messages.isEmpty());
}
} // namespace
