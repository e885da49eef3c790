#include "app/KalmedaApp.h"

#include "app/CrashReport.h"
#include "app/Folders.h"
#include "app/Language.h"
#include "app/Notifications.h"
#include "app/UiText.h"
#include "app/UiTextIds.h"
#include "app/UserPrompt.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/TranslationTemplate.h"

#include <QLocale>

CKalmedaApp* CKalmedaApp::s_instance = nullptr;

CKalmedaApp::CKalmedaApp()
    : m_catalog(std::make_unique<CMatrixCatalog>())
{
    s_instance = this;
}

CKalmedaApp::~CKalmedaApp()
{
    if (s_instance == this)
        s_instance = nullptr;
}

std::optional<int> CKalmedaApp::Fail(const QString& message)
{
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

    m_ini = std::make_unique<CIni>();
    CCrashReport::WriteDescription(folders.AppDataFolder(), m_ini->FilePath());
    CCrashReport::InstallHandler(folders.AppDataFolder());

    if (hooks.showStartPicture && m_commandLine.wFile.isEmpty() && !m_commandLine.deviceMode)
        hooks.showStartPicture();

    if (!m_catalog->LoadAll())
        return 1;
    if (!m_commandLine.wFile.isEmpty()) {
        const bool written = WriteTranslationTemplate(*m_catalog, m_commandLine.wmv, m_commandLine.wLang,
                                                      m_commandLine.defLang, m_commandLine.wFile);
        return written ? 0 : 1;
    }

    int defaultLanguage = DefaultLanguageForLocale(QLocale::system().name());
    if (const int machine = MachineDefaultLanguage(MachineConfigFiles(folders.ProgramFolder())); machine >= 0)
        defaultLanguage = machine;
    m_settings.Read(*m_ini, defaultLanguage);
    ApplyLanguage(m_settings.sprache);

    const QString userData = EnsureUserDataFolder(
        m_settings.userDataDir.isEmpty() ? CFolders::DefaultUserDataFolder() : m_settings.userDataDir, UserPrompt());
    if (userData.isEmpty())
        return 1;
    if (!m_settings.userDataDir.isEmpty() || userData != CFolders::DefaultUserDataFolder())
        m_settings.userDataDir = userData;
    folders.SetUserDataFolder(userData);
    return std::nullopt;
}

bool CKalmedaApp::LockSite(const QString& name)
{
    if (m_instanceLock.Acquire(name))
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

void CKalmedaApp::Shutdown()
{
    if (m_settingsLoaded && m_ini) {
        m_settings.Write(*m_ini);
        m_ini->Sync();
    }
    CUiTexts::Instance().UnloadModule();
    m_backgroundMessages.Clear();
    m_instanceLock.Release();
}
