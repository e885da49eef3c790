/*
 * Implements the top-level main window: its placement, menus, title and the device it shows. All
 * frames share one site held in a function-local static set through SetSite. Each frame registers
 * in the main-window list on construction, which is how MainWindows, CloseAll and the new-window
 * offset find it. Two device pointers are kept: m_currentDevice is the single device, and
 * m_allDevicesSelection is the choice on screens that show all devices, where nullptr means all;
 * AllDevicesMode picks between them from the current screen. Changes go to the window's views as
 * notifications delivered through CWindowLists, and incoming notification events refresh the
 * device choice, login, menus and title.
 */
#include "ui/MainFrame.h"

#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/Folders.h"
#include "base/Language.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "curvecorr/CurveCorrTexts.h"
#include "curvecorr/DlgKennKorr.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "flash/DlgFlashTool.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusLog.h"
#include "protocols/DlgParWriter.h"
#include "protocols/ProtocolMenu.h"
#include "recording/DlgLogPlayer.h"
#include "recording/RecordingTexts.h"
#include "ui/DlgDeviceSettings.h"
#include "ui/DlgLogin.h"
#include "ui/DlgManagePasswords.h"
#include "ui/DlgSiteInfo.h"
#include "ui/DlgUserSettings.h"
#include "ui/MainForm.h"
#include "ui/Screen.h"
#include "ui/Skin.h"
#include "ui/StartPicture.h"
#include "ui/UiTexts.h"
#include "ui/WindowConfig.h"
#include "ui/WindowLists.h"
#include "views/ScreenSite.h"
#include "workflow/DlgWorkflow.h"
#include "workflow/WorkflowCatalog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

namespace {

constexpr const char* kMakerWebSite = "https://www.veltran.de";
constexpr int kMenuCount = 5;
const int kMenuTitles[kMenuCount] = {TXT_UI_MENU_FILE, TXT_UI_MENU_PROTOCOLS, TXT_UI_MENU_SETTINGS, TXT_UI_MENU_TOOLS,
                                     TXT_UI_MENU_HELP};

// One site for the whole process, read by every frame; being a function-local static, it exists
// before any frame is built and starts as nullptr.
CSite*& SiteStore()
{
    static CSite* site = nullptr;
    return site;
}

// Without a site the list is empty, which both the device choice and the DevicesChanged handling
// accept.
QList<CDevice*> SiteDevices()
{
    QList<CDevice*> devices;
    if (const CSite* site = SiteStore())
        for (int index = 0; index < site->DeviceCount(); ++index)
            devices.append(site->Device(index));
    return devices;
}

// A command whose feature is not part of the program yet is listed but cannot be chosen.
QAction* AddUnavailable(QMenu* menu, int text)
{
    QAction* action = menu->addAction(LoadUiText(text));
    action->setEnabled(false);
    return action;
}

} // namespace

CMainFrame::CMainFrame(CDevice* currentDevice, CDevice* allDevicesSelection, int startScreen)
    : m_currentDevice(currentDevice)
    , m_allDevicesSelection(allDevicesSelection)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(sWindowPlacement::kMinimumWidth, sWindowPlacement::kMinimumHeight);
    const CKalmedaApp* app = CKalmedaApp::Instance();
    m_placement = sWindowPlacement::InitialOnScreens(app ? app->Settings().winpos : QByteArray());
    // Each further main window starts shifted by kNewWindowOffset in both directions from the
    // stored placement, so it does not sit exactly on a window already open.
    if (!MainWindows().isEmpty())
        m_placement.normal.translate(sWindowPlacement::kNewWindowOffset, sWindowPlacement::kNewWindowOffset);
    setGeometry(m_placement.normal);

    // The connections below reach the tab bar and the site screen through the form, so the form
    // must exist first; it takes the site held in the shared store at this moment.
    m_form = new CMainForm(SiteStore(), startScreen, this);
    setCentralWidget(m_form);
    BuildMenuBar();

    connect(m_form, &CMainForm::ScreenSelected, this, &CMainFrame::OnScreenSelected);
    connect(m_form, &CMainForm::DeviceChosen, this, &CMainFrame::SelectDevice);
    connect(m_form->SiteScreen(), &CScreenSite::DeviceClicked, this, &CMainFrame::SelectDevice);
    CWidgetTab* tab = m_form->Tab();
    connect(tab, &CWidgetTab::OpenInNewWindow, this, [this](int screen) {
        Open(m_currentDevice, m_allDevicesSelection, screen);
    });
    RefreshLogin();
    connect(tab, &CWidgetTab::LoginClicked, this, [this] {
        if (CKalmedaApp* app = CKalmedaApp::Instance()) {
            CDlgLogin dialog(app->Login(), this);
            dialog.exec();
        }
    });

    CWindowLists::Instance().Add(CWindowLists::MAIN_WINDOWS, this);
    // Runs the screen-change handling once by hand, because the form's first SelectScreen ran in
    // its constructor before this connection existed; this way all-devices mode, the device choice
    // and the title start in step.
    OnScreenSelected(m_form->CurrentKind());
    RefreshSiteState();
    connect(&m_stateTimer, &QTimer::timeout, this, &CMainFrame::RefreshSiteState);
    // The site state on the tab bar is polled once a second rather than pushed.
    m_stateTimer.start(1000);
}

