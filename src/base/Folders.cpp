/*
 * Resolves the program's folders and file names. Init sets the program folder next to the
 * executable and the default application and user data folders, creating only the first;
 * EnsureUserDataFolder makes the user data folder exist, asking the user for another one until
 * creation succeeds or they cancel. IsProgramFileName recognises the fixed file names and the
 * versioned files built by VersionFileName.
 */
#include "base/Folders.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

CFolders& CFolders::Instance()
{
    static CFolders instance;
    return instance;
}

QString CFolders::ProgramFolderFor(const QString& executableFolder)
{
    // Relative to the executable, so /usr/bin gives /usr/share/kalmeda.
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/kalmeda"));
}

QString CFolders::DefaultAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kalmeda");
}

QString CFolders::DefaultUserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kalmeda");
}

bool CFolders::Init(const QString& executableFolder)
{
    m_program = ProgramFolderFor(executableFolder);
    m_appData = DefaultAppDataFolder();
    m_userData = DefaultUserDataFolder();
    // Only the application data folder is created; the result is false when it cannot be.
    return QDir().mkpath(m_appData);
}

QString CFolders::ManualFile(const QString& languageCode) const
{
    // The language code appears twice, so "de" gives Doku_de/Kalmeda_de.pdf under the program
    // folder.
    return QStringLiteral("%1/Doku_%2/Kalmeda_%2.pdf").arg(m_program, languageCode);
}

QString CFolders::WorkflowFolder(const QString& languageCode) const
{
    return m_appData + QStringLiteral("/Workflows_") + languageCode;
}

QString ProgramFiles::VersionFileName(int version, const char* kind)
{
    // %3.3d pads to three digits: version 3 and kind "X" give the prefix followed by _003_X.
    return QString::asprintf("%s_%3.3d_%s", "Varlix", version, kind);
}

bool ProgramFiles::IsProgramFileName(const QString& fileName)
{
    static const char* const kFixedNames[] = {kSites, kDefaultLists, kDefaultPlots, kOldUserLists, kOldUserPlots, kUserLists, kUserPlots};
    static const char* const kVersionKinds[] = {kMatrixKind, kSupplementKind, kLanguagesKind, kVisibilityBitsKind,
                                                kErrorBitsKind, kStatusBitsKind, kArchKind};
    for (const char* name : kFixedNames) {
        // Compared case-insensitively.
        if (fileName.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    // The version is read back and the name built again, so that only the form the program writes
    // counts ("Varlix_003_...", not "Varlix_3_...").
    static const QRegularExpression versionFile(QStringLiteral("^Varlix_([0-9]+)_"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = versionFile.match(fileName);
    bool isNumber = false;
    // No match leaves isNumber false; a number too large for int also fails toInt, so both return
    // false.
    const int version = match.hasMatch() ? match.captured(1).toInt(&isNumber) : 0;
    if (!isNumber)
        return false;
    for (const char* kind : kVersionKinds) {
        if (fileName.compare(VersionFileName(version, kind), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString EnsureUserDataFolder(QString folder, IUserPrompt& prompt)
{
    // An empty folder skips mkpath and goes straight to the question.
    while (!QFileInfo(folder).isDir()) {
        if (!folder.isEmpty() && QDir().mkpath(folder))
            break;
        // Cancel returns the empty string, which callers get instead of a folder.
        if (prompt.ShowMessage(eMsgButtons::OkCancel, FormatText(LoadUiText(TXT_CANNOT_CREATE_DIR), folder)) != eMsgAnswer::Ok)
            return {};
        QString chosen = prompt.ChooseFolder(LoadUiText(TXT_CHOOSE_USER_DATA_DIR), folder);
        // Trailing slashes are removed, but a lone "/" is kept.
        while (chosen.size() > 1 && chosen.endsWith(u'/'))
            chosen.chop(1);
        // A cancelled chooser keeps the old folder, and the question comes again.
        if (!chosen.isEmpty())
            folder = chosen;
    }
    return folder;
}
