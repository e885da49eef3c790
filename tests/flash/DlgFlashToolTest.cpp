/*
 * Drives the firmware dialog through Qt Test against a simulated device on a pty line that runs at
 * real line speed. init starts the line before building the site, because the site's port map
 * sends COM41 to the line's path; cleanup drops the site first and the line last. Widgets are
 * found by object name, and the step checkboxes and pictures carry the step number in their names.
 * The tests cover a full run, a stop in the middle, starts refused before any request, a TCP
 * device, and the one-window-per-device rule with its hold on deletion.
 */
#include "FlashTestSupport.h"

#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/InstalledCatalogue.h"
#include "support/TestEnvironment.h"

#include "devices/Device.h"
#include "devices/Site.h"
#include "flash/DlgFlashTool.h"
#include "matrix/MatrixCatalog.h"
#include "ui/WindowLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace FlashTest;

namespace {
// A site with a serial device on COM41 (the simulated line) and a TCP device, at level Monitor:
// the firmware update is open to every level.
struct sSiteRig
{
    // The port map must be written before the site is made, since the environment points at it.
    // Both devices get the same numeric arguments and differ only in their connection settings.
    explicit sSiteRig(const QString& linePath)
        : root(TestEnv::NewFolder(QStringLiteral("site")))
    {
        TestEnv::WriteFile(root + QStringLiteral("/comports.map"), QStringLiteral("COM41=%1\n").arg(linePath).toUtf8());
        sSiteEnvironment environment;
        environment.catalog = &TestEnv::InstalledCatalogue();
        environment.matrixFolder = root + QStringLiteral("/dmx");
        environment.appDataFolder = root + QStringLiteral("/appdata");
        environment.portMapFile = root + QStringLiteral("/comports.map");
        environment.persistent = false;
        QDir().mkpath(environment.matrixFolder);
        QDir().mkpath(environment.appDataFolder);
        site = std::make_unique<CSite>(environment);
        sDeviceSettings serial;
        serial.isTcp = false;
        serial.comPort = QStringLiteral("COM41");
        serial.baud = 38400;
        // The serial device uses COM41 at 38400 baud, the name the map sends to the simulated
        // line.
        serialDevice = site->AddDevice(serial, QStringLiteral("EVC serial"), 1, 0, 0, false);
        sDeviceSettings tcp;
        tcp.ipAddress = QStringLiteral("127.0.0.1");
        tcp.ipPort = 1;
        // The TCP device points at port 1 on the local host. It only shows that such a device
        // cannot be flashed and keeps its communication.
        tcpDevice = site->AddDevice(tcp, QStringLiteral("EVC tcp"), 1, 0, 0, false);
    }

