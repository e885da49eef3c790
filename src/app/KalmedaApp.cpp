/*
 * Runs the application from start-up to shut-down. Startup must come first: it parses the command
 * line, prepares the folders, the ini file, crash reporting, the catalogue, the language, the user
 * data folder, the dialog folders, the history and the login. It returns an exit code to end the
 * program, or nullopt to go on. OpenSite then builds the site, either from the command line in
 * device mode or from the default or chosen site, holding a per-name instance lock. It then
 * completes devices that lack a connection. Tick drives the running site, and Shutdown stops it
 * and writes the settings back.
 */
#include "app/KalmedaApp.h"

#include "app/Login.h"
#include "base/CrashReport.h"
#include "base/FileDialogFolders.h"
#include "base/Folders.h"
#include "base/Language.h"
#include "base/MachineConfig.h"
#include "base/Notifications.h"
#include "base/PasswordInput.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "dde/DdeServer.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/DevicePrompts.h"
#include "devices/DevicesTexts.h"
#include "devices/Site.h"
#include "devices/SiteNames.h"
#include "devices/SitesFile.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/TranslationTemplate.h"
#include "modbus/ModbusLog.h"
#include "views/PlotCatalog.h"
#include "views/ValueListCatalog.h"

#include <QFileInfo>
#include <QLocale>

CKalmedaApp* CKalmedaApp::s_instance = nullptr;

CKalmedaApp::CKalmedaApp()
    : m_catalog(std::make_unique<CMatrixCatalog>())
{
    s_instance = this;
}

CKalmedaApp::~CKalmedaApp()
{
    // The pointer is cleared only if it still names this object, so destroying an older instance
    // leaves a newer one registered.
    if (s_instance == this)
        s_instance = nullptr;
}

std::optional<int> CKalmedaApp::Fail(const QString& message)
{
    // Callers return this directly: a message, then exit code 1.
    ShowMessage(message);
    return 1;
}

std::optional<int> CKalmedaApp::Startup(const QStringList& arguments, const QString& programPath,
                                        const QString& executableFolder, const sStartupHooks& hooks)
{
    if (!m_commandLine.Parse(arguments))
        return Fail(CommandLineUsage(programPath));

    CFolders& folders = CFolders::Instance();
    if (!folders.Init(executableFolder))
        return Fail(FormatText(LoadUiText(TXT_CANNOT_CREATE_DIR), folders.AppDataFolder()));

    // The ini file exists before the crash description is written, because that description names
    // its path.
    m_ini = std::make_unique<CIni>();
    CCrashReport::WriteDescription(folders.AppDataFolder(), m_ini->FilePath());
    CCrashReport::InstallHandler(folders.AppDataFolder());

    // The start picture appears only for an interactive start, not when writing a template and not
    // in device mode.
    if (hooks.showStartPicture && m_commandLine.wFile.isEmpty() && !m_commandLine.deviceMode)
        hooks.showStartPicture();

    if (!m_catalog->LoadAll())
        return 1;
    // What the devices ask for and their versions lack is collected until the first main
    // window reports it.
    m_catalog->SetCollectMissing(true);
    // With "--wfile" the program only writes the translation template and ends: 0 on success, 1
    // otherwise. No settings are read and no site is opened.
    if (!m_commandLine.wFile.isEmpty()) {
        const bool written = WriteTranslationTemplate(*m_catalog, m_commandLine.wmv, m_commandLine.wLang,
                                                      m_commandLine.defLang, m_commandLine.wFile);
        return written ? 0 : 1;
    }

    // The default language comes from the system locale, unless the machine configuration gives a
    // value of 0 or more. The settings are then read with that default.
    int defaultLanguage = DefaultLanguageForLocale(QLocale::system().name());
    if (const int machine = MachineDefaultLanguage(MachineConfigFiles()); machine >= 0)
        defaultLanguage = machine;
    m_settings.Read(*m_ini, defaultLanguage);
    ApplyLanguage(m_settings.sprache);
    // "--password -": the password comes from standard input, out of sight of the process list.
    if (const int level = CLogin::LevelFromWord(m_commandLine.level);
        level != LEVEL_MONITOR && m_commandLine.password == PasswordInput::kFromStandardInput) {
        // A monitor level needs no password. If reading standard input fails, the password stays
        // empty.
        const QString prompt = FormatText(LoadUiText(TXT_PASSWORD_PROMPT), CLogin::LevelText(level)) + u' ';
        m_commandLine.password = PasswordInput::ReadLine(prompt).value_or(QString());
    }

    // This call may ask the user about the folder; an empty result ends start-up with 1.
    const QString userData = EnsureUserDataFolder(
        m_settings.userDataDir.isEmpty() ? CFolders::DefaultUserDataFolder() : m_settings.userDataDir, UserPrompt());
    if (userData.isEmpty())
        return 1;
    // A folder is stored in the settings only if one was already set or the result differs from
    // the default. A default folder therefore stays unset and keeps following the default.
    if (!m_settings.userDataDir.isEmpty() || userData != CFolders::DefaultUserDataFolder())
        m_settings.userDataDir = userData;
    folders.SetUserDataFolder(userData);
    // Created only after the user data folder is known, because StartFolder falls back to it.
    m_fileDialogFolders = std::make_unique<CFileDialogFolders>(*m_ini, m_settings);

    // The name function is called at each use and checks m_login, because the login is created
    // only on the next line.
    m_history = std::make_unique<CDeviceHistory>(folders.AppDataFolder(), userData,
                                                 [this] { return m_login ? m_login->DisplayName() : QString(); });
    m_login = std::make_unique<CLogin>(*m_ini, m_history.get());
    const QStringList machine = MachineConfigFiles();
    m_login->SetMasterDigests(MachineSetting(CLogin::MasterDigestKey(LEVEL_CONFIGURATOR), machine),
                              MachineSetting(CLogin::MasterDigestKey(LEVEL_EXPERT), machine));
    return std::nullopt;
}

