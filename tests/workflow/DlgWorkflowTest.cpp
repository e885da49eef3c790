/*
 * Runs the workflow dialog end to end under Qt Test against a simulator process, started once for
 * the whole run, that serves one device over TCP on the loopback address. Each test gets a fresh
 * site from init, which is ticked every 100 ms, and waits for the device's first identification
 * before it opens a dialog. cleanup deletes the dialog before it resets the site. Page content is
 * read by running JavaScript in the embedded page and waiting for its callback, and each
 * navigation is awaited through the dialog's count of bound pages. The login level lives in a
 * member that the site reads through a callback, so a test changes it and then broadcasts a login
 * notification.
 */
#include "QtScreenshot.h"
#include "QtTestMain.h"
#include "ScriptedPrompt.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/XmlFile.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"
#include "ui/MainFrame.h"
#include "ui/WindowLists.h"
#include "views/GridValues.h"
#include "workflow/DlgWorkflow.h"
#include "workflow/EmbeddedBrowser.h"
#include "workflow/WorkflowPage.h"

#include <QMenu>
#include <QPushButton>
#include <QWebEngineScript>

#include <memory>

namespace {
// The browser needs its process settings before the test main creates the application.
const bool kBrowserPrepared = (PrepareEmbeddedBrowser(), true);

// Builds connection settings for the simulator on this machine; only the port varies, and init
// takes it from the simulator.
sDeviceSettings TcpSettings(int port)
{
    sDeviceSettings settings;
    settings.isTcp = true;
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    return settings;
}

// Path of a sample workflow in the German workflow folder under the build's binary directory;
// windowStateIsSavedAndRestored expects exactly this string back from SaveState.
QString SampleWorkflow(const char* name)
{
    return QStringLiteral(KALMEDA_BINARY_DIR "/share/kalmeda/Workflows_de/") + QString::fromLatin1(name);
}
} // namespace

// The workflow window with the installed German sample workflows, against one simulated device
// with the code word open and the device number 12345678.
class DlgWorkflowTest : public QObject
{
    Q_OBJECT

private:
    // Loaded once in initTestCase and shared with every site through its environment.
    CMatrixCatalog m_catalog;
    // Started once; each new site connects to its TCP port for device address 1.
    ModbusTest::CSimulatorRun m_simulator;
    // Serves as the user data folder and the simulator's working folder; workflow files written
    // here by tests go away with it.
    QTemporaryDir m_folder;
    // Returned to the site by the callback set in init; init resets it to monitor before each
    // test.
    int m_level = LEVEL_MONITOR;
    std::unique_ptr<CSite> m_site;
    // Drives site ticks, so device values only advance while the event loop runs, for example
    // inside the QTest wait macros.
    QTimer m_siteTick;
    // Tests that write check that its messages stay empty.
    CScriptedPrompt m_prompt;
    // A QPointer becomes null when the dialog is deleted elsewhere, as after its device is
    // deleted, and deleting a null pointer in cleanup does nothing.
    QPointer<CDlgWorkflow> m_dialog;

    // Index 0 is the one device that init adds to each site.
    CDevice* Device() const { return m_site->Device(0); }

    // Runs a script in the page and waits for its result.
    QVariant Run(const QString& script)
    {
        QVariant result;
        bool done = false;
        // runJavaScript answers asynchronously; capturing the locals by reference holds only
        // because qWaitFor spins the event loop here until done is set or 5 seconds pass.
        m_dialog->Page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        // On timeout it only warns and returns an invalid QVariant, which callers then see as an
        // empty string, 0 or false.
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            qWarning("the page did not answer: %s", qPrintable(script));
        return result;
    }
    QString ElementText(const QString& attribute)
    {
        // The "|| {}" turns a missing element into undefined text rather than a script error, so
        // no match yields an empty string.
        return Run(QStringLiteral("(document.querySelector('[ReadFromDEVICE=\"%1\"]') || {}).textContent").arg(attribute)).toString();
    }
    QVariant Field(const QString& name, const char* property)
    {
        // The property is pasted after a dot, so a path such as "options.length" also works;
        // unlike ElementText there is no fallback for a missing element.
        return Run(QStringLiteral("document.querySelector('[name=\"%1\"]').%2").arg(name, QLatin1String(property)));
    }
    // Display text of the value column in the given row of the dialog's grid.
    QString GridValue(int row) const { return m_dialog->Grid()->model()->index(row, CGridValues::COLUMN_VALUE).data().toString(); }
    // Finds a button by object name; the tests use "back", "next", "extra1" and "extra2".
    QPushButton* Button(const char* name) const { return m_dialog->findChild<QPushButton*>(QLatin1String(name)); }

