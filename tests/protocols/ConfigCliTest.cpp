/*
 * Runs the command-line tool's config action against a simulator started for each test on a free
 * TCP port: save a parameter file, compare the device with it, and write it back with a login and
 * optional blacklists taken from user value lists. SetUp calls PrepareCliHome with the
 * Configurator level, starts the simulator and picks a fresh file path; Device, Login and Config
 * assemble the arguments. Tests check exit codes (0 saved, equal or written, 3 differences, 1
 * refusals, 2 usage errors) and text in standard output or error.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "base/Folders.h"
#include "base/Settings.h"
#include "matrix/MatrixCatalog.h"
#include "support/TestEnvironment.h"
#include "views/ValueListCatalog.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace DeviceTest;

namespace {
using TestEnv::RunCli;
using TestEnv::sRun;

// "kalmeda-cli config" against the simulator: save, compare, write with a blacklist.
class ConfigCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareCliHome({QStringLiteral("Configurator")}));
        QString error;
        // Port 0 lets the simulator pick a free port, which Device reads back through TcpPort(1).
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                      {QStringLiteral("tcp=0,addr=1,calib=open,codeword=open")}, TestEnv::NewFolder(QStringLiteral("sim")),
                                      {}, &error))
            << error.toStdString();
        // The file is never created here; the first save writes it.
        m_file = TestEnv::NewFolder(QStringLiteral("cfg")) + QStringLiteral("/device.par.cfg");
    }

    QStringList Device() const
    {
        // Device 1 is the only device the simulator is started with.
        return {QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"), QString::number(m_simulator.TcpPort(1))};
    }
    static QStringList Login()
    {
        return {QStringLiteral("--level"), QStringLiteral("Configurator"), QStringLiteral("--password"), QStringLiteral("-")};
    }
    sRun Config(const QString& action, const QStringList& more = {}, const QByteArray& input = {}) const
    {
        // The action and file always come first, followed by the device address and then any extra
        // arguments.
        return RunCli(QStringList{QStringLiteral("config"), action, m_file} + Device() + more, input);
    }

    // A user value list of these macros, as the dialog and the command line offer them.
    static void AddUserList(const QString& title, const QStringList& macros)
    {
        sSettings settings;
        // The catalogue loads from the default application data folder, where the tool run
        // afterwards looks for value lists by title.
        CValueListCatalog lists({&Catalogue(), QString(), CFolders::DefaultAppDataFolder(), &settings});
        lists.Load();
        auto list = std::make_unique<sValueList>();
        list->title = title;
        for (const QString& macro : macros)
            list->entries.push_back(sValueListEntry::Selected(Catalogue().FindHead(macro)));
        // Fails the calling test if the list cannot be stored.
        ASSERT_TRUE(lists.ReplaceList(lists.FindByTitle(title), std::move(list)));
    }

    ModbusTest::CSimulatorRun m_simulator;
    QString m_file;
};

TEST_F(ConfigCli, SavesComparesAndWritesBackWithABlacklist)
{
    const sRun saved = Config(QStringLiteral("save"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    EXPECT_TRUE(saved.out.contains(QStringLiteral("saved in ") + m_file)) << saved.out.toStdString();
    // A UTF-8 byte order mark followed by the file format's first line.
    EXPECT_TRUE(TestEnv::ReadFile(m_file).startsWith("\xEF\xBB\xBFOrbiskDEVICE Configuration File v001"));

    const sRun equal = Config(QStringLiteral("compare"));
    EXPECT_EQ(equal.exitCode, 0) << equal.err.toStdString() << equal.out.toStdString();
    EXPECT_EQ(equal.out, QStringLiteral("Parametercheck erfolgreich. Keine Abweichungen.\n"));

    // Changes one parameter on the device, so the saved file no longer matches.
    const sRun changed = RunCli(QStringList{QStringLiteral("write")} + Device() + Login()
                                    + QStringList{QStringLiteral("ModbusTimeout"), QStringLiteral("7")},
                                "demo-konfigurator\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    const sRun different = Config(QStringLiteral("compare"));
    // Exit code 3 means the device differs; the output shows the device value 7 against the file's
    // 5, both in decimal and hex.
    EXPECT_EQ(different.exitCode, 3);
    EXPECT_TRUE(different.out.contains(QStringLiteral("(ModbusTimeout) : unterschiedliche Werte\n  aktuell\t\t: 7\n  \t\t: 0x0007\n"
                                                      "  Konfigurationsfile\t: 5\n  \t\t: 0x0005\n")))
        << different.out.toStdString();

    // The code words read as 0, the clock would be set back and the simulator's TCP port is one
    // the device refuses to take: they stay out of every write here.
    const QStringList keep{QStringLiteral("CodeWord"), QStringLiteral("CodeWordNew"), QStringLiteral("DateTime"), QStringLiteral("TcpPort")};
    AddUserList(QStringLiteral("Keep timeout"), keep + QStringList{QStringLiteral("ModbusTimeout")});
    AddUserList(QStringLiteral("Keep codes"), keep);
    const sRun blacklisted = Config(QStringLiteral("write"), Login() + QStringList{QStringLiteral("--blacklist"), QStringLiteral("Keep timeout")},
                                    "demo-konfigurator\n");
    EXPECT_EQ(blacklisted.exitCode, 0) << blacklisted.err.toStdString();
    // "Keep timeout" holds the four kept names plus ModbusTimeout, hence 5 skipped; the timeout
    // stays 7, so the next compare still differs.
    EXPECT_TRUE(blacklisted.out.contains(QStringLiteral(" parameters written, 5 skipped by the blacklist"))) << blacklisted.out.toStdString();
    EXPECT_EQ(Config(QStringLiteral("compare")).exitCode, 3);

    // "Keep codes" leaves ModbusTimeout out, so the file's 5 is written back and the compare
    // returns 0.
    const sRun written = Config(QStringLiteral("write"), Login() + QStringList{QStringLiteral("--blacklist"), QStringLiteral("Keep codes")},
                                "demo-konfigurator\n");
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    const sRun back = Config(QStringLiteral("compare"));
    EXPECT_EQ(back.exitCode, 0) << back.out.toStdString();
}

TEST_F(ConfigCli, RefusesWithoutLoginWithTheSwitchClosedAndOnBadUsage)
{
    ASSERT_EQ(Config(QStringLiteral("save")).exitCode, 0);
    const sRun noLogin = Config(QStringLiteral("write"));
    EXPECT_EQ(noLogin.exitCode, 1);
    EXPECT_TRUE(noLogin.err.contains(QStringLiteral("writing a parameter set needs --level Configurator or Expert"))) << noLogin.err.toStdString();

    // A non-empty reply shows the simulator accepted the control command.
    ASSERT_FALSE(m_simulator.Command(QStringLiteral("calib closed")).isEmpty());
    const sRun closed = Config(QStringLiteral("write"), Login(), "demo-konfigurator\n");
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_TRUE(closed.err.contains(QStringLiteral("Öffnen Sie bitte zunächst den Eichschalter"))) << closed.err.toStdString();

    const sRun unknownList = Config(QStringLiteral("write"), Login() + QStringList{QStringLiteral("--blacklist"), QStringLiteral("Nope")},
                                    "demo-konfigurator\n");
    EXPECT_EQ(unknownList.exitCode, 1);
    EXPECT_TRUE(unknownList.err.contains(QStringLiteral("no value list \"Nope\""))) << unknownList.err.toStdString();

    const struct
    {
        QStringList arguments;
        const char* error;
    } usages[] = {
        {{QStringLiteral("config"), QStringLiteral("load"), m_file}, "an action (save, compare or write) and a file are needed"},
        {{QStringLiteral("config"), QStringLiteral("save")}, "an action (save, compare or write) and a file are needed"},
        {{QStringLiteral("config"), QStringLiteral("compare"), m_file, QStringLiteral("--blacklist"), QStringLiteral("x")},
         "--blacklist belongs to write"},
    };
    // Each usage error exits with 2 and prints the exit code summary.
    for (const auto& usage : usages) {
        const sRun run = RunCli(usage.arguments + Device());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(usage.error))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("exit codes: 0 saved, equal or all written; 3 the device differs")));
    }

    // A path that was never saved: the tool cannot open it and exits with 1.
    const sRun missing = RunCli(QStringList{QStringLiteral("config"), QStringLiteral("compare"), m_file + QStringLiteral(".x")} + Device());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nicht öffnen"))) << missing.err.toStdString();
}
} // namespace