CMainFrame::~CMainFrame()
{
    CWindowLists::Instance().Remove(CWindowLists::MAIN_WINDOWS, this);
}

// If the outdated-firmware question is answered with anything but Yes, the new frame closes
// itself, is deleted on close and nullptr is returned. m_created is set on both paths before close
// or show, so storing the placement is allowed from then on.
CMainFrame* CMainFrame::Open(CDevice* currentDevice, CDevice* allDevicesSelection, int startScreen)
{
    auto* frame = new CMainFrame(currentDevice, allDevicesSelection, startScreen);
    if (!frame->AskOutdatedFirmware()) {
        frame->m_created = true;
        frame->close();
        return nullptr;
    }
    frame->m_created = true;
    frame->show();
    return frame;
}

QList<CMainFrame*> CMainFrame::MainWindows()
{
    QList<CMainFrame*> frames;
    for (QWidget* window : CWindowLists::Instance().Windows(CWindowLists::MAIN_WINDOWS))
        frames.append(static_cast<CMainFrame*>(window));
    return frames;
}

CMainFrame* CMainFrame::MainWindow()
{
    const QList<CMainFrame*> frames = MainWindows();
    return frames.isEmpty() ? nullptr : frames.first();
}

bool CMainFrame::CloseAll()
{
    // The firmware windows first: each stops its run and gives its devices back.
    const QList<QWidget*> firmwareWindows = CWindowLists::Instance().Windows(CWindowLists::FIRMWARE_WINDOWS);
    // Firmware windows are closed newest first, and their close results are not checked, unlike
    // the main windows below.
    for (auto window = firmwareWindows.rbegin(); window != firmwareWindows.rend(); ++window)
        (*window)->close();
    // A main window that vetoes its close stops the loop and makes CloseAll return false; windows
    // closed before it stay closed.
    for (CMainFrame* frame : MainWindows())
        if (!frame->close())
            return false;
    return true;
}

void CMainFrame::SetSite(CSite* site)
{
    SiteStore() = site;
}

CSite* CMainFrame::Site()
{
    return SiteStore();
}

bool CMainFrame::AskOutdatedFirmware()
{
    // One question per process: after the first call, whatever the answer was, later frames open
    // without asking.
    static bool asked = false;
    CKalmedaApp* app = CKalmedaApp::Instance();
    if (asked || !app)
        return true;
    asked = true;
    // With no missing macros in the catalog there is nothing to ask about, and the window opens.
    if (app->Catalog().MissingMacros().isEmpty())
        return true;
    const QString text = LoadUiText(TXT_UI_OUTDATED_FIRMWARE) +
                         FormatText(QStringLiteral("\n%s"), app->Catalog().MissingMacroReport());
    return AskWithWarning(text) == eMsgAnswer::Yes;
}

CDevice* CMainFrame::ShownDevice() const
{
    // In all-devices mode the shown device may be nullptr, which means all devices.
    return AllDevicesMode() ? m_allDevicesSelection : m_currentDevice;
}

void CMainFrame::TellDeviceSelected(CDevice* device)
{
    sNotification notification{eNotification::DeviceSelected, device};
    CWindowLists::DeliverTo(this, notification);
}

bool CMainFrame::AllDevicesMode() const
{
    const CScreen* screen = m_form->CurrentScreen();
    return screen && screen->ShowsAllDevices();
}