    // A QVERIFY failure here leaves only this helper, and the calling test carries on.
    void Open(const char* workflow)
    {
        m_dialog = CDlgWorkflow::Open(SampleWorkflow(workflow), *Device());
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        WaitBound(1);
    }
    // Waits until the page of the screen shown is bound (count pages since opening).
    void WaitBound(int pages)
    {
        // The count covers every binding since opening, including back steps and repeated screens,
        // so each step expects the previous count plus one.
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->PagesBound(), pages, 15000);
    }
    QString ScreenId() const { return m_dialog->Navigator().CurrentScreen()->id; }
    // Changes what the site's callback returns, then broadcasts LoginChanged so that open pages
    // can enable or disable their fields without being reopened.
    void SetLevel(int level)
    {
        m_level = level;
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
    }

private slots:
    // Runs once before all tests: folders first, then the user data folder, the catalog and the
    // window lists; last comes the simulator with one TCP device at address 1, code word open and
    // number 12345678. A failed start reports its error text through QVERIFY2.
    void initTestCase()
    {
        // Checks that the namespace constant's initialiser, which runs before the test main, has
        // called PrepareEmbeddedBrowser.
        QVERIFY(kBrowserPrepared);
        QVERIFY(CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        CFolders::Instance().SetUserDataFolder(m_folder.path());
        QVERIFY(m_catalog.LoadAll(QStringLiteral(KALMEDA_BINARY_DIR "/share/kalmeda/dmx"), CFolders::Instance().AppDataFolder()));
        CWindowLists::Instance().Install();
        QString error;
        QVERIFY2(m_simulator.Start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/varlix-sim"),
                                   {QStringLiteral("tcp=0,addr=1,codeword=open,number=12345678,visibility=30")}, m_folder.path(), {}, &error),
                 qPrintable(error));
    }

    // Each test gets a new, non-persistent site with one device, so no state carries over between
    // tests.
    void init()
    {
        m_level = LEVEL_MONITOR;
        sSiteEnvironment environment;
        environment.catalog = &m_catalog;
        environment.matrixFolder = CFolders::Instance().MatrixFolder();
        environment.appDataFolder = CFolders::Instance().AppDataFolder();
        environment.persistent = false;
        environment.loginLevel = [this] { return m_level; };
        m_site = std::make_unique<CSite>(environment);
        m_site->SetName(QStringLiteral("Demo"));
        m_site->AddDevice(TcpSettings(m_simulator.TcpPort(1)), QStringLiteral("EVC 1"), 0x1E, 0, 0, false);
        // cleanup disconnects this lambda, so each test has exactly one tick connection.
        connect(&m_siteTick, &QTimer::timeout, this, [this] { m_site->Tick(); });
        m_siteTick.start(100);
        // Waits up to 10 s so every test starts against an identified device.
        QTRY_VERIFY_WITH_TIMEOUT(Device()->Monitor()->FirstIdentificationDone(), 10000);
    }

    void cleanup()
    {
        delete m_dialog; // lets the device go before the site does
        // Stopping and disconnecting the timer before the reset keeps ticks from reaching a
        // destroyed site.
        m_siteTick.stop();
        m_siteTick.disconnect();
        m_site.reset();
    }

    void firstScreenShowsLiveValuesBesideTheGrid()
    {
        Open("commissioning.xml");
        // The title joins workflow title, screen title and device name, as the menu titles in
        // workflowsMenuOffersTheCatalogueOfTheLanguage show.
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Inbetriebnahme eines EVC - Identifikation prüfen - EVC 1"));
        QCOMPARE(m_dialog->size(), QSize(980, 760));
        QCOMPARE(m_dialog->Grid()->RowCount(), 4);
        QCOMPARE(m_dialog->Grid()->height(), 150);
        QVERIFY(Button("back")->isHidden()); // hideback
        QCOMPARE(Button("next")->text(), QStringLiteral("Weiter"));
        QVERIFY(Button("extra1")->isHidden());
        // Coordinate, name, value and unit of a bound value; the device number comes from the device.
        QTRY_COMPARE_WITH_TIMEOUT(ElementText(QStringLiteral("DeviceNumber:W")), QStringLiteral("12345678"), 5000);
        // Letter K gives the coordinate and N the catalog's name text, as against W for the value.
        QCOMPARE(ElementText(QStringLiteral("DeviceNumber:K")), QStringLiteral("M-1"));
        QCOMPARE(ElementText(QStringLiteral("DeviceNumber:N")), m_catalog.FindHead(QStringLiteral("DeviceNumber"))->Text());
        // The device clock shown once: the element keeps its first value while the clock runs on.
        QTRY_VERIFY_WITH_TIMEOUT(ElementText(QStringLiteral("DateTime:w")) != QStringLiteral("???"), 5000);
        const QString firstClock = ElementText(QStringLiteral("DateTime:w"));
        // A lowercase letter binds once, so after 2.5 s the element still shows the first clock
        // reading although the device clock has moved on.
        QTest::qWait(2500);
        QCOMPARE(ElementText(QStringLiteral("DateTime:w")), firstClock);
        TestEnvQt::SaveScreenshot(m_dialog, QStringLiteral("workflow-identification"));
    }

    // Walks the sample's three screens: ident, clock and gas, at history indices 0, 1 and 2.
    void buttonsAndGotoMoveThroughTheScreens()
    {
        Open("commissioning.xml");
        Button("next")->click();
        WaitBound(2);
        QCOMPARE(ScreenId(), QStringLiteral("clock"));
        QVERIFY(Button("back")->isVisible() && Button("back")->isEnabled());
        QCOMPARE(m_dialog->Grid()->height(), 90); // the screen's own grid height
        QCOMPARE(Button("extra1")->text(), QStringLiteral("Gasparameter setzen"));
        // The page of this screen is a file; its "goto:" link shows the gas screen.
        QVERIFY(m_dialog->Page()->url().toLocalFile().endsWith(QStringLiteral("/pages/clock.html")));
        Run(QStringLiteral("document.querySelector('a[href=\"goto:gas\"]').click()"));
        WaitBound(3);
        QCOMPARE(ScreenId(), QStringLiteral("gas"));
        QCOMPARE(Button("next")->text(), QStringLiteral("OK")); // the last screen
        QCOMPARE(Button("extra1")->text(), QStringLiteral("Identifikation erneut"));
        QCOMPARE(Button("extra2")->text(), QStringLiteral("Uhr"));
        Button("extra1")->click();
        WaitBound(4);
        QCOMPARE(ScreenId(), QStringLiteral("ident"));
        // Extra button 1 on gas goes to ident and appends index 0 instead of going back.
        QCOMPARE(m_dialog->Navigator().History(), (QList<int>{0, 1, 2, 0}));
        QVERIFY(Button("back")->isHidden());
        // Back twice: gas, then clock, each without a new history entry.
        Button("back")->click();
        WaitBound(5);
        QCOMPARE(ScreenId(), QStringLiteral("gas"));
        Button("back")->click();
        WaitBound(6);
        // Back removes entries: from {0, 1, 2, 0}, two steps back leave {0, 1}.
        QCOMPARE(m_dialog->Navigator().History(), (QList<int>{0, 1}));
        // An unknown goto target keeps the screen.
        Run(QStringLiteral("location.href = 'goto:nowhere'"));
        // A screen that stays bound nothing new, so a fixed wait is the only way to check.
        QTest::qWait(500);
        QCOMPARE(ScreenId(), QStringLiteral("clock"));
        // "Weiter" on gas and then "OK" ends the workflow.
        Button("next")->click();
        WaitBound(7);
        // The spy must exist before the click; click() emits finished synchronously, so size is 1
        // without waiting.
        QSignalSpy finished(m_dialog.data(), &QDialog::finished);
        Button("next")->click();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    }

    void configuratorWritesThroughThePageForm()
    {
        SetLevel(LEVEL_CONFIGURATOR);
        Open("commissioning.xml");
        Button("next")->click();
        WaitBound(2);
        Run(QStringLiteral("document.querySelector('a[href=\"goto:gas\"]').click()"));
        WaitBound(3);
        QTRY_VERIFY_WITH_TIMEOUT(GridValue(0) != QStringLiteral("???"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("HsValue"), "value").toString(), GridValue(0), 5000);
        QCOMPARE(Field(QStringLiteral("HsValue"), "disabled").toBool(), false);
        const QString before = Field(QStringLiteral("HsValue"), "value").toString();
        // Chooses a value that differs from the current one so that the write is visible: if the
        // field shows "12,500" it writes "11,750", otherwise "12,500".
        const QString wanted = before == QStringLiteral("12,500") ? QStringLiteral("11,750") : QStringLiteral("12,500");
        // The user types a new value with a decimal comma and sends the form.
        Run(QStringLiteral("const f = document.querySelector('[name=\"HsValue\"]'); f.value = %1;"
                           "f.dispatchEvent(new Event('input', {bubbles: true})); document.querySelector('input[type=submit]').click();")
                .arg(QStringLiteral("'%1'").arg(wanted)));
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->WritesSent(), 1, 5000);
        // Read back from the device into the field and the grid; the refused form navigation is
        // no new page.
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("HsValue"), "value").toString(), wanted, 8000);
        // Still 3: the form's navigation to the write action was refused, so no new page was
        // bound.
        QCOMPARE(m_dialog->PagesBound(), 3);
        QCOMPARE(ScreenId(), QStringLiteral("gas"));
        QTRY_COMPARE_WITH_TIMEOUT(GridValue(0), wanted, 3000);
        QVERIFY(m_prompt.messages.isEmpty());
        TestEnvQt::SaveScreenshot(m_dialog, QStringLiteral("workflow-gas-configurator"));
    }

    void monitorFieldsAreDisabledAndPostsRefused()
    {
        Open("commissioning.xml");
        Button("next")->click();
        WaitBound(2);
        Run(QStringLiteral("document.querySelector('a[href=\"goto:gas\"]').click()"));
        WaitBound(3);
        QTRY_VERIFY_WITH_TIMEOUT(Field(QStringLiteral("HsValue"), "disabled").toBool(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(GridValue(0) != QStringLiteral("???"), 5000);
        const QString before = GridValue(0);
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("HsValue"), "value").toString(), before, 5000);
        // A page that posts anyway writes nothing at Monitor.
        Run(QStringLiteral("const f = document.querySelector('[name=\"HsValue\"]'); f.removeAttribute('disabled');"
                           "f.value = '9,125'; f.dispatchEvent(new Event('input', {bubbles: true})); f.form.submit();"));
        // A refused write gives no signal to wait for, so a fixed wait has to do.
        QTest::qWait(1500);
        QCOMPARE(m_dialog->WritesSent(), 0);
        QCOMPARE(GridValue(0), before);
        // Logging in enables the fields.
        SetLevel(LEVEL_CONFIGURATOR);
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("N2"), "disabled").toBool(), false, 3000);
        SetLevel(LEVEL_MONITOR);
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("N2"), "disabled").toBool(), true, 3000);
    }

    void acknowledgementWritesTheChoice()
    {
        SetLevel(LEVEL_CONFIGURATOR);
        Open("error-state.xml");
        QTRY_VERIFY_WITH_TIMEOUT(ElementText(QStringLiteral("ErrorRegister0:W")) != QStringLiteral("???"), 5000);
        Run(QStringLiteral("document.querySelector('a[href=\"goto:ack\"]').click()"));
        WaitBound(2);
        // The reset selection offers two choices, and index 0 is what the device reads while idle.
        QCOMPARE(Field(QStringLiteral("ErrorReset"), "options.length").toInt(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("ErrorReset"), "selectedIndex").toInt(), 0, 5000);
        // requestSubmit, unlike submit(), runs validation and fires the submit event, as a real
        // button would.
        Run(QStringLiteral("const s = document.querySelector('[name=\"ErrorReset\"]'); s.selectedIndex = 1;"
                           "s.dispatchEvent(new Event('change', {bubbles: true})); s.form.requestSubmit();"));
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->WritesSent(), 1, 5000);
        // The command reads 0 again, and the list follows.
        QTRY_COMPARE_WITH_TIMEOUT(Field(QStringLiteral("ErrorReset"), "selectedIndex").toInt(), 0, 8000);
        QVERIFY(m_prompt.messages.isEmpty());
    }

    void windowStateIsSavedAndRestored()
    {
        Open("pressure-transmitter.xml");
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Drucktransmitter tauschen - Eichschalter öffnen - EVC 1"));
        QVERIFY(Button("next")->isHidden()); // hidenext
        m_dialog->setGeometry(40, 50, 800, 600);
        // SaveState writes its values below the given element, and Restore reads them from the
        // same element.
        const XmlDoc doc = NewXmlDoc("winconf");
        xmlNodePtr element = AddXmlChild(xmlDocGetRootElement(doc.get()), "dlgworkflow");
        m_dialog->SaveState(element);
        QCOMPARE(XmlValue(element, "workflow"), SampleWorkflow("pressure-transmitter.xml"));
        // The device is stored by its index in the site, here 0.
        QCOMPARE(XmlValue(element, "device"), QStringLiteral("0"));
        QCOMPARE(XmlValue(element, "show"), QStringLiteral("1"));
        delete m_dialog;

        // Restore needs the site to map the saved index back to a device.
        m_dialog = CDlgWorkflow::Restore(element, *m_site);
        QVERIFY(m_dialog);
        QCOMPARE(m_dialog->Workflow().path, SampleWorkflow("pressure-transmitter.xml"));
        QCOMPARE(&m_dialog->Device(), Device());
        // normalGeometry is compared because the restored window may be shown maximised or moved.
        QCOMPARE(m_dialog->normalGeometry().size(), QSize(800, 600));
        WaitBound(1);

        // A file that is gone restores nothing.
        xmlNodePtr missing = AddXmlChild(xmlDocGetRootElement(doc.get()), "dlgworkflow");
        AddXmlChild(missing, "workflow", QStringLiteral("/nowhere/gone.xml"));
        QVERIFY(!CDlgWorkflow::Restore(missing, *m_site));
    }

    void windowClosesWhenItsDeviceIsDeleted()
    {
        Open("error-state.xml");
        QTRY_VERIFY_WITH_TIMEOUT(ElementText(QStringLiteral("ErrorRegister0:W")) != QStringLiteral("???"), 5000);
        m_site->DeleteDevice(*Device());
        // Right after DeleteDevice the dialog is already gone or hidden, and within 3 s the
        // QPointer is null.
        QVERIFY(!m_dialog || !m_dialog->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog.isNull(), 3000);
    }

    void workflowsMenuOffersTheCatalogueOfTheLanguage()
    {
        // A workflow of the user's folder comes before the program's.
        const QString user = CFolders::Instance().WorkflowFolder(QStringLiteral("de"));
        QVERIFY(QDir().mkpath(user));
        QFile own(user + QStringLiteral("/own.xml"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("<wkz title=\"Eigener Ablauf\"><screen id=\"a\" title=\"Start\"/></wkz>");
        own.close();
        CMainFrame::SetSite(m_site.get());
        // SetSite must come before Open so the frame finds the site.
        CMainFrame* frame = CMainFrame::Open(Device(), nullptr, SCREEN_VALUES);
        QMenu* tools = frame->Menus()[3];
        // Emitting aboutToShow fills the menu the way opening it would.
        emit tools->aboutToShow();
        QMenu* workflows = nullptr;
        for (QAction* action : tools->actions())
            if (action->menu() && action->text() == QStringLiteral("Workflows"))
                workflows = action->menu();
        QVERIFY(workflows);
        QStringList titles;
        for (QAction* action : workflows->actions())
            titles.append(action->text());
        // The user's workflow comes first, then the program's three samples.
        QCOMPARE(titles, (QStringList{"Eigener Ablauf", "Inbetriebnahme eines EVC", "Fehlerzustand lesen und quittieren",
                                      "Drucktransmitter tauschen"}));
        // Index 1 is the first program workflow, the commissioning sample.
        workflows->actions()[1]->trigger();
        const QList<QWidget*> opened = CWindowLists::Instance().Windows(CWindowLists::WORKFLOW_WINDOWS);
        QCOMPARE(opened.size(), 1);
        m_dialog = qobject_cast<CDlgWorkflow*>(opened.first());
        QVERIFY(m_dialog);
        QCOMPARE(m_dialog->Workflow().path, SampleWorkflow("commissioning.xml"));
        WaitBound(1);
        delete m_dialog;
        delete frame;
        // Runs the pending deferred deletions before the site is cleared from the main frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CMainFrame::SetSite(nullptr);
        // Removing the file keeps it out of the menus of later tests.
        QFile::remove(user + QStringLiteral("/own.xml"));
    }

    void sizeFallsBackToTheTemplateAndAGridOfHeightZeroIsHidden()
    {
        const QString path = m_folder.filePath(QStringLiteral("small.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Too low for the buttons and 80 pixels of page: the window takes its own height.
        file.write("<wkz title=\"Small\" height=\"60\"><screen id=\"a\" title=\"A\"><valuelist><v macro=\"Qm\"/></valuelist>"
                   "<help>&lt;p ReadFromDEVICE=\"Qm:Q\"&gt;x&lt;/p&gt;</help></screen></wkz>");
        file.close();
        m_dialog = CDlgWorkflow::Open(path, *Device());
        WaitBound(1);
        QCOMPARE(m_dialog->size(), QSize(900, 700));
        // No grid height is given here, and the grid is hidden.
        QVERIFY(m_dialog->Grid()->isHidden());
        // HTML given as escaped text is markup too; a wrong letter shows "???".
        QCOMPARE(ElementText(QStringLiteral("Qm:Q")), QStringLiteral("???"));
    }

    void unreadableFileShowsAnEmptyPage()
    {
        const QString path = m_folder.filePath(QStringLiteral("broken.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<wkz><screen");
        file.close();
        m_dialog = CDlgWorkflow::Open(path, *Device());
        // A file that cannot be parsed still opens a dialog, with a blank page, an "OK" button and
        // back disabled.
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->Page()->url().toString(), QStringLiteral("about:blank"), 5000);
        QCOMPARE(Button("next")->text(), QStringLiteral("OK"));
        QVERIFY(!Button("back")->isEnabled());
    }
};

// Q_OBJECT sits in this .cpp, so the moc output must be included here.
KALMEDA_QTEST_MAIN(DlgWorkflowTest)
#include "DlgWorkflowTest.moc"
