// The way from a fresh install to a working site, walked through the program's own windows the
// way a person would: start picture, site selector, the device settings of the start-up, login,
// a second device, the site information, and both devices identified in the site overview.
// The devices are the device simulator's, one over Modbus TCP and one over Modbus RTU on a
// pseudo terminal that the port map names COM30.
#include "QtScreenshot.h"
#include "QtTestMain.h"

#include "../modbus/SimulatorRun.h"
#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/Ini.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "curvecorr/DlgKennKorr.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "devices/SiteFile.h"
#include "devices/SitesFile.h"
#include "ui/DlgDeviceSettings.h"
#include "ui/DlgLogin.h"
#include "ui/DlgMesswerkNrUnexpected.h"
#include "ui/DlgSiteInfo.h"
#include "ui/DlgSiteSelector.h"
#include "ui/GuiStartup.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/SiteTree.h"
#include "ui/Skin.h"
#include "ui/StartPicture.h"
#include "ui/UiTexts.h"
#include "ui/WidgetTab.h"
#include "ui/WindowLists.h"
#include "views/ScreenSite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>

#include <deque>
#include <functional>

namespace {

// Sets how long one step may wait for its window before the walk gives up, in milliseconds. The
// clock restarts each time a step is taken, so the limit applies per step, not to the whole walk.
constexpr int kStepTimeoutMs = 30000;

// Returns the active modal widget only while it is visible and derives from the named class,
// checked through Qt's meta-object. In every other case it returns null, which a step reads as
// "not there yet".
QWidget* ModalOf(const char* className)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->inherits(className) && modal->isVisible() ? modal : nullptr;
}

template <typename T>
T* Named(QWidget* window, const char* name)
{
    // findChild searches all descendants, not only direct children. It returns null when no child
    // has both this type and this object name.
    return window->findChild<T*>(QLatin1String(name));
}

