/*
 * Exercises the main window layer against a site built in memory. The tests cover window placement
 * records and how they are fitted to screens, and the opening and closing of several main windows,
 * including which one is the main window. They also cover the device choice and title across
 * screens, notifications to child widgets, tab bar overflow, scrolling, the panel splitter, menus,
 * the firmware tool, the about dialog and the site command-line option. Most tests register a site
 * of TCP devices aimed at port 1 through CMainFrame::SetSite; one test starts a Modbus simulator
 * instead, so its devices really communicate. cleanup deletes all windows and flushes deferred
 * deletes before the site is dropped.
 */
#include "QtTestMain.h"
#include "ScriptedPrompt.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "flash/DlgFlashTool.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusLog.h"
#include "ui/GuiStartup.h"
#include "ui/InputRedirect.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/Screen.h"
#include "ui/StartPicture.h"
#include "ui/UiTexts.h"
#include "ui/WidgetTab.h"
#include "ui/WindowLists.h"
#include "ui/WindowPlacement.h"
#include "views/ScreenSite.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>

#include <memory>

// Lets QTest data columns hold a list of screen rectangles, as used by initialPlacement.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// A child of a main window that refuses every close question.
class CRefusingChild : public QWidget
{
public:
    using QWidget::QWidget;
    // Counts the QueryClose questions this widget has received.
    int asked = 0;

protected:
    // Every notification event is consumed here by returning true. Only QueryClose is counted and
    // vetoed; other kinds are swallowed without effect, and non-notification events go to QWidget
    // as usual.
    bool event(QEvent* event) override
    {
        if (event->type() == CNotificationEvent::EventType()) {
            sNotification& notification = static_cast<CNotificationEvent*>(event)->Notification();
            if (notification.kind == eNotification::QueryClose) {
                ++asked;
                // Setting veto makes the close attempt fail, so the window's close() returns
                // false.
                notification.veto = true;
            }
            return true;
        }
        return QWidget::event(event);
    }
};

// A child of a main window that notes the devices it is told to show.
class CDeviceWatcher : public QWidget
{
public:
    using QWidget::QWidget;
    // Subjects of DeviceSelected notifications in arrival order, kept as untyped pointers so they
    // can be compared with CDevice pointers.
    QList<const void*> selected;

protected:
    // Like CRefusingChild, it consumes every notification event but only records DeviceSelected.
    bool event(QEvent* event) override
    {
        if (event->type() == CNotificationEvent::EventType()) {
            const sNotification& notification = static_cast<CNotificationEvent*>(event)->Notification();
            if (notification.kind == eNotification::DeviceSelected)
                selected.append(notification.subject);
            return true;
        }
        return QWidget::event(event);
    }
};

