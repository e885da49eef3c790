#pragma once

#include "app/BackgroundMessages.h"
#include "app/CommandLine.h"
#include "app/Ini.h"
#include "app/InstanceLock.h"
#include "app/Settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class IUserPrompt;
class CMatrixCatalog;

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

    // Runs the start-up sequence. Returns an exit code when the program must end now
    // (0 after a completed "--wfile" run, 1 after an error or a cancel), nothing to go on.
    std::optional<int> Startup(const QStringList& arguments, const QString& programPath,
                               const QString& executableFolder, const sStartupHooks& hooks = {});
    // Takes the single-instance lock for a site (or, in device mode, a device) name; shows
    // "<APP_NAME> läuft schon" and returns false when another instance has it.
    bool LockSite(const QString& name);
    // From now on the settings are written back at shut-down.
    void MarkSettingsLoaded();
    // Shut-down steps of the core, in order.
    void Shutdown();

    // Applies a language (0..2); loads the language module; broadcasts the change.
    void ApplyLanguage(int language);

    // The register catalogue, loaded at start-up and unchanged until the program ends.
    CMatrixCatalog& Catalog() { return *m_catalog; }
    const CMatrixCatalog& Catalog() const { return *m_catalog; }

    const sCommandLine& CommandLine() const { return m_commandLine; }
    sSettings& Settings() { return m_settings; }
    const sSettings& Settings() const { return m_settings; }
    CIni& Ini() { return *m_ini; }
    CBackgroundMessages& BackgroundMessages() { return m_backgroundMessages; }
    bool SettingsLoaded() const { return m_settingsLoaded; }

    QString SiteName() const { return m_siteName; }
    void SetSiteName(const QString& name) { m_siteName = name; }

    // Shows and removes the waiting background messages, oldest first.
    void ShowBackgroundMessages();

private:
    std::optional<int> Fail(const QString& message);

    static CKalmedaApp* s_instance;
    sCommandLine m_commandLine;
    std::unique_ptr<CIni> m_ini;
    std::unique_ptr<CMatrixCatalog> m_catalog;
    sSettings m_settings;
    bool m_settingsLoaded = false;
    CBackgroundMessages m_backgroundMessages;
    CInstanceLock m_instanceLock;
    QString m_siteName;
};