// In all-devices mode with no single device chosen, the text is the all-devices label; in
// single-device mode without a device, the text is empty.
QString CMainFrame::DeviceText() const
{
    if (AllDevicesMode())
        return m_allDevicesSelection ? m_allDevicesSelection->Name() : LoadUiText(TXT_UI_ALL_DEVICES);
    return m_currentDevice ? m_currentDevice->Name() : QString();
}

// The site part is left out when the name is empty, so a title has three or four dash-separated
// parts. For example, screen Logs, device D1, no site and program P give Logs - D1 - P.
QString CMainFrame::Title(const QString& screen, const QString& device, const QString& site, const QString& program)
{
    if (site.isEmpty())
        return FormatText(QStringLiteral("%s - %s - %s"), screen, device, program);
    return FormatText(QStringLiteral("%s - %s - %s - %s"), screen, device, site, program);
}

void CMainFrame::Retitle()
{
    const CSite* site = SiteStore();
    setWindowTitle(Title(m_form->CurrentScreen()->TabText(), DeviceText(), site ? site->Name() : QString(),
                         LoadUiText(TXT_APP_NAME)));
}

// nullptr stands for the all-devices entry: it clears m_allDevicesSelection but keeps
// m_currentDevice. Choosing device A and then the all-devices entry therefore leaves A for
// single-device screens and for the tools menu.
void CMainFrame::SelectDevice(CDevice* device)
{
    m_allDevicesSelection = device;
    if (device)
        m_currentDevice = device;
    // "Alle" selects no single device: the notification carries none.
    TellDeviceSelected(device);
    RefreshDeviceChoice();
    Retitle();
}

void CMainFrame::ComPortRemoved(const QString& port)
{
    const QString removed = FormatText(LoadUiText(TXT_UI_PORT_REMOVED), port);
    for (CDevice* device : SiteDevices()) {
        // Only serial devices on this port are affected, and the comparison ignores case, so a
        // device set to com3 matches a removed COM3. Each matching device gets its own log line, a
        // reopen request to its master and a message.
        if (device->IsTcp() || device->Settings().comPort.compare(port, Qt::CaseInsensitive) != 0)
            continue;
        CModbusLog::Instance().Log(device->Name(), removed);
        device->Master().RequestReopen();
        ShowMessage(FormatText(QStringLiteral("%s "), device->Name()) + removed);
    }
}

void CMainFrame::OnScreenSelected(int /*kind*/)
{
    // Delivered for this window so that its views switch between one device and all devices
    // together with the screen.
    const bool allDevices = AllDevicesMode();
    sNotification notification{eNotification::AllDevicesMode, &allDevices};
    CWindowLists::DeliverTo(this, notification);
    RefreshDeviceChoice();
    Retitle();
}

void CMainFrame::RefreshDeviceChoice()
{
    const bool allDevices = AllDevicesMode();
    // The entry marked as chosen follows the mode: the all-devices selection on all-devices
    // screens, and the current device elsewhere.
    m_form->SetDeviceChoice(SiteDevices(), allDevices, allDevices ? m_allDevicesSelection : m_currentDevice);
}

void CMainFrame::RefreshSiteState()
{
    const CSite* site = SiteStore();
    // Without a site, the tab bar shows the Ok state.
    m_form->Tab()->SetSiteState(site ? SiteState(*site) : eSiteState::Ok);
}

void CMainFrame::RefreshLogin()
{
    // Without a running application (no login state) the button shows Monitor and cannot be
    // clicked.
    CKalmedaApp* app = CKalmedaApp::Instance();
    // Loaded settings are also required, so an application that is still starting up shows the
    // same disabled Monitor button with no name.
    const bool known = app && app->SettingsLoaded();
    m_form->Tab()->SetLogin(CLogin::LevelText(known ? app->Login().Level() : LEVEL_MONITOR),
                            known ? app->Login().DisplayName() : QString(), known);
}

