/*
 * Checks proposed site names against the naming rules and reports the first rule broken, either as
 * a message text or shown to the user.
 */
#include "devices/SiteNames.h"

#include "base/Folders.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/DevicesTexts.h"
#include "devices/SiteFile.h"

#include <QFileInfo>

bool IsReservedSiteName(const QString& name)
{
    // The program-file check runs on the site file name, so "usrlist" is tested as "usrlist.xml";
    // "_isp" on its own is reserved too.
    const QString trimmed = name.trimmed();
    // "usrlist" and "usrplot" are among the program's files.
    return trimmed.compare(QStringLiteral("site"), Qt::CaseInsensitive) == 0
        || (trimmed.size() >= 4 && trimmed.endsWith(QStringLiteral("_isp"), Qt::CaseInsensitive))
        || ProgramFiles::IsProgramFileName(SiteFileName(trimmed));
}

QString SiteNameProblem(const QString& name, const QString& matrixFolder)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return LoadUiText(TXT_DEV_SITE_NAME_MISSING);
    // A name changes under replacement only if it holds a forbidden character, for example "a/b"
    // becomes "a_b".
    if (ReplaceFileNameCharacters(trimmed) != trimmed)
        return LoadUiText(TXT_DEV_SITE_NAME_NOT_FILE_NAME);
    if (IsReservedSiteName(trimmed))
        return FormatText(LoadUiText(TXT_DEV_SITE_NAME_RESERVED), trimmed);
    // This check comes last, so an empty or reserved name reports that rule rather than an
    // existing file.
    if (QFileInfo::exists(SiteFilePath(matrixFolder, trimmed)))
        return FormatText(LoadUiText(TXT_DEV_SITE_EXISTS), trimmed);
    return QString();
}

bool CheckSiteName(const QString& name, const QString& matrixFolder)
{
    const QString problem = SiteNameProblem(name, matrixFolder);
    if (problem.isEmpty())
        return true;
    ShowMessage(problem);
    return false;
}
