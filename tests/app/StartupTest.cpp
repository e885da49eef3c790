/*
 * Drives CKalmedaApp startup, shutdown, login and site locking in-process and checks their effects
 * on folders, settings, language, master passwords and crash reporting. The CScriptedPrompt member
 * records every message the app would show and supplies scripted answers and folder choices, so
 * tests can compare dialog text without a user. Before each fixture test the user settings file,
 * the default user-data folder, the language, the loaded text module and the machine-wide file are
 * reset, and Sprache=0 is stored. Helpers build a bare installation folder and write master
 * digests directly through WriteMachineSetting.
 */
#include "base/CrashReport.h"
#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "base/Language.h"
#include "base/MachineConfig.h"
#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "matrix/MatrixCatalog.h"

#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file is removed before Sprache=0 is stored, so it holds only that key when
        // a test begins.
        QFile::remove(CIni::DefaultFilePath());
        QDir(CFolders::DefaultUserDataFolder()).removeRecursively();
        // German is set and the text module unloaded, so a language an earlier test switched to
        // cannot carry over.
        CLanguage::Instance().Set(LANG_GERMAN);
        CUiTexts::Instance().UnloadModule();
        StoreSetting(QStringLiteral("Sprache"), 0);
        QFile::remove(MachineConfigFileToWrite());
    }

    // Writes one key in the Settings section of the default ini: an int QVariant as a number,
    // anything else as text. Sync() is called at once, before any app in the test reads the file.
    static void StoreSetting(const QString& key, const QVariant& value)
    {
        CIni ini;
        if (value.typeId() == QMetaType::Int)
            ini.WriteInt(QStringLiteral("Settings"), key, value.toInt());
        else
            ini.WriteString(QStringLiteral("Settings"), key, value.toString());
        ini.Sync();
    }

    // Folder of the built program, passed to Startup as the program's bin folder.
    static QString BuildBin() { return TestEnv::BinaryPath(QStringLiteral("bin")); }

    // An installation with nothing but the matrix data of the build; returns its folder, with
    // the program in "bin" and the program folder "share/kalmeda".
    static QString NewInstallation()
    {
        // Only the dmx data is linked in, as a symbolic link to the build's copy; language modules
        // are absent, which MissingLanguageModuleFallsBackToGerman relies on.
        const QString install = TestEnv::NewFolder(QStringLiteral("install"));
        QDir().mkpath(install + QStringLiteral("/share/kalmeda"));
        EXPECT_TRUE(QFile::link(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx")), install + QStringLiteral("/share/kalmeda/dmx")));
        return install;
    }

    static void SetMasterPassword(int level, const QString& password)
    {
        QString error;
        // Stores a level's digest in the machine-wide file through the same writer and key the
        // command-line tool uses, and fails the test unless the result is Written.
        ASSERT_EQ(WriteMachineSetting(MachineConfigFileToWrite(), CLogin::MasterDigestKey(level), CLogin::Md5Hex(password), &error),
                  eMachineWrite::Written)
            << error.toStdString();
    }

    // Collects shown messages and folder dialog titles and hands out the answers and folders a
    // test sets.
    CScriptedPrompt prompt;
};
} // namespace

TEST_F(Startup, ParseErrorShowsTheUsageAndEnds)
{
    CKalmedaApp app;
    // This argument list fails to parse, so startup asks to exit with 1 after one message that
    // begins with the usage built from the program name passed in.
    const auto exit = app.Startup({QStringLiteral("--port"), QStringLiteral("COM1")}, QStringLiteral("./kalmeda"), BuildBin());
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 1);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().startsWith(QStringLiteral("error parsing command line\nuse:\n   ./kalmeda [options]")));
}

TEST_F(Startup, CreatesFoldersWritesTheCrashDescriptionAndAppliesTheLanguage)
{
    // Sprache=1 is expected to switch to English, which Current() and the Cancel text confirm
    // below.
    StoreSetting(QStringLiteral("Sprache"), 1);
    int languageBroadcasts = 0;
    // Counts LanguageChanged broadcasts during Startup only; the receiver is removed right after,
    // so a count of 1 means the change was announced once.
    const int receiver = CNotifier::Instance().AddReceiver([&](sNotification& n) {
        languageBroadcasts += n.kind == eNotification::LanguageChanged;
    });
    CKalmedaApp app;
    // No value from Startup means it went on instead of asking to exit.
    EXPECT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
    CNotifier::Instance().RemoveReceiver(receiver);

    const CFolders& folders = CFolders::Instance();
    EXPECT_TRUE(QFileInfo(folders.AppDataFolder()).isDir());
    EXPECT_TRUE(QFileInfo(folders.UserDataFolder()).isDir());
    EXPECT_EQ(folders.UserDataFolder(), CFolders::DefaultUserDataFolder());
    // The crash description must name the user list and the error log files.
    const QByteArray description = TestEnv::ReadFile(CCrashReport::DescriptionFile(folders.AppDataFolder()));
    EXPECT_TRUE(description.contains("usrlist.xml"));
    EXPECT_TRUE(description.contains("ERRORLOG.TXT"));

    EXPECT_EQ(CLanguage::Instance().Current(), LANG_ENGLISH);
    EXPECT_EQ(languageBroadcasts, 1);
    EXPECT_TRUE(prompt.messages.isEmpty()) << qPrintable(prompt.messages.join(u'|'));
    EXPECT_EQ(LoadUiText(TXT_CANCEL), QStringLiteral("Cancel"));
    // Values the devices ask for and their versions lack are collected for the first window.
    EXPECT_TRUE(app.Catalog().CollectingMissing());
}

