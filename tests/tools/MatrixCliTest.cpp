/*
 * Runs the built kalmeda-cli as a child process and checks what its matrix commands print and
 * which exit code they return. RunCli is the only way the tests reach the program: it starts the
 * binary with a given environment, waits for it, and collects the exit code and both output
 * streams as UTF-8. The tests cover the version listing, show and list for a chosen version, and
 * an application data folder that cannot be created.
 */
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {
struct sRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// kalmeda-cli of this build, with the installed matrix data of the build's program folder.
sRun RunCli(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(TestEnv::BinaryPath(QStringLiteral("bin/kalmeda-cli")), arguments);
    // gtest allows ASSERT_* only in void functions, so a run that outlasts 30 s is recorded as a
    // failure here, and whatever output was read is still returned.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

TEST(MatrixCli, VersionsAreListedNewestFirstWithTheirFiles)
{
    const sRun run = RunCli({QStringLiteral("matrix"), QStringLiteral("versions")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString folder = TestEnv::Home() + QStringLiteral("/.local/share/Kalmeda/dmx");
    // Versions come one per line, newest first, as the number, a tab and the full file path under
    // the test home.
    EXPECT_EQ(run.out, QStringLiteral("5\t%1/Varlix_005_Matrix.dmx\n4\t%1/Varlix_004_Matrix.dmx\n3\t%1/Varlix_003_Matrix.dmx\n").arg(folder));
}

TEST(MatrixCli, ShowAndListFollowTheVersion)
{
    const sRun show = RunCli({"matrix", "show", "MatrixVersion", "--version", "4", "--lang", "en"});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.startsWith(QStringLiteral("macro: MatrixVersion\nmatrix version: 4\n"))) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("\nregister: 200\n"))) << show.out.toStdString();

    const sRun list = RunCli({"matrix", "list", "--version", "3"});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("matrix version 3, "))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral(" MatrixVersion "))) << list.out.toStdString();

    // Without --version the newest matrix, 5, is searched, as the expected message shows.
    const sRun missing = RunCli({"matrix", "show", "NoSuchMacro"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, QStringLiteral("kalmeda-cli matrix: NoSuchMacro is not in matrix version 5\n"));
    EXPECT_EQ(RunCli({"matrix", "list", "--version", "9"}).exitCode, 1);
    // Exit code 2 marks a call the command refuses (no macro name, unsupported language), while 1
    // marks a version or macro that is not found.
    EXPECT_EQ(RunCli({"matrix", "show"}).exitCode, 2);
    EXPECT_EQ(RunCli({"matrix", "show", "X", "--lang", "fr"}).exitCode, 2);
}

TEST(MatrixCli, ACatalogueThatCannotBeLoadedEndsWithTheProgramsMessage)
{
    // The application data folder cannot be created where a file stands in the way.
    const QString blocker = TestEnv::NewFolder(QStringLiteral("blocked")) + QStringLiteral("/data");
    ASSERT_TRUE(TestEnv::WriteFile(blocker, "a file, not a folder"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME now names a file, so the program's data folder beneath it cannot be created
    // and no catalogue loads.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), blocker);
    const sRun run = RunCli({QStringLiteral("matrix"), QStringLiteral("versions")}, environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Fatal: kein dmx-File in %1/Kalmeda/dmx gefunden.\nBitte installieren Sie Kalmeda neu.").arg(blocker)))
        << run.err.toStdString();
}