void CMainFrame::BuildMenuBar()
{
    QMenuBar* bar = menuBar();
    // Called again on each language change, so the old menus are removed and built anew with
    // translated titles.
    bar->clear();
    // The bar's clear() leaves the menus themselves alive.
    qDeleteAll(m_menus);
    m_menus.clear();
    for (int index = 0; index < kMenuCount; ++index) {
        QMenu* menu = bar->addMenu(LoadUiText(kMenuTitles[index]));
        // Each menu is refilled every time it opens, so enabled states follow the current device,
        // the login level and the dialogs already open; the direct fill gives the menus content
        // before they are first shown.
        connect(menu, &QMenu::aboutToShow, this, [this, index, menu] { FillMenu(index, menu); });
        FillMenu(index, menu);
        m_menus.append(menu);
    }
    auto* newWindow = qobject_cast<QToolButton*>(bar->cornerWidget());
    // The corner button survives rebuilds: it is created only once per bar, and only its tooltip
    // is renewed for the new language.
    if (!newWindow) {
        newWindow = new QToolButton(bar);
        newWindow->setObjectName(QStringLiteral("newWindowButton"));
        newWindow->setIcon(Skin::Icon(QStringLiteral("new_window")));
        connect(newWindow, &QToolButton::clicked, this,
                [this] { Open(m_currentDevice, m_allDevicesSelection, m_form->CurrentKind()); });
        bar->setCornerWidget(newWindow);
    }
    newWindow->setToolTip(LoadUiText(TXT_UI_MENU_NEW_WINDOW));
}

