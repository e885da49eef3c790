/*
 * Drives CKalmedaApp through start-up, site opening, site renaming and shut-down, with scripted
 * implementations of the site selector, the device dialog and the message prompts. Each test calls
 * Startup first, then OpenSite with a chooser and an editor, or with none in device mode. It then
 * checks the settings, the stored site files, the single-instance lock and the crash description
 * that the app leaves behind. An OpenSite result without a value means the program goes on; the
 * value 1 means it ends. SetUp removes the ini file and both data folders and resets the language,
 * UI text and Modbus log singletons, so no state carries over from an earlier test.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/CrashReport.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "base/InstanceLock.h"
#include "base/Language.h"
#include "base/MachineConfig.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/DeviceMonitor.h"
#include "devices/SiteNames.h"
#include "devices/SitesFile.h"
#include "matrix/BitState.h"
#include "modbus/ModbusLog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace DeviceTest;

namespace {
// A site selector that records its calls and gives scripted answers.
class CScriptedChooser : public ISiteChooser
{
public:
    // Records the preselected name so a test can check which site the app proposed, then returns
    // the scripted answer.
    std::optional<QString> ChooseSite(const QString& preselected) override
    {
        preselections.append(preselected);
        return answer;
    }
    // Left empty, the chooser returns no site, which the app treats as a cancelled selection.
    std::optional<QString> answer;
    // One entry per call, in call order; an empty list proves the selector was never shown.
    QStringList preselections;
};

// A device settings dialog that records its calls and answers from a script.
class CScriptedEditor : public IDeviceSettingsEditor
{
public:
    std::optional<sSiteDevice> EditDevice(const sSiteDevice& device, bool newDevice) override
    {
        // The call is recorded before answering, so a cancelled dialog still appears in calls.
        calls.push_back({device, newDevice});
        // Answers are used front first, one per call; once they run out, every further call
        // cancels.
        if (answers.empty())
            return std::nullopt;
        sSiteDevice edited = answers.front();
        answers.pop_front();
        return edited;
    }
    // Each answer replaces the whole device entry, name included, as
    // ADeviceWithoutConnectionGetsItFromTheDialog shows.
    std::deque<sSiteDevice> answers;
    // For each call, the device as passed in and whether it was offered as a new device.
    std::vector<std::pair<sSiteDevice, bool>> calls;
};

// Builds a TCP device entry; an empty ip gives an entry that OpenSite sends to the device dialog,
// as CancellingTheSelectorOrTheDeviceDialogEnds shows.
sSiteDevice Device(const QString& name, const QString& ip, int port = 1)
{
    sSiteDevice device;
    device.name = name;
    // The address is set after this assignment, because assigning TcpSettings replaces the whole
    // settings struct.
    device.settings = TcpSettings(port);
    device.settings.ipAddress = ip;
    return device;
}

class SiteStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the ini file and both data folders means no site, default site or last selected
        // site survives from an earlier test.
        QFile::remove(CIni::DefaultFilePath());
        QDir(CFolders::DefaultAppDataFolder()).removeRecursively();
        QDir(CFolders::DefaultUserDataFolder()).removeRecursively();
        // The expected prompt texts below are German, so each test selects German and unloads the
        // text module before Startup loads texts again.
        CLanguage::Instance().Set(LANG_GERMAN);
        CUiTexts::Instance().UnloadModule();
        CIni ini;
        // The key is written to a fresh ini and synced to disk so that Startup reads it from the
        // file.
        ini.WriteInt(QStringLiteral("Settings"), QStringLiteral("Sprache"), 0);
        ini.Sync();
        // The log is a singleton, so without this, entries from earlier tests would reach the
        // broadcast counts in ApplicationTickSkipsATickThatComesWhileOneRuns.
        CModbusLog::Instance().Clear();
    }

    // Steps 1 to 10 with these arguments; false after a test failure.
    bool Start(const QStringList& arguments = {})
    {
        // Startup returns an exit code only when the program must end, so any value fails the test
        // here.
        const std::optional<int> exit = m_app.Startup(arguments, QStringLiteral("kalmeda"), TestEnv::BinaryPath(QStringLiteral("bin")));
        EXPECT_FALSE(exit.has_value());
        return !exit.has_value();
    }

    // Resolves through CFolders::Instance(), so it names the matrix folder the running app uses.
    static QString SitePath(const QString& name) { return SiteFilePath(CFolders::Instance().MatrixFolder(), name); }

    static void WriteSite(const QString& name, const std::vector<sSiteDevice>& devices)
    {
        sSiteFile file;
        file.devices = devices;
        // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on
        // after a failed write.
        ASSERT_TRUE(file.Write(SitePath(name)));
    }

    static std::vector<sSiteDevice> StoredDevices(const QString& path)
    {
        sSiteFile file;
        // A failed read is reported with the path, but the devices the file object holds are still
        // returned, so the caller's size checks fail instead of indexing blindly.
        EXPECT_TRUE(file.Read(path)) << path.toStdString();
        return file.devices;
    }

    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CScriptedChooser m_chooser;
    CScriptedEditor m_editor;
    // Declared last, so it is destroyed before the prompts, the chooser and the editor that it may
    // still call during destruction.
    CKalmedaApp m_app;
};

TEST_F(SiteStartup, DefaultSiteOpensWithoutTheSelectorAndHoldsTheLock)
{
    ASSERT_TRUE(Start());
    WriteSite(QStringLiteral("Hall 7"), {Device(QStringLiteral("North"), QStringLiteral("127.0.0.1"))});
    // The default site has a file here, so OpenSite opens it without the selector.
    m_app.Settings().defaultSite = QStringLiteral("Hall 7");

    // With a usable default and a device that has an address, neither the chooser nor the editor
    // may be called.
    ASSERT_FALSE(m_app.OpenSite({&m_chooser, &m_editor}).has_value());
    EXPECT_TRUE(m_chooser.preselections.isEmpty());
    EXPECT_TRUE(m_editor.calls.empty());
    EXPECT_EQ(m_app.SiteName(), QStringLiteral("Hall 7"));
    ASSERT_EQ(m_app.Site()->DeviceCount(), 1);
    // Opening the site gives each device its error and status bit tables.
    EXPECT_NE(m_app.Site()->Device(0)->ErrorBits(), nullptr);
    EXPECT_NE(m_app.Site()->Device(0)->StatusBits(), nullptr);
    EXPECT_TRUE(m_app.SettingsLoaded());
    CInstanceLock other;
    // While the app holds the site, a second lock on the same name fails.
    EXPECT_FALSE(other.Acquire(QStringLiteral("Hall 7")));
    // The crash description names the open site's file, so a crash report shows which site was
    // loaded.
    EXPECT_TRUE(TestEnv::ReadFile(CCrashReport::DescriptionFile(CFolders::Instance().AppDataFolder())).contains("Hall 7.xml"));

    m_app.Shutdown();
    // Shutdown releases the lock and drops the site.
    EXPECT_TRUE(other.Acquire(QStringLiteral("Hall 7")));
    EXPECT_EQ(m_app.Site(), nullptr);
}

TEST_F(SiteStartup, WithoutADefaultSiteTheSelectorChoosesAndAnEmptySiteGetsItsFirstDevice)
{
    ASSERT_TRUE(Start());
    // The default names a site with no file, so the app falls back to the selector, which is
    // offered the last selected site as its preselection.
    m_app.Settings().defaultSite = QStringLiteral("Deleted");
    m_app.Settings().lastSelectedSite = QStringLiteral("Hall 8");
    m_chooser.answer = QStringLiteral("Hall 9");
    // Hall 9 has no file, so the empty site needs a first device, which this answer supplies.
    m_editor.answers = {Device(QStringLiteral("First"), QStringLiteral("127.0.0.1"))};

    ASSERT_FALSE(m_app.OpenSite({&m_chooser, &m_editor}).has_value());
    EXPECT_EQ(m_chooser.preselections, QStringList{QStringLiteral("Hall 8")});
    EXPECT_EQ(m_app.Settings().lastSelectedSite, QStringLiteral("Hall 9"));
    ASSERT_EQ(m_editor.calls.size(), 1u);
    // The first device is offered as new, with visibility 1.
    EXPECT_TRUE(m_editor.calls[0].second) << "a new device";
    EXPECT_EQ(m_editor.calls[0].first.visibility, 1u);
    // The device from the dialog is written into the chosen site's file straight away.
    const std::vector<sSiteDevice> stored = StoredDevices(SitePath(QStringLiteral("Hall 9")));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, QStringLiteral("First"));
    // Stored at once: a crash before the shut-down still finds the site next time.
    EXPECT_EQ(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite")), QStringLiteral("Hall 9"));
    m_app.Shutdown();
}

TEST_F(SiteStartup, CancellingTheSelectorOrTheDeviceDialogEnds)
{
    ASSERT_TRUE(Start());
    // No scripted answer: the selector cancels, OpenSite returns 1 and no settings are loaded.
    EXPECT_EQ(m_app.OpenSite({&m_chooser, &m_editor}), 1);
    EXPECT_FALSE(m_app.SettingsLoaded()) << "no site was chosen";
    // An empty selector set cannot choose a site, so OpenSite ends with 1 as well.
    EXPECT_EQ(m_app.OpenSite({}), 1) << "no selector: nothing to choose with";

    // A device without its IP address goes to the dialog; cancelling it ends the program.
    WriteSite(QStringLiteral("Hall 7"), {Device(QStringLiteral("North"), QStringLiteral("127.0.0.1")), Device(QStringLiteral("South"), QString())});
    m_chooser.answer = QStringLiteral("Hall 7");
    // North has an address and passes; South has none, so the editor is called once, for South, as
    // an existing device, and the empty answer list cancels it.
    EXPECT_EQ(m_app.OpenSite({&m_chooser, &m_editor}), 1);
    ASSERT_EQ(m_editor.calls.size(), 1u);
    EXPECT_EQ(m_editor.calls[0].first.name, QStringLiteral("South"));
    EXPECT_FALSE(m_editor.calls[0].second);
    m_app.Shutdown();
}

TEST_F(SiteStartup, ADeviceWithoutConnectionGetsItFromTheDialog)
{
    ASSERT_TRUE(Start());
    WriteSite(QStringLiteral("Hall 7"), {Device(QStringLiteral("South"), QString())});
    m_chooser.answer = QStringLiteral("Hall 7");
    // The dialog answer renames the device and gives it an address; both the open site and the
    // stored file must show the change.
    m_editor.answers = {Device(QStringLiteral("South 2"), QStringLiteral("127.0.0.3"))};
    ASSERT_FALSE(m_app.OpenSite({&m_chooser, &m_editor}).has_value());
    ASSERT_EQ(m_app.Site()->DeviceCount(), 1);
    EXPECT_EQ(m_app.Site()->Device(0)->Name(), QStringLiteral("South 2"));
    EXPECT_EQ(m_app.Site()->Device(0)->Settings().ipAddress, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(StoredDevices(SitePath(QStringLiteral("Hall 7")))[0].settings.ipAddress, QStringLiteral("127.0.0.3"));
    m_app.Shutdown();
}

TEST_F(SiteStartup, DeviceModeCreatesOrTakesTheSiteNamedAfterTheDevice)
{
    // --devicename selects the site file, here Meter 1.xml, while --sitename sets only the name
    // shown.
    const QStringList arguments{QStringLiteral("--ip"), QStringLiteral("127.0.0.5"), QStringLiteral("--devicename"), QStringLiteral("Meter 1"),
                                QStringLiteral("--sitename"), QStringLiteral("Shown")};
    {
        ASSERT_TRUE(Start(arguments));
        // Device mode needs neither chooser nor editor; with no file for Meter 1, one is created
        // holding a single device with the command line's address and visibility 1.
        ASSERT_FALSE(m_app.OpenSite({}).has_value());
        EXPECT_EQ(m_app.SiteName(), QStringLiteral("Shown"));
        const std::vector<sSiteDevice> stored = StoredDevices(SitePath(QStringLiteral("Meter 1")));
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].name, QStringLiteral("Meter 1"));
        EXPECT_EQ(stored[0].settings.ipAddress, QStringLiteral("127.0.0.5"));
        EXPECT_EQ(stored[0].visibility, 1u);
        m_app.Shutdown();
    }
    // An existing file with one device: it gets the command line's name and connection.
    sSiteDevice existing = Device(QStringLiteral("Old name"), QStringLiteral("10.0.0.1"), 1502);
    existing.messwerkNr = 4711;
    WriteSite(QStringLiteral("Meter 1"), {existing});
    // A fresh app starts with the same arguments and finds the file written above.
    CKalmedaApp second;
    ASSERT_FALSE(second.Startup(arguments, QStringLiteral("kalmeda"), TestEnv::BinaryPath(QStringLiteral("bin"))).has_value());
    ASSERT_FALSE(second.OpenSite({}).has_value());
    const CDevice& device = *second.Site()->Device(0);
    EXPECT_EQ(second.SiteName(), QStringLiteral("Shown"));
    EXPECT_EQ(device.Name(), QStringLiteral("Meter 1"));
    EXPECT_EQ(device.Settings().ipAddress, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(device.Settings().ipPort, 1502);
    EXPECT_EQ(device.MesswerkNr(), 4711u);
    second.Shutdown();
    // Neither start may show a message: taking over an existing single-device file happens
    // silently.
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join(u'|').toStdString();
}

TEST_F(SiteStartup, DeviceModeRefusesAFileWithSeveralDevices)
{
    const QStringList arguments{QStringLiteral("--port"), QStringLiteral("com3"), QStringLiteral("--devicename"), QStringLiteral("Meter 1")};
    ASSERT_TRUE(Start(arguments));
    WriteSite(QStringLiteral("Meter 1"), {Device(QStringLiteral("A"), QStringLiteral("10.0.0.1")), Device(QStringLiteral("B"), QStringLiteral("10.0.0.2"))});
    // Two devices in the named file: device mode ends with 1 and shows one message that names the
    // file.
    EXPECT_EQ(m_app.OpenSite({}), 1);
    // Without --sitename the shown name stays empty even after the failed open.
    EXPECT_EQ(m_app.SiteName(), QString()); // no "--sitename"
    EXPECT_EQ(m_prompt.messages,
              QStringList{QStringLiteral("--devicename option:\nVorhandener File %1 enthält mehr als einen EVC").arg(SitePath(QStringLiteral("Meter 1")))});
    m_app.Shutdown();
}

TEST_F(SiteStartup, DeviceModeRefusesADeviceNamedLikeAProgramFileAndTouchesNothing)
{
    ASSERT_TRUE(Start());
    const QString matrixFolder = CFolders::Instance().MatrixFolder();
    const QString sitesPath = CSitesFile::FilePath(matrixFolder);
    // A sites file with one entry, so the test can check that a refused start leaves it untouched.
    ASSERT_TRUE(CSitesFile::Write(sitesPath, {{false, QStringLiteral("Hall 7"), {}}}));
    // Installed by the start-up.
    const QString bitTable = matrixFolder + QStringLiteral("/Varlix_005_ErrorBits.xml");
    ASSERT_TRUE(QFileInfo::exists(bitTable));
    // Each name collides with a file the program itself uses in the matrix folder; SITES checks
    // that the comparison ignores case.
    for (const QString& name : {QStringLiteral("sites"), QStringLiteral("SITES"), QStringLiteral("Varlix_005_ErrorBits")}) {
        SCOPED_TRACE(name.toStdString());
        // Both files are captured before each attempt and compared byte for byte afterwards.
        const QByteArray sitesBefore = TestEnv::ReadFile(sitesPath);
        const QByteArray tableBefore = TestEnv::ReadFile(bitTable);
        m_prompt.messages.clear();
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--devicename"), name},
                                 QStringLiteral("kalmeda"), TestEnv::BinaryPath(QStringLiteral("bin")))
                         .has_value());
        EXPECT_EQ(app.OpenSite({}), 1);
        EXPECT_EQ(m_prompt.messages,
                  QStringList{QStringLiteral("--devicename option:\n%1 hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen.").arg(name)});
        EXPECT_EQ(TestEnv::ReadFile(sitesPath), sitesBefore);
        EXPECT_EQ(TestEnv::ReadFile(bitTable), tableBefore);
        // The refused name must not leave a lock file either.
        EXPECT_FALSE(QFileInfo::exists(CInstanceLock::LockFilePath(name, CInstanceLock::DefaultFolder())));
        EXPECT_FALSE(app.SettingsLoaded());
        app.Shutdown();
    }
    // The sites file still holds its single entry after all three refusals.
    EXPECT_EQ(CSitesFile::Read(sitesPath).size(), 1u);
}

TEST_F(SiteStartup, EveryFileTheStartUpInstallsInTheMatrixFolderIsAProgramFile)
{
    ASSERT_TRUE(Start());
    const QFileInfoList installed = QDir(CFolders::Instance().MatrixFolder()).entryInfoList(QDir::Files);
    // At least five files must be installed, so an empty folder cannot pass the loop below
    // vacuously.
    ASSERT_GE(installed.size(), 5);
    for (const QFileInfo& file : installed) {
        // Every installed file must count as a program file, and every XML one must be refused as
        // a site name, so a device-mode site can never overwrite it.
        EXPECT_TRUE(ProgramFiles::IsProgramFileName(file.fileName())) << file.fileName().toStdString();
        if (file.suffix() == QStringLiteral("xml")) {
            EXPECT_TRUE(IsReservedSiteName(file.completeBaseName())) << file.fileName().toStdString();
        }
    }
}

TEST_F(SiteStartup, DeviceModeEndsOnASiteFileItCannotReadAndLeavesTheFileAsItIs)
{
    const QStringList arguments{QStringLiteral("--ip"), QStringLiteral("127.0.0.5"), QStringLiteral("--devicename"), QStringLiteral("Meter 1")};
    ASSERT_TRUE(Start(arguments));
    const QString path = SitePath(QStringLiteral("Meter 1"));
    // Each message is expected to start with this prefix, which ends just before the line number.
    const QString readError = QStringLiteral("Fehler beim Lesen von:\n%1\nZeile: ").arg(path);
    struct sCase
    {
        QByteArray content;
        QString message; // the parser's own words follow the line number
    };
    const sCase cases[] = {
        {"<site><devices><device><name>Meter 1</name><messwerknr>4711</messwerknr>", readError},
        {"<?xml version=\"1.0\"?>\n<sites><site name=\"Hall 7\"/></sites>\n",
         readError + QStringLiteral("2\nDas Wurzelelement ist <sites>, eine Anlagendatei beginnt mit <site>\n")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        ASSERT_TRUE(TestEnv::WriteFile(path, c.content));
        m_prompt.messages.clear();
        // A fresh app per case, started with the device-mode arguments, so the only state a case
        // shares with the next is the file itself.
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup(arguments, QStringLiteral("kalmeda"), TestEnv::BinaryPath(QStringLiteral("bin"))).has_value());
        EXPECT_EQ(app.OpenSite({}), 1);
        ASSERT_EQ(m_prompt.messages.size(), 1);
        EXPECT_TRUE(m_prompt.messages[0].startsWith(c.message)) << m_prompt.messages[0].toStdString();
        // The file is compared both before and after Shutdown: neither the failed open nor the
        // shut-down may rewrite it.
        EXPECT_EQ(TestEnv::ReadFile(path), c.content);
        EXPECT_FALSE(app.SettingsLoaded());
        app.Shutdown();
        EXPECT_EQ(TestEnv::ReadFile(path), c.content);
    }

    // An empty file is taken like a missing one.
    ASSERT_TRUE(TestEnv::WriteFile(path, QByteArray()));
    m_prompt.messages.clear();
    // m_app was started with the same arguments; it takes the empty file like a missing one and
    // writes a new single-device file without any message.
    ASSERT_FALSE(m_app.OpenSite({}).has_value());
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join(u'|').toStdString();
    const std::vector<sSiteDevice> stored = StoredDevices(path);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].settings.ipAddress, QStringLiteral("127.0.0.5"));
    m_app.Shutdown();
}

TEST_F(SiteStartup, WaitsForFirstContactWithTheDevices)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("sim"));
    ModbusTest::CSimulatorRun simulator;
    QString error;
    // The simulator runs in its own folder; the error text explains a failed start.
    ASSERT_TRUE(simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {QStringLiteral("tcp=0,addr=1")}, folder, {}, &error))
        << error.toStdString();
    ASSERT_TRUE(Start());
    // The device points at the TCP port the simulator reports, so it can actually be reached.
    WriteSite(QStringLiteral("Hall 7"), {Device(QStringLiteral("North"), QStringLiteral("127.0.0.1"), simulator.TcpPort(1))});
    m_chooser.answer = QStringLiteral("Hall 7");
    QElapsedTimer timer;
    timer.start();
    ASSERT_FALSE(m_app.OpenSite({&m_chooser, &m_editor}).has_value());
    // OpenSite must return only after the first identification, and within 1500 ms.
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_TRUE(m_app.Site()->Device(0)->Monitor()->FirstIdentificationDone());
    m_app.Shutdown();
}

TEST_F(SiteStartup, CommandLineLoginIsTheLastStep)
{
    // The master passwords as an administrator sets them.
    for (const auto& [level, password] : {std::pair{LEVEL_EXPERT, "demo-experte"}, std::pair{LEVEL_CONFIGURATOR, "demo-konfigurator"}}) {
        QString error;
        // Each level's master password is stored as an MD5 hex digest, under that level's key, in
        // the machine configuration that Startup reads.
        ASSERT_EQ(WriteMachineSetting(MachineConfigFileToWrite(), CLogin::MasterDigestKey(level), CLogin::Md5Hex(QString::fromLatin1(password)), &error),
                  eMachineWrite::Written)
            << error.toStdString();
    }
    struct sCase
    {
        const char* level;
        const char* password;
        int expected;
    };
    // A password logs in only at its own level; any mismatch, even the expert password given for
    // the configurator level, leaves the monitor level.
    const sCase cases[] = {
        {"Expert", "demo-experte", LEVEL_EXPERT},
        {"Configurator", "demo-konfigurator", LEVEL_CONFIGURATOR},
        {"Configurator", "demo-experte", LEVEL_MONITOR},
        {"Operator", "demo-konfigurator", LEVEL_MONITOR},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.level);
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({QStringLiteral("--level"), QString::fromLatin1(c.level), QStringLiteral("--password"), QString::fromLatin1(c.password)},
                                 QStringLiteral("kalmeda"), TestEnv::BinaryPath(QStringLiteral("bin")))
                         .has_value());
        // The history is deleted first, so the count below sees only what this login writes.
        app.History().Delete();
        app.CommandLineLogin();
        EXPECT_EQ(app.Login().Level(), c.expected);
        std::vector<sDeviceHistEntry> entries;
        app.History().Read(entries);
        // A successful login adds exactly one history entry; a failed one adds none.
        EXPECT_EQ(entries.size(), c.expected == LEVEL_MONITOR ? 0u : 1u);
        app.Shutdown();
    }
    // Failed command-line logins show no message.
    EXPECT_TRUE(m_prompt.messages.isEmpty());
}

TEST_F(SiteStartup, ApplicationTickSkipsATickThatComesWhileOneRuns)
{
    ASSERT_TRUE(Start());
    int modbusBroadcasts = 0;
    // Adding the bool to the int counts one for each ModbusMessages notification.
    CNotificationRecorder recorder([&](const sNotification& n) { modbusBroadcasts += n.kind == eNotification::ModbusMessages; });
    // A message box of the tick lets the timer come again; that tick must not run.
    struct CReentrantPrompt : CScriptedPrompt
    {
        CKalmedaApp* app = nullptr;
        // Logs first, then re-enters Tick; the nested Tick must do nothing, so this entry is left
        // for the next tick to announce.
        eMsgAnswer ShowMessage(eMsgButtons buttons, const QString& text) override
        {
            CModbusLog::Instance().Log(QStringLiteral("EVC 1"), QStringLiteral("while the message is open"));
            app->Tick();
            return CScriptedPrompt::ShowMessage(buttons, text);
        }
    } prompt;
    prompt.app = &m_app;
    // Two queued messages and one log entry are waiting before the first tick.
    m_app.BackgroundMessages().Post(QStringLiteral("EVC 1"), QStringLiteral("first"));
    m_app.BackgroundMessages().Post(QStringLiteral("EVC 1"), QStringLiteral("second"));
    CModbusLog::Instance().Log(QStringLiteral("EVC 1"), QStringLiteral("before the tick"));

    m_app.Tick();
    // Both messages are shown in order, each headed by EVC and the device name, and only the entry
    // logged before the tick is broadcast.
    EXPECT_EQ(prompt.messages, (QStringList{QStringLiteral("EVC EVC 1:\nfirst"), QStringLiteral("EVC EVC 1:\nsecond")}));
    EXPECT_EQ(modbusBroadcasts, 1);
    // The messages logged meanwhile are announced by the next tick.
    m_app.Tick();
    EXPECT_EQ(modbusBroadcasts, 2);
    // Nothing new was logged, so a third tick broadcasts nothing.
    m_app.Tick();
    EXPECT_EQ(modbusBroadcasts, 2);
}

TEST_F(SiteStartup, RenamingTheSiteFollowsWithTheLastSelectedSiteAndTheCrashDescription)
{
    ASSERT_TRUE(Start());
    WriteSite(QStringLiteral("Hall 7"), {Device(QStringLiteral("North"), QStringLiteral("127.0.0.1"))});
    m_chooser.answer = QStringLiteral("Hall 7");
    ASSERT_FALSE(m_app.OpenSite({&m_chooser, &m_editor}).has_value());
    // RenameSite updates the shown name, the last selected site, the site file, the crash
    // description and the ini in one step.
    ASSERT_TRUE(m_app.RenameSite(QStringLiteral("Hall 8")));
    EXPECT_EQ(m_app.SiteName(), QStringLiteral("Hall 8"));
    EXPECT_EQ(m_app.Settings().lastSelectedSite, QStringLiteral("Hall 8"));
    EXPECT_TRUE(QFileInfo::exists(SitePath(QStringLiteral("Hall 8"))));
    EXPECT_TRUE(TestEnv::ReadFile(CCrashReport::DescriptionFile(CFolders::Instance().AppDataFolder())).contains("Hall 8.xml"));
    EXPECT_EQ(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite")), QStringLiteral("Hall 8"));

    // The single-instance lock went with the name.
    CInstanceLock other;
    // The lock moved with the name: Hall 8 is held, and Hall 7 is free again.
    EXPECT_FALSE(other.Acquire(QStringLiteral("Hall 8")));
    EXPECT_TRUE(other.Acquire(QStringLiteral("Hall 7")));
    // A name another instance has open is refused, with the message of a second start.
    ASSERT_TRUE(other.Acquire(QStringLiteral("Hall 9")));
    EXPECT_FALSE(m_app.RenameSite(QStringLiteral("Hall 9")));
    EXPECT_EQ(m_app.SiteName(), QStringLiteral("Hall 8"));
    // The refused rename leaves the file under its old name.
    EXPECT_TRUE(QFileInfo::exists(SitePath(QStringLiteral("Hall 8"))));
    ASSERT_EQ(m_prompt.messages.size(), 1);
    // Only the start of the message is compared, against the text shown when a second instance
    // starts.
    EXPECT_TRUE(m_prompt.messages[0].startsWith(LoadUiText(TXT_ALREADY_RUNNING))) << m_prompt.messages[0].toStdString();
    m_app.Shutdown();
}

TEST_F(SiteStartup, ShutDownDeletesTheDevicesWritesTheSettingsAndEmptiesTheMessageLog)
{
    ASSERT_TRUE(Start());
    WriteSite(QStringLiteral("Hall 7"), {Device(QStringLiteral("North"), QStringLiteral("127.0.0.1"))});
    m_chooser.answer = QStringLiteral("Hall 7");
    ASSERT_FALSE(m_app.OpenSite({&m_chooser, &m_editor}).has_value());
    // The device's Modbus master must be running, so shut-down stops a live device.
    ASSERT_TRUE(m_app.Site()->Device(0)->Master().IsRunning());
    CModbusLog::Instance().Log(QStringLiteral("North"), QStringLiteral("text"));
    // Changed in memory only; Shutdown must write it to the ini.
    m_app.Settings().defaultList = QStringLiteral("written");

    m_app.Shutdown();
    EXPECT_EQ(m_app.Site(), nullptr);
    // Shutdown empties the Modbus log singleton.
    EXPECT_TRUE(CModbusLog::Instance().Entries().empty());
    EXPECT_EQ(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("DefaultList")), QStringLiteral("written"));
    CInstanceLock other;
    // Shutdown releases the single-instance lock on the site.
    EXPECT_TRUE(other.Acquire(QStringLiteral("Hall 7")));
}
} // namespace
