/*
 * Runs the built dmxtool as its own process and checks its commands: building a folder, checking
 * built matrices and sources by file and line, the single-file builders and unscrambling. Exit
 * code 0 means success, 1 means a data problem or a missing file, and 2 means refused arguments.
 */
#include "DmxSources.h"

#include "matrix/MatrixCatalog.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {
struct sRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Returns the exit code, standard output and standard error; a run that has not finished within 30
// s fails the calling test.
sRun RunDmxtool(const QStringList& arguments)
{
    QProcess process;
    process.start(TestEnv::BinaryPath(QStringLiteral("bin/dmxtool")), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Shared rows for versions 1 and 2: the heading and one valid definition.
const QByteArray kHeading = "1-2;A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\n";
const QByteArray kGoodRow = "1-2;A-1;DeviceNumber;10;1;A;uint16_t;*;%u;0;65535;0;;*;;20;\n";
} // namespace

TEST(DmxTool, CheckAcceptsAGoodFileAndPinpointsABrokenOne)
{
    const QString sources = TestEnv::NewFolder(QStringLiteral("src"));
    const QString output = TestEnv::NewFolder(QStringLiteral("out"));
    // By 1-based line: comment, heading, good row, then a version 2 row whose register count, 21,
    // is out of range.
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_Matrix.src"),
                       "# comment\n" + kHeading + kGoodRow + "2;A-2;Broken;11;21;A;uint16_t;*;%u;0;1;0;;*;;0;\n");
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_Languages.src"), "\"HEAD_A\";\"Pfad 1\";\"\";\"Path 1\";\"\";\"\";\"\"\n");
    const sRun build = RunDmxtool({QStringLiteral("build"), sources, output});
    ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
    // Two versions, each with a matrix and a languages file, make the 4 files.
    EXPECT_EQ(build.out, QStringLiteral("4 files written to %1\n").arg(output));

    const sRun good = RunDmxtool({QStringLiteral("check"), output + QStringLiteral("/Varlix_001_Matrix.dmx")});
    EXPECT_EQ(good.exitCode, 0) << good.out.toStdString();
    // Only the DeviceNumber row counts as a definition; the heading does not.
    EXPECT_TRUE(good.out.endsWith(QStringLiteral("version 1, 1 definitions, ok\n"))) << good.out.toStdString();

    const QString broken = output + QStringLiteral("/Varlix_002_Matrix.dmx");
    const sRun bad = RunDmxtool({QStringLiteral("check"), broken});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, QStringLiteral("%1:4: File %1 ungültig [column 4: register count is not a number 0..20]\n").arg(broken));

    // The same problem, found in the sources and named by its source line.
    const sRun source = RunDmxtool({QStringLiteral("check-source"), sources});
    EXPECT_EQ(source.exitCode, 1);
    EXPECT_TRUE(source.out.startsWith(QStringLiteral("%1/Varlix_Matrix.src:4 (version 2): File ").arg(sources))) << source.out.toStdString();

    const sRun named = RunDmxtool({QStringLiteral("check"), sources + QStringLiteral("/Varlix_Matrix.src")});
    // Giving a source file to check is refused with exit code 2.
    EXPECT_EQ(named.exitCode, 2);
    const sRun explicitVersion = RunDmxtool({QStringLiteral("check"), output + QStringLiteral("/Varlix_001_Matrix.dmx"), QStringLiteral("--version"), QStringLiteral("1")});
    EXPECT_EQ(explicitVersion.exitCode, 0);
}

TEST(DmxTool, CheckReportsFormatReplacementsWithTheirLines)
{
    const QString sources = TestEnv::NewFolder(QStringLiteral("src"));
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_Matrix.src"),
                       kHeading + kGoodRow + "1;A-2;Temp;12;2;A;float;*;%d;0;1;0;;*;;0;\n1;A-3;Count;14;1;A;int16_t;*;%f;0;1;0;;*;;0;\n");
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_Languages.src"), "");
    const sRun source = RunDmxtool({QStringLiteral("check-source"), sources});
    EXPECT_EQ(source.exitCode, 1);
    const QStringList lines = source.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << source.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("%1/Varlix_Matrix.src:3 (version 1): ").arg(sources)));
    // Each replacement gets one output line naming the definition and the format used instead.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", Temp: invalid Format %d, using %g")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("%1/Varlix_Matrix.src:4 (version 1): ").arg(sources)));
}

TEST(DmxTool, UnscrambleAndTheSingleFileBuilders)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("single"));
    TestEnv::WriteFile(folder + QStringLiteral("/m.src"), kHeading + kGoodRow);
    TestEnv::WriteFile(folder + QStringLiteral("/ru.src"), "Flow;м3/ч;;Расход;\n");
    TestEnv::WriteFile(folder + QStringLiteral("/lang.src"), "# c\n\"A\";\"a\";\"\";\"\";\"\";\"\";\"\"\n");
    // m.src covers versions 1 and 2, so Varlix_002_Matrix.dmx is among the files written.
    EXPECT_EQ(RunDmxtool({QStringLiteral("build-matrix"), folder + QStringLiteral("/m.src"), folder}).exitCode, 0);
    EXPECT_EQ(RunDmxtool({QStringLiteral("build-supplement"), folder + QStringLiteral("/ru.src"), folder + QStringLiteral("/ru.dmx")}).exitCode, 0);
    EXPECT_EQ(RunDmxtool({QStringLiteral("build-languages"), folder + QStringLiteral("/lang.src"), folder + QStringLiteral("/lang.Csv")}).exitCode, 0);
    // The tool's languages output matches the in-process LanguagesFileBytes byte for byte.
    EXPECT_EQ(TestEnv::ReadFile(folder + QStringLiteral("/lang.Csv")), LanguagesFileBytes("# c\n\"A\";\"a\";\"\";\"\";\"\";\"\";\"\"\n"));

    const sRun matrix = RunDmxtool({QStringLiteral("unscramble"), folder + QStringLiteral("/Varlix_002_Matrix.dmx")});
    EXPECT_EQ(matrix.exitCode, 0);
    // Without an output path the text goes to standard output. The first line is the fixed one,
    // which names matrix version 001 even in the version 2 file.
    EXPECT_EQ(matrix.out, QStringLiteral("# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
                                         "A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
                                         "A-1;DeviceNumber;10;1;A;uint16_t;*;%u;0;65535;0;;*;;20;\r\n"));
    const sRun supplement = RunDmxtool({QStringLiteral("unscramble"), folder + QStringLiteral("/ru.dmx"), folder + QStringLiteral("/ru.txt")});
    EXPECT_EQ(supplement.exitCode, 0);
    // With an output path, the unscrambled supplement is written as UTF-8 with CRLF line ends.
    EXPECT_EQ(TestEnv::ReadFile(folder + QStringLiteral("/ru.txt")), QByteArray("Flow;м3/ч;;Расход;\r\n"));

    // No command or an unknown one gives 2; a missing input file gives 1.
    EXPECT_EQ(RunDmxtool({}).exitCode, 2);
    EXPECT_EQ(RunDmxtool({QStringLiteral("frobnicate")}).exitCode, 2);
    EXPECT_EQ(RunDmxtool({QStringLiteral("unscramble"), folder + QStringLiteral("/missing.dmx")}).exitCode, 1);
}
