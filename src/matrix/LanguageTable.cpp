/*
 * Reads the text catalogue into six parallel columns, with a hash from each key to its row. Load
 * reads the file, decodes it as UTF-16 with byte-order mark and hands the text to Parse. Parse
 * splits each line into quoted fields and keeps a line only when it has exactly seven fields; the
 * first field is the key. Entry reads column 2*language+kind and falls back to the other kind of
 * the same language when that entry is empty.
 */
#include "matrix/LanguageTable.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "matrix/MatrixFileText.h"
#include "matrix/MatrixTexts.h"

namespace {
// One key, then a text and a description for each of three languages; one more than kColumns.
constexpr int kFieldsPerRow = 7;
} // namespace

bool CLanguageTable::Load(const QString& path)
{
    Clear();
    QByteArray bytes;
    QString message;
    if (!ReadMatrixFolderFile(path, bytes, message)) {
        ShowMessage(message);
        return false;
    }
    QString text;
    if (!DecodeUtf16WithBom(bytes, text)) {
        ShowMessage(FormatText(LoadUiText(TXT_MX_FILE_INVALID), path));
        return false;
    }
    Parse(text);
    return true;
}

// Only text between pairs of quotes counts: separators and anything else outside quotes are
// ignored, and a quote cannot be escaped inside a field. Example: "a";"";"b" gives a, an empty
// field and b. A line without quotes gives true with no fields.
bool CLanguageTable::SplitLine(QStringView line, QList<QStringView>& fields)
{
    fields.clear();
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = line.indexOf(u'"', position);
        if (open < 0)
            return true;
        const qsizetype close = line.indexOf(u'"', open + 1);
        if (close < 0)
            return false;
        fields.append(line.mid(open + 1, close - open - 1));
        position = close + 1;
    }
}

void CLanguageTable::Parse(QStringView text)
{
    Clear();
    CTextLines lines(text);
    QStringView line;
    QList<QStringView> fields;
    while (lines.Next(line)) {
        // Empty lines, lines with an open quote and lines with another field count are skipped
        // silently.
        if (!SplitLine(line, fields) || fields.size() != kFieldsPerRow)
            continue;
        const int row = int(m_columns[0].size());
        // A duplicate key points to its last row; the earlier row stays in the columns and can
        // only be reached through Entry.
        m_rows.insert(fields[0].toString(), row);
        for (int column = 0; column < kColumns; ++column)
            m_columns[column].append(fields[column + 1].toString());
    }
    // Rows are added only in this loop, so the spare capacity left by appending is released.
    for (QList<QString>& column : m_columns)
        column.squeeze();
}

void CLanguageTable::Clear()
{
    m_rows.clear();
    for (QList<QString>& column : m_columns)
        column.clear();
}

QString CLanguageTable::Entry(int row, int language, int kind) const
{
    if (row < 0 || row >= RowCount() || language < 0 || language > 2 || kind < 0 || kind > 1)
        return QString();
    const QString& entry = m_columns[2 * language + kind][row];
    // Example: language 1 and kind 1 read column 3; when that entry is empty, column 2, the text
    // of the same language, is returned.
    return entry.isEmpty() ? m_columns[2 * language + 1 - kind][row] : entry;
}

QString CLanguageTable::Lookup(QStringView key, int language, int kind) const
{
    return Entry(Row(key.toString()), language, kind);
}

QString CLanguageTable::LookupOrKey(const QString& key, int language, int kind) const
{
    const QString entry = Entry(Row(key), language, kind);
    return entry.isEmpty() ? key : entry;
}
