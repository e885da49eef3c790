#include "base/MachineConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <optional>

#include <unistd.h>

namespace {
const QByteArray kSection = QByteArrayLiteral("settings");
const QString kFileInFolder = QStringLiteral("/Veltran/Orbisk.ini");
const QString kDefaultFolder = QStringLiteral("/etc/xdg");

// $XDG_CONFIG_DIRS without the relative entries, which the variable must not hold.
QStringList ConfigFolders()
{
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    if (folders.isEmpty())
        folders << kDefaultFolder;
    return folders;
}

// The name of the section a line opens; nothing for any other line.
std::optional<QByteArray> SectionOpenedBy(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool SetsKey(const QByteArray& line, const QByteArray& key)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 && line.left(equals).trimmed() == key;
}

// The INI text with key=value in section "settings": the key's line is replaced (a repetition
// of it, which would take precedence when read, is dropped), else the line goes after the
// section's last line, else a new section is appended. All other lines stay as they are.
QByteArray WithSetting(const QByteArray& text, const QByteArray& key, const QByteArray& value)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    const QByteArray setting = key + '=' + value;
    QList<QByteArray> result;
    bool inSection = false;
    bool set = false;
    qsizetype sectionEnd = -1; // where a new line of the section goes
    for (const QByteArray& line : lines) {
        if (const std::optional<QByteArray> section = SectionOpenedBy(line)) {
            inSection = *section == kSection;
            result << line;
            if (inSection)
                sectionEnd = result.size();
            continue;
        }
        if (inSection && SetsKey(line, key)) {
            if (!set)
                result << setting;
            set = true;
            sectionEnd = result.size();
            continue;
        }
        result << line;
        if (inSection && !line.trimmed().isEmpty())
            sectionEnd = result.size();
    }
    if (!set && sectionEnd >= 0) {
        result.insert(sectionEnd, setting);
    } else if (!set) {
        if (!result.isEmpty() && !result.last().trimmed().isEmpty())
            result << QByteArray();
        result << '[' + kSection + ']' << setting;
    }
    return result.join('\n') + '\n';
}

bool Allowed(const QString& path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

// Whether missing rights keep the user from changing the file: the file itself, else its
// folder judged at the folder's nearest existing part.
bool LacksRightsFor(const QString& file)
{
    if (QFileInfo::exists(file) && !Allowed(file, R_OK | W_OK))
        return true;
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    return QFileInfo(folder).isDir() && !Allowed(folder, W_OK | X_OK);
}
} // namespace

QStringList MachineConfigFiles()
{
    QStringList files;
    for (const QString& folder : ConfigFolders())
        files << folder + kFileInFolder;
    return files;
}

QString MachineConfigFileToWrite()
{
    return ConfigFolders().first() + kFileInFolder;
}

QString MachineSetting(const QString& key, const QStringList& files)
{
    for (const QString& path : files) {
        if (!QFileInfo::exists(path))
            continue;
        const QVariant value = QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(kSection) + u'/' + key);
        if (value.isValid())
            return value.toString();
    }
    return QString();
}

int MachineDefaultLanguage(const QStringList& files)
{
    bool ok = false;
    const int language = MachineSetting(QStringLiteral("Sprache"), files).toInt(&ok);
    return ok ? language : -1;
}

eMachineWrite WriteMachineSetting(const QString& file, const QString& key, const QString& value, QString* error)
{
    static const QRegularExpression plainWord(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]+")));
    if (!plainWord.match(key).hasMatch() || !plainWord.match(value).hasMatch()) {
        *error = QStringLiteral("\"%1=%2\" is no plain setting").arg(key, value);
        return eMachineWrite::Failed;
    }
    const QString folder = QFileInfo(file).absolutePath();
    const auto fail = [&](const QString& what) {
        *error = what;
        return LacksRightsFor(file) ? eMachineWrite::NoRights : eMachineWrite::Failed;
    };

    // Every user's program reads the file: a new folder and file are readable by all.
    const bool newFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    if (newFolder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    const bool newFile = !QFileInfo::exists(file);
    QByteArray text;
    if (!newFile) {
        QFile current(file);
        if (!current.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(file, current.errorString()));
        text = current.readAll();
    }
    QSaveFile saved(file);
    if (!saved.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(file, saved.errorString()));
    saved.write(WithSetting(text, key.toLatin1(), value.toLatin1()));
    if (!saved.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(file, saved.errorString()));
    if (newFile)
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return eMachineWrite::Written;
}
