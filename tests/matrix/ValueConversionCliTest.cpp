/*
 * Runs the built command-line tool's convert command in a child process for a table of cases. Each
 * case checks the exit code and some whole lines of standard output. RunConvert waits up to 60
 * seconds. On a timeout it returns exit code -1 with empty output, which matches no expected exit
 * code.
 */
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {
struct sCliResult
{
    int exitCode = -1;
    QString out;
};

// Runs "kalmeda-cli convert" of this build; the command installs and loads the build's matrix
// data and its conversion library like the program does.
sCliResult RunConvert(const QStringList& arguments)
{
    QProcess process;
    process.start(TestEnv::BinaryPath(QStringLiteral("bin/kalmeda-cli")), QStringList{QStringLiteral("convert")} + arguments);
    sCliResult result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    // Only standard output is read; standard error takes no part in the line checks.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

TEST(ConvertCommand, ShowsRawValuesAndWrittenBytes)
{
    struct sCase
    {
        QStringList arguments;
        int exitCode;
        QStringList lines;
    };
    // An empty line list checks the exit code alone. Exit code 1 comes with refused text, a short
    // hex value, an unknown value and an unknown version. Exit code 2 comes with the one case that
    // gives no --version. With --csv-mark "," the screen and export lines use a comma, while the
    // number line keeps a dot.
    const sCase cases[] = {
        {{"Vb", "--version", "5", "--hex", "0x0001E240", "--counter-factor", "0.01", "--csv-mark", ","},
         0,
         {"screen: 1234,56", "export: 1234,56", "number: 1234.56", "integer: 1234"}},
        {{"Qb", "--version", "4", "--hex", "0x41480000", "--language", "en"}, 0, {"screen: 12.50", "export: 12.50", "integer: 12"}},
        {{"EnergyFlow", "--version", "5", "--hex", "0x00000000", "--with", "Qb=0x42C90000", "--with", "HsValue=0x41340000"},
         0,
         {"screen: 1130.6"}},
        {{"EnergyFlow", "--version", "5", "--hex", "0x00000000", "--no-library"}, 0, {"screen: ???", "number: 0"}},
        {{"Qb", "--version", "5", "--text", "12,5"}, 0, {"write: 2 registers from register 300: 41 48 00 00", "raw: 0x41480000"}},
        {{"Qb", "--version", "5", "--text", "zwölf"}, 1, {"refused: \"zwölf\" is no valid float value"}},
        {{"Qb", "--version", "5", "--hex", "0x4148"}, 1, {}},
        {{"NoSuchValue", "--version", "5", "--text", "1"}, 1, {}},
        {{"Qb", "--version", "99", "--text", "1"}, 1, {}},
        {{"Qb", "--text", "1"}, 2, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const sCliResult result = RunConvert(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString();
        // contains on the split list needs an exact whole-line match, not a substring.
        for (const QString& line : c.lines)
            EXPECT_TRUE(result.out.split(u'\n').contains(line)) << result.out.toStdString();
    }
}
} // namespace
