#include "app/FileDialogFolders.h"

#include "app/Ini.h"
#include "app/Settings.h"

#include <QFileInfo>

CFileDialogFolders::CFileDialogFolders(CIni& ini, const sSettings& settings, const QString& userDataFolder)
    : m_ini(ini)
    , m_settings(settings)
    , m_userData(userDataFolder)
{
}

QString CFileDialogFolders::StartFolder(const QString& purposeKey) const
{
    if (purposeKey.isEmpty())
        return m_settings.rememberUdLast && !m_lastAny.isEmpty() ? m_lastAny : m_userData;
    const QString stored = m_ini.ReadString(QString::fromLatin1(kSectionLastDirs), purposeKey);
    return stored.isEmpty() ? m_userData : stored;
}

void CFileDialogFolders::Remember(const QString& purposeKey, const QString& chosenPath)
{
    const QFileInfo chosen(chosenPath);
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    m_lastAny = folder;
    if (!purposeKey.isEmpty())
        m_ini.WriteString(QString::fromLatin1(kSectionLastDirs), purposeKey, folder);
}