sSiteEnvironment CKalmedaApp::SiteEnvironment()
{
    const CFolders& folders = CFolders::Instance();
    sSiteEnvironment environment;
    environment.catalog = m_catalog.get();
    environment.matrixFolder = folders.MatrixFolder();
    environment.appDataFolder = folders.AppDataFolder();
    // The login object itself is captured, so each call reads its current level; Startup must
    // already have created it.
    environment.loginLevel = [login = m_login.get()] { return login->Level(); };
    environment.backgroundMessages = &m_backgroundMessages;
    environment.history = m_history.get();
    // The process's value lists keep the site's lists and name the default list in the settings.
    CValueListCatalog& lists = CValueListCatalog::Instance();
    lists.SetEnvironment({m_catalog.get(), folders.MatrixFolder(), folders.AppDataFolder(), &m_settings});
    environment.siteLists = &lists;
    // The process's plots the same way, with "DefaultPlot".
    CPlotCatalog& plots = CPlotCatalog::Instance();
    plots.SetEnvironment({m_catalog.get(), folders.MatrixFolder(), folders.AppDataFolder(), &m_settings});
    environment.sitePlots = &plots;
    return environment;
}

std::optional<int> CKalmedaApp::OpenSite(const sSiteHooks& hooks)
{
    m_site = std::make_unique<CSite>(SiteEnvironment());

    // An exit code from either path ends the opening before the settings are marked loaded.
    if (const std::optional<int> exit = m_commandLine.deviceMode ? OpenDeviceModeSite() : OpenChosenSite(hooks.chooser))
        return exit;
    // From here on, Shutdown writes the settings back.
    MarkSettingsLoaded();
    WriteCrashDescription();
    if (!CompleteDevices(hooks.deviceEditor))
        return 1;
    // Each device has had its bit states since it was added to the site.
    m_site->WaitForFirstContact();
    return std::nullopt;
}

