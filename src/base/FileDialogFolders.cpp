/*
 * Gives file dialogs their start folder and records the folder each dialog ended in; the last
 * folder of any dialog lives only in memory, while per-purpose folders go to the settings store.
 */
#include "base/FileDialogFolders.h"

#include "base/Folders.h"
#include "base/Ini.h"
#include "base/Settings.h"

#include <QFileInfo>

CFileDialogFolders::CFileDialogFolders(CIni& ini, const sSettings& settings)
    : m_ini(ini)
    , m_settings(settings)
{
}

QString CFileDialogFolders::StartFolder(const QString& purposeKey) const
{
    const QString userData = CFolders::Instance().UserDataFolder();
    // The remembered folder is used only when the setting is on and a dialog has chosen something
    // since start-up.
    if (purposeKey.isEmpty())
        return m_settings.rememberUdLast && !m_lastAny.isEmpty() ? m_lastAny : userData;
    const QString stored = m_ini.ReadString(QString::fromLatin1(kSectionLastDirs), purposeKey);
    return stored.isEmpty() ? userData : stored;
}

void CFileDialogFolders::Remember(const QString& purposeKey, const QString& chosenPath)
{
    const QFileInfo chosen(chosenPath);
    // For a chosen folder the folder itself, for a file its containing folder.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    m_lastAny = folder;
    if (!purposeKey.isEmpty())
        m_ini.WriteString(QString::fromLatin1(kSectionLastDirs), purposeKey, folder);
}