TEST_F(Startup, MissingLanguageModuleFallsBackToGerman)
{
    // Sprache=2 asks for the ru_RU module, which the bare installation does not have.
    StoreSetting(QStringLiteral("Sprache"), 2);
    // An installation with the matrix data but without the Russian language module.
    const QString fakeBin = NewInstallation() + QStringLiteral("/bin");
    CKalmedaApp app;
    EXPECT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), fakeBin).has_value());
    ASSERT_EQ(prompt.messages.size(), 1);
    // The message names the module path below the program folder derived from fakeBin.
    EXPECT_EQ(prompt.messages.first(), QStringLiteral("couldn't load %1/lang/ru_RU").arg(CFolders::Instance().ProgramFolder()));
    EXPECT_EQ(CLanguage::Instance().Current(), LANG_GERMAN);
    EXPECT_EQ(LoadUiText(TXT_CANCEL), QStringLiteral("Abbrechen"));
}

TEST_F(Startup, UserDataFolderThatCannotBeCreatedAsksUntilCancel)
{
    // A regular file sits where a folder would be needed, so creating blocker/Kalmeda fails.
    const QString blocker = TestEnv::NewFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    ASSERT_TRUE(TestEnv::WriteFile(blocker, "not a folder"));
    StoreSetting(QStringLiteral("UserDataDir"), blocker + QStringLiteral("/Kalmeda"));

    // Cancel at the first question ends startup with an exit value after exactly one message, in
    // German as set in SetUp.
    prompt.answers = {eMsgAnswer::Cancel};
    CKalmedaApp app;
    const auto exit = app.Startup({}, QStringLiteral("kalmeda"), BuildBin());
    ASSERT_TRUE(exit.has_value());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.first(),
              QStringLiteral("Kann Directory %1/Kalmeda nicht erzeugen. Bitte wählen sie eine andere aus.").arg(blocker));
}

TEST_F(Startup, UserDataFolderChosenByTheUserBecomesTheSetting)
{
    const QString blocker = TestEnv::NewFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    ASSERT_TRUE(TestEnv::WriteFile(blocker, "not a folder"));
    // Here the setting points at the file itself; after Ok, the scripted folder dialog returns the
    // chosen folder with a trailing slash.
    StoreSetting(QStringLiteral("UserDataDir"), blocker);
    const QString chosen = TestEnv::NewFolder(QStringLiteral("chosen"));
    prompt.answers = {eMsgAnswer::Ok};
    prompt.folders = {chosen + u'/'};

    CKalmedaApp app;
    EXPECT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
    EXPECT_EQ(prompt.folderTitles, QStringList{QStringLiteral("Bitte wählen sie einen Ordner für Benutzerdaten aus")});
    // The trailing slash is gone both from the folder in use and from the stored setting.
    EXPECT_EQ(CFolders::Instance().UserDataFolder(), chosen);
    EXPECT_EQ(app.Settings().userDataDir, chosen);
}

TEST_F(Startup, SettingsAreWrittenBackOnlyOnceMarkedLoaded)
{
    {
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
        // Shutdown without MarkSettingsLoaded must not write this change back.
        app.Settings().defaultList = QStringLiteral("not saved");
        app.Shutdown();
    }
    EXPECT_TRUE(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("DefaultList")).isEmpty());
    {
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
        // Marking the settings loaded lets this Shutdown store the changed list.
        app.MarkSettingsLoaded();
        app.Settings().defaultList = QStringLiteral("saved");
        app.Shutdown();
    }
    EXPECT_EQ(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("DefaultList")), QStringLiteral("saved"));
    // Shutdown also stores Startmaske, read back here as 1.
    EXPECT_EQ(CIni().ReadInt(QStringLiteral("Settings"), QStringLiteral("Startmaske"), -1), 1);
}

namespace {
// Standard input replaced by a pipe holding the given bytes, for the lifetime of the object.
class CStandardInput
{
public:
    // Standard input is duplicated first so the destructor can put it back. The bytes are written
    // and the write end closed before the read end replaces descriptor 0, so a reader gets the
    // bytes and then end of file.
    explicit CStandardInput(const QByteArray& bytes)
        : m_saved(::dup(STDIN_FILENO))
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0 || ::write(ends[1], bytes.constData(), size_t(bytes.size())) != bytes.size())
            ADD_FAILURE() << "no pipe for standard input";
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
    }
    // Puts the saved descriptor back on 0 and closes the duplicate.
    ~CStandardInput()
    {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }

