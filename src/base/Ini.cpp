/*
 * Wraps one QSettings object in INI format at a fixed path. Each read and write addresses its
 * value as the section, a "/", and the escaped key, so the section becomes a QSettings group and
 * the key stays a single entry even when it holds slashes. Reads fall back to the caller's default
 * when the value is missing, or when an int cannot be converted. Keys undoes the escaping, and
 * Sync forces pending changes to disk and reports whether that worked.
 */
#include "base/Ini.h"

#include <QStandardPaths>

QString CIni::DefaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Veltran/Kalmeda.ini");
}

CIni::CIni()
    : CIni(DefaultFilePath())
{
}

CIni::CIni(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

CIni::~CIni() = default;

QString CIni::FilePath() const
{
    return m_settings->fileName();
}

namespace {
// QSettings reads "/" and "\\" in a key as group separators; keys such as user names may hold them.
QString EscapeKey(QString key)
{
    // "%" is escaped first: a key that literally holds "%2F" becomes "%252F" and so is not read
    // back as a slash, while "a/b" becomes "a%2Fb".
    return key.replace(u'%', QStringLiteral("%25")).replace(u'/', QStringLiteral("%2F")).replace(u'\\', QStringLiteral("%5C"));
}

QString UnescapeKey(QString key)
{
    // "%25" is undone last, so "%252F" returns to "%2F" and not to "/".
    return key.replace(QStringLiteral("%2F"), QStringLiteral("/")).replace(QStringLiteral("%5C"), QStringLiteral("\\")).replace(QStringLiteral("%25"), QStringLiteral("%"));
}
} // namespace

QString CIni::Path(const QString& section, const QString& key) const
{
    // Only the key is escaped; a slash in the section still opens nested groups.
    return section + u'/' + EscapeKey(key);
}

int CIni::ReadInt(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int value = m_settings->value(Path(section, key)).toInt(&ok);
    // ok stays false for a missing key or text such as "abc", which then yields defaultValue.
    return ok ? value : defaultValue;
}

QString CIni::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QVariant value = m_settings->value(Path(section, key));
    // A stored empty string is valid and comes back empty, not as the default.
    return value.isValid() ? value.toString() : defaultValue;
}

QByteArray CIni::ReadBinary(const QString& section, const QString& key) const
{
    return m_settings->value(Path(section, key)).toByteArray();
}

void CIni::WriteInt(const QString& section, const QString& key, int value)
{
    m_settings->setValue(Path(section, key), value);
}

void CIni::WriteString(const QString& section, const QString& key, const QString& value)
{
    m_settings->setValue(Path(section, key), value);
}

void CIni::WriteBinary(const QString& section, const QString& key, const QByteArray& value)
{
    m_settings->setValue(Path(section, key), value);
}

QStringList CIni::Keys(const QString& section) const
{
    // The group must be closed again, or later Path lookups would be prefixed with the section
    // twice.
    m_settings->beginGroup(section);
    QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (QString& key : keys)
        key = UnescapeKey(key);
    return keys;
}

void CIni::DeleteSection(const QString& section)
{
    m_settings->remove(section);
}

bool CIni::Sync()
{
    m_settings->sync();
    // sync() returns nothing, so success is read from the status afterwards.
    return m_settings->status() == QSettings::NoError;
}
