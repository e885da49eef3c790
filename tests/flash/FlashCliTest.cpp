/*
 * Runs the command-line flash tool as a separate process against a simulated device and checks its
 * exit code and output. SetUp starts the line with the fixture's Keys() and writes the default
 * app-data port map, with COM41 sent to the line and COM42 to a path that does not exist.
 * Application and version go to stdout; progress goes to stderr and ends with Finished. Exit codes
 * seen here are 0 done, 1 time up, 2 bad arguments, 3 file not loadable, 4 port not there, 5 image
 * outside memory.
 */
#include "FlashTestSupport.h"

#include "base/Folders.h"
#include "support/TestEnvironment.h"


#include <gtest/gtest.h>

using namespace FlashTest;

namespace {
using TestEnv::sRun;

sRun RunCli(const QStringList& arguments)
{
    // Every call runs the flash subcommand and passes the rest through as given.
    return TestEnv::RunCli(QStringList{QStringLiteral("flash")} + arguments);
}

// COM41 is the simulated line; COM42 is mapped to nothing that exists.
class FlashCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keys() is called here rather than in a constructor, so a derived fixture's override is
        // the one used.
        ASSERT_TRUE(m_line.Start(Keys()));
        ASSERT_TRUE(TestEnv::WriteFile(CFolders::DefaultAppDataFolder() + QStringLiteral("/comports.map"),
                                       QStringLiteral("COM41=%1\nCOM42=%2/missing\n").arg(m_line.Path(), TestEnv::Home()).toUtf8()));
    }
    virtual QString Keys() const { return {}; }

    static QString File(const QString& name, const QByteArray& text)
    {
        // The file goes into a folder from TestEnv::NewFolder, and its full path is returned for
        // use as an argument.
        const QString path = TestEnv::NewFolder(QStringLiteral("images")) + u'/' + name;
        TestEnv::WriteFile(path, text);
        return path;
    }

    CSimulatedLine m_line;
};

TEST_F(FlashCli, FlashesTheSampleImageAndEndsWithZero)
{
    const sRun run = RunCli({SampleImagePath(), QStringLiteral("--port"), QStringLiteral("COM41")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("application: Varlix EVC Application"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("version: 5.12"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Flash programming at 100 percent")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Flash verifying at 100 percent")));
    EXPECT_TRUE(run.err.trimmed().endsWith(QStringLiteral("Finished"))) << run.err.toStdString();
    EXPECT_TRUE(m_line.Status().contains(QStringLiteral("firmware 4.20")));
}

TEST_F(FlashCli, OnlyTheNamedStepsRun)
{
    const sRun run = RunCli({SampleImagePath(), QStringLiteral("--port"), QStringLiteral("COM41"), QStringLiteral("--steps"),
                             QStringLiteral("erase,start")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Flash erased")));
    EXPECT_FALSE(run.err.contains(QStringLiteral("Flash programming")));
    EXPECT_FALSE(run.err.contains(QStringLiteral("Flash made valid")));
}

struct sExitCase
{
    const char* name;
    QStringList arguments; // "IMAGE" stands for the sample image
    int exitCode;
};

class FlashCliExit : public FlashCli, public ::testing::WithParamInterface<sExitCase>
{
};

TEST_P(FlashCliExit, TellsWhatWentWrong)
{
    // Placeholders are replaced inside each argument. Both helper files are written for every
    // case, whether used or not.
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings(QStringLiteral("IMAGE"), SampleImagePath());
    arguments.replaceInStrings(QStringLiteral("LFONLY"), File(QStringLiteral("lf.srec"), "S9030000FC\n"));
    // The CRLF record loads, but its address field 0100 puts it outside the device memory, giving
    // exit 5.
    arguments.replaceInStrings(QStringLiteral("LOW"), File(QStringLiteral("low.srec"), "S1050100AABB94\r\n"));
    const sRun run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    // Every failure has to say something on stderr.
    EXPECT_FALSE(run.err.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashCliExit,
    ::testing::Values(sExitCase{"NoPort", {QStringLiteral("IMAGE")}, 2},
                      sExitCase{"PathInsteadOfPortName", {QStringLiteral("IMAGE"), QStringLiteral("--port"), QStringLiteral("/dev/ttyS0")}, 2},
                      sExitCase{"UnknownStep", {QStringLiteral("IMAGE"), QStringLiteral("--port"), QStringLiteral("COM41"), QStringLiteral("--steps"), QStringLiteral("erase,burn")}, 2},
                      sExitCase{"LfOnlyFile", {QStringLiteral("LFONLY"), QStringLiteral("--port"), QStringLiteral("COM41")}, 3},
                      sExitCase{"PortMissing", {QStringLiteral("IMAGE"), QStringLiteral("--port"), QStringLiteral("COM42")}, 4},
                      sExitCase{"OutsideMemory", {QStringLiteral("LOW"), QStringLiteral("--port"), QStringLiteral("COM41")}, 5}),
    [](const ::testing::TestParamInfo<sExitCase>& info) { return std::string(info.param.name); });

// A device that never answers: the run ends with the time given, the device untouched.
class FlashCliSilent : public FlashCli
{
protected:
    // Adds fault=noanswer, which SetUp passes on to the simulator.
    QString Keys() const override { return QStringLiteral("fault=noanswer"); }
};

TEST_F(FlashCliSilent, StopsWhenTheTimeIsUp)
{
    // The waiting message counts the retries. Once the given timeout is up, the run ends with exit
    // 1 and the same termination text a user stop gives.
    const sRun run = RunCli({SampleImagePath(), QStringLiteral("--port"), QStringLiteral("COM41"), QStringLiteral("--timeout"), QStringLiteral("2")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Waiting for bootloader response   ( 1 )"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Teminated by user.")));
}
} // namespace