void CMainFrame::FillMenu(int index, QMenu* menu)
{
    menu->clear();
    // clear() leaves the submenus alive; they are made again below.
    qDeleteAll(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    switch (kMenuTitles[index]) {
    case TXT_UI_MENU_FILE: {
        connect(menu->addAction(LoadUiText(TXT_UI_MENU_NEW_WINDOW)), &QAction::triggered, this,
                [this] { Open(m_currentDevice, m_allDevicesSelection, m_form->CurrentKind()); });
        connect(menu->addAction(LoadUiText(TXT_UI_MENU_CLOSE_WINDOW)), &QAction::triggered, this, &QWidget::close);
        QMenu* workspace = menu->addMenu(LoadUiText(TXT_UI_MENU_WORKSPACE));
        connect(workspace->addAction(LoadUiText(TXT_UI_MENU_SAVE_WINDOW_CONFIG)), &QAction::triggered, this,
                [this] { WindowConfig::SaveByUser(*this); });
        connect(workspace->addAction(LoadUiText(TXT_UI_MENU_RESTORE_WINDOW_CONFIG)), &QAction::triggered, this,
                [this] { WindowConfig::RestoreByUser(*this); });
        QMenu* folders = menu->addMenu(LoadUiText(TXT_UI_MENU_OPEN_FOLDER));
        connect(folders->addAction(LoadUiText(TXT_UI_MENU_OPEN_APPDATA_FOLDER)), &QAction::triggered, this, [] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(CFolders::Instance().AppDataFolder()));
        });
        connect(folders->addAction(LoadUiText(TXT_UI_MENU_OPEN_USER_DATA_FOLDER)), &QAction::triggered, this, [] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(CFolders::Instance().UserDataFolder()));
        });
        menu->addSeparator();
        // Exit goes through CloseAll, so a window that vetoes its close stops the closing there.
        connect(menu->addAction(LoadUiText(TXT_UI_MENU_EXIT)), &QAction::triggered, this, [] { CloseAll(); });
        break;
    }
    case TXT_UI_MENU_PROTOCOLS:
        FillProtocolsMenu(menu, this, [this] { return m_currentDevice; });
        break;
    case TXT_UI_MENU_SETTINGS: {
        CKalmedaApp* app = CKalmedaApp::Instance();
        QAction* siteInfo = menu->addAction(LoadUiText(TXT_UI_SITE_INFORMATION));
        // The lambdas in this menu capture app as it was at fill time and dereference it when
        // triggered; each action is enabled only when app, and where used its site, exists. Site
        // information is also disabled in device mode.
        siteInfo->setEnabled(app && app->Site() && !app->CommandLine().deviceMode);
        connect(siteInfo, &QAction::triggered, this, [this, app] {
            CDlgSiteInfo dialog(*app->Site(), [app](const QString& name) { return app->RenameSite(name); }, this);
            dialog.exec();
        });
        QAction* communication = menu->addAction(LoadUiText(TXT_UI_COMMUNICATION_SETTINGS));
        communication->setEnabled(app && app->Site());
        connect(communication, &QAction::triggered, this, [this, app] {
            CSite& site = *app->Site();
            CDlgDeviceSettings dialog(site, m_currentDevice,
                                      CDlgDeviceSettings::MachineOptions(site, app->CommandLine().deviceMode), this);
            dialog.exec();
        });
        QAction* userSettings = menu->addAction(LoadUiText(TXT_UI_USER_SETTINGS));
        userSettings->setEnabled(app != nullptr);
        connect(userSettings, &QAction::triggered, this, [this, app] {
            sUserSettingsActions actions;
            actions.applyLanguage = [app](int language) { app->ApplyLanguage(language); };
            actions.enableDdeServer = [app](bool enabled) { app->EnableDdeServer(enabled); };
            CDlgUserSettings dialog(app->Settings(), app->SiteName(), actions, this);
            dialog.exec();
        });
        QAction* passwords = menu->addAction(LoadUiText(TXT_UI_MANAGE_PASSWORDS));
        // Password management requires exactly the expert level.
        passwords->setEnabled(app && app->Login().Level() == LEVEL_EXPERT);
        connect(passwords, &QAction::triggered, this, [this, app] {
            CDlgManagePasswords dialog(app->Login(), this);
            dialog.exec();
        });
        break;
    }
    case TXT_UI_MENU_TOOLS: {
        QAction* parametrise = menu->addAction(LoadUiText(TXT_UI_MENU_PARAMETRISE_DEVICE));
        // Parametrising needs a device and at least the configurator level, while curve correction
        // further down needs exactly the expert level; both are checked again each time the menu
        // opens.
        parametrise->setEnabled(m_currentDevice && CKalmedaApp::Instance()
                                && CKalmedaApp::Instance()->Login().Level() >= LEVEL_CONFIGURATOR);
        connect(parametrise, &QAction::triggered, this, [this] {
            if (m_currentDevice)
                CDlgParWriter::RunFromFile(*m_currentDevice, this);
        });
        QAction* firmware = menu->addAction(LoadUiText(TXT_UI_MENU_FIRMWARE_UPDATE));
        firmware->setEnabled(m_currentDevice != nullptr);
        connect(firmware, &QAction::triggered, this, [this] {
            if (m_currentDevice)
                CDlgFlashTool::Open(*m_currentDevice, this);
        });
        QMenu* workflows = menu->addMenu(LoadUiText(TXT_UI_MENU_WORKFLOWS));
        const QList<sWorkflowEntry> catalogue = WorkflowCatalogue(WorkflowFolders(CLanguage::Instance().Code()));
        // An empty workflow catalogue shows one disabled placeholder entry instead of an empty
        // submenu.
        if (catalogue.isEmpty())
            AddUnavailable(workflows, TXT_UI_MENU_EMPTY);
        for (const sWorkflowEntry& entry : catalogue) {
            QAction* workflow = workflows->addAction(entry.title);
            workflow->setEnabled(m_currentDevice != nullptr);
            // The path is copied into each lambda, so each entry opens its own workflow;
            // m_currentDevice is read when the entry is triggered, not when the menu is filled.
            connect(workflow, &QAction::triggered, this, [this, path = entry.path] {
                if (m_currentDevice)
                    CDlgWorkflow::Open(path, *m_currentDevice, this);
            });
        }
        connect(menu->addAction(LoadUiText(TXT_UI_MENU_DEVICE_STATUS_BITS)), &QAction::triggered, this,
                [this] { m_form->SelectScreen(SCREEN_STATUS); });
        QAction* player = menu->addAction(LoadUiText(TXT_REC_LOG_PLAYER));
        // Only one log player at a time: the command is disabled while one exists.
        player->setEnabled(m_currentDevice && !CDlgLogPlayer::Instance());
        connect(player, &QAction::triggered, this, [this] {
            if (m_currentDevice)
                CDlgLogPlayer::Open(*m_currentDevice, this);
        });
        QAction* curveCorrection = menu->addAction(LoadUiText(TXT_KK_TITLE));
        curveCorrection->setObjectName(QStringLiteral("curveCorrection"));
        curveCorrection->setEnabled(m_currentDevice && CKalmedaApp::Instance()
                                    && CKalmedaApp::Instance()->Login().Level() == LEVEL_EXPERT);
        connect(curveCorrection, &QAction::triggered, this, [this] {
            // A top-level window of its own: it outlives the main window it was opened from.
            if (CKalmedaApp* app = CKalmedaApp::Instance(); app && m_currentDevice)
                CDlgKennKorr::Open(*m_currentDevice, &app->Settings());
        });
        break;
    }
    case TXT_UI_MENU_HELP: {
        // The manual file is resolved for the current language when the menu fills, and the action
        // keeps that path.
        const QString manual = CFolders::Instance().ManualFile(CLanguage::Instance().Code());
        QAction* documentation = menu->addAction(LoadUiText(TXT_UI_MENU_DOCUMENTATION));
        connect(documentation, &QAction::triggered, this,
                [manual] { QDesktopServices::openUrl(QUrl::fromLocalFile(manual)); });
        connect(menu->addAction(LoadUiText(TXT_UI_MENU_WEBSITE)), &QAction::triggered, this,
                [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerWebSite))); });
        connect(menu->addAction(LoadUiText(TXT_UI_ABOUT)), &QAction::triggered, this, &CMainFrame::ShowAbout);
        break;
    }
    default:
        break;
    }
}

