/*
 * Tests the dashboard window against a Modbus simulator started once in initTestCase with three
 * identical devices; init opens a fresh two-device site before every test and cleanup closes any
 * log player and then the site. Each test opens a main frame on the dashboard screen and checks
 * the electronics picture's path tooltips and caption, the device combo, the trend choices, and
 * the saving and restoring of window configurations. The helpers in the anonymous namespace take a
 * path tooltip apart into value lines, names and numbers so they can be compared. The site reads
 * the login level through a lambda over m_level, so a test can change the level and refresh the
 * picture.
 */
#include "support/DeviceLog.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/SimulatedWindows.h"
#include "support/TestEnvironment.h"

#include "../modbus/SimulatorRun.h"
#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "base/XmlFile.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "recording/DlgLogPlayer.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/Skin.h"
#include "ui/WindowConfig.h"
#include "views/ScreenDashboard.h"
#include "views/ScreenStatus.h"
#include "views/ValueListCatalog.h"
#include "views/WidGetDeviceCombo.h"
#include "views/WidGetDeviceElectronics.h"
#include "views/WidGetDeviceStatus.h"
#include "views/WidgetTrend.h"

#include <QComboBox>
#include <QFileDialog>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {
// Number given to every simulated device in initTestCase; captions are expected to show it as
// decimal text once the device has been read.
constexpr quint32 kDeviceNumber = 31415926;

// The value lines of a path tooltip, without the heading.
QStringList ValueLines(const QString& toolTip)
{
    // Example: "<div style='…'><b>Pfad 1</b><br>A: 1<br>B: 2</div>" loses its outer div, splits
    // into "<b>Pfad 1</b>", "A: 1" and "B: 2", and the heading is then dropped.
    QString body = toolTip;
    // The anchors limit removal to the div at the very start and the one at the very end, so
    // markup inside the body stays.
    body.remove(QRegularExpression(QStringLiteral("^<div[^>]*>|</div>$")));
    // split always yields at least one element, so removeFirst below has something to drop even
    // for an empty tooltip.
    QStringList lines = body.split(QStringLiteral("<br>"));
    lines.removeFirst();
    return lines;
}

// The number of a tooltip line "name: number unit", or nothing when the line is missing.
std::optional<double> NumberOf(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        // Requiring ": " after the name keeps a name from matching a longer one it is a prefix of;
        // only the first matching line is used.
        if (!line.startsWith(name + QStringLiteral(": ")))
            continue;
        bool ok = false;
        // The numbers carry the German decimal comma.
        const double number = line.mid(name.size() + 2).section(u' ', 0, 0).replace(u',', u'.').toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

// The part of each line before the first ": "; a line without that separator is kept whole.
QStringList Names(const QStringList& lines)
{
    QStringList names;
    for (const QString& line : lines)
        names.append(line.section(QStringLiteral(": "), 0, 0));
    return names;
}
} // namespace

// Each private slot is a QtTest test, with init and cleanup run around it; a slot ending in _data
// supplies the rows that QFETCH reads in the slot of the same name.
class DashboardTest : public QObject
{
    Q_OBJECT

private:
    CMatrixCatalog m_catalog;
    // Handed to the catalog install and to WindowConfig::Open; mainWindowElementFallsBack changes
    // startmaske and sets it back.
    sSettings m_settings;
    // Reset in init; the loginLevel lambda reads it on each call, so a change only shows after the
    // picture is refreshed.
    int m_level = LEVEL_MONITOR;
    // Started once for all tests; every site created by init connects to it.
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_simulatorFolder;
    // Replaced in every init and closed in every cleanup, so no device added or deleted by one
    // test reaches the next.
    std::unique_ptr<CSite> m_site;
    // Given to OpenSite and CloseSite together with the site.
    QTimer m_tick; // the application timer's device part