// A TCP device on the loopback address at the given port; the offline sites use port 1.
sDeviceSettings TcpSettings(int port)
{
    sDeviceSettings settings;
    settings.isTcp = true;
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    return settings;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Loaded once in initTestCase and shared by every site through Environment(), so it must
    // outlive them all.
    CMatrixCatalog m_catalog;
    // The site under test; cleanup resets it only after every window is gone.
    std::unique_ptr<CSite> m_site;
    // The simulator and the folder it runs in; only siteStateIconShowsLostConnectionWithinASecond
    // starts it.
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_simulatorFolder;

    // A site "Demo" of devices that talk to ports nobody listens on (no simulator needed).
    void MakeOfflineSite(int devices)
    {
        m_site = std::make_unique<CSite>(Environment());
        m_site->SetName(QStringLiteral("Demo"));
        // Devices are named "EVC 1" up to "EVC n", which the title and device-choice checks rely
        // on.
        for (int index = 1; index <= devices; ++index)
            m_site->AddDevice(TcpSettings(1), QStringLiteral("EVC %1").arg(index), 2, 0, 0, false);
        // Windows opened after this call show this site.
        CMainFrame::SetSite(m_site.get());
    }

    sSiteEnvironment Environment()
    {
        sSiteEnvironment environment;
        // Passed by pointer, so the catalog member has to outlive the site.
        environment.catalog = &m_catalog;
        environment.matrixFolder = CFolders::Instance().MatrixFolder();
        environment.appDataFolder = CFolders::Instance().AppDataFolder();
        environment.persistent = false;
        return environment;
    }

    void CloseAllWindows()
    {
        // Deleting the windows directly skips the close path, so a vetoing child cannot keep one
        // of them alive.
        for (CMainFrame* frame : CMainFrame::MainWindows())
            delete frame;
    }

private slots:
    void initTestCase()
    {
        // The folders are set up first because LoadAll is given the app data folder from them.
        QVERIFY(CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        QVERIFY(m_catalog.LoadAll(QStringLiteral(KALMEDA_BINARY_DIR "/share/kalmeda/dmx"),
                                  CFolders::Instance().AppDataFolder()));
        CWindowLists::Instance().Install();
    }

    void cleanup()
    {
        CloseAllWindows();
        // Windows closed by a test are deleted later; like the program, let them go before their
        // devices (their value grids hold polling subscriptions of the devices).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Unregisters the site before destroying it, so the window class keeps no pointer to a
        // freed site.
        CMainFrame::SetSite(nullptr);
        m_site.reset();
    }

    void placementRecordRoundTrip()
    {
        // Encodes a maximised placement, checks the record's fixed size and some of its bytes,
        // then decodes it back.
        sWindowPlacement placement;
        placement.showState = sWindowPlacement::SHOW_MAXIMISED;
        placement.minimisedPosition = QPoint(-1, -1);
        placement.maximisedPosition = QPoint(-8, -8);
        // A QRect built from two corner points includes both of them, so this is 800 by 600 at
        // (100, 50).
        placement.normal = QRect(QPoint(100, 50), QPoint(899, 649));
        const QByteArray record = placement.Encode();
        // The last two checks show that Decode rejects a record one byte short or one byte long.
        QCOMPARE(record.size(), 44);
        QCOMPARE(record.left(4), QByteArray::fromHex("2c000000"));
        QCOMPARE(record.mid(36, 8), QByteArray::fromHex("840300008a020000"));
        const std::optional<sWindowPlacement> decoded = sWindowPlacement::Decode(record);
        QVERIFY(decoded);
        QCOMPARE(decoded->normal, placement.normal);
        QCOMPARE(decoded->showState, int(sWindowPlacement::SHOW_MAXIMISED));
        QCOMPARE(decoded->maximisedPosition, QPoint(-8, -8));
        QVERIFY(!sWindowPlacement::Decode(record.left(43)));
        QVERIFY(!sWindowPlacement::Decode(record + '\0'));
    }

    void initialPlacement_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        // Every row below uses the same 1920 by 1080 screen unless it lists its own screens.
        const QRect full(0, 0, 1920, 1080);
        QTest::newRow("on the screen: kept") << QRect(100, 100, 800, 600) << QList<QRect>{full} << QRect(100, 100, 800, 600);
        // Below the minimum size, the record is grown to 440 by 280 at the same position.
        QTest::newRow("too small: grown") << QRect(100, 100, 200, 100) << QList<QRect>{full} << QRect(100, 100, 440, 280);
        // Moved left and up until it fits: x = 1920 − 800 = 1120 and y = 1080 − 600 = 480.
        QTest::newRow("sticking out: moved in") << QRect(1800, 900, 800, 600) << QList<QRect>{full}
                                                << QRect(1120, 480, 800, 600);
        QTest::newRow("second monitor") << QRect(2000, 100, 800, 600) << QList<QRect>{full, QRect(1920, 0, 1280, 1024)}
                                        << QRect(2000, 100, 800, 600);
        // With no screen under the stored position, the default 1306 by 1024 is centred: (1920 −
        // 1306) / 2 = 307 and (1080 − 1024) / 2 = 28.
        QTest::newRow("monitor gone: centred default") << QRect(2000, 100, 800, 600) << QList<QRect>{full}
                                                       << QRect(307, 28, 1306, 1024);
        // On a 1024 by 768 screen, the default is shrunk to the whole screen.
        QTest::newRow("small monitor: default fitted") << QRect(-5000, 0, 800, 600) << QList<QRect>{QRect(0, 0, 1024, 768)}
                                                       << QRect(0, 0, 1024, 768);
    }

    void initialPlacement()
    {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        sWindowPlacement placement;
        placement.normal = stored;
        // Initial takes the encoded record, the available screen rectangles and one further
        // rectangle (here the first screen), and returns the placement to start with.
        QCOMPARE(sWindowPlacement::Initial(placement.Encode(), screens, screens.first()).normal, expected);
    }

    void secondWindowIsOffsetAndNeverSmallerThanMinimum()
    {
        MakeOfflineSite(1);
        CMainFrame* first = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        CMainFrame* second = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        QVERIFY(first && second);
        // The second window starts 10 pixels right and down from the first and has the same size.
        QCOMPARE(second->StartPlacement().normal.topLeft(), first->StartPlacement().normal.topLeft() + QPoint(10, 10));
        QCOMPARE(second->StartPlacement().normal.size(), first->StartPlacement().normal.size());
        // Resizing below the minimum stops at 440 by 280, the same minimum Initial grows small
        // records to.
        second->resize(100, 100);
        QVERIFY(second->width() >= 440);
        QVERIFY(second->height() >= 280);
    }

    void closingTheFirstWindowMakesTheSecondMain()
    {
        MakeOfflineSite(1);
        CMainFrame* first = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        CMainFrame* second = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_ERRORS);
        // The first window opened is the main one until it closes; then the remaining window takes
        // over.
        QCOMPARE(CMainFrame::MainWindow(), first);
        QVERIFY(first->close());
        QCOMPARE(CMainFrame::MainWindow(), second);
        QCOMPARE(CMainFrame::MainWindows().size(), 1);
        QVERIFY(second->isVisible());
    }

    void aRefusingChildKeepsTheWindowOpen()
    {
        MakeOfflineSite(1);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        // The child sits in the logs screen, not in the shown values screen, so the close question
        // also reaches children of screens that are not shown.
        auto* refusing = new CRefusingChild(frame->Form()->Screen(SCREEN_LOGS));
        QVERIFY(!frame->close());
        QCOMPARE(refusing->asked, 1);
        QCOMPARE(CMainFrame::MainWindow(), frame);
        QVERIFY(frame->isVisible());
        // Once the vetoing child is gone, the same window closes and no main window remains.
        delete refusing;
        QVERIFY(frame->close());
        QVERIFY(CMainFrame::MainWindows().isEmpty());
    }

    void switchingScreensFollowsAllDevicesMode()
    {
        MakeOfflineSite(2);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(1), nullptr, SCREEN_VALUES);
        QComboBox* choice = frame->Form()->DeviceChoice();
        // The title is made of the screen, the device or all-devices entry, the site and the
        // program name, joined by " - ".
        QCOMPARE(frame->windowTitle(), QStringLiteral("Werte - EVC 2 - Demo - Kalmeda"));
        QCOMPARE(choice->count(), 2);
        QCOMPARE(choice->currentText(), QStringLiteral("EVC 2"));

        // The errors screen puts the window into all-devices mode: the choice gains an all-devices
        // entry, and that entry becomes current.
        frame->Form()->SelectScreen(SCREEN_ERRORS);
        QVERIFY(frame->AllDevicesMode());
        QCOMPARE(choice->count(), 3);
        QCOMPARE(choice->currentText(), QStringLiteral("Alle EVCs"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Fehler - Alle EVCs - Demo - Kalmeda"));

        // Going back to values restores the single device that was chosen before.
        frame->Form()->SelectScreen(SCREEN_VALUES);
        QCOMPARE(choice->currentText(), QStringLiteral("EVC 2"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Werte - EVC 2 - Demo - Kalmeda"));

        // The site screen hides the device bar, and the plots screen shows it again.
        frame->Form()->SelectScreen(SCREEN_SITE);
        QVERIFY(!frame->Form()->DeviceBarVisible());
        QCOMPARE(frame->Form()->Screen(SCREEN_SITE)->RightPanel()->Title(), QStringLiteral("Demo - Übersicht Anlage"));
        frame->Form()->SelectScreen(SCREEN_PLOTS);
        QVERIFY(frame->Form()->DeviceBarVisible());
    }

    void choosingADeviceInAllDevicesModeMakesItCurrent()
    {
        MakeOfflineSite(2);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_STATUS);
        // In all-devices mode index 0 is the all-devices entry, so index 2 is the second device.
        frame->Form()->DeviceChoice()->setCurrentIndex(2);
        QCOMPARE(frame->AllDevicesSelection(), m_site->Device(1));
        QCOMPARE(frame->CurrentDevice(), m_site->Device(1));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Status - EVC 2 - Demo - Kalmeda"));
        // Going back to the all-devices entry clears the selection but keeps the last chosen
        // device current.
        frame->Form()->DeviceChoice()->setCurrentIndex(0);
        QCOMPARE(frame->AllDevicesSelection(), nullptr);
        QCOMPARE(frame->CurrentDevice(), m_site->Device(1));
    }

    void deletingTheShownDeviceShowsTheFirst()
    {
        MakeOfflineSite(3);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(2), m_site->Device(2), SCREEN_ERRORS);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Fehler - EVC 3 - Demo - Kalmeda"));
        // Deleting the shown device moves both the shown device and the selection to the first
        // remaining device.
        m_site->DeleteDevice(*m_site->Device(2));
        QCOMPARE(frame->CurrentDevice(), m_site->Device(0));
        QCOMPARE(frame->AllDevicesSelection(), m_site->Device(0));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Fehler - EVC 1 - Demo - Kalmeda"));
        QCOMPARE(frame->Form()->DeviceChoice()->count(), 3); // "Alle EVCs" and two devices
    }

    // Only the serial devices on the removed port (any case) are told, logged and reopened.
    void removedComPortIsReportedForItsSerialDevices()
    {
        MakeOfflineSite(1);
        // Serial settings with only the port set; the two added devices differ only in their port.
        sDeviceSettings serial;
        serial.isTcp = false;
        serial.comPort = QStringLiteral("COM7");
        m_site->AddDevice(serial, QStringLiteral("EVC 2"), 2, 0, 0, false);
        serial.comPort = QStringLiteral("COM8");
        m_site->AddDevice(serial, QStringLiteral("EVC 3"), 2, 0, 0, false);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        QVERIFY(frame);

        CScriptedPrompt prompt;
        // Ports match regardless of case, so "com7" hits only the device on COM7. The device on
        // COM8 and the TCP device get nothing.
        frame->ComPortRemoved(QStringLiteral("com7"));
        // The expected message is the port-removed UI text filled with the name as passed. It is
        // prefixed with the device name and a space.
        const QString removed = FormatText(LoadUiText(TXT_UI_PORT_REMOVED), QStringLiteral("com7"));
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("EVC 2 ") + removed});
        // The same text, without the prefix, is written to the Modbus log under the device's name.
        const std::vector<CModbusLog::sEntry> log = CModbusLog::Instance().Entries();
        const auto logged = std::find_if(log.begin(), log.end(), [&](const CModbusLog::sEntry& entry) {
            return entry.device == QStringLiteral("EVC 2") && entry.text == removed;
        });
        QVERIFY(logged != log.end());

        // A port that no device uses produces no message.
        frame->ComPortRemoved(QStringLiteral("COM9"));
        QCOMPARE(prompt.messages.size(), 1);
    }

    // Deleting the device a window shows makes the first device the shown one, and the
    // window's children are told; deleting another device tells them nothing.
    void deletingTheShownDeviceTellsTheChildren()
    {
        MakeOfflineSite(3);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(1), nullptr, SCREEN_VALUES);
        // The watcher is a direct child of the window.
        auto* watcher = new CDeviceWatcher(frame);
        // The window shows device 1, so deleting device 2 sends no DeviceSelected notification.
        m_site->DeleteDevice(*m_site->Device(2));
        QVERIFY(watcher->selected.isEmpty());
        // Taken before the deletion; the notification's subject has to be this device.
        CDevice* first = m_site->Device(0);
        m_site->DeleteDevice(*m_site->Device(1));
        QCOMPARE(watcher->selected, QList<const void*>{first});
    }

    void narrowTabBarShowsTheOverflowButton()
    {
        MakeOfflineSite(1);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        CWidgetTab* tab = frame->Form()->Tab();
        // Twenty pixels beyond the preferred width leaves room for every tab, so there is no
        // overflow.
        tab->resize(tab->sizeHint().width() + 20, tab->height());
        QVERIFY(!tab->OverflowVisible());
        QVERIFY(tab->HiddenTabs().isEmpty());

        // At 360 pixels, tabs drop off from the end while LoginHidden stays false.
        tab->resize(360, tab->height());
        QVERIFY(tab->OverflowVisible());
        const QList<int> hidden = tab->HiddenTabs();
        QVERIFY(!hidden.isEmpty());
        QCOMPARE(hidden.last(), int(SCREEN_STATUS)); // the tabs that do not fit are the last ones
        QVERIFY(!tab->LoginHidden());
        QVERIFY(tab->OverflowRect().right() < tab->width());
        // The menu holds one action per hidden tab. Triggering the last one switches the form to
        // the status screen.
        const std::unique_ptr<QMenu> menu = tab->BuildOverflowMenu();
        QCOMPARE(menu->actions().size(), hidden.size());
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("Status"));
        menu->actions().last()->trigger();
        QCOMPARE(frame->Form()->CurrentKind(), int(SCREEN_STATUS));

        // At 60 pixels LoginHidden becomes true, and the menu holds kTabCount + 1 actions.
        tab->resize(60, tab->height());
        QVERIFY(tab->LoginHidden());
        QCOMPARE(tab->BuildOverflowMenu()->actions().size(), CWidgetTab::kTabCount + 1);
    }

    void siteStateIconShowsLostConnectionWithinASecond()
    {
        QString error;
        // Start reports a failure through error, which QVERIFY2 prints.
        QVERIFY2(m_simulator.Start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/varlix-sim"),
                                   {QStringLiteral("tcp=0,addr=1"), QStringLiteral("tcp=0,addr=1")},
                                   m_simulatorFolder.path(), {QStringLiteral("--no-stdin")}, &error),
                 qPrintable(error));
        m_site = std::make_unique<CSite>(Environment());
        m_site->SetName(QStringLiteral("Demo"));
        for (int device = 1; device <= 2; ++device)
            m_site->AddDevice(TcpSettings(m_simulator.TcpPort(device)), QStringLiteral("EVC %1").arg(device), 2, 0, 0,
                              false);
        CMainFrame::SetSite(m_site.get());
        QTimer tick; // the application timer's device part
        // Ticks the site five times a second for the rest of the test.
        connect(&tick, &QTimer::timeout, this, [this] { m_site->Tick(); });
        tick.start(200);

        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_SITE);
        CWidgetTab* tab = frame->Form()->Tab();
        // Command returns the simulator's reply; only its first two characters are checked.
        QCOMPARE(m_simulator.Command(QStringLiteral("error 0 on 1")).left(2), QStringLiteral("ok"));
        // The long timeout gives the devices time to connect and poll. Afterwards the first row
        // shows "Fehler" and the second "OK".
        QTRY_COMPARE_WITH_TIMEOUT(tab->SiteState(), eSiteState::Error, 15000);
        QCOMPARE(frame->Form()->SiteScreen()->Content()->RowTexts(0).value(2), QStringLiteral("Fehler"));
        QCOMPARE(frame->Form()->SiteScreen()->Content()->RowTexts(1).value(2), QStringLiteral("OK"));

        QCOMPARE(m_simulator.Command(QStringLiteral("fault noanswer 2")).left(2), QStringLiteral("ok"));
        // The master notices the silence after its answer timeout; from then on the tab bar,
        // which looks once a second, shows it within a second.
        QTRY_VERIFY_WITH_TIMEOUT(m_site->Device(1)->Master().ErrorState(), 10000);
        // The site state moves from Error to NoConnection, and the second row shows it.
        QTRY_COMPARE_WITH_TIMEOUT(tab->SiteState(), eSiteState::NoConnection, 1100);
        QCOMPARE(frame->Form()->SiteScreen()->Content()->RowTexts(1).value(2), QStringLiteral("keine Verbindung"));
        tick.stop();
    }

    // The header row stays over the scrolled rows: a click on it chooses no device.
    void headerOfTheScrolledOverviewIsNoRow()
    {
        // Thirty devices are more rows than an 800 by 400 window can hold, so the table can
        // scroll.
        MakeOfflineSite(30);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_SITE);
        frame->resize(800, 400);
        CWidgetSiteContent* table = frame->Form()->SiteScreen()->Content();
        // Scroll is retried until it returns true.
        QTRY_VERIFY(table->Scroll(Qt::Vertical, QAbstractSlider::SliderPageStepAdd));
        QVERIFY(table->ScrollOffset().y() >= CWidgetSiteContent::kRowHeight);
        // A point in the top row band lands on the header, which stays in place, so it yields no
        // device.
        QCOMPARE(table->DeviceAt(QPoint(20, CWidgetSiteContent::kRowHeight / 2)), nullptr);
        // Just below the header is a scrolled row. It cannot be the first device, because at least
        // one row height has been scrolled.
        CDevice* below = table->DeviceAt(QPoint(20, CWidgetSiteContent::kRowHeight + 2));
        QVERIFY(below);
        QVERIFY(below != m_site->Device(0));
    }

    void pageKeysScrollTheScreenButNotInATextField()
    {
        MakeOfflineSite(1);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_DASHBOARD);
        frame->resize(800, 600);
        auto* screen = static_cast<CScreenScrollable*>(frame->Form()->Screen(SCREEN_DASHBOARD));
        // Content of 3000 by 3000 in an 800 by 600 window gives the vertical scroll bar a range.
        screen->ScrolledContent()->setMinimumSize(3000, 3000);
        auto* field = new QLineEdit(screen->ScrolledContent());
        auto* button = new QWidget(screen->ScrolledContent());
        button->setFocusPolicy(Qt::StrongFocus);
        field->show();
        button->show();
        frame->activateWindow();
        // The key clicks below need an active window, so that focus sticks.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QScrollBar* vertical = screen->findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY(vertical->maximum() > 0);
        CInputRedirect redirect;
        // Installed on the whole application, so it sees key events for every widget.
        qApp->installEventFilter(&redirect);

        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_PageDown);
        // Page Down typed into the line edit leaves the position at 0.
        QCOMPARE(vertical->value(), 0);

        button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_PageDown);
        // With a focusable widget that is not a text field, Page Down scrolls by one page.
        QCOMPARE(vertical->value(), vertical->pageStep());
        QTest::keyClick(button, Qt::Key_Up);
        // Up scrolls back by one single step.
        QCOMPARE(vertical->value(), vertical->pageStep() - vertical->singleStep());

        // Nothing focusable on the screen: the key reaches the window and still scrolls.
        button->clearFocus();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(frame, Qt::Key_PageDown);
        // A further page lands at 2 × pageStep − singleStep.
        QCOMPARE(vertical->value(), 2 * vertical->pageStep() - vertical->singleStep());
        qApp->removeEventFilter(&redirect);
    }

    void splitterKeepsThePanelBetween2And250Pixels()
    {
        CScreen screen(SCREEN_LISTS);
        screen.resize(800, 400);
        screen.EnableLeftPanel(QStringLiteral("Listen"));
        QCOMPARE(screen.PanelWidth(), CScreen::kDefaultPanelWidth);
        const int y = 100;
        // Two pixels into the splitter strip, which begins at the panel's right edge.
        const QPoint grip(CScreen::kDefaultPanelWidth + 2, y);
        QTest::mousePress(&screen, Qt::LeftButton, {}, grip);
        // A move event with the left button held, built and sent directly.
        QMouseEvent drag(QEvent::MouseMove, QPointF(120, y), screen.mapToGlobal(QPointF(120, y)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&screen, &drag);
        QTest::mouseRelease(&screen, Qt::LeftButton, {}, QPoint(120, y));
        // The drop point becomes the splitter's middle, so the panel ends half a splitter width
        // left of x 120.
        QCOMPARE(screen.PanelWidth(), 120 - CScreen::kSplitterWidth / 2);
        QCOMPARE(screen.LeftPanel()->width(), screen.PanelWidth());
        // The right panel starts after the panel and the splitter.
        QCOMPARE(screen.RightPanel()->x(), screen.PanelWidth() + CScreen::kSplitterWidth);
        // Out-of-range widths are clamped: 0 goes up to kMinimumPanelWidth and 900 goes down to
        // kMaximumPanelWidth.
        screen.SetPanelWidth(0);
        QCOMPARE(screen.PanelWidth(), CScreen::kMinimumPanelWidth);
        screen.SetPanelWidth(900);
        QCOMPARE(screen.PanelWidth(), CScreen::kMaximumPanelWidth);
    }

    void menusOfferOnlyWhatWorks()
    {
        MakeOfflineSite(1);
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, SCREEN_VALUES);
        QStringList titles;
        for (QMenu* menu : frame->Menus())
            titles.append(menu->title());
        QCOMPARE(titles, (QStringList{"Datei", "Protokolle", "Einstellungen", "Tools", "Hilfe"}));
        // Lists the non-separator actions and appends " (off)" to disabled ones, so the enabled
        // state is compared in the same string.
        const auto enabled = [](QMenu* menu) {
            QStringList items;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    items.append(action->text() + (action->isEnabled() ? "" : " (off)"));
            return items;
        };
        QCOMPARE(enabled(frame->Menus()[0]), (QStringList{"neues Fenster", "Fenster schließen", "Workspace",
                                                          "Ordner öffnen", "Kalmeda beenden"}));
        // With this offline site, every entry of the third menu is disabled.
        QCOMPARE(enabled(frame->Menus()[2]), (QStringList{"Anlageninformation (off)", "Kommunikationseinstellungen (off)",
                                                          "Benutzereinstellungen (off)", "Passworte verwalten (off)"}));
        // The first action opens another window on the same screen kind; the second closes this
        // window, after which another window becomes the main one.
        frame->Menus()[0]->actions().first()->trigger();
        QCOMPARE(CMainFrame::MainWindows().size(), 2);
        QCOMPARE(CMainFrame::MainWindows().last()->Form()->CurrentKind(), int(SCREEN_VALUES));
        frame->Menus()[0]->actions()[1]->trigger();
        QCOMPARE(CMainFrame::MainWindows().size(), 1);
        QVERIFY(CMainFrame::MainWindow() != frame);
    }

    void firmwareUpdateOpensOneToolForTheCurrentDevice()
    {
        MakeOfflineSite(1);
        CDevice* device = m_site->Device(0);
        CMainFrame* frame = CMainFrame::Open(device, nullptr, SCREEN_VALUES);
        QMenu* tools = frame->Menus()[3];
        QAction* firmware = nullptr;
        for (QAction* action : tools->actions())
            if (action->text() == LoadUiText(TXT_UI_MENU_FIRMWARE_UPDATE))
                firmware = action;
        QVERIFY(firmware && firmware->isEnabled());
        // Triggered twice, yet only one tool window exists for the device.
        firmware->trigger();
        firmware->trigger();
        const QList<QWidget*> tools1 = CWindowLists::Instance().Windows(CWindowLists::FIRMWARE_WINDOWS);
        QCOMPARE(tools1.size(), 1);
        QCOMPARE(&qobject_cast<CDlgFlashTool*>(tools1.first())->Device(), device);
        // While the tool is open, the device's master is not running.
        QVERIFY(!device->Master().IsRunning());
        // Ending the program closes the tool first, which gives the device its communication back.
        QVERIFY(CMainFrame::CloseAll());
        // The list may only empty later, so the check is retried.
        QTRY_VERIFY(CWindowLists::Instance().Windows(CWindowLists::FIRMWARE_WINDOWS).isEmpty());
        QVERIFY(device->Master().IsRunning());
    }

    void aboutDialogShowsTheProgramDigest()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("program"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("abc");
        out.close();
        // Md5Text reads the file and returns its digest after an "MD5: " prefix.
        QCOMPARE(CAboutDialog::Md5Text(file), QStringLiteral("MD5: 900150983cd24fb0d6963f7d28e17f72"));
        CAboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("über Kalmeda"));
        // The dialog is at least as wide as the start picture.
        QVERIFY(dialog.width() >= kStartPictureSize.width());
    }

    void siteOptionIsTakenOutOfTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QStringList>("rest");
        // --site and the word after it are taken out only when they stand as their own option.
        QTest::newRow("alone") << QStringList{"--site", "Demo"} << "Demo" << QStringList{};
        QTest::newRow("with others") << QStringList{"--level", "Expert", "--site", "Demo", "--password", "x"} << "Demo"
                                     << QStringList{"--level", "Expert", "--password", "x"};
        // After "--devicename", "--site" counts as that option's value, so nothing is taken.
        QTest::newRow("as a value") << QStringList{"--devicename", "--site", "--port", "COM1"} << ""
                                    << QStringList{"--devicename", "--site", "--port", "COM1"};
        // With no word after it, nothing is taken and the list stays unchanged.
        QTest::newRow("without value") << QStringList{"--site"} << "" << QStringList{"--site"};
        // With a first argument that does not start with "--", nothing is taken.
        QTest::newRow("X first") << QStringList{"Xyz", "--site", "Demo"} << "" << QStringList{"Xyz", "--site", "Demo"};
    }

    void siteOptionIsTakenOutOfTheArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, site);
        QFETCH(QStringList, rest);
        // TakeSiteOption returns the site name, or an empty string, and edits the list in place.
        QCOMPARE(TakeSiteOption(arguments), site);
        QCOMPARE(arguments, rest);
    }
};

// The moc include after this line is required because MainWindowTest declares Q_OBJECT inside a
// .cpp file.
KALMEDA_QTEST_MAIN(MainWindowTest)

#include "MainWindowTest.moc"