QPushButton* ButtonLabelled(QWidget* window, const QString& text)
{
    // Hidden buttons are skipped, so a button with the same label on a page not shown is never
    // chosen. The label must match exactly.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

QPushButton* OkButton(QWidget* dialog)
{
    // Uses the first QDialogButtonBox found anywhere under the dialog.
    return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Types into a field as a person does: everything selected, then the new text.
void TypeInto(QWidget* field, const QString& text)
{
    // Ctrl+A selects the field's current content, so the typed text replaces it instead of being
    // appended.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

void Click(QWidget* widget, QPoint at = {})
{
    // A null point means the widget's centre. Because QPoint() is (0,0), a click at the exact
    // top-left corner cannot be requested.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// The first site a fresh install offers, in the language of the user's locale.
QString OfferedSiteName()
{
    // These names must match the ones the program offers for each locale. Any language other than
    // German or Russian expects the English name.
    switch (QLocale::system().language()) {
    case QLocale::German:
        return QStringLiteral("neue Anlage 1");
    case QLocale::Russian:
        return QStringLiteral("новый объект 1");
    default:
        return QStringLiteral("new site 1");
    }
}

// The site selector once the site of this name is the selected one.
QWidget* SelectorOn(const QString& site)
{
    // The static_cast is valid only because ModalOf has already checked the class. When there is
    // no selector or no current item, the result is null.
    auto* selector = static_cast<CDlgSiteSelector*>(ModalOf("CDlgSiteSelector"));
    QTreeWidgetItem* current = selector ? selector->Tree()->currentItem() : nullptr;
    return current && current->text(0) == site ? selector : nullptr;
}

CMainFrame* IdleMainWindow()
{
    CMainFrame* main = CMainFrame::MainWindow();
    // A window is returned only while no modal window is open, so a step acting on the main window
    // waits until every dialog has closed.
    return main && main->isVisible() && !QApplication::activeModalWidget() ? main : nullptr;
}

// Chooses a menu item of the main window by its text.
void ChooseMenuItem(QWidget* main, int text)
{
    // Every item in every top-level menu whose text matches is triggered, not just the first one
    // found.
    for (QAction* menu : static_cast<CMainFrame*>(main)->menuBar()->actions())
        for (QAction* item : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
            if (item->text() == LoadUiText(text))
                item->trigger();
}

// The tools menu's curve-correction command, as the menu shows it now.
QAction* CurveCorrectionCommand(QWidget* main)
{
    for (QAction* menu : static_cast<CMainFrame*>(main)->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        // Emitting aboutToShow lets the menu refresh its items, such as their enabled state, as it
        // would when opened. The returned action therefore reflects the current login level.
        emit menu->menu()->aboutToShow();
        for (QAction* item : menu->menu()->actions())
            if (item->objectName() == QLatin1String("curveCorrection"))
                return item;
    }
    return nullptr;
}

void ClickSiteOverviewTab(QWidget* main)
{
    CWidgetTab* tab = static_cast<CMainFrame*>(main)->Form()->Tab();
    // Clicks the centre of the first tab of the main form's tab bar.
    Click(tab, tab->TabRect(0).center());
}

// The main window once the site overview shows these measuring-unit numbers, row by row.
QWidget* OverviewShowing(const QStringList& messwerkNrs)
{
    CMainFrame* main = IdleMainWindow();
    // Ready only when the form shows kind 0, no dialog is open, and the site has exactly as many
    // devices as numbers given. For example, {"41001","41003"} needs two devices.
    if (!main || main->Form()->CurrentKind() != 0 || CKalmedaApp::Instance()->Site()->DeviceCount() != messwerkNrs.size())
        return nullptr;
    CWidgetSiteContent* table = main->Form()->SiteScreen()->Content();
    // The second column of each row, trimmed, must equal that row's number, so the order of the
    // devices matters too.
    for (int row = 0; row < messwerkNrs.size(); ++row)
        if (table->RowTexts(row).value(1).trimmed() != messwerkNrs[row])
            return nullptr;
    return main;
}

// The person: one step at a time, each waiting for its window and then acting on it. An action
// that opens a modal window runs from its own event, so the person keeps watching inside it.
// A message box that no step waits for, or a window that does not come, ends the walk.
class CPerson : public QObject
{
public:
    // what names the step in failure messages. find returns the window once it is ready, or null
    // until then. act does what the person does on that window.
    struct sStep
    {
        QString what;
        std::function<QWidget*()> find;
        std::function<void(QWidget*)> act;
    };

    // Steps run in the order they are added, and each one waits until the one before it has acted.
    void Then(QString what, std::function<QWidget*()> find, std::function<void(QWidget*)> act)
    {
        m_steps.push_back({std::move(what), std::move(find), std::move(act)});
    }

    void Start()
    {
        // The timer also fires inside the nested event loops of modal dialogs, so the person keeps
        // looking while a dialog is open.
        connect(&m_timer, &QTimer::timeout, this, &CPerson::Look);
        m_timer.start(50);
        // Starts the first step's timeout from the start of the walk.
        m_stepClock.start();
    }

    // Checks made along the way; the test reports them once the program has ended.
    void Expect(bool condition, const QString& what)
    {
        // A failed check records the name of the step last taken but does not stop the walk.
        if (!condition)
            m_failures.append(m_current + QStringLiteral(": ") + what);
    }

    const QStringList& Failures() const { return m_failures; }
    // True only if every step was taken and no check or give-up added a failure.
    bool Finished() const { return m_steps.empty() && m_failures.isEmpty(); }

private:
    void Look()
    {
        // After the walk or a give-up the deque is empty, so the remaining ticks do nothing.
        if (m_steps.empty())
            return;
        sStep& step = m_steps.front();
        // This check runs before find, so any visible message box ends the walk, even while a step
        // is still waiting for a window.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            GiveUp(QStringLiteral("unexpected message \"%1\" while waiting for %2").arg(box->text(), step.what));
            return;
        }
        QWidget* window = step.find();
        if (!window) {
            if (m_stepClock.elapsed() > kStepTimeoutMs)
                GiveUp(QStringLiteral("%1 did not come").arg(step.what));
            return;
        }
        // The step is removed and the clock restarted before act runs. That way the next step's
        // timeout starts now, and a modal loop opened by act does not stop the next step from
        // being found.
        m_current = step.what;
        std::function<void(QWidget*)> act = std::move(step.act);
        m_steps.pop_front();
        m_stepClock.restart();
        // The QPointer covers a window deleted before the zero-delay timer fires; in that case the
        // action is dropped without a call.
        QPointer<QWidget> target(window);
        // Running act from its own event rather than inside Look lets an act that opens a modal
        // dialog block there, while later timer ticks still reach Look.
        QTimer::singleShot(0, this, [act = std::move(act), target] {
            if (target)
                act(target);
        });
    }

    // Closes whatever is open, so the program ends and the test can report.
    void GiveUp(const QString& why)
    {
        // Clearing the steps makes every later tick return at once.
        m_failures.append(why);
        m_steps.clear();
        QTimer::singleShot(0, this, [] {
            // Closes at most 20 stacked modal windows. processEvents lets each closed window's
            // loop unwind, so the next modal window becomes the active one. Afterwards CloseAll
            // closes the main windows, so the program's loop ends.
            for (int round = 0; round < 20 && QApplication::activeModalWidget(); ++round) {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->done(QDialog::Rejected); // even a dialog whose Escape is refused
                else
                    modal->close();
                QCoreApplication::processEvents();
            }
            CMainFrame::CloseAll();
        });
    }

    // Polls for the front step every 50 ms once Start has connected it.
    QTimer m_timer;
    QElapsedTimer m_stepClock;
    std::deque<sStep> m_steps;
    // Holds the name of the step taken last, used as the prefix of Expect's failures.
    QString m_current;
    QStringList m_failures;
};

} // namespace

class WalkThroughTest : public QObject
{
    Q_OBJECT

private:
    // Kept for the whole test object, so the later test functions command the same simulated
    // devices the first walk set up.
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_simulatorFolder;
    // Set only when the first walk and its checks on disk have all passed; the later tests skip
    // otherwise.
    bool m_walked = false;

    static QString AppDataFolder()
    {
        // This per-user data folder is where the program keeps its state. The first test requires
        // its dmx subfolder to be absent.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kalmeda");
    }

    // Runs the program, with windows and message boxes, while the person walks through it.
    void RunProgram(CPerson& person)
    {
        qApp->setStyleSheet(Skin::StyleSheet());
        CMessageBoxPrompt prompt;
        // The program's questions show as real message boxes through this prompt. It is unset
        // after the run, because the prompt is a local that ends with this function.
        SetUserPrompt(&prompt);
        person.Start();
        int exitCode = -1;
        {
            // The app lives in its own scope, so it is destroyed before the person's results are
            // checked.
            CKalmedaApp app;
            exitCode = RunWindows(app, {}, QStringLiteral(KALMEDA_BINARY_DIR "/bin/kalmeda"),
                                  QStringLiteral(KALMEDA_BINARY_DIR "/bin"));
        }
        SetUserPrompt(nullptr);
        // Failures gathered during the loop are reported here, joined one per line, once the
        // program has ended.
        QVERIFY2(person.Failures().isEmpty(), qPrintable(person.Failures().join(QLatin1Char('\n'))));
        QVERIFY(person.Finished());
        QCOMPARE(exitCode, 0);
    }

    // The devices exist only in the simulator; the RTU one is reached as COM30 through the port
    // map, as a USB adapter would be.
    void StartSimulator(const QString& appData)
    {
        // The simulator's RTU side is reached at this path in the temporary folder. The map file
        // below names this path COM30.
        const QString link = m_simulatorFolder.path() + QStringLiteral("/com30");
        QString error;
        // Starts two simulated devices with measuring-unit numbers 41001 (TCP, address 1) and
        // 41003 (RTU at 38400 baud, 8N1, address 3). The overview checks later expect exactly
        // these numbers. The TCP port actually used is read back afterwards through TcpPort(1).
        QVERIFY2(m_simulator.Start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/varlix-sim"),
                                   {QStringLiteral("tcp=0,addr=1,number=41001"),
                                    QStringLiteral("rtu=%1,addr=3,baud=38400,format=8N1,number=41003").arg(link)},
                                   m_simulatorFolder.path(), {QStringLiteral("--no-stdin")}, &error),
                 qPrintable(error));
        QVERIFY(QDir().mkpath(appData));
        QFile map(appData + QStringLiteral("/comports.map"));
        QVERIFY(map.open(QIODevice::WriteOnly));
        // Writes one line that maps COM30 to the simulator's link.
        map.write(QStringLiteral("COM30=%1\n").arg(link).toUtf8());
    }

    // The demo's master passwords, set the way the demo sets them (the installation has none).
    static void SetDemoMasterPasswords()
    {
        // Each password goes to standard input, which the "-" argument selects, and the trailing
        // newline ends it.
        const std::pair<const char*, QByteArray> passwords[] = {{"Configurator", "demo-konfigurator\n"}, {"Expert", "demo-experte\n"}};
        for (const auto& [level, password] : passwords) {
            QProcess cli;
            cli.start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/kalmeda-cli"),
                      {QStringLiteral("master-password"), QString::fromLatin1(level), QStringLiteral("-")});
            cli.write(password);
            cli.closeWriteChannel();
            QVERIFY(cli.waitForFinished(30000));
            // Reports the tool's error output as the failure message.
            QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        }
    }

private slots:
    void freshInstallToTwoIdentifiedDevices()
    {
        const QString appData = AppDataFolder();
        QVERIFY2(!QFile::exists(appData + QStringLiteral("/dmx")), "the test needs a fresh home");
        SetDemoMasterPasswords();
        StartSimulator(appData);
        // A QVERIFY inside a helper only returns from that helper, so failures there are caught
        // here.
        if (QTest::currentTestFailed())
            return;
        // Reads the TCP port of the device at address 1, which the first device's settings need.
        const int tcpPort = m_simulator.TcpPort(1);

        CPerson person;

        person.Then(QStringLiteral("the start picture"), [] { return ModalOf("CStartPictureDialog"); },
                    [](QWidget* picture) {
                        TestEnvQt::SaveScreenshot(picture, QStringLiteral("01-start-picture"));
                        // Space dismisses the start picture.
                        QTest::keyClick(picture, Qt::Key_Space);
                    });

        // A fresh install has no sites: the selector offers one new site, selected.
        person.Then(QStringLiteral("the site selector"), [] { return ModalOf("CDlgSiteSelector"); },
                    [&person](QWidget* selector) {
                        TestEnvQt::SaveScreenshot(selector, QStringLiteral("02-site-selector-fresh"));
                        CSiteTree* tree = static_cast<CDlgSiteSelector*>(selector)->Tree();
                        person.Expect(tree->topLevelItemCount() == 1 && tree->currentItem() &&
                                          tree->currentItem()->text(0) == OfferedSiteName(),
                                      QStringLiteral("one new site in the user's language, selected"));
                        // The rename button opens an editor for the name inside the selector
                        // itself.
                        Click(ButtonLabelled(selector, LoadUiText(TXT_UI_RENAME)));
                    });
        person.Then(
            QStringLiteral("the name editor"),
            [] {
                QWidget* selector = ModalOf("CDlgSiteSelector");
                // The first line edit found under the selector counts only once it is visible.
                QLineEdit* editor = selector ? selector->findChild<QLineEdit*>() : nullptr;
                return editor && editor->isVisible() ? editor : nullptr;
            },
            [](QWidget* editor) {
                TypeInto(editor, QStringLiteral("Werk Nord"));
                // Return commits the new name, and the next step waits until the selected item
                // shows it.
                QTest::keyClick(editor, Qt::Key_Return);
            });
        person.Then(
            QStringLiteral("the renamed site"),
            [] { return SelectorOn(QStringLiteral("Werk Nord")); },
            [](QWidget* selector) {
                TestEnvQt::SaveScreenshot(selector, QStringLiteral("03-site-selector-named"));
                Click(ButtonLabelled(selector, LoadUiText(TXT_UI_SELECT)));
            });

        // The new site has no device: the start-up asks for the first one's connection.
        person.Then(QStringLiteral("the device settings of the start-up"), [] { return ModalOf("CDlgDeviceSettings"); },
                    [tcpPort](QWidget* dialog) {
                        // The field gets focus first, as it would for a person, before the text is
                        // typed.
                        Named<QLineEdit>(dialog, "ipAddress")->setFocus();
                        TypeInto(Named<QLineEdit>(dialog, "ipAddress"), QStringLiteral("127.0.0.1"));
                        TypeInto(Named<QLineEdit>(dialog, "ipPort"), QString::number(tcpPort));
                        TestEnvQt::SaveScreenshot(dialog, QStringLiteral("04-device-settings-first-device"));
                        Click(OkButton(dialog));
                    });

        person.Then(QStringLiteral("the main window"), [] { return IdleMainWindow(); }, [&person](QWidget* main) {
            TestEnvQt::SaveScreenshot(main, QStringLiteral("05-main-window-monitor"));
            CWidgetTab* tab = static_cast<CMainFrame*>(main)->Form()->Tab();
            person.Expect(!tab->LoginRect().isEmpty(), QStringLiteral("the login button is shown"));
            // The login button is a region painted on the tab bar, so the click goes to that
            // region's centre.
            Click(tab, tab->LoginRect().center());
        });
        person.Then(QStringLiteral("the login dialog"), [] { return ModalOf("CDlgLogin"); }, [](QWidget* login) {
            for (QRadioButton* level : login->findChildren<QRadioButton*>())
                if (level->text() == CLogin::LevelText(LEVEL_CONFIGURATOR))
                    Click(level);
            // A deliberately mistyped password, so the next step can see the wrong-password note.
            TypeInto(Named<QLineEdit>(login, "password"), QStringLiteral("demo-konfigurarot"));
            Click(OkButton(login));
        });
        person.Then(
            QStringLiteral("the wrong-password note"),
            [] {
                // Waits in the same login dialog, which stays open after a wrong password, until a
                // label shows exactly the wrong-password text.
                QWidget* login = ModalOf("CDlgLogin");
                if (!login)
                    return static_cast<QWidget*>(nullptr);
                for (QLabel* label : login->findChildren<QLabel*>())
                    if (label->text() == LoadUiText(TXT_UI_WRONG_PASSWORD))
                        return login;
                return static_cast<QWidget*>(nullptr);
            },
            [](QWidget* login) {
                TestEnvQt::SaveScreenshot(login, QStringLiteral("06-login-wrong-password"));
                TypeInto(Named<QLineEdit>(login, "password"), QStringLiteral("demo-konfigurator"));
                Click(OkButton(login));
            });

        // As Configurator, the second device: serial, on the adapter mapped as COM30.
        person.Then(
            QStringLiteral("the main window at Configurator level"),
            [] {
                CMainFrame* main = IdleMainWindow();
                // The level becomes Configurator only after the correct password has been
                // accepted.
                return main && CKalmedaApp::Instance()->Login().Level() == LEVEL_CONFIGURATOR ? main : nullptr;
            },
            [](QWidget* main) { ChooseMenuItem(main, TXT_UI_COMMUNICATION_SETTINGS); });
        person.Then(QStringLiteral("the device settings"), [] { return ModalOf("CDlgDeviceSettings"); },
                    [](QWidget* dialog) { Click(Named<QPushButton>(dialog, "add")); });
        person.Then(
            QStringLiteral("the new device's page"),
            [] {
                QWidget* dialog = ModalOf("CDlgDeviceSettings");
                // Waits until the device list has its second entry, the one that add created.
                return dialog && Named<QListWidget>(dialog, "devices")->count() == 2 ? dialog : nullptr;
            },
            [&person](QWidget* dialog) {
                // Space toggles the tcp box, which switches the new device over to a serial
                // connection.
                QTest::keyClick(Named<QCheckBox>(dialog, "tcp"), Qt::Key_Space);
                auto* comPort = Named<QComboBox>(dialog, "comPort");
                // COM30 is looked up by its item data 30. If it is missing, findData gives -1,
                // which is recorded as a failure and clears the selection.
                const int com30 = comPort->findData(30);
                person.Expect(com30 >= 0, QStringLiteral("COM30 is offered"));
                comPort->setCurrentIndex(com30);
                TypeInto(Named<QLineEdit>(dialog, "address"), QStringLiteral("3"));
                // An empty help label means the entered settings raised no note.
                person.Expect(Named<QLabel>(dialog, "help")->text().isEmpty(),
                              QStringLiteral("no help note: ") + Named<QLabel>(dialog, "help")->text());
                TestEnvQt::SaveScreenshot(dialog, QStringLiteral("07-device-settings-second-device"));
                Click(OkButton(dialog));
            });

        person.Then(QStringLiteral("the main window with two devices"),
                    [] {
                        CMainFrame* main = IdleMainWindow();
                        return main && CKalmedaApp::Instance()->Site()->DeviceCount() == 2 ? main : nullptr;
                    },
                    [](QWidget* main) { ChooseMenuItem(main, TXT_UI_SITE_INFORMATION); });
        person.Then(QStringLiteral("the site information"), [] { return ModalOf("CDlgSiteInfo"); },
                    [](QWidget* dialog) {
                        TypeInto(Named<QLineEdit>(dialog, "client"), QStringLiteral("Stadtwerke Nord"));
                        TypeInto(Named<QLineEdit>(dialog, "location"), QStringLiteral("Kiel"));
                        // The country box is editable, so the text is typed into its line edit.
                        TypeInto(Named<QComboBox>(dialog, "country")->lineEdit(), QStringLiteral("Deutschland"));
                        TestEnvQt::SaveScreenshot(dialog, QStringLiteral("08-site-information"));
                        Click(OkButton(dialog));
                    });
        person.Then(QStringLiteral("the main window after the site information"), [] { return IdleMainWindow(); },
                    ClickSiteOverviewTab);

        // Both devices answer with their measuring-unit numbers in the overview.
        person.Then(
            QStringLiteral("both devices identified in the site overview"),
            [] { return OverviewShowing({QStringLiteral("41001"), QStringLiteral("41003")}); },
            [](QWidget* main) {
                TestEnvQt::SaveScreenshot(main, QStringLiteral("09-site-overview-identified"));
                // CloseAll ends the program's loop, so RunProgram returns.
                CMainFrame::CloseAll();
            });

        RunProgram(person);
        if (QTest::currentTestFailed())
            return;

        // What the walk left on disk: the site in the sites file, its file with both devices and
        // the site information, and the choice remembered for the next start.
        const QString matrixFolder = appData + QStringLiteral("/dmx");
        // The program has ended by this point, so its files on disk can be read directly.
        const std::vector<sSiteTreeItem> sites = CSitesFile::Read(CSitesFile::FilePath(matrixFolder));
        QVERIFY(CSitesFile::FindSite(sites, QStringLiteral("Werk Nord")));
        // The fresh install's offered site was renamed, not added to, so exactly one site remains.
        QCOMPARE(sites.size(), size_t(1));
        sSiteFile site;
        QVERIFY(site.Read(SiteFilePath(matrixFolder, QStringLiteral("Werk Nord"))));
        QCOMPARE(site.client, QStringLiteral("Stadtwerke Nord"));
        QCOMPARE(site.location, QStringLiteral("Kiel"));
        QCOMPARE(site.country, QStringLiteral("Deutschland"));
        QCOMPARE(site.devices.size(), size_t(2));
        const sDeviceSettings& tcp = site.devices[0].settings;
        QVERIFY(tcp.isTcp);
        QCOMPARE(tcp.ipAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(tcp.ipPort, tcpPort);
        QCOMPARE(site.devices[0].messwerkNr, 41001u);
        const sDeviceSettings& rtu = site.devices[1].settings;
        QVERIFY(!rtu.isTcp);
        QCOMPARE(rtu.comPort, QStringLiteral("COM30"));
        QCOMPARE(int(rtu.modbusAddress), 3);
        QCOMPARE(site.devices[1].messwerkNr, 41003u);
        // The site chosen in the selector is remembered under this key, which is why the later
        // tests find it selected at start.
        QCOMPARE(CIni().ReadString(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite")),
                 QStringLiteral("Werk Nord"));
        m_walked = true;
    }

    // The next start offers the site again; meanwhile the TCP device got a new measuring unit,
    // and the technician confirms that it was exchanged.
    void nextStartAsksAboutAnExchangedMeasuringUnit()
    {
        // Qt runs the test functions in the order they are declared, so this test follows the
        // first walk.
        if (!m_walked)
            QSKIP("needs the site of the fresh-install walk");
        // Gives the simulator the exchange command that changes the TCP device's measuring-unit
        // number to 41777. The reply must begin with ok.
        QVERIFY(m_simulator.Command(QStringLiteral("exchange 41777 1")).startsWith(QStringLiteral("ok")));

        CPerson person;
        person.Then(QStringLiteral("the start picture"), [] { return ModalOf("CStartPictureDialog"); },
                    [](QWidget* picture) { QTest::keyClick(picture, Qt::Key_Space); });
        person.Then(
            QStringLiteral("the site selector with the last site"),
            [] { return SelectorOn(QStringLiteral("Werk Nord")); },
            [](QWidget* selector) { Click(ButtonLabelled(selector, LoadUiText(TXT_UI_SELECT))); });
        person.Then(QStringLiteral("the measuring-unit question"), [] { return ModalOf("CDlgMesswerkNrUnexpected"); },
                    [&person](QWidget* dialog) {
                        TestEnvQt::SaveScreenshot(dialog, QStringLiteral("10-measuring-unit-changed"));
                        auto* question = static_cast<CDlgMesswerkNrUnexpected*>(dialog);
                        // OK stays disabled until one of the choices is picked.
                        person.Expect(!question->OkButton()->isEnabled(), QStringLiteral("OK waits for a choice"));
                        // Picks the first choice. The site file is later expected to hold state 1
                        // for the device.
                        Click(dialog->findChildren<QRadioButton*>().value(0));
                        Click(question->OkButton());
                    });
        person.Then(QStringLiteral("the main window"), [] { return IdleMainWindow(); }, ClickSiteOverviewTab);
        person.Then(
            QStringLiteral("the new measuring unit in the site overview"),
            [] { return OverviewShowing({QStringLiteral("41777"), QStringLiteral("41003")}); },
            [](QWidget* main) {
                TestEnvQt::SaveScreenshot(main, QStringLiteral("11-site-overview-exchanged"));
                CMainFrame::CloseAll();
            });

        RunProgram(person);
        if (QTest::currentTestFailed())
            return;
        sSiteFile site;
        QVERIFY(site.Read(SiteFilePath(AppDataFolder() + QStringLiteral("/dmx"), QStringLiteral("Werk Nord"))));
        QCOMPARE(site.devices.size(), size_t(2));
        QCOMPARE(site.devices[0].messwerkNr, 41777u);
        QCOMPARE(site.devices[0].messwerkState, 1);
        QCOMPARE(site.devices[1].messwerkNr, 41003u);
    }

    // An Expert opens the curve correction for the current device from the tools menu, loads the
    // sample calibration points and runs the fit.
    void expertCorrectsTheCurveOfTheCurrentDevice()
    {
        if (!m_walked)
            QSKIP("needs the site of the fresh-install walk");
        CPerson person;
        person.Then(QStringLiteral("the start picture"), [] { return ModalOf("CStartPictureDialog"); },
                    [](QWidget* picture) { QTest::keyClick(picture, Qt::Key_Space); });
        person.Then(
            QStringLiteral("the site selector with the last site"), [] { return SelectorOn(QStringLiteral("Werk Nord")); },
            [](QWidget* selector) { Click(ButtonLabelled(selector, LoadUiText(TXT_UI_SELECT))); });
        person.Then(QStringLiteral("the main window"), [] { return IdleMainWindow(); }, [&person](QWidget* main) {
            // Before the Expert login, the command must be disabled. CurveCorrectionCommand
            // refreshes the menu first, so the check sees the current level.
            person.Expect(!CurveCorrectionCommand(main)->isEnabled(), QStringLiteral("no curve correction below Expert"));
            CWidgetTab* tab = static_cast<CMainFrame*>(main)->Form()->Tab();
            Click(tab, tab->LoginRect().center());
        });
        person.Then(QStringLiteral("the login dialog"), [] { return ModalOf("CDlgLogin"); }, [](QWidget* login) {
            for (QRadioButton* level : login->findChildren<QRadioButton*>())
                if (level->text() == CLogin::LevelText(LEVEL_EXPERT))
                    Click(level, QPoint(level->height() / 2, level->height() / 2)); // on the short label's mark
            TypeInto(Named<QLineEdit>(login, "password"), QStringLiteral("demo-experte"));
            Click(OkButton(login));
        });
        person.Then(
            QStringLiteral("the main window at Expert level"),
            [] {
                CMainFrame* main = IdleMainWindow();
                return main && CKalmedaApp::Instance()->Login().Level() == LEVEL_EXPERT ? main : nullptr;
            },
            [](QWidget* main) { CurveCorrectionCommand(main)->trigger(); });
        person.Then(
            QStringLiteral("the curve-correction window"),
            [] {
                // The correction window is found through the window list of curve-correction
                // windows. It must be the only one there and visible.
                const QList<QWidget*> windows = CWindowLists::Instance().Windows(CWindowLists::CURVE_CORRECTION_WINDOWS);
                return windows.size() == 1 && windows.first()->isVisible() ? windows.first() : nullptr;
            },
            [&person](QWidget* window) {
                auto* correction = static_cast<CDlgKennKorr*>(window);
                // Device(0) is the first device, the TCP one, which the correction must be opened
                // for.
                person.Expect(correction->Device() == CKalmedaApp::Instance()->Site()->Device(0),
                              QStringLiteral("the current device"));
                person.Expect(correction->LoadPoints(QStringLiteral(KALMEDA_SOURCE_DIR "/data/curvecorr/sample-points.csv")),
                              QStringLiteral("the sample points load"));
                Click(correction->FitButton());
                // Coefficient A0 has text only after a fit has produced results.
                person.Expect(!correction->CoefficientText(KK_TERM_A0).isEmpty(), QStringLiteral("the fit has results"));
                QTest::qWait(200); // the graph draws at the next event loop pass
                TestEnvQt::SaveScreenshot(correction, QStringLiteral("12-curve-correction"));
                // CloseAll also closes the correction window, which the check after the run
                // confirms.
                CMainFrame::CloseAll();
            });

        RunProgram(person);
        // Once the program has ended, the list holds no curve-correction window.
        QVERIFY(CWindowLists::Instance().Windows(CWindowLists::CURVE_CORRECTION_WINDOWS).isEmpty());
    }
};

KALMEDA_QTEST_MAIN(WalkThroughTest)
#include "WalkThroughTest.moc"
