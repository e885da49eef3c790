/*
 * Runs the command-line program's "protocol" subcommand as a separate process against a simulator.
 * Each test checks the exit code, the standard output or error text, and the file written. SetUp
 * prepares the program's home, starts the simulator and makes a fresh output folder. Device()
 * turns the simulator's port into connection arguments, and Layout() writes a layout file that a
 * run can name. The refusal table covers argument errors and layout errors, each with its own exit
 * code and message.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "base/Folders.h"
#include "devices/SiteFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace DeviceTest;

namespace {
using TestEnv::RunCli;
using TestEnv::sRun;

// "kalmeda-cli protocol" against the simulator: the standard protocol in its three types and a
// layout with ASK answers.
class ProtocolCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Preparing the CLI home has to succeed before the program is started by any test.
        ASSERT_TRUE(PrepareCliHome({}));
        QString error;
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {QStringLiteral("tcp=0,addr=1")},
                                      TestEnv::NewFolder(QStringLiteral("sim")), {}, &error))
            << error.toStdString();
        m_folder = TestEnv::NewFolder(QStringLiteral("out"));
    }

    QStringList Device() const
    {
        // The loopback address and the port the simulator reports for Modbus address 1.
        return {QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"), QString::number(m_simulator.TcpPort(1))};
    }
    sRun Protocol(const QString& out, const QStringList& more = {}) const
    {
        // Argument order is: subcommand, output path, device arguments, then any extra options.
        return RunCli(QStringList{QStringLiteral("protocol"), QStringLiteral("--out"), out} + Device() + more);
    }
    QString Layout(const QByteArray& lines) const
    {
        // Every call writes the same path, so a later layout replaces the earlier one.
        const QString path = m_folder + QStringLiteral("/test.rpr");
        EXPECT_TRUE(TestEnv::WriteFile(path, lines));
        return path;
    }

    ModbusTest::CSimulatorRun m_simulator;
    QString m_folder;
};

TEST_F(ProtocolCli, WritesTheStandardProtocolInTheTypeOfTheExtension)
{
    const struct
    {
        const char* name;
        QByteArray begins;
    } cases[] = {{"par.html", "<html><head>\r\n<meta http-equiv="},
                 {"par.pdf", "%PDF-"},
                 {"par.csv", "\xEF\xBB\xBFOrbiskDEVICE Configuration File v001 "}};
    for (const auto& c : cases) {
        const QString path = m_folder + u'/' + QString::fromUtf8(c.name);
        const sRun run = Protocol(path);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        // Standard output has to report the written path.
        EXPECT_TRUE(run.out.contains(QStringLiteral(" written to ") + path)) << run.out.toStdString();
        const QByteArray content = TestEnv::ReadFile(path);
        EXPECT_TRUE(content.startsWith(c.begins)) << c.name << ": " << content.left(80).toStdString();
        if (QByteArray(c.name).endsWith("html")) {
            // The settable parameters, column by column: counters before pressure, no display value.
            const QString html = QString::fromUtf8(content);
            // The counters column has to come before the pressure column in the HTML.
            EXPECT_LT(html.indexOf(QStringLiteral("<h3>Spalte Zählwerke</h3>")), html.indexOf(QStringLiteral("<h3>Spalte Druck</h3>")));
            EXPECT_TRUE(html.contains(QStringLiteral("<td>C-11</td>")));
            EXPECT_FALSE(html.contains(QStringLiteral("<td>A-1</td>"))); // Vb is a display value
        }
    }
}

// A device of a site: the site's picture for reports is on the pages; a device given by its address
// has none.
TEST_F(ProtocolCli, APdfOfASiteDeviceShowsTheSitePicture)
{
    // The site file goes to the default app data folder, where "--site Hall" looks up the site by
    // name.
    const QString matrixFolder = CFolders::DefaultAppDataFolder() + QStringLiteral("/dmx");
    ASSERT_TRUE(QDir().mkpath(matrixFolder));
    QImage picture(260, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    sSiteFile file;
    file.imageForReports = m_folder + QStringLiteral("/site.png");
    // The picture has to be saved before the site file that refers to it is used.
    ASSERT_TRUE(picture.save(file.imageForReports));
    sSiteDevice device;
    device.name = QStringLiteral("North");
    device.settings = TcpSettings(m_simulator.TcpPort(1));
    file.devices = {device};
    ASSERT_TRUE(file.Write(SiteFilePath(matrixFolder, QStringLiteral("Hall"))));

    const QString sitePdf = m_folder + QStringLiteral("/site.pdf");
    const sRun site = RunCli({QStringLiteral("protocol"), QStringLiteral("--site"), QStringLiteral("Hall"), QStringLiteral("--out"), sitePdf});
    ASSERT_EQ(site.exitCode, 0) << site.err.toStdString();
    // "/Subtype /Image" is how a PDF marks an embedded image, so its presence shows that the site
    // picture was placed.
    EXPECT_TRUE(TestEnv::ReadFile(sitePdf).contains("/Subtype /Image"));

    const QString addressPdf = m_folder + QStringLiteral("/address.pdf");
    const sRun address = Protocol(addressPdf);
    ASSERT_EQ(address.exitCode, 0) << address.err.toStdString();
    // The same device given only by address yields a PDF without any image.
    EXPECT_FALSE(TestEnv::ReadFile(addressPdf).contains("/Subtype /Image"));
}

TEST_F(ProtocolCli, RendersALayoutWithTheAnswersToItsAskFields)
{
    // "Prüfer" is asked twice but answered once; "Auftrag" appears only in the last line.
    const QString layout = Layout("$(TEXT:t=0.5)Prüfer: $(A:Prüfer)\r\n$(TEXT)$(Z:ModbusTimeout)\r\n$(TEXT)Curve: $(KK:WME)\r\n"
                                  "$(TEXT)Again: $(A:Prüfer), $(A:Auftrag)\r\n");
    const QString path = m_folder + QStringLiteral("/layout.pdf");
    // An answer that itself contains a further '=' still lets the run exit with 0.
    const sRun run = Protocol(path, {QStringLiteral("--layout"), layout, QStringLiteral("--ask"), QStringLiteral("Prüfer=A. Muster"),
                                     QStringLiteral("--ask"), QStringLiteral("Auftrag=4711=b")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(TestEnv::ReadFile(path).startsWith("%PDF-"));
}

struct sRefusal
{
    const char* name;
    // "LAYOUT" is replaced with the path of a freshly written layout before the run.
    QStringList arguments; // after the device
    QByteArray layout;     // written to the layout file named by "LAYOUT"
    // Exit code 2 marks argument errors and 3 marks layout errors, as the cases below show.
    int exitCode;
    // Only a substring of the error output is compared, not the whole text.
    const char* message;
};

TEST_F(ProtocolCli, RefusesWhatItCannotDoWithItsExitCode)
{
    const QString pdf = m_folder + QStringLiteral("/refused.pdf");
    const sRefusal cases[] = {
        {"an ASK field without answer", {QStringLiteral("--out"), pdf, QStringLiteral("--layout"), QStringLiteral("LAYOUT"), QStringLiteral("--ask"),
                                         QStringLiteral("Prüfer=x")},
         "$(TEXT)$(A:Prüfer) $(A:Auftrag)\r\n", 3, "the ASK field \"Auftrag\" has no answer"},
        {"a layout that cannot be read", {QStringLiteral("--out"), pdf, QStringLiteral("--layout"), m_folder + QStringLiteral("/none.rpr")}, {}, 3,
         "none.rpr"},
        {"an unknown extension", {QStringLiteral("--out"), m_folder + QStringLiteral("/par.txt")}, {}, 2, ".pdf, .html, .htm or .csv"},
        {"a layout as HTML", {QStringLiteral("--out"), m_folder + QStringLiteral("/par.html"), QStringLiteral("--layout"), QStringLiteral("LAYOUT")},
         "$(TEXT)x\r\n", 2, "--out must end in .pdf"},
        {"an answer without prompt", {QStringLiteral("--out"), pdf, QStringLiteral("--layout"), QStringLiteral("LAYOUT"), QStringLiteral("--ask"),
                                      QStringLiteral("=x")},
         "$(TEXT)x\r\n", 2, "invalid value \"=x\" for --ask"},
        {"no output", {}, {}, 2, "--out FILE is needed"},
    };
    for (const sRefusal& c : cases) {
        QStringList arguments = c.arguments;
        // Only the first "LAYOUT" is replaced, and each case names it at most once.
        if (const qsizetype at = arguments.indexOf(QStringLiteral("LAYOUT")); at >= 0)
            arguments[at] = Layout(c.layout);
        // Device arguments are added here directly rather than through Protocol(), so that cases
        // without --out reach the "no output" refusal.
        const sRun run = RunCli(QStringList{QStringLiteral("protocol")} + Device() + arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
    }
    // None of the refused runs left the PDF behind, including those refused only after their
    // arguments were accepted.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ProtocolCli, ADeviceThatDoesNotAnswerEndsWithExitCodeOne)
{
    const QString path = m_folder + QStringLiteral("/offline.html");
    // Port 1 on loopback, with a one-second limit, keeps the failing run short.
    const sRun run = RunCli({QStringLiteral("protocol"), QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--ipport"),
                             QStringLiteral("1"), QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--out"), path});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // The message names Modbus address 1 although the command line gave none.
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot reach 127.0.0.1:1 (Modbus address 1) within 1 s"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}
} // namespace
