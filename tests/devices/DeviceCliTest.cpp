/*
 * Runs the command-line tool as its own process against a simulator with two devices, and checks
 * output, exit codes and files. The tests cover reading values, writing with a login level and
 * password, the history file, reading a device named in a site file, and listing and exporting
 * archives. SetUp prepares the CLI home for the Configurator and Expert levels, removes the
 * history file and starts the simulator. It keeps the first device's TCP port for Device(), which
 * gives the arguments that pick that device. RunCli takes arguments and optional standard input,
 * and returns the exit code, standard output and standard error.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "base/Folders.h"
#include "devices/DeviceHistory.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace DeviceTest;

namespace {
using TestEnv::RunCli;
using TestEnv::sRun;

class DeviceCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareCliHome({QStringLiteral("Configurator"), QStringLiteral("Expert")}));
        // Removed so the write test finds only the two entries its own run adds.
        QFile::remove(HistoryPath());
        const QString folder = TestEnv::NewFolder(QStringLiteral("sim"));
        QString error;
        // The first simulated device has Modbus address 4 and number 4711. The second has a device
        // type that the tool rejects as another kind of device.
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                      {QStringLiteral("tcp=0,addr=4,number=4711"), QStringLiteral("tcp=0,addr=1,type=1003")}, folder, {}, &error))
            << error.toStdString();
        // Only the first device's port is kept; tests that need the second one ask the simulator
        // for its port.
        m_port = QString::number(m_simulator.TcpPort(1));
    }

    static QString HistoryPath() { return CFolders::DefaultAppDataFolder() + QStringLiteral("/halrikhist.csv"); }

    QStringList Device() const
    {
        // Address 4 picks the simulator's first device behind that port.
        return {QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"), m_port, QStringLiteral("--addr"), QStringLiteral("4")};
    }

    ModbusTest::CSimulatorRun m_simulator;
    QString m_port;
};

TEST_F(DeviceCli, ReadPrintsTheSixteenStandardValuesWithUnits)
{
    const sRun run = RunCli(QStringList{QStringLiteral("read")} + Device());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 16) << run.out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeviceNumber +4711$")).match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Qm +[0-9]+,[0-9]{2} m3/h$")).match(lines[8]).hasMatch()) << lines[8].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Temp +-?[0-9]+,[0-9]{2} °C$")).match(lines[11]).hasMatch()) << lines[11].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^MatrixVersion +5$")).match(lines[15]).hasMatch()) << lines[15].toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("???")));
}

// Values the conversion library makes from other values are read together with those.
TEST_F(DeviceCli, ValuesOfTheConversionLibraryAreReadWithTheirReferences)
{
    const sRun read = RunCli(QStringList{QStringLiteral("read")} + Device()
                             + QStringList{QStringLiteral("--macro"), QStringLiteral("EnergyFlow"), QStringLiteral("--macro"),
                                           QStringLiteral("FirmwareVersion")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // Either decimal mark is accepted for EnergyFlow, while the firmware version must use dots.
    EXPECT_TRUE(read.out.contains(QRegularExpression(QStringLiteral("^EnergyFlow +[0-9]+[.,][0-9]"), QRegularExpression::MultilineOption)))
        << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(QRegularExpression(QStringLiteral("^FirmwareVersion +[0-9]+\\.[0-9]{2}\\.[0-9]+"),
                                                     QRegularExpression::MultilineOption)))
        << read.out.toStdString();
}

// With "--password -" the password comes from standard input, out of the process list.
TEST_F(DeviceCli, AWriteReachesTheDeviceAndTheHistory)
{
    // The password is fed on standard input because the arguments give "-" for it.
    const sRun written = RunCli(QStringList{QStringLiteral("write")} + Device()
                                    + QStringList{QStringLiteral("--devicename"), QStringLiteral("Meter 4"), QStringLiteral("--level"),
                                                  QStringLiteral("Configurator"), QStringLiteral("--password"), QStringLiteral("-"),
                                                  QStringLiteral("ModbusTimeout"), QStringLiteral("7")},
                                "demo-konfigurator\n");
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    // The tool reports the old and the new value.
    EXPECT_EQ(written.out, QStringLiteral("ModbusTimeout: 5 -> 7\n"));

    const sRun read = RunCli(QStringList{QStringLiteral("read")} + Device() + QStringList{QStringLiteral("--macro"), QStringLiteral("ModbusTimeout")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // Read back in a separate run, so the value came from the device itself.
    EXPECT_EQ(read.out, QStringLiteral("ModbusTimeout  7 ms\n"));
    // With --stats a line of link counters comes before the values. It needs at least one request
    // and answer and zero for every error counter.
    const sRun stats = RunCli(QStringList{QStringLiteral("read")} + Device()
                              + QStringList{QStringLiteral("--macro"), QStringLiteral("ModbusTimeout"), QStringLiteral("--stats")});
    ASSERT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^stats: requests [1-9][0-9]*, answers [1-9][0-9]*, timeouts 0, CRC errors 0, "
                                                  "exceptions 0, reconnects 0, response ms mean [0-9.]+ p95 [0-9.]+ max [0-9.]+\n"
                                                  "ModbusTimeout  7 ms\n$"))
                    .match(stats.out)
                    .hasMatch())
        << stats.out.toStdString();

    // The history lives in the default app data folder: first the login entry, then the change
    // with the device's name, the operator and a message naming the value's description, macro,
    // and old and new value.
    CDeviceHistory history(CFolders::DefaultAppDataFolder(), QString(), {});
    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(history.Read(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].msg, QStringLiteral("eingeloggt als Konfigurator"));
    EXPECT_EQ(entries[1].device, QStringLiteral("Meter 4"));
    EXPECT_EQ(entries[1].op, QStringLiteral("Veltran Konfigurator"));
    EXPECT_EQ(entries[1].msg, QStringLiteral("Modbus Zeichenpause (ModbusTimeout): alter Wert: 5 neuer Wert: 7"));
}

TEST_F(DeviceCli, WritesNeedTheLevelsPasswordAndAnAllowedValue)
{
    const QStringList value{QStringLiteral("ModbusTimeout"), QStringLiteral("7")};
    struct sCase
    {
        QStringList login;
        QByteArray input;
        const char* error;
    };
    // No level at all; the Configurator's password given for Expert on the command line; the same
    // through standard input. Each ends with exit code 1.
    const sCase cases[] = {
        {{}, {}, "writing needs --level Configurator or Expert"},
        {{QStringLiteral("--level"), QStringLiteral("Expert"), QStringLiteral("--password"), QStringLiteral("demo-konfigurator")}, {},
         "wrong password for level Expert"},
        {{QStringLiteral("--level"), QStringLiteral("Expert"), QStringLiteral("--password"), QStringLiteral("-")}, "demo-konfigurator\n",
         "wrong password for level Expert"},
    };
    for (const sCase& c : cases) {
        const sRun run = RunCli(QStringList{QStringLiteral("write")} + Device() + c.login + value, c.input);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.error))) << run.err.toStdString();
    }
    const QStringList expert{QStringLiteral("--level"), QStringLiteral("Expert"), QStringLiteral("--password"), QStringLiteral("demo-experte")};
    // The device refuses a value outside its range.
    const sRun refused = RunCli(QStringList{QStringLiteral("write")} + Device() + expert + QStringList{QStringLiteral("ModbusTimeout"), QStringLiteral("5000")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("refused ModbusTimeout = 5000"))) << refused.err.toStdString();
    // A text that is no number is refused with its own message.
    const sRun text = RunCli(QStringList{QStringLiteral("write")} + Device() + expert + QStringList{QStringLiteral("ModbusTimeout"), QStringLiteral("soon")});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.err.contains(QStringLiteral("\"soon\" is no valid value for ModbusTimeout"))) << text.err.toStdString();

    // After all the failed attempts the value must still be 5.
    const sRun read = RunCli(QStringList{QStringLiteral("read")} + Device() + QStringList{QStringLiteral("--macro"), QStringLiteral("ModbusTimeout")});
    EXPECT_EQ(read.out, QStringLiteral("ModbusTimeout  5 ms\n"));
}

TEST_F(DeviceCli, ADeviceThatCannotBeReachedOrIdentifiedEndsWithAMessage)
{
    // No one listens on port 1. The one-second timeout ends the run, and the message names the
    // default Modbus address 1.
    const sRun unreachable = RunCli({QStringLiteral("read"), QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"),
                                     QStringLiteral("1"), QStringLiteral("--timeout"), QStringLiteral("1")});
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.err.contains(QStringLiteral("cannot reach 127.0.0.1:1 (Modbus address 1) within 1 s"))) << unreachable.err.toStdString();

    // The second simulated device answers but is refused as another kind of device.
    const sRun otherKind = RunCli({QStringLiteral("read"), QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"),
                                   QString::number(m_simulator.TcpPort(2)), QStringLiteral("--timeout"), QStringLiteral("5")});
    EXPECT_EQ(otherKind.exitCode, 1);
    EXPECT_TRUE(otherKind.err.contains(QStringLiteral("is no Varlix EVC: Das angeschlossene Gerät ist ein Dostrel"))) << otherKind.err.toStdString();

    // Giving both --ip and --port is a usage error with exit code 2.
    const sRun usage = RunCli({QStringLiteral("read"), QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("COM1")});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("give exactly one of --site, --ip and --port"))) << usage.err.toStdString();
}

TEST_F(DeviceCli, ReadsADeviceOfASiteWithoutTouchingTheSiteFile)
{
    // The site file is written to a dmx folder under app data, where the tool looks for sites.
    const QString matrixFolder = CFolders::DefaultAppDataFolder() + QStringLiteral("/dmx");
    ASSERT_TRUE(QDir().mkpath(matrixFolder));
    sSiteFile file;
    sSiteDevice north;
    north.name = QStringLiteral("North");
    // North points at a port with no listener; only South, the simulator's first device at address
    // 4, is asked for.
    north.settings = TcpSettings(1);
    sSiteDevice south;
    south.name = QStringLiteral("South");
    south.settings = TcpSettings(m_simulator.TcpPort(1), 4);
    file.devices = {north, south};
    ASSERT_TRUE(file.Write(SiteFilePath(matrixFolder, QStringLiteral("Hall 7"))));
    const QByteArray before = TestEnv::ReadFile(SiteFilePath(matrixFolder, QStringLiteral("Hall 7")));

    const sRun run = RunCli({QStringLiteral("read"), QStringLiteral("--site"), QStringLiteral("Hall 7"), QStringLiteral("--device"),
                             QStringLiteral("South"), QStringLiteral("--macro"), QStringLiteral("DeviceNumber"), QStringLiteral("--macro"),
                             QStringLiteral("Qb")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("DeviceNumber  4711"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Qb            "))) << lines[1].toStdString();
    // The site file must be byte for byte unchanged, and no reference file for South may appear in
    // app data.
    EXPECT_EQ(TestEnv::ReadFile(SiteFilePath(matrixFolder, QStringLiteral("Hall 7"))), before);
    EXPECT_FALSE(QFileInfo::exists(CFolders::DefaultAppDataFolder() + QStringLiteral("/South.ref.csv")));

    // An unknown site name ends with exit code 1.
    const sRun missing = RunCli({QStringLiteral("read"), QStringLiteral("--site"), QStringLiteral("Hall 8")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("site \"Hall 8\" not found"))) << missing.err.toStdString();
}
TEST_F(DeviceCli, ArchiveListNamesTheArchivesOfTheDescription)
{
    const sRun run = RunCli({QStringLiteral("archive"), QStringLiteral("list")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("EventArchive       Ereignisarchiv "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("744 records of 20 registers, interval"))) << lines[3].toStdString();
}

TEST_F(DeviceCli, ArchiveExportWritesCsvAndPdfWithProgressOnStandardError)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("archive"));
    // The CSV export prints its summary on standard output and its progress on standard error.
    const sRun csv = RunCli(QStringList{QStringLiteral("archive"), QStringLiteral("export")} + Device()
                            + QStringList{QStringLiteral("MonthArchive"), folder + QStringLiteral("/month.csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.out, QStringLiteral("24 records of MonthArchive written to %1/month.csv\n").arg(folder));
    EXPECT_TRUE(csv.err.contains(QStringLiteral("reading MonthArchive, 24 records: 100 %"))) << csv.err.toStdString();
    const QList<QByteArray> lines = TestEnv::ReadFile(folder + QStringLiteral("/month.csv")).split('\n');
    // A header, 24 records, and an empty piece after the final newline.
    ASSERT_EQ(lines.size(), 1 + 24 + 1);
    EXPECT_TRUE(lines[0].startsWith("OrderNumber;TimeStamp;TimeStampUnix;"));
    // Records end with a semicolon and CR before the LF.
    EXPECT_TRUE(lines[1].endsWith(";\r"));

    const sRun pdf = RunCli(QStringList{QStringLiteral("archive"), QStringLiteral("export")} + Device()
                            + QStringList{QStringLiteral("MonthArchive"), folder + QStringLiteral("/month.pdf")});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    // The file must begin with the PDF header.
    EXPECT_TRUE(TestEnv::ReadFile(folder + QStringLiteral("/month.pdf")).startsWith("%PDF-"));
}

// One failing archive run: a label for messages, the arguments after "archive", the expected exit
// code and a text standard error must contain.
struct sArchiveExitCase
{
    const char* name;
    QStringList arguments; // after "archive"; "<dev>" stands for the simulated device, "<out>" for a folder
    int exitCode;
    const char* message;
};

TEST_F(DeviceCli, ArchiveExitCodesTellScriptsWhatWentWrong)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("archive-exit"));
    const QStringList unreachable = {QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"), QStringLiteral("1"),
                                     QStringLiteral("--timeout"), QStringLiteral("1")};
    // Exit codes: 2 for wrong usage, 3 for an unknown archive, 1 for an unreachable device, 5 for
    // a file that cannot be written.
    const sArchiveExitCase cases[] = {
        {"no subcommand", {}, 2, "list or export is needed"},
        {"export without file", QStringList{QStringLiteral("export")} + Device() + QStringList{QStringLiteral("MonthArchive")}, 2,
         "export needs the archive's name and the file"},
        {"other file type", QStringList{QStringLiteral("export")} + Device() + QStringList{QStringLiteral("MonthArchive"), folder + QStringLiteral("/a.txt")},
         2, "the file must end in .csv or .pdf"},
        {"no such archive", QStringList{QStringLiteral("export")} + Device() + QStringList{QStringLiteral("Nope"), folder + QStringLiteral("/a.csv")},
         3, "no archive \"Nope\""},
        {"device not reached", QStringList{QStringLiteral("export")} + unreachable + QStringList{QStringLiteral("MonthArchive"), folder + QStringLiteral("/a.csv")},
         1, "cannot reach 127.0.0.1:1"},
        {"file not writable", QStringList{QStringLiteral("export")} + Device() + QStringList{QStringLiteral("MonthArchive"), folder + QStringLiteral("/no/a.csv")},
         5, "cannot be written"},
    };
    for (const sArchiveExitCase& test : cases) {
        const sRun run = RunCli(QStringList{QStringLiteral("archive")} + test.arguments);
        EXPECT_EQ(run.exitCode, test.exitCode) << test.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(test.message))) << test.name << ": " << run.err.toStdString();
    }
    // No case may leave a.csv behind; the unwritable case points into a subfolder that does not
    // exist.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a.csv")));
}

} // namespace