private:
    // Duplicate of the test's own standard input.
    int m_saved;
};
} // namespace

// Whatever a program folder holds, only the machine-wide configuration sets master passwords,
// and a level it leaves out has none.
TEST_F(Startup, MasterPasswordsComeOnlyFromTheMachineWideConfiguration)
{
    const QString install = NewInstallation();
    const QString bin = install + QStringLiteral("/bin");
    // The program folder's Orbisk.ini holds digests for both levels; these must be ignored.
    ASSERT_TRUE(TestEnv::WriteFile(install + QStringLiteral("/share/kalmeda/Orbisk.ini"),
                                   "[settings]\nMasterConfigurator=" + CLogin::Md5Hex(QStringLiteral("konfig")).toLatin1()
                                       + "\nMasterExpert=" + CLogin::Md5Hex(QStringLiteral("experte")).toLatin1() + '\n'));
    {
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), bin).has_value());
        // Before any machine-wide file exists, neither password opens its level.
        EXPECT_FALSE(app.Login().CheckPassword(QStringLiteral("konfig"), LEVEL_CONFIGURATOR, nullptr));
        EXPECT_FALSE(app.Login().CheckPassword(QStringLiteral("experte"), LEVEL_EXPERT, nullptr));
    }
    SetMasterPassword(LEVEL_EXPERT, QStringLiteral("chef"));
    {
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), bin).has_value());
        EXPECT_TRUE(app.Login().CheckPassword(QStringLiteral("chef"), LEVEL_EXPERT, nullptr));
        // The program folder's Expert password stays refused even now that a machine-wide Expert
        // digest exists.
        EXPECT_FALSE(app.Login().CheckPassword(QStringLiteral("experte"), LEVEL_EXPERT, nullptr));
        EXPECT_FALSE(app.Login().CheckPassword(QStringLiteral("konfig"), LEVEL_CONFIGURATOR, nullptr));
    }
}

TEST_F(Startup, ADashForThePasswordReadsItFromStandardInput)
{
    SetMasterPassword(LEVEL_EXPERT, QStringLiteral("experte"));
    const QStringList fromInput{QStringLiteral("--level"), QStringLiteral("Expert"), QStringLiteral("--password"), QStringLiteral("-")};
    struct sCase
    {
        QStringList arguments;
        QByteArray input;
        int level;
    };
    // Only the first line, ended by \r or \n, is the password, and input without a line end still
    // counts. A wrong or missing password leaves the level at LEVEL_MONITOR. The last row passes
    // the password itself and reads nothing.
    const sCase cases[] = {
        {fromInput, "experte\n", LEVEL_EXPERT},
        {fromInput, "experte\r\nnext line\n", LEVEL_EXPERT},
        {fromInput, "experte", LEVEL_EXPERT},
        {fromInput, "falsch\n", LEVEL_MONITOR},
        {fromInput, "", LEVEL_MONITOR},
        {{QStringLiteral("--level"), QStringLiteral("Expert"), QStringLiteral("--password"), QStringLiteral("experte")}, "", LEVEL_EXPERT},
    };
    for (const sCase& c : cases) {
        // Declared before the app, so the app is destroyed first and standard input is restored at
        // the end of each row.
        const CStandardInput input(c.input);
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup(c.arguments, QStringLiteral("kalmeda"), BuildBin()).has_value());
        // The login from the command line happens in this separate call, after Startup.
        app.CommandLineLogin();
        EXPECT_EQ(app.Login().Level(), c.level) << c.input.constData();
    }
}

TEST_F(Startup, SecondInstanceOfASiteIsRefusedWithTheSiteWord)
{
    CKalmedaApp first;
    // The first app holds the lock for Hall 7 until its Shutdown.
    ASSERT_TRUE(first.LockSite(QStringLiteral("Hall 7")));
    CKalmedaApp second;
    EXPECT_FALSE(second.LockSite(QStringLiteral("Hall 7")));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.first(), QStringLiteral("Kalmeda läuft schon\n(Anlage: Hall 7)"));
    // A different site word is not blocked.
    EXPECT_TRUE(second.LockSite(QStringLiteral("Hall 8")));
    first.Shutdown();
    EXPECT_TRUE(second.LockSite(QStringLiteral("Hall 7")));
}

TEST(CrashReport, FatalSignalWritesACrashLogWithBacktrace)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("crash"));
    // The child installs the handler and raises SIGSEGV. The parent checks that the child died by
    // a signal and left a log that starts with the header and has a backtrace section. _exit(0) is
    // reached only if the signal did not end the child, and WIFSIGNALED then fails.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CCrashReport::InstallHandler(folder);
        std::raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    const QByteArray log = TestEnv::ReadFile(CCrashReport::CrashLogFile(folder));
    EXPECT_TRUE(log.startsWith("Kalmeda crashed with signal")) << log.constData();
    EXPECT_TRUE(log.contains("Backtrace:\n"));
}
