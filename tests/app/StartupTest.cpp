#include "base/CrashReport.h"
#include "app/KalmedaApp.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "base/Language.h"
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
        QFile::remove(CIni::DefaultFilePath());
        QDir(CFolders::DefaultUserDataFolder()).removeRecursively();
        CLanguage::Instance().Set(LANG_GERMAN);
        CUiTexts::Instance().UnloadModule();
        StoreSetting(QStringLiteral("Sprache"), 0);
    }

    static void StoreSetting(const QString& key, const QVariant& value)
    {
        CIni ini;
        if (value.typeId() == QMetaType::Int)
            ini.WriteInt(QStringLiteral("Settings"), key, value.toInt());
        else
            ini.WriteString(QStringLiteral("Settings"), key, value.toString());
        ini.Sync();
    }

    static QString BuildBin() { return TestEnv::BinaryPath(QStringLiteral("bin")); }

    CScriptedPrompt prompt;
};
} // namespace

TEST_F(Startup, ParseErrorShowsTheUsageAndEnds)
{
    CKalmedaApp app;
    const auto exit = app.Startup({QStringLiteral("--port"), QStringLiteral("COM1")}, QStringLiteral("./kalmeda"), BuildBin());
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 1);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().startsWith(QStringLiteral("error parsing command line\nuse:\n   ./kalmeda [options]")));
}

TEST_F(Startup, CreatesFoldersWritesTheCrashDescriptionAndAppliesTheLanguage)
{
    StoreSetting(QStringLiteral("Sprache"), 1);
    int languageBroadcasts = 0;
    const int receiver = CNotifier::Instance().AddReceiver([&](sNotification& n) {
        languageBroadcasts += n.kind == eNotification::LanguageChanged;
    });
    CKalmedaApp app;
    EXPECT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
    CNotifier::Instance().RemoveReceiver(receiver);

    const CFolders& folders = CFolders::Instance();
    EXPECT_TRUE(QFileInfo(folders.AppDataFolder()).isDir());
    EXPECT_TRUE(QFileInfo(folders.UserDataFolder()).isDir());
    EXPECT_EQ(folders.UserDataFolder(), CFolders::DefaultUserDataFolder());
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
    StoreSetting(QStringLiteral("Sprache"), 2);
    // An installation with the matrix data but without the Russian language module.
    const QString install = TestEnv::NewFolder(QStringLiteral("install"));
    QDir().mkpath(install + QStringLiteral("/share/kalmeda"));
    ASSERT_TRUE(QFile::link(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx")), install + QStringLiteral("/share/kalmeda/dmx")));
    const QString fakeBin = install + QStringLiteral("/bin");
    CKalmedaApp app;
    EXPECT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), fakeBin).has_value());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.first(), QStringLiteral("couldn't load %1/lang/ru_RU").arg(CFolders::Instance().ProgramFolder()));
    EXPECT_EQ(CLanguage::Instance().Current(), LANG_GERMAN);
    EXPECT_EQ(LoadUiText(TXT_CANCEL), QStringLiteral("Abbrechen"));
}

TEST_F(Startup, UserDataFolderThatCannotBeCreatedAsksUntilCancel)
{
    const QString blocker = TestEnv::NewFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    ASSERT_TRUE(TestEnv::WriteFile(blocker, "not a folder"));
    StoreSetting(QStringLiteral("UserDataDir"), blocker + QStringLiteral("/Kalmeda"));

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
    StoreSetting(QStringLiteral("UserDataDir"), blocker);
    const QString chosen = TestEnv::NewFolder(QStringLiteral("chosen"));
    prompt.answers = {eMsgAnswer::Ok};
    prompt.folders = {chosen + u'/'};

    CKalmedaApp app;
    EXPECT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
    EXPECT_EQ(prompt.folderTitles, QStringList{QStringLiteral("Bitte wählen sie einen Ordner für Benutzerdaten aus")});
    EXPECT_EQ(CFolders::Instance().UserDataFolder(), chosen);
    EXPECT_EQ(app.Settings().userDataDir, chosen);
}

TEST_F(Startup, SettingsAreWrittenBackOnlyOnceMarkedLoaded)
{
    {
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
        app.Settings().defaultList = QStringLiteral("not saved");
        app.Shutdown();
    }
    EXPECT_TRUE(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("DefaultList")).isEmpty());
    {
        CKalmedaApp app;
        ASSERT_FALSE(app.Startup({}, QStringLiteral("kalmeda"), BuildBin()).has_value());
        app.MarkSettingsLoaded();
        app.Settings().defaultList = QStringLiteral("saved");
        app.Shutdown();
    }
    EXPECT_EQ(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("DefaultList")), QStringLiteral("saved"));
    EXPECT_EQ(CIni().ReadInt(QStringLiteral("Settings"), QStringLiteral("Startmaske"), -1), 1);
}

TEST_F(Startup, SecondInstanceOfASiteIsRefusedWithTheSiteWord)
{
    CKalmedaApp first;
    ASSERT_TRUE(first.LockSite(QStringLiteral("Hall 7")));
    CKalmedaApp second;
    EXPECT_FALSE(second.LockSite(QStringLiteral("Hall 7")));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.first(), QStringLiteral("Kalmeda läuft schon\n(Anlage: Hall 7)"));
    EXPECT_TRUE(second.LockSite(QStringLiteral("Hall 8")));
    first.Shutdown();
    EXPECT_TRUE(second.LockSite(QStringLiteral("Hall 7")));
}

TEST(CrashReport, FatalSignalWritesACrashLogWithBacktrace)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("crash"));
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
