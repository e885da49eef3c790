#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// Reading the text files of the matrix folder: matrix files, their supplements and the text
// catalogue.

// Reads a whole file. On failure returns false with the message to show: "Kann %s nicht
// öffnen" or "Fehler beim Lesen" (followed by a CR and the path when the system reports an
// error).
bool ReadMatrixFolderFile(const QString& path, QByteArray& bytes, QString& message);

// UTF-16 little-endian text that must start with the byte-order mark: returns false without it;
// otherwise the text without the mark, cut at the first U+0000.
bool DecodeUtf16WithBom(const QByteArray& bytes, QString& text);
QByteArray EncodeUtf16WithBom(QStringView text);

// Walks the lines of a text: each ends with LF, one CR before the LF is dropped; the text after
// the last LF is a line only when it is not empty. Line numbers are 1-based.
class CTextLines
{
public:
    explicit CTextLines(QStringView text, int firstLineNumber = 1)
        : m_text(text)
        , m_nextLineNumber(firstLineNumber)
    {
    }
    bool Next(QStringView& line);
    // The number of the line Next returned last.
    int LineNumber() const { return m_nextLineNumber - 1; }

private:
    QStringView m_text;
    qsizetype m_position = 0;
    int m_nextLineNumber;
};

// The fields of a matrix or supplement line: split at every ";", spaces trimmed at both ends of
// each field, an empty first field dropped.
using MatrixFields = QVarLengthArray<QStringView, 20>;
void SplitMatrixFields(QStringView line, MatrixFields& fields);