    // Opens a main frame on the site's first device with the dashboard screen, sized and shown so
    // area-based queries such as PathArea work on a laid-out picture.
    CMainFrame* OpenDashboard()
    {
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_DASHBOARD);
        frame->resize(1300, 900);
        frame->show();
        return frame;
    }

    // Casts the form's dashboard screen to its concrete type to reach Electronics and Trend.
    static CScreenDashboard* Dashboard(CMainFrame* frame)
    {
        return static_cast<CScreenDashboard*>(frame->Form()->Screen(SCREEN_DASHBOARD));
    }

    // Every dashboard widget of the window shows this device.
    static bool AllShow(CMainFrame* frame, const CDevice* device)
    {
        bool all = frame->findChild<CWidGetDeviceStatus*>()->Device() == device
                && Dashboard(frame)->Electronics()->Device() == device;
        for (int area = 0; area < CWidgetTrend::kDashboardAreaCount; ++area)
            all = all && Dashboard(frame)->Trend(area)->Device() == device;
        return all;
    }

private slots:
    void initTestCase()
    {
        // Installs the matrix catalog first; the site environment in init is built from it.
        QVERIFY(WindowTest::InstallCatalog(m_catalog, m_settings));
        QString error;
        const QString device = QStringLiteral("tcp=0,addr=1,visibility=2,number=%1").arg(kDeviceNumber);
        // The same description three times gives three simulated devices with the same number; on
        // failure the error text is printed.
        QVERIFY2(WindowTest::StartSimulator(m_simulator, {device, device, device}, m_simulatorFolder.path(), &error),
                 qPrintable(error));
    }

    void init()
    {
        m_level = LEVEL_MONITOR;
        sSiteEnvironment environment = WindowTest::SiteEnvironment(m_catalog);
        // The lambda captures this, so the site sees whatever m_level holds at the moment it asks.
        environment.loginLevel = [this] { return m_level; };
        environment.siteLists = &CValueListCatalog::Instance();
        m_site = WindowTest::OpenSite(environment, m_simulator, 2, m_tick);
        // A null site fails the test here, before any test body runs.
        QVERIFY(m_site);
    }

    void cleanup()
    {
        // A replay test that fails before closing its player would otherwise leave it open for the
        // next test.
        if (CDlgLogPlayer* player = CDlgLogPlayer::Instance())
            player->close();
        WindowTest::CloseSite(m_site, m_tick);
    }

    void pathToolTipShowsTheSimulatorsLiveValues()
    {
        CMainFrame* frame = OpenDashboard();
        CWidGetDeviceElectronics* picture = Dashboard(frame)->Electronics();
        // QTRY_COMPARE waits because the picture may take its device only after events have run.
        QTRY_COMPARE(picture->Device(), m_site->Device(0));
        QCOMPARE(int(picture->Paths().size()), 2);
        QCOMPARE(picture->Paths().front().heading, QStringLiteral("Pfad 1"));
        // The hot region of a path leads to that path's tooltip.
        QCOMPARE(picture->ToolTipAt(picture->PathArea(1).center()), picture->PathToolTip(1));
        QVERIFY(!picture->PathArea(0).intersects(picture->PathArea(1)));
        QVERIFY(picture->PathToolTip(0).startsWith(
            QStringLiteral("<div style='font-size: 10pt; font-family:\"Arial\"; color:#333F48;'><b>Pfad 1</b><br>")));

        // The two paths share the device's flow, polled at the same second.
        const CDeviceMonitor* monitor = m_site->Device(0)->Monitor();
        // True once the mean of both path flows lies within 2% of the monitor's latest flow
        // sample; e.g. 10.1 and 9.9 against 10.0 gives a mean of 10.0, well inside 0.2.
        const auto pathsMatchTheFlow = [&] {
            const auto path1 = NumberOf(ValueLines(picture->PathToolTip(0)), QStringLiteral("Qm Pfad 1"));
            const auto path2 = NumberOf(ValueLines(picture->PathToolTip(1)), QStringLiteral("Qm Pfad 2"));
            const std::optional<double> flow = monitor->LatestSample(CDeviceMonitor::SV_QM);
            // Requiring a flow above 1 keeps a zero or unread flow from passing with two zero
            // paths.
            return path1 && path2 && flow && *flow > 1 && std::abs((*path1 + *path2) / 2 - *flow) < 0.02 * *flow;
        };
        // Retried for up to 5 s while the simulator's values are polled.
        QTRY_VERIFY_WITH_TIMEOUT(pathsMatchTheFlow(), 5000);
        const QStringList path2 = ValueLines(picture->PathToolTip(1));
        // value_or(0) turns a missing number into a failure, and the message shows all lines
        // joined by "|".
        QVERIFY2(NumberOf(path2, QStringLiteral("Schallgeschw. Pfad 2")).value_or(0) > 200,
                 qPrintable(path2.join(u'|')));
        // Every second brings new values.
        const QString before = picture->PathToolTip(0);
        QTRY_VERIFY_WITH_TIMEOUT(picture->PathToolTip(0) != before, 3000);
        // Lets pending events run before the screenshot is taken.
        QTest::qWait(50);
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("dashboard-picture"));
    }

    void pathValuesFollowTheVisibilityAtTheLoginLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("names");
        // The device shows only its standard values; Expert sees every value of the path.
        QTest::newRow("monitor") << int(LEVEL_MONITOR)
                                 << QStringList{"Qm Pfad 1", "Frequenz Pfad 1", "Schallgeschw. Pfad 1",
                                                "Strömungsgeschw. Pfad 1"};
        QTest::newRow("expert") << int(LEVEL_EXPERT)
                                << QStringList{"Qm Pfad 1", "Frequenz Pfad 1", "Schallgeschw. Pfad 1",
                                               "Strömungsgeschw. Pfad 1", "Abw. Schallgeschw. Pfad 1",
                                               "Signalqualität Pfad 1", "Verstärkung Pfad 1", "Profilfaktor Pfad 1"};
    }

    void pathValuesFollowTheVisibilityAtTheLoginLevel()
    {
        QFETCH(int, level);
        QFETCH(QStringList, names);
        CMainFrame* frame = OpenDashboard();
        CWidGetDeviceElectronics* picture = Dashboard(frame)->Electronics();
        // Set after the frame is open, so Refresh below must pick up the new level.
        m_level = level;
        picture->Refresh();
        // Settable values of the path (meter type, curve correction) are never listed.
        QCOMPARE(Names(ValueLines(picture->PathToolTip(0))), names);
        QTRY_VERIFY_WITH_TIMEOUT(!ValueLines(picture->PathToolTip(0)).last().contains(QStringLiteral("???")), 5000);
    }

    void captionShowsTheDeviceNumberInItsState()
    {
        CMainFrame* frame = OpenDashboard();
        CWidGetDeviceElectronics* picture = Dashboard(frame)->Electronics();
        CDevice& device = *m_site->Device(0);
        QTRY_COMPARE(picture->NumberText(), QString::number(kDeviceNumber));
        // The same colour as the tooltip text; it is the colour of a matching device.
        QCOMPARE(picture->NumberColour(), QColor(0x33, 0x3F, 0x48));
        QCOMPARE(picture->State(), eSiteState::Ok);
        QCOMPARE(picture->ToolTipAt(picture->LampArea().center()), QStringLiteral("OK"));
        // Marking the measuring unit as a mismatch and refreshing turns the number to the
        // deviation colour.
        device.SetMesswerk(device.MesswerkNr(), CDevice::MESSWERK_MISMATCH);
        picture->Refresh();
        QCOMPARE(picture->NumberColour(), Skin::kDeviationText);

        // A device that never answers has no number and no connection.
        sDeviceSettings unreachable;
        unreachable.ipAddress = QStringLiteral("127.0.0.1");
        // Port 1 on the loopback address gets no answer from the simulator.
        unreachable.ipPort = 1;
        CDevice* silent = m_site->AddDevice(unreachable, QStringLiteral("EVC still"), 2, 0, 0, true);
        // A plain QCOMPARE follows, so selecting a device switches the picture at once.
        frame->SelectDevice(silent);
        QCOMPARE(picture->Device(), silent);
        QCOMPARE(picture->NumberText(), QStringLiteral("???"));
        QCOMPARE(picture->State(), eSiteState::NoConnection);
        QCOMPARE(picture->ToolTipAt(picture->LampArea().center()), QStringLiteral("keine Verbindung"));
    }

    void replayedDeviceShowsTheLog()
    {
        CMainFrame* frame = OpenDashboard();
        CWidGetDeviceElectronics* picture = Dashboard(frame)->Electronics();
        CDevice& device = *m_site->Device(0);
        // Waiting for a live frequency and number first gives the later return from the log a real
        // value to compare against.
        QTRY_VERIFY(device.Monitor()->Value(CDeviceMonitor::SV_FREQUENCY).active);
        QTRY_COMPARE(picture->NumberText(), QString::number(kDeviceNumber));
        // The log carries 4711 as its device number, so the caption shows which source is in use.
        const QString log = TestEnv::WriteDeviceLog(device, 60, QStringLiteral("dashboardlog"), 4711);
        CDlgLogPlayer* player = CDlgLogPlayer::OpenFile(device, log, frame);
        QVERIFY(player);
        QTRY_COMPARE(picture->NumberText(), QStringLiteral("4711"));
        QCOMPARE(ValueLines(picture->PathToolTip(0)),
                 QStringList{QStringLiteral("Die Aufzeichnung enthält keine Pfadwerte.")});
        player->close();
        // Delivers pending deferred deletes so a player closed through deleteLater is gone before
        // the live values are expected back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(picture->NumberText(), QString::number(kDeviceNumber));
        QVERIFY(ValueLines(picture->PathToolTip(0)).first().startsWith(QStringLiteral("Qm Pfad 1: ")));
    }

    void comboFollowsTheSiteAndSwitchesTheWidgets()
    {
        CMainFrame* frame = OpenDashboard();
        CWidGetDeviceCombo* combo = frame->Form()->DeviceCombo();
        CDevice* first = m_site->Device(0);
        CDevice* second = m_site->Device(1);
        QCOMPARE(combo->Entries(), (QStringList{"EVC 1", "EVC 2"}));
        QTRY_VERIFY(AllShow(frame, first));

        // On the dashboard the combo has no all-devices entry, so index 1 is the second device.
        combo->Choice()->setCurrentIndex(1);
        QCOMPARE(frame->CurrentDevice(), second);
        QVERIFY(AllShow(frame, second));

        // Renaming changes the entry in place and keeps the shown device.
        m_site->RenameDevice(*second, QStringLiteral("Kessel"));
        QCOMPARE(combo->Entries(), (QStringList{"EVC 1", "Kessel"}));
        QCOMPARE(combo->ShownDevice(), second);

        sDeviceSettings settings;
        settings.ipAddress = QStringLiteral("127.0.0.1");
        settings.ipPort = m_simulator.TcpPort(3);
        // Adding a device appends an entry without changing the choice.
        CDevice* third = m_site->AddDevice(settings, QStringLiteral("EVC 3"), 2, 0, 0, true);
        QCOMPARE(combo->Entries(), (QStringList{"EVC 1", "Kessel", "EVC 3"}));
        QCOMPARE(combo->ShownDevice(), second);

        // The shown device goes: the window and every widget take the first one.
        m_site->DeleteDevice(*second);
        QCOMPARE(combo->Entries(), (QStringList{"EVC 1", "EVC 3"}));
        QCOMPARE(combo->ShownDevice(), first);
        QVERIFY(AllShow(frame, first));

        // In all-devices mode the window shows no single device, yet the dashboard must let
        // the deleted one go too.
        combo->Choice()->setCurrentIndex(1);
        QVERIFY(AllShow(frame, third));
        // On the errors screen the combo gains "Alle EVCs" at index 0, as the final entry check
        // shows.
        frame->Form()->SelectScreen(SCREEN_ERRORS);
        combo->Choice()->setCurrentIndex(0); // "Alle EVCs"
        QCOMPARE(frame->AllDevicesSelection(), nullptr);
        // The dashboard still held the third device even with no single device chosen; deleting it
        // must move every widget to the first.
        m_site->DeleteDevice(*third);
        QVERIFY(AllShow(frame, first));
        QCOMPARE(combo->Entries(), (QStringList{"Alle EVCs", "EVC 1"}));
    }

    void trendChoicesRoundTripThroughAFile()
    {
        CMainFrame* frame = OpenDashboard();
        CScreenDashboard* dashboard = Dashboard(frame);
        // Pairs of set index and window length in seconds, one for each area.
        const int chosen[][2] = {{4, 60}, {6, 14400}, {0, 300}, {3, 1800}};
        for (int area = 0; area < 4; ++area) {
            dashboard->Trend(area)->SelectSet(chosen[area][0]);
            dashboard->Trend(area)->SelectWindow(chosen[area][1]);
        }
        const XmlDoc saved = NewXmlDoc("CScreenDashboard");
        dashboard->SaveState(xmlDocGetRootElement(saved.get()));
        const QString path = TestEnv::NewFolder(QStringLiteral("dashboardstate")) + QStringLiteral("/state.xml");
        QVERIFY(SaveXmlFile(saved.get(), path));

        // A second frame starts from defaults, so matching values can only come from the file.
        CMainFrame* other = OpenDashboard();
        const XmlDoc read = ReadXmlFile(path);
        QVERIFY(read);
        Dashboard(other)->RestoreState(xmlDocGetRootElement(read.get()));
        for (int area = 0; area < 4; ++area) {
            QCOMPARE(Dashboard(other)->Trend(area)->SelectedSet(), chosen[area][0]);
            QCOMPARE(Dashboard(other)->Trend(area)->WindowLength(), chosen[area][1]);
        }
    }

    void windowConfigurationKeepsDeviceScreenAndTrends()
    {
        CMainFrame* dashboard = OpenDashboard();
        dashboard->SelectDevice(m_site->Device(1));
        // Changes only area 2 so the restored frame can show that per-area trend choices travel in
        // the file.
        Dashboard(dashboard)->Trend(2)->SelectSet(6);
        Dashboard(dashboard)->Trend(2)->SelectWindow(3600);
        dashboard->setGeometry(40, 50, 700, 480);
        // A second main window on another screen, to check that both are written and restored.
        CMainFrame* errors = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_ERRORS);
        const QString path = TestEnv::NewFolder(QStringLiteral("winconf")) + QStringLiteral("/two.dmw");
        QVERIFY(WindowConfig::Save(path));
        // Both frames are deleted so the windows listed after Open are only the restored ones.
        delete dashboard;
        delete errors;

        const XmlDoc doc = WindowConfig::Read(path);
        QVERIFY(doc);
        xmlNodePtr root = xmlDocGetRootElement(doc.get());
        QStringList children;
        // Collects element names, skipping text and comment nodes between them.
        for (xmlNodePtr child = root->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                children.append(QString::fromUtf8(reinterpret_cast<const char*>(child->name)));
        QCOMPARE(children, (QStringList{"mainframe", "mainframe"}));
        QStringList frameChildren;
        // XmlChild gives the first mainframe, which the later checks show is the dashboard window.
        for (xmlNodePtr child = XmlChild(root, "mainframe")->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                frameChildren.append(QString::fromUtf8(reinterpret_cast<const char*>(child->name)));
        // Geometry, visibility, device, all-devices choice and tab come first, then one state
        // element for each screen in this order.
        QCOMPARE(frameChildren, (QStringList{"left", "top", "right", "bottom", "show", "device", "deviceall", "tab",
                                             "CScreenSite", "CScreenDashboard", "CScreenDeviceValues",
                                             "CScreenCustomLists", "CScreenPlots", "CScreenLogs", "CScreenErrors",
                                             "CScreenStatus"}));

        // Open returns the number of main windows it created.
        QCOMPARE(WindowConfig::Open(root, {m_site.get(), &m_settings}), 2);
        const QList<CMainFrame*> frames = CMainFrame::MainWindows();
        QCOMPARE(frames.size(), 2);
        // Windows come back in the file's order, so the first is the former dashboard.
        CMainFrame* restored = frames.first();
        QCOMPARE(restored->CurrentDevice(), m_site->Device(1));
        QCOMPARE(restored->Form()->CurrentKind(), int(SCREEN_DASHBOARD));
        QCOMPARE(restored->Form()->DeviceCombo()->ShownDevice(), m_site->Device(1));
        QTRY_VERIFY(AllShow(restored, m_site->Device(1)));
        QCOMPARE(Dashboard(restored)->Trend(2)->SelectedSet(), 6);
        QCOMPARE(Dashboard(restored)->Trend(2)->WindowLength(), 3600);
        QCOMPARE(restored->geometry(), QRect(40, 50, 700, 480));
        QCOMPARE(frames.last()->Form()->CurrentKind(), int(SCREEN_ERRORS));
        QCOMPARE(frames.last()->AllDevicesSelection(), nullptr);
        QCOMPARE(frames.last()->CurrentDevice(), m_site->Device(0));
    }

    void restoreCommandReplacesTheWindows_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("windows");
        QTest::addColumn<bool>("keptThisOne");
        // Each row gives the file content, the number of main windows afterwards and whether the
        // window that ran the command survives.
        QTest::newRow("one main window")
            << QByteArray("<winconf version='1'><mainframe><device>EVC 2</device><tab>4</tab></mainframe></winconf>")
            << 1 << false;
        // Without a main window in the file this one stays, or the program would end.
        QTest::newRow("none") << QByteArray("<winconf version='1'><dlgother/></winconf>") << 1 << true;
        // A file of an unread version leaves both open windows in place.
        QTest::newRow("wrong version")
            << QByteArray("<winconf version='3'><mainframe><tab>4</tab></mainframe></winconf>") << 2 << true;
    }

    void restoreCommandReplacesTheWindows()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, windows);
        QFETCH(bool, keptThisOne);
        const QString path = TestEnv::NewFolder(QStringLiteral("winconfrestore")) + QStringLiteral("/file.dmw");
        QVERIFY(TestEnv::WriteFile(path, content));
        CMainFrame* frame = OpenDashboard();
        CMainFrame* other = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        bool chosen = false;
        // The zero-delay timer fires inside the file dialog's modal loop, picks the file and
        // accepts; chosen shows that the dialog really appeared.
        QTimer::singleShot(0, this, [&] {
            if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                chooser->selectFile(path);
                QMetaObject::invokeMethod(chooser, "accept");
                chosen = true;
            }
        });
        // Blocks in the file dialog until the timer above accepts it.
        WindowConfig::RestoreByUser(*frame);
        QVERIFY(chosen);
        // Windows closed by the restore are deleted only now, so MainWindows lists the final set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<CMainFrame*> frames = CMainFrame::MainWindows();
        QCOMPARE(frames.size(), windows);
        QCOMPARE(frames.contains(frame), keptThisOne);
        if (windows == 1 && !keptThisOne) {
            // The file names EVC 2 and tab 4, restored as the second device on the plots screen.
            QCOMPARE(frames.first()->CurrentDevice(), m_site->Device(1));
            QCOMPARE(frames.first()->Form()->CurrentKind(), int(SCREEN_PLOTS));
        }
        // A file that cannot be used closes nothing.
        QCOMPARE(frames.contains(other), windows == 2);
    }

    void mainWindowElementFallsBack_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("screen");
        // The settings start on the plots screen.
        QTest::newRow("unknown device") << QByteArray("<device>EVC 9</device><tab>4</tab>") << 0 << int(SCREEN_PLOTS);
        QTest::newRow("no tab") << QByteArray("<device>EVC 2</device>") << 1 << int(SCREEN_PLOTS);
        // An out-of-range tab gives the dashboard, not the start screen from the settings.
        QTest::newRow("bad tab") << QByteArray("<device>EVC 2</device><tab>9</tab>") << 1 << int(SCREEN_DASHBOARD);
        // A left value that is not a number does not stop the device and tab from being used.
        QTest::newRow("values") << QByteArray("<device>EVC 2</device><tab>2</tab><left>x</left>") << 1
                                << int(SCREEN_VALUES);
    }

    void mainWindowElementFallsBack()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, device);
        QFETCH(int, screen);
        // Set to plots so the fallback is visible, and set back to the dashboard after Open so
        // later tests start as before.
        m_settings.startmaske = SCREEN_PLOTS;
        // The leading element that is not a mainframe must be skipped, so only one window is
        // opened.
        const XmlDoc doc = ParseXml("<winconf version='1'><other/><mainframe>" + element + "</mainframe></winconf>");
        QCOMPARE(WindowConfig::Open(xmlDocGetRootElement(doc.get()), {m_site.get(), &m_settings}), 1);
        m_settings.startmaske = SCREEN_DASHBOARD;
        CMainFrame* frame = CMainFrame::MainWindow();
        QCOMPARE(frame->CurrentDevice(), m_site->Device(device));
        QCOMPARE(frame->Form()->CurrentKind(), screen);
    }

    void onlyWindowConfigurationsAreRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("read");
        // Only a well-formed document with a winconf root and version "1" is read.
        QTest::newRow("version 1") << QByteArray("<winconf version=\"1\"/>") << true;
        QTest::newRow("version 2") << QByteArray("<winconf version=\"2\"/>") << false;
        QTest::newRow("no version") << QByteArray("<winconf/>") << false;
        QTest::newRow("other root") << QByteArray("<site version=\"1\"/>") << false;
        QTest::newRow("not well-formed") << QByteArray("<winconf version=\"1\">") << false;
    }

    void onlyWindowConfigurationsAreRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, read);
        const QString path = TestEnv::NewFolder(QStringLiteral("winconfread")) + QStringLiteral("/file.dmw");
        QVERIFY(TestEnv::WriteFile(path, content));
        // The read document tests true only when it was accepted.
        QCOMPARE(bool(WindowConfig::Read(path)), read);
    }

    void badTrendChoicesKeepTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("window");
        // The first area's choice; its defaults are the first set and ten minutes.
        QTest::newRow("attributes") << QByteArray("<trend set='2' window='300'/>") << 2 << 300;
        // Set and window are judged separately: a bad set falls back while a valid window is still
        // taken.
        QTest::newRow("set out of range") << QByteArray("<trend><set>7</set><window>60</window></trend>") << 0 << 60;
        QTest::newRow("negative set") << QByteArray("<trend><set>-1</set></trend>") << 0 << 600;
        // 61 is not one of the offered window lengths, so the ten-minute default stays.
        QTest::newRow("unknown window") << QByteArray("<trend><set>5</set><window>61</window></trend>") << 5 << 600;
        QTest::newRow("not numbers") << QByteArray("<trend><set>x</set><window>1h</window></trend>") << 0 << 600;
        QTest::newRow("empty") << QByteArray("<trend/>") << 0 << 600;
        QTest::newRow("other elements") << QByteArray("<splitterpos>3</splitterpos><plot>1</plot>") << 0 << 600;
    }

    void badTrendChoicesKeepTheDefaults()
    {
        QFETCH(QByteArray, state);
        QFETCH(int, set);
        QFETCH(int, window);
        CMainFrame* frame = OpenDashboard();
        // Wraps the state in the root element that SaveState writes.
        const XmlDoc doc = ParseXml("<CScreenDashboard>" + state + "</CScreenDashboard>");
        QVERIFY(doc);
        Dashboard(frame)->RestoreState(xmlDocGetRootElement(doc.get()));
        QCOMPARE(Dashboard(frame)->Trend(0)->SelectedSet(), set);
        QCOMPARE(Dashboard(frame)->Trend(0)->WindowLength(), window);
        // The areas without an element keep theirs.
        QCOMPARE(Dashboard(frame)->Trend(1)->SelectedSet(), 1);
        QCOMPARE(Dashboard(frame)->Trend(1)->WindowLength(), 600);
    }
};

// Runs the test slots; the moc include below supplies the meta-object code that Q_OBJECT and slot
// discovery need.
KALMEDA_QTEST_MAIN(DashboardTest)
#include "DashboardTest.moc"
