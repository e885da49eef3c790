#pragma once

#include "app/CommandLine.h"
#include "base/BackgroundMessages.h"
#include "base/Ini.h"
#include "base/InstanceLock.h"
#include "base/Settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class IUserPrompt;
class CDeviceHistory;
class CFileDialogFolders;
class CLogin;
class CMatrixCatalog;
class CDdeServer;
class CSite;
struct sSiteEnvironment;
class IDeviceSettingsEditor;
class ISiteChooser;

// The dialogs of opening the site; without one, the step that needs it ends the program.
struct sSiteHooks
{
    ISiteChooser* chooser = nullptr;
    IDeviceSettingsEditor* deviceEditor = nullptr;
};

// The application object: command line, folders, settings, language, site lock and the
// process-wide services. The window layer drives it from main().
class CKalmedaApp
{
public:
    CKalmedaApp();
    ~CKalmedaApp();
    CKalmedaApp(const CKalmedaApp&) = delete;
    CKalmedaApp& operator=(const CKalmedaApp&) = delete;

    static CKalmedaApp* Instance() { return s_instance; }

    struct sStartupHooks
    {
        // Shown between opening the settings store and loading the catalogue, unless the
        // program writes a matrix file or runs in device mode.
        std::function<void()> showStartPicture;
    };

    // Runs the start-up sequence up to the user data folder (then the device history and the
    // login state exist). Returns an exit code when the program must end now (0 after a
    // completed "--wfile" run, 1 after an error or a cancel), nothing to go on.
    std::optional<int> Startup(const QStringList& arguments, const QString& programPath,
                               const QString& executableFolder, const sStartupHooks& hooks = {});

    // Continues the start-up after Startup: chooses the site (device mode, "DefaultSite" or the
    // site selector), takes its single-instance lock, loads it, marks the settings loaded, lets
    // the user give every device a connection, creates the bit states and waits up to a second
    // for first contact. Returns an exit code when the program must end, nothing to go on.
    std::optional<int> OpenSite(const sSiteHooks& hooks = {});
    // The last step of the start-up: "--level" and "--password".
    void CommandLineLogin();
    // The one-second application tick: every device's monitor, the Modbus-messages broadcast,
    // the background messages. A tick that comes while one runs (a modal message) is skipped.
    void Tick();
    // Takes the single-instance lock for a site (or, in device mode, a device) name; shows
    // "<APP_NAME> läuft schon" and returns false when another instance has it.
    bool LockSite(const QString& name);
    // From now on the settings are written back at shut-down.
    void MarkSettingsLoaded();
    // The first shut-down step of the core: every device stops polling. Shutdown does it too,
    // for a program that ends before its windows ran.
    void StopDevices();
    // Shut-down steps of the core, in order.
    void Shutdown();

    // Applies a language (0..2); loads the language module; broadcasts the change.
    void ApplyLanguage(int language);
    // Starts or stops the live-value server when the setting changes from off to on or on to
    // off (needs the site); a server that could not start stays silent until switched off.
    void EnableDdeServer(bool enabled);
    bool DdeServerRunning() const;

    // The register catalogue, loaded at start-up and unchanged until the program ends.
    CMatrixCatalog& Catalog() { return *m_catalog; }
    const CMatrixCatalog& Catalog() const { return *m_catalog; }

    const sCommandLine& CommandLine() const { return m_commandLine; }
    sSettings& Settings() { return m_settings; }
    const sSettings& Settings() const { return m_settings; }
    // The start folders of file dialogs; none before the settings were read.
    CFileDialogFolders* FileDialogFolders() { return m_fileDialogFolders.get(); }
    CIni& Ini() { return *m_ini; }
    CBackgroundMessages& BackgroundMessages() { return m_backgroundMessages; }
    bool SettingsLoaded() const { return m_settingsLoaded; }

    // The current site (nullptr before OpenSite).
    CSite* Site() const { return m_site.get(); }
    // What a site of this program uses: catalogue, folders, login state and device history.
    sSiteEnvironment SiteEnvironment();
    QString SiteName() const;
    // Renames the current site; on success "LastSelectedSite" follows and the crash-report
    // description is written again.
    bool RenameSite(const QString& newName);

    // The login state and the device history (from Startup on).
    CLogin& Login() { return *m_login; }
    const CDeviceHistory& History() const { return *m_history; }

    // Shows and removes the waiting background messages, oldest first.
    void ShowBackgroundMessages();

private:
    // Takes a site lock into the given holder, with the message when another instance has it.
    bool AcquireSiteLock(CInstanceLock& lock, const QString& name);
    // The site "LastSelectedSite" names, in memory and in the settings store.
    void StoreLastSelectedSite(const QString& name);
    std::optional<int> Fail(const QString& message);
    // Step 11 in device mode: the site file named after the device.
    std::optional<int> OpenDeviceModeSite();
    // Step 11 otherwise: "DefaultSite" or the site selector.
    std::optional<int> OpenChosenSite(ISiteChooser* chooser);
    // Step 14: while a device lacks its connection (or there is none), the settings dialog.
    bool CompleteDevices(IDeviceSettingsEditor* editor);
    void WriteCrashDescription();

    static CKalmedaApp* s_instance;
    sCommandLine m_commandLine;
    std::unique_ptr<CIni> m_ini;
    std::unique_ptr<CMatrixCatalog> m_catalog;
    sSettings m_settings;
    std::unique_ptr<CFileDialogFolders> m_fileDialogFolders;
    bool m_settingsLoaded = false;
    CBackgroundMessages m_backgroundMessages;
    CInstanceLock m_instanceLock;
    std::unique_ptr<CDeviceHistory> m_history;
    std::unique_ptr<CLogin> m_login;
    std::unique_ptr<CSite> m_site;
    std::unique_ptr<CDdeServer> m_ddeServer; // goes before the site's devices
    bool m_ticking = false;
};