std::optional<int> CKalmedaApp::OpenDeviceModeSite()
{
    const QString deviceName = m_commandLine.deviceName;
    // The site file is named after the device: it must not take the place of a program file.
    if (IsReservedSiteName(deviceName))
        return Fail(QStringLiteral("--devicename option:\n") + FormatText(LoadUiText(TXT_DEV_SITE_NAME_RESERVED), deviceName));
    if (!LockSite(deviceName))
        return 1;
    m_site->SetDeviceMode(deviceName);
    // Without "--sitename" the site has no name (the window title then leaves it out).
    m_site->SetName(m_commandLine.siteName);
    const QString path = m_site->FilePath();
    // The command line gives the connection; the rest of the settings stays.
    const auto connection = [this](sDeviceSettings settings) {
        settings.isTcp = m_commandLine.isIp;
        settings.ipAddress = m_commandLine.ipAddress;
        settings.comPort = m_commandLine.comPort;
        return settings;
    };
    sSiteFile file;
    // A file that cannot be read stays as it is for the user to repair: the program ends. An
    // empty file, or one without a device, is taken like a missing one.
    const bool present = QFileInfo(path).size() > 0;
    // A file of zero size counts as missing.
    if (present && !file.Read(path, eXmlWarning::Show))
        return 1;
    if (!present || file.devices.empty()) {
        // A new device gets only the command-line connection: visibility 1, number 0, with an
        // unknown state.
        m_site->AddDevice(connection({}), deviceName, 1, 0, CDevice::MESSWERK_UNKNOWN);
        return std::nullopt;
    }
    // Device mode serves exactly one device, so a file with more is refused.
    if (file.devices.size() > 1)
        return Fail(FormatText(LoadUiText(TXT_DEVICENAME_FILE_HAS_SEVERAL), path));
    // The single device takes the command-line name, and only its connection settings are
    // replaced.
    m_site->Load(path, false);
    CDevice& device = *m_site->Device(0);
    if (device.Name() != deviceName)
        m_site->RenameDevice(device, deviceName);
    m_site->ApplySettings(device, connection(device.Settings()));
    return std::nullopt;
}

std::optional<int> CKalmedaApp::OpenChosenSite(ISiteChooser* chooser)
{
    QString name = m_settings.defaultSite;
    // The default site is used only if it is named and its file exists. Otherwise the chooser is
    // asked, starting from the last selection; no chooser, or a blank choice, ends with 1.
    if (name.isEmpty() || !QFileInfo::exists(m_site->FilePath(name))) {
        const std::optional<QString> chosen = chooser ? chooser->ChooseSite(m_settings.lastSelectedSite) : std::nullopt;
        if (!chosen || chosen->trimmed().isEmpty())
            return 1;
        name = *chosen;
        StoreLastSelectedSite(name);
    }
    m_site->SetName(name);
    if (!LockSite(name))
        return 1;
    const QString path = m_site->FilePath();
    // A site without a file stays empty, and CompleteDevices then asks for a first device.
    if (QFileInfo::exists(path))
        m_site->Load(path, false);
    return std::nullopt;
}

bool CKalmedaApp::CompleteDevices(IDeviceSettingsEditor* editor)
{
    // The loop ends only when the site has at least one device and each device has its address: an
    // IP address for TCP, a COM port otherwise. Each round edits the first device that lacks one.
    // With no devices at all, it asks for a new device (true) and adds it. A cancel, or no editor,
    // fails.
    for (;;) {
        CDevice* lacking = nullptr;
        for (int i = 0; i < m_site->DeviceCount() && !lacking; ++i) {
            const sDeviceSettings settings = m_site->Device(i)->Settings();
            if (settings.isTcp ? settings.ipAddress.isEmpty() : settings.comPort.isEmpty())
                lacking = m_site->Device(i);
        }
        if (!lacking && m_site->DeviceCount() > 0)
            return true;
        if (!editor)
            return false;
        sSiteDevice entry;
        // Visibility 1 applies only to a new device; an existing device's entry replaces it.
        entry.visibility = 1;
        if (lacking)
            entry = CSite::Entry(*lacking);
        const std::optional<sSiteDevice> edited = editor->EditDevice(entry, lacking == nullptr);
        if (!edited)
            return false;
        if (!lacking) {
            m_site->AddDevice(edited->settings, edited->name, edited->visibility, edited->messwerkNr, edited->messwerkState);
            continue;
        }
        if (edited->name != lacking->Name())
            m_site->RenameDevice(*lacking, edited->name);
        m_site->ApplySettings(*lacking, edited->settings);
    }
}

void CKalmedaApp::WriteCrashDescription()
{
    const QString matrixFolder = CFolders::Instance().MatrixFolder();
    // Besides the ini file, the description names the sites file and the current site file, so it
    // is rewritten whenever the site name changes.
    CCrashReport::WriteDescription(CFolders::Instance().AppDataFolder(), m_ini->FilePath(),
                                   {CSitesFile::FilePath(matrixFolder), m_site->FilePath()});
}

void CKalmedaApp::CommandLineLogin()
{
    if (m_login && !m_commandLine.level.isEmpty())
        m_login->CommandLineLogin(m_commandLine.level, m_commandLine.password);
}