void CMainFrame::ShowAbout()
{
    CAboutDialog dialog(this);
    dialog.exec();
}

bool CMainFrame::event(QEvent* event)
{
    // Notification events are always consumed here, even kinds this window ignores; all other
    // events go to QMainWindow.
    if (event->type() == CNotificationEvent::EventType()) {
        sNotification& notification = static_cast<CNotificationEvent*>(event)->Notification();
        switch (notification.kind) {
        case eNotification::DevicesChanged: {
            const QList<CDevice*> devices = SiteDevices();
            CDevice* const shownBefore = ShownDevice();
            // If the current device was removed, the first remaining device becomes current, or
            // nullptr if none remain. A non-null all-devices selection follows it, while nullptr,
            // meaning all, stays. Example: devices A, B, C with current B and selection B; once B
            // is deleted, current and selection are both A.
            if (!devices.contains(m_currentDevice)) {
                m_currentDevice = devices.value(0);
                if (m_allDevicesSelection)
                    m_allDevicesSelection = m_currentDevice;
            } else if (m_allDevicesSelection && !devices.contains(m_allDevicesSelection)) {
                m_allDevicesSelection = devices.value(0);
            }
            // A deleted device must not stay the one the children show.
            if (ShownDevice() != shownBefore)
                TellDeviceSelected(ShownDevice());
            RefreshDeviceChoice();
            Retitle();
            break;
        }
        case eNotification::LoginChanged:
            RefreshLogin();
            break;
        // A language change renews every text: the login button, the whole menu bar, the device
        // choice and the title.
        case eNotification::LanguageChanged:
            RefreshLogin();
            BuildMenuBar();
            RefreshDeviceChoice();
            Retitle();
            break;
        case eNotification::SiteInfoChanged:
            Retitle();
            break;
        default:
            break;
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show fits the stored placement to a monitor; later shows keep whatever the
    // user has done since.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The monitor used is the one containing the placement's centre; when that centre lies on no
    // monitor, the placement is fitted to the primary screen's rectangle instead.
    const QScreen* monitor = QGuiApplication::screenAt(m_placement.normal.center());
    setGeometry(FitToScreen(m_placement.normal, monitor ? monitor->availableGeometry() : PrimaryScreenRect()));
    if (m_placement.showState == sWindowPlacement::SHOW_MAXIMISED)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Views of this window can veto the close through the QueryClose notification; the event is
    // then ignored and the window stays open with its timer still running.
    sNotification question{eNotification::QueryClose};
    CWindowLists::DeliverTo(this, question);
    if (question.veto) {
        event->ignore();
        return;
    }
    // The frame leaves the main-window list at once, so CloseAll, MainWindows and the new-window
    // offset stop seeing it while its deletion on close is pending.
    m_stateTimer.stop();
    CWindowLists::Instance().Remove(CWindowLists::MAIN_WINDOWS, this);
    event->accept();
}

void CMainFrame::StorePlacement()
{
    CKalmedaApp* app = CKalmedaApp::Instance();
    // Nothing is stored before Open has finished with the frame, or when there is no application.
    if (!m_created || !app)
        return;
    sWindowPlacement placement = m_placement;
    // normalGeometry is preferred so that a maximised or minimised window stores its restored
    // rectangle; geometry is used only when normalGeometry is invalid.
    placement.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.showState = isMaximized()   ? sWindowPlacement::SHOW_MAXIMISED
                          : isMinimized() ? sWindowPlacement::SHOW_MINIMISED
                                          : sWindowPlacement::SHOW_NORMAL;
    // All frames write the same winpos setting, so whichever frame was last moved, resized or
    // changed state decides where the next frame starts.
    app->Settings().winpos = placement.Encode();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    StorePlacement();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    StorePlacement();
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        StorePlacement();
}
