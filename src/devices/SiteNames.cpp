#include "devices/SiteNames.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/DevicesTexts.h"
#include "devices/SiteFile.h"

#include <QFileInfo>

QString SiteNameProblem(const QString& name, const QString& matrixFolder)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return LoadUiText(TXT_DEV_SITE_NAME_MISSING);
    if (ReplaceFileNameCharacters(trimmed) != trimmed)
        return LoadUiText(TXT_DEV_SITE_NAME_NOT_FILE_NAME);
    const bool reserved = trimmed.compare(QStringLiteral("site"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QStringLiteral("usrlist"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QStringLiteral("usrplot"), Qt::CaseInsensitive) == 0
        || (trimmed.size() >= 4 && trimmed.endsWith(QStringLiteral("_isp"), Qt::CaseInsensitive));
    if (reserved)
        return FormatText(LoadUiText(TXT_DEV_SITE_NAME_RESERVED), trimmed);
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
