/*
 * Keeps the folders in which file dialogs open. Each purpose key has its own folder, stored in the
 * ini file's section of last folders. One more folder, valid for any dialog, is held only in
 * memory for the current run. StartFolder reads these folders and Remember updates them after the
 * user has made a choice.
 */
#include "app/FileDialogFolders.h"

#include "app/Folders.h"
#include "app/Ini.h"
#include "app/KalmedaApp.h"
#include "app/Settings.h"

#include <QFileInfo>

CFileDialogFolders::CFileDialogFolders(CIni& ini, const sSettings& settings)
    : m_ini(ini)
    , m_settings(settings)
{
}

QString CFileDialogFolders::StartFolder(const QString& purposeKey) const
{
    const QString userData = CFolders::Instance().UserDataFolder();
    // With no key, a dialog reopens the last folder chosen in this run, but only when the settings
    // ask for that; otherwise it opens the user data folder.
    if (purposeKey.isEmpty())
        return m_settings.rememberUdLast && !m_lastAny.isEmpty() ? m_lastAny : userData;
    const QString stored = m_ini.ReadString(QString::fromLatin1(kSectionLastDirs), purposeKey);
    return stored.isEmpty() ? userData : stored;
}

void CFileDialogFolders::Remember(const QString& purposeKey, const QString& chosenPath)
{
    const QFileInfo chosen(chosenPath);
    // A chosen file gives the folder that holds it, and a chosen folder gives itself. A folder
    // that does not exist is not remembered.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    // The in-memory folder changes for every choice, keyed or not.
    m_lastAny = folder;
    if (!purposeKey.isEmpty())
        m_ini.WriteString(QString::fromLatin1(kSectionLastDirs), purposeKey, folder);
}

QString FileDialogStartFolder(const QString& purposeKey)
{
    CKalmedaApp* app = CKalmedaApp::Instance();
    return app && app->FileDialogFolders() ? app->FileDialogFolders()->StartFolder(purposeKey)
                                           : CFolders::Instance().UserDataFolder();
}

void RememberFileDialogFolder(const QString& purposeKey, const QString& chosenPath)
{
    CKalmedaApp* app = CKalmedaApp::Instance();
    if (app && app->FileDialogFolders())
        app->FileDialogFolders()->Remember(purposeKey, chosenPath);
}
