#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The per-user settings store: an INI file (organisation "Veltran", application "Kalmeda")
// with one group per section. QSettings writes it through a temporary file and a rename.
class CIni
{
public:
    // The store in the user's configuration folder (~/.config/Veltran/Kalmeda.ini).
    CIni();
    // A store at an explicit path (tests, tools).
    explicit CIni(const QString& filePath);
    ~CIni();

    QString FilePath() const;

    int ReadInt(const QString& section, const QString& key, int defaultValue) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    QByteArray ReadBinary(const QString& section, const QString& key) const;

    void WriteInt(const QString& section, const QString& key, int value);
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteBinary(const QString& section, const QString& key, const QByteArray& value);

    QStringList Keys(const QString& section) const;
    void DeleteSection(const QString& section);

    // Writes pending changes; returns false when the file could not be written.
    bool Sync();

    static QString DefaultFilePath();

private:
    QString Path(const QString& section, const QString& key) const;
    std::unique_ptr<QSettings> m_settings;
};
