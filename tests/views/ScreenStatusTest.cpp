/*
 * Runs Qt tests that drive a simulated Modbus site of two devices through the error, status and
 * dashboard screens and check what their grids and status strip show. initTestCase installs the
 * catalog and starts the simulator once for the whole case. init opens a fresh site before each
 * test, and cleanup clears simulator faults, closes the calibration switch, closes the site and
 * restores the monitor login level. Tests change device state with simulator text commands and
 * then poll with QTRY macros, because the grids only refresh on their own tick. Shown flattens a
 * grid into "device: text" strings so a whole screen compares in one check.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/SimulatedWindows.h"
#include "support/TestEnvironment.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/Language.h"
#include "base/LoginLevel.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCatalog.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/WindowLists.h"
#include "views/GridBits.h"
#include "views/ScreenStatus.h"
#include "views/ValueListCatalog.h"
#include "views/WidGetDeviceStatus.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>

#include <memory>

namespace {
// "device: text" per grid row, as the grid shows it.
QStringList Shown(const CGridBits* grid)
{
    // Rows are read in grid order, so every comparison also checks the order of the messages. The
    // site-wide healthy line has an empty device cell, which is why it reads ": keine Fehler".
    QStringList rows;
    for (int row = 0; row < grid->rowCount(); ++row)
        rows.append(grid->item(row, CGridBits::COLUMN_DEVICE)->text() + QStringLiteral(": ")
                    + grid->item(row, CGridBits::COLUMN_MESSAGE)->text());
    return rows;
}
} // namespace

class ScreenStatusTest : public QObject
{
    Q_OBJECT

private:
    CMatrixCatalog m_catalog;
    sSettings m_settings;
    // The site's loginLevel lambda reads this on each call, so a test can change it and broadcast
    // LoginChanged without reopening the site.
    int m_level = LEVEL_MONITOR;
    ModbusTest::CSimulatorRun m_simulator;
    // Simulator working folder, shared by all tests of the case.
    QTemporaryDir m_simulatorFolder;
    std::unique_ptr<CSite> m_site;
    QTimer m_tick; // the application timer's device part

    // Expected messages come from the catalog's German description of a bit macro, so the tests
    // follow the catalog's wording instead of fixing it in code.
    QString BitText(const char* macro) const
    {
        return m_catalog.Languages().LookupOrKey(QString::fromLatin1(macro), LANG_GERMAN,
                                                 CLanguageTable::KIND_DESCRIPTION);
    }

    // A null selection makes the window cover every device of the site; the errors test then shows
    // one shared line. The fixed 1000x600 size gives the column-width test a known start.
    CMainFrame* OpenWindow(int screen, CDevice* selection)
    {
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), selection, screen);
        frame->resize(1000, 600);
        frame->show();
        return frame;
    }

    static CGridBits* Grid(CMainFrame* frame, int screen)
    {
        // The cast assumes the screen is a CScreenBits; it is used only for SCREEN_ERRORS and
        // SCREEN_STATUS.
        return static_cast<CScreenBits*>(frame->Form()->Screen(screen))->Grid();
    }

    // Acknowledges the latched errors the way a user's write of "ErrorReset" does.
    void ResetErrors(CDevice& device)
    {
        // The value 1 is written as its two raw bytes in host order. A failed QVERIFY returns only
        // from this helper; the failure is recorded and the caller goes on.
        const quint16 acknowledge = 1;
        QVERIFY(device.WriteRaw(m_catalog.FindHead(QStringLiteral("ErrorReset")),
                                QByteArrayView(reinterpret_cast<const char*>(&acknowledge), sizeof acknowledge)));
    }

private slots:
    void initTestCase()
    {
        // Runs once, so every test shares the catalog and a simulator with two devices that use
        // the same settings.
        QVERIFY(WindowTest::InstallCatalog(m_catalog, m_settings));
        QString error;
        QVERIFY2(WindowTest::StartSimulator(m_simulator,
                                            {QStringLiteral("tcp=0,addr=1,visibility=2"),
                                             QStringLiteral("tcp=0,addr=1,visibility=2")},
                                            m_simulatorFolder.path(), &error),
                 qPrintable(error));
    }

    void init()
    {
        sSiteEnvironment environment = WindowTest::SiteEnvironment(m_catalog);
        environment.loginLevel = [this] { return m_level; };
        environment.siteLists = &CValueListCatalog::Instance();
        // Opens a site of two devices on the simulator, clocked by m_tick.
        m_site = WindowTest::OpenSite(environment, m_simulator, 2, m_tick, QStringLiteral("Demo"));
        QVERIFY(m_site);
    }

    void cleanup()
    {
        // Simulator state outlives the site, so a fault or an open calibration switch left by one
        // test would otherwise show in the next.
        m_simulator.Command(QStringLiteral("nofault all"));
        m_simulator.Command(QStringLiteral("calib closed"));
        WindowTest::CloseSite(m_site, m_tick);
        // Undoes the expert level that visibilityHidesBitsUntilExpert sets.
        m_level = LEVEL_MONITOR;
    }

    void errorSwitchedOnShowsWithinASecondAndGoesWithErrorReset()
    {
        CMainFrame* frame = OpenWindow(SCREEN_ERRORS, nullptr);
        CGridBits* grid = Grid(frame, SCREEN_ERRORS);
        QCOMPARE(frame->Form()->Screen(SCREEN_ERRORS)->RightPanel()->Title(), QStringLiteral("Fehler & Warnungen"));
        QCOMPARE(grid->horizontalHeaderItem(CGridBits::COLUMN_DEVICE)->text(), QStringLiteral("EVC"));
        QCOMPARE(grid->horizontalHeaderItem(CGridBits::COLUMN_MESSAGE)->text(), QStringLiteral("Meldung"));
        // Both devices identified and healthy: one line for the whole site.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), QStringList{QStringLiteral(": keine Fehler")}, 15000);
        // A healthy line is drawn in black; a communication error line is red (see
        // allDevicesWithOneDisconnectedGiveOneRedLineForIt).
        QCOMPARE(grid->item(0, CGridBits::COLUMN_MESSAGE)->foreground().color(), QColor(0, 0, 0));

        // The device's next sample (one second) and the grid's next tick (one second).
        QCOMPARE(m_simulator.Command(QStringLiteral("error 3 on 1")).left(2), QStringLiteral("ok"));
        // Measures the delay from the command to the message and logs it; the 2500 ms limit covers
        // the two one-second steps with margin.
        QElapsedTimer shown;
        shown.start();
        const QString temperatureSensor = QStringLiteral("EVC 1: ") + BitText("ERR_TEMP_SENSOR");
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), QStringList{temperatureSensor}, 2500);
        qInfo("error shown after %lld ms", shown.elapsed());
        QVERIFY(!grid->item(0, CGridBits::COLUMN_MESSAGE)->icon().isNull());
        QCOMPARE(grid->item(0, CGridBits::COLUMN_DEVICE)->background().color(), QColor(255, 255, 255));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("errors-screen"));

        // The cause goes, the latched error stays until it is acknowledged.
        m_simulator.Command(QStringLiteral("error 3 off 1"));
        // A fixed wait rather than a QTRY, because the point is that the message does not go away
        // while the error stays latched.
        QTest::qWait(2500);
        QCOMPARE(Shown(grid), QStringList{temperatureSensor});
        ResetErrors(*m_site->Device(0));
        // After the acknowledge the single healthy line comes back.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), QStringList{QStringLiteral(": keine Fehler")}, 2500);
    }

    void visibilityHidesBitsUntilExpert()
    {
        // ERR_RAM (bit 14) belongs to the classes SERVICE and EXPERT; the devices are STANDARD.
        CMainFrame* frame = OpenWindow(SCREEN_ERRORS, m_site->Device(1));
        CGridBits* grid = Grid(frame, SCREEN_ERRORS);
        m_simulator.Command(QStringLiteral("error 14 on 2"));
        m_simulator.Command(QStringLiteral("error 16 on 2"));
        const QString battery = QStringLiteral("EVC 2: ") + BitText("ERR_BATTERY_LOW");
        // At monitor level only bit 16 shows, even though bit 14 is also set.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), QStringList{battery}, 15000);
        m_level = LEVEL_EXPERT;
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
        // No QTRY: the grid must already be refilled once Broadcast returns. Bit 14 is listed
        // before bit 16.
        QCOMPARE(Shown(grid), (QStringList{QStringLiteral("EVC 2: ") + BitText("ERR_RAM"), battery}));
        m_simulator.Command(QStringLiteral("error 14 off 2"));
        m_simulator.Command(QStringLiteral("error 16 off 2"));
        ResetErrors(*m_site->Device(1));
        // Switching off both causes and acknowledging leaves device 2 with no latched error.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), QStringList{QStringLiteral(": keine Fehler")}, 5000);
    }

    void allDevicesWithOneDisconnectedGiveOneRedLineForIt()
    {
        CMainFrame* frame = OpenWindow(SCREEN_ERRORS, nullptr);
        CGridBits* grid = Grid(frame, SCREEN_ERRORS);
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), QStringList{QStringLiteral(": keine Fehler")}, 15000);
        m_simulator.Command(QStringLiteral("error 16 on 1"));
        // The second device stops answering; the 20 s timeout leaves time for the connection loss
        // to be detected.
        m_simulator.Command(QStringLiteral("fault noanswer 2"));
        const QStringList expected{QStringLiteral("EVC 1: ") + BitText("ERR_BATTERY_LOW"),
                                   QStringLiteral("EVC 2: Kommunikationsfehler (Modbus)")};
        QTRY_COMPARE_WITH_TIMEOUT(Shown(grid), expected, 20000);
        // Row 1 is the disconnected device, drawn in red.
        QCOMPARE(grid->item(1, CGridBits::COLUMN_MESSAGE)->foreground().color(), QColor(255, 0, 0));
        // The window's choice of one device narrows the grid to it.
        frame->SelectDevice(m_site->Device(0));
        // Checked at once: narrowing to one device filters the rows that are already there.
        QCOMPARE(Shown(grid), QStringList{expected.first()});
        m_simulator.Command(QStringLiteral("error 16 off 1"));
    }

    void statusShowsEveryVisibleBitWithItsState()
    {
        CMainFrame* frame = OpenWindow(SCREEN_STATUS, m_site->Device(0));
        CGridBits* grid = Grid(frame, SCREEN_STATUS);
        QCOMPARE(frame->Form()->Screen(SCREEN_STATUS)->RightPanel()->Title(), QStringLiteral("Status"));
        const QString calibration = QStringLiteral("EVC 1: ") + BitText("ST_CALSWITCH_OPEN");
        // The status screen lists bits whether or not they are set, so the calibration bit shows
        // while the switch is closed.
        QTRY_VERIFY_WITH_TIMEOUT(Shown(grid).contains(calibration), 15000);
        // Path 2 is an option the device's visibility word does not have.
        QVERIFY(!Shown(grid).contains(QStringLiteral("EVC 1: ") + BitText("ST_PATH2_ACTIVE")));
        // Bits keep catalog order: ST_MEASURING comes before the calibration switch.
        QVERIFY(Shown(grid).indexOf(QStringLiteral("EVC 1: ") + BitText("ST_MEASURING")) < Shown(grid).indexOf(calibration));
        const int row = int(Shown(grid).indexOf(calibration));
        // QIcon has no equality, so the change is found by comparing cache keys.
        const QIcon clear = grid->item(row, CGridBits::COLUMN_MESSAGE)->icon();
        m_simulator.Command(QStringLiteral("calib open 1"));
        QTRY_VERIFY_WITH_TIMEOUT(grid->item(row, CGridBits::COLUMN_MESSAGE)->icon().cacheKey() != clear.cacheKey(), 2500);
        // The row model must also mark the bit as set, not only change the icon.
        QCOMPARE(grid->Rows().at(size_t(row)).icon, sStatusRow::ICON_BIT_SET);
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("status-screen"));
    }

    void deviceStatusStripShowsStateFlowAndSwitchesOnlyWhileConnected()
    {
        CMainFrame* frame = OpenWindow(SCREEN_DASHBOARD, nullptr);
        auto* strip = frame->findChild<CWidGetDeviceStatus*>();
        QVERIFY(strip);
        QCOMPARE(strip->Device(), m_site->Device(0));
        // Flattens the strip into "icon=text" strings, for example "state_ok=OK".
        const auto texts = [strip] {
            QStringList shown;
            for (const CWidGetDeviceStatus::sItem& item : strip->Items())
                shown.append(item.icon + u'=' + item.text);
            return shown;
        };
        // Waits for all four items and for the flow text, which is empty until a first value
        // arrives.
        QTRY_VERIFY_WITH_TIMEOUT(strip->Items().size() == 4 && !strip->Items().at(1).text.isEmpty(), 15000);
        QCOMPARE(texts().first(), QStringLiteral("state_ok=OK"));
        QVERIFY(texts().at(1).startsWith(QStringLiteral("flow_positive=")));
        QVERIFY(strip->Items().at(1).toolTip.startsWith(QStringLiteral("Durchfluss: ")));
        QCOMPARE(texts().at(2), QStringLiteral("switch_closed=Eichschalter geschlossen"));
        m_simulator.Command(QStringLiteral("calib open 1"));
        QTRY_COMPARE_WITH_TIMEOUT(texts().at(2), QStringLiteral("switch_open=Eichschalter offen"), 2500);
        m_simulator.Command(QStringLiteral("error 3 on 1"));
        QTRY_COMPARE_WITH_TIMEOUT(texts().first(), QStringLiteral("state_error=Fehler"), 2500);
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("dashboard-strip"));
        m_simulator.Command(QStringLiteral("error 3 off 1"));
        ResetErrors(*m_site->Device(0));

        // The dashboard's device changes with the window's; without a connection one item.
        m_simulator.Command(QStringLiteral("fault noanswer 2"));
        frame->SelectDevice(m_site->Device(1));
        QCOMPARE(strip->Device(), m_site->Device(1));
        QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{QStringLiteral("state_noconnection=keine Verbindung")}, 20000);
    }

    void columnsFollowTheWidthUntilTheUserDragsABorder()
    {
        CMainFrame* frame = OpenWindow(SCREEN_ERRORS, nullptr);
        CGridBits* grid = Grid(frame, SCREEN_ERRORS);
        QCOMPARE(grid->columnWidth(CGridBits::COLUMN_DEVICE), CGridBits::kDeviceColumnWidth);
        // The message column fills the rest of the viewport beside the fixed device column.
        QCOMPARE(grid->columnWidth(CGridBits::COLUMN_MESSAGE), grid->viewport()->width() - CGridBits::kDeviceColumnWidth);
        frame->resize(800, 600);
        // QTRY because the columns are laid out again only after the resize is processed.
        QTRY_COMPARE(grid->columnWidth(CGridBits::COLUMN_MESSAGE), grid->viewport()->width() - CGridBits::kDeviceColumnWidth);
        // A drag of the border between the columns.
        QWidget* header = grid->horizontalHeader()->viewport();
        // Pressing one pixel left of the column boundary grabs the header's resize handle.
        const int border = grid->columnWidth(CGridBits::COLUMN_DEVICE) - 1;
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(border, 5));
        QTest::mouseMove(header, QPoint(border + 40, 5));
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(border + 40, 5));
        QVERIFY(grid->UserWidths());
        const int dragged = grid->columnWidth(CGridBits::COLUMN_DEVICE);
        QVERIFY(dragged != CGridBits::kDeviceColumnWidth);
        frame->resize(1000, 600);
        // Gives a pending relayout time to run; a dragged width must survive the window resize.
        QTest::qWait(50);
        QCOMPARE(grid->columnWidth(CGridBits::COLUMN_DEVICE), dragged);
    }
};

// Provides main() for the test object; the moc output is included because the class is declared in
// this source file.
KALMEDA_QTEST_MAIN(ScreenStatusTest)
#include "ScreenStatusTest.moc"
