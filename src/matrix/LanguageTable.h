#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// The text catalogue of the device's macros, menu keys, bits and archives: per key a text and a
// description in German, English and Russian. Read from "Varlix_%3.3d_Languages.Csv" (UTF-16 LE
// with byte-order mark; lines of seven quoted fields separated by ";").
class CLanguageTable
{
public:
    enum eKind : int { KIND_TEXT = 0, KIND_DESCRIPTION = 1 };

    // Replaces all rows with those of the file. Shows "Kann %s nicht  öffnen", "Fehler beim
    // Lesen" or "File %s ungültig" and returns false (the table is then empty) when the file
    // cannot be used.
    bool Load(const QString& path);
    // Replaces all rows with those of a text (without byte-order mark).
    void Parse(QStringView text);

    // The entry of a key (case-sensitive) in a language (0..2) of a kind (text or description).
    // An empty entry falls back to the other kind of the same language; a key without row, or a
    // language or kind out of range, gives an empty text.
    QString Lookup(QStringView key, int language, int kind) const;
    // The same, with the key itself where the result is empty (how matrix values are named).
    QString LookupOrKey(const QString& key, int language, int kind) const;

    // The row of a key, -1 when the key has none; the entry of a row, with the fallback above.
    int Row(const QString& key) const { return m_rows.value(key, -1); }
    QString Entry(int row, int language, int kind) const;

    int RowCount() const { return int(m_columns[0].size()); }
    bool IsEmpty() const { return m_columns[0].isEmpty(); }
    void Clear();

    // Splits one catalogue line into its quoted fields; false when a quote is not closed.
    static bool SplitLine(QStringView line, QList<QStringView>& fields);

private:
    static constexpr int kColumns = 6;
    QHash<QString, int> m_rows;
    QList<QString> m_columns[kColumns];
};