    QString root;
    std::unique_ptr<CSite> site;
    CDevice* serialDevice = nullptr;
    CDevice* tcpDevice = nullptr;
};

template <typename T>
T* Child(QWidget* dialog, const char* name)
{
    // Looks a widget up by object name among all descendants of the dialog.
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

int PictureState(QWidget* dialog, int step)
{
    // Each step has a label picture<step> whose dynamic property "state" the dialog sets. After a
    // finished run every step reads 1; after a stop during programming, make valid still reads 0.
    return Child<QLabel>(dialog, qPrintable(QStringLiteral("picture%1").arg(step)))->property("state").toInt();
}

QString Message(QWidget* dialog)
{
    return Child<QLabel>(dialog, "message")->text();
}
} // namespace

class DlgFlashToolTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // At the line's real speed, so that a run can be stopped in the middle.
        m_line = std::make_unique<CSimulatedLine>();
        // A line that fails to start ends the test here, before any site is built.
        QVERIFY(m_line->Start(QStringLiteral("linespeed=on")));
        m_rig = std::make_unique<sSiteRig>(m_line->Path());
    }

    void cleanup()
    {
        // The rig goes before the line, so the site and its devices are gone before the simulator
        // their port map points at stops.
        m_rig.reset();
        m_line.reset();
    }

    void aRunFlashesTheDeviceAndClosingGivesItsCommunicationBack()
    {
        CDevice& device = *m_rig->serialDevice;
        QVERIFY(device.Master().IsRunning());
        // Opening the dialog takes the device's master off the port. Every step from erase up to,
        // but not including, FLASH_FINISHED starts ticked.
        auto dialog = std::make_unique<CDlgFlashTool>(device);
        dialog->show();
        // The tool has the port alone.
        QVERIFY(!device.Master().IsRunning());
        QCOMPARE(Child<QLineEdit>(dialog.get(), "port")->text(), QStringLiteral("COM41"));
        for (int step = FLASH_ERASE; step < FLASH_FINISHED; ++step)
            QVERIFY(Child<QCheckBox>(dialog.get(), qPrintable(QStringLiteral("step%1").arg(step)))->isChecked());

        dialog->SetFileName(SampleImagePath());
        auto* startStop = Child<QPushButton>(dialog.get(), "startStop");
        QTest::mouseClick(startStop, Qt::LeftButton);
        QCOMPARE(startStop->text(), QStringLiteral("Stop"));
        // The whole run may take up to 60 s at line speed. The button text returns to Start only
        // once the run has ended.
        QTRY_COMPARE_WITH_TIMEOUT(Message(dialog.get()), QStringLiteral("Finished"), 60000);
        QCOMPARE(startStop->text(), QStringLiteral("Start"));
        for (int step = FLASH_ERASE; step < FLASH_FINISHED; ++step)
            QCOMPARE(PictureState(dialog.get(), step), 1);
        QCOMPARE(Child<QLabel>(dialog.get(), "application")->text(), QStringLiteral("Varlix EVC Application"));
        QCOMPARE(Child<QLabel>(dialog.get(), "version")->text(), QStringLiteral("5.12"));
        // Verifying is matched only at its start, because the text goes on after "100 percent".
        // Programming and start are compared whole, the start text with its trailing space.
        QVERIFY(Child<QLabel>(dialog.get(), "result3")->text().startsWith(QStringLiteral("Flash verifying at 100 percent")));
        QCOMPARE(Child<QLabel>(dialog.get(), "result2")->text(), QStringLiteral("Flash programming at 100 percent"));
        QCOMPARE(Child<QLabel>(dialog.get(), "result5")->text(), QStringLiteral("Started application "));
        QCOMPARE(Child<QProgressBar>(dialog.get(), "progress")->value(), 100);
        TestEnvQt::SaveScreenshot(dialog.get(), QStringLiteral("flash-tool-finished"));
        // The simulator's status names firmware 4.20, the version in the sample image's file name.
        QVERIFY(m_line->Status().contains(QStringLiteral("firmware 4.20")));

        // Destroying the dialog hands the port back: the master runs again and the device has a
        // monitor.
        dialog.reset();
        QVERIFY(device.Master().IsRunning());
        QVERIFY(device.Monitor() != nullptr);
    }

    void stopInTheMiddleEndsTheRun()
    {
        CDlgFlashTool dialog(*m_rig->serialDevice);
        dialog.show();
        dialog.SetFileName(SampleImagePath());
        auto* startStop = Child<QPushButton>(&dialog, "startStop");
        QTest::mouseClick(startStop, Qt::LeftButton);
        // Waits until at least 10 percent is programmed and programming is reported, so the stop
        // lands inside the programming step.
        QTRY_VERIFY_WITH_TIMEOUT(Child<QProgressBar>(&dialog, "progress")->value() >= 10
                                     && Message(&dialog).startsWith(QStringLiteral("Flash programming")), 30000);
        QTest::mouseClick(startStop, Qt::LeftButton);
        // The run is inactive as soon as the click returns, but the message arrives later, hence
        // QTRY_COMPARE for it.
        QVERIFY(!dialog.IsRunActive());
        QCOMPARE(startStop->text(), QStringLiteral("Start"));
        QTRY_COMPARE(Message(&dialog), QStringLiteral("Teminated by user."));
        // Make valid never ran, and the simulator still sits in its boot loader.
        QCOMPARE(PictureState(&dialog, FLASH_MAKE_VALID), 0);
        QVERIFY(m_line->Status().contains(QStringLiteral("in boot loader")));
    }

    void refusedStartsExplainThemselves()
    {
        CDlgFlashTool dialog(*m_rig->serialDevice);
        dialog.show();
        auto* startStop = Child<QPushButton>(&dialog, "startStop");
        // No file, but programming is ticked.
        QTest::mouseClick(startStop, Qt::LeftButton);
        QVERIFY(!dialog.IsRunActive());
        QVERIFY(Message(&dialog).startsWith(QStringLiteral("Keine Firmwaredatei")));
        // A file with LF-only line ends.
        const QString lfOnly = TestEnv::NewFolder(QStringLiteral("images")) + QStringLiteral("/lf.srec");
        // The same record with CRLF line ends gets past loading in the command-line tests, where
        // it is refused as outside memory instead.
        TestEnv::WriteFile(lfOnly, "S1050100AABB94\n");
        dialog.SetFileName(lfOnly);
        QTest::mouseClick(startStop, Qt::LeftButton);
        QVERIFY(!dialog.IsRunActive());
        QVERIFY(Message(&dialog).startsWith(QStringLiteral("File loading failed")));
        QCOMPARE(startStop->text(), QStringLiteral("Start"));
    }

    void aTcpDeviceCannotBeFlashed()
    {
        CDlgFlashTool dialog(*m_rig->serialDevice);
        dialog.show();
        auto* choice = dialog.findChild<QComboBox*>(QStringLiteral("device"));
        // The combo's index follows the site's device order, so IndexOf selects the TCP entry.
        choice->setCurrentIndex(m_rig->site->IndexOf(m_rig->tcpDevice));
        QVERIFY(Child<QLineEdit>(&dialog, "port")->text().isEmpty());
        QVERIFY(!Child<QPushButton>(&dialog, "startStop")->isEnabled());
        // Selecting a TCP device leaves the port empty and Start disabled, with a message naming
        // TCP/IP.
        QVERIFY(Message(&dialog).contains(QStringLiteral("TCP/IP")));
        // Only the device the window was opened for has its communication stopped.
        QVERIFY(m_rig->tcpDevice->Master().IsRunning());
    }

    void oneWindowPerDeviceHoldsItAgainstDeletion()
    {
        CDlgFlashTool* first = CDlgFlashTool::Open(*m_rig->serialDevice);
        // A second Open for the same device returns the first window instead of making another.
        QCOMPARE(CDlgFlashTool::Open(*m_rig->serialDevice), first);
        sNotification question{eNotification::QueryDeleteDevice, m_rig->serialDevice};
        CWindowLists::DeliverTo(first, question);
        // A query to delete the window's own device is vetoed; one for another device is let
        // through.
        QVERIFY(question.veto);
        sNotification other{eNotification::QueryDeleteDevice, m_rig->tcpDevice};
        CWindowLists::DeliverTo(first, other);
        QVERIFY(!other.veto);
        first->close(); // deletes it
        // The window leaves the firmware list some time after close, so the check retries; once it
        // has gone, the serial master runs again.
        QTRY_VERIFY(CWindowLists::Instance().Windows(CWindowLists::FIRMWARE_WINDOWS).isEmpty());
        QVERIFY(m_rig->serialDevice->Master().IsRunning());
    }

private:
    std::unique_ptr<CSimulatedLine> m_line;
    std::unique_ptr<sSiteRig> m_rig;
};

// The test class is defined in this .cpp with Q_OBJECT, so the moc output included below is needed
// for its slots.
KALMEDA_QTEST_MAIN(DlgFlashToolTest)
#include "DlgFlashToolTest.moc"