void CKalmedaApp::Tick()
{
    // A Tick that starts while another is still running returns at once.
    if (m_ticking)
        return;
    m_ticking = true;
    if (m_site)
        m_site->Tick();
    // Taking the flag resets it, so each batch of new messages is broadcast once.
    if (CModbusLog::Instance().TakeNewMessagesFlag())
        CNotifier::Instance().Broadcast(eNotification::ModbusMessages);
    ShowBackgroundMessages();
    m_ticking = false;
}

QString CKalmedaApp::SiteName() const
{
    return m_site ? m_site->Name() : QString();
}

bool CKalmedaApp::RenameSite(const QString& newName)
{
    if (!m_site)
        return false;
    // One instance per site holds for the new name as well: its lock is taken first and
    // replaces the old one once the site has the name.
    CInstanceLock renamedLock;
    // If the new lock or the rename fails, the old lock stays in place. After the swap,
    // renamedLock holds the old lock.
    if (!AcquireSiteLock(renamedLock, newName.trimmed()) || !m_site->Rename(newName))
        return false;
    m_instanceLock.Swap(renamedLock);
    StoreLastSelectedSite(m_site->Name());
    WriteCrashDescription();
    return true;
}

void CKalmedaApp::StoreLastSelectedSite(const QString& name)
{
    // Written at once, not only at shut-down: after a crash the next start still finds the site.
    m_settings.lastSelectedSite = name;
    // Before Startup creates the ini file, the name is kept only in memory.
    if (m_ini) {
        m_ini->WriteString(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite"), name);
        m_ini->Sync();
    }
}

bool CKalmedaApp::LockSite(const QString& name)
{
    return AcquireSiteLock(m_instanceLock, name);
}

bool CKalmedaApp::AcquireSiteLock(CInstanceLock& lock, const QString& name)
{
    if (lock.Acquire(name))
        return true;
    const QString word = m_commandLine.deviceMode ? QStringLiteral("EVC") : LoadUiText(TXT_SITE_WORD);
    ShowMessage(LoadUiText(TXT_ALREADY_RUNNING) + FormatText(QStringLiteral("\n(%s: %s)"), word, name));
    return false;
}

void CKalmedaApp::MarkSettingsLoaded()
{
    m_settingsLoaded = true;
}

void CKalmedaApp::ApplyLanguage(int language)
{
    CLanguage& current = CLanguage::Instance();
    // If the language cannot be set, nothing is unloaded or broadcast. If its module fails to
    // load, the language falls back to German and the change is still broadcast.
    if (!current.Set(language))
        return;
    CUiTexts& texts = CUiTexts::Instance();
    texts.UnloadModule();
    const QString module = LanguageModuleName(current.Current());
    if (!module.isEmpty()) {
        const QString path = CFolders::Instance().ProgramFolder() + QStringLiteral("/lang/") + module;
        if (!texts.LoadModule(path)) {
            ShowMessage(FormatText(QStringLiteral("couldn't load %s"), path));
            current.Set(LANG_GERMAN);
        }
    }
    CNotifier::Instance().Broadcast(eNotification::LanguageChanged);
}

void CKalmedaApp::ShowBackgroundMessages()
{
    for (const CBackgroundMessages::sMessage& message : m_backgroundMessages.TakeAll())
        ShowMessage(CBackgroundMessages::DisplayText(message));
}

void CKalmedaApp::StopDevices()
{
    if (m_site)
        m_site->StopDevices();
}

void CKalmedaApp::EnableDdeServer(bool enabled)
{
    // Nothing happens when the server is already in the requested state, and it is never started
    // without a site.
    if (enabled == (m_ddeServer != nullptr) || (enabled && !m_site))
        return;
    if (!enabled) {
        m_ddeServer.reset();
        return;
    }
    m_ddeServer = std::make_unique<CDdeServer>(*m_site, QDBusConnection::sessionBus());
    m_ddeServer->Start();
}

bool CKalmedaApp::DdeServerRunning() const
{
    return m_ddeServer && m_ddeServer->IsRunning();
}

void CKalmedaApp::Shutdown()
{
    // Devices and the DDE server, which was built on the site, stop before the site is destroyed.
    // The settings are written only after a site has been opened, and the instance lock is
    // released last.
    StopDevices();
    EnableDdeServer(false);
    if (m_settingsLoaded && m_ini) {
        m_settings.Write(*m_ini);
        m_ini->Sync();
    }
    CUiTexts::Instance().UnloadModule();
    m_site.reset();
    m_backgroundMessages.Clear();
    CModbusLog::Instance().Clear();
    m_instanceLock.Release();
}
