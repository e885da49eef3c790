/*
 * Turns matrix-folder files into text. ReadMatrixFolderFile reads a file's bytes and, on failure,
 * gives a message ready to show. DecodeUtf16WithBom and EncodeUtf16WithBom convert UTF-16
 * little-endian text that starts with the bytes FF FE. CTextLines walks the text line by line, and
 * SplitMatrixFields splits each line into its ";" fields.
 */
#include "matrix/MatrixFileText.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "matrix/MatrixTexts.h"

#include <QFile>

bool ReadMatrixFolderFile(const QString& path, QByteArray& bytes, QString& message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        message = FormatText(LoadUiText(TXT_MX_CANNOT_OPEN), path);
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        // The path is placed on its own line, after a CR.
        message = LoadUiText(TXT_MX_READ_ERROR) + u'\r' + path;
        return false;
    }
    return true;
}

bool DecodeUtf16WithBom(const QByteArray& bytes, QString& text)
{
    // Halving drops an odd last byte. With fewer than two bytes, units is 0 and the check returns
    // before data is read.
    const qsizetype units = bytes.size() / 2;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (units < 1 || data[0] != 0xFF || data[1] != 0xFE)
        return false;
    text.resize(units - 1);
    QChar* out = text.data();
    qsizetype length = 0;
    for (qsizetype i = 1; i < units; ++i) {
        const char16_t unit = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        // Decoding stops at the first zero unit, so the bytes FF FE 41 00 00 00 42 00 give "A".
        if (unit == 0)
            break;
        out[length++] = QChar(unit);
    }
    text.truncate(length);
    return true;
}

QByteArray EncodeUtf16WithBom(QStringView text)
{
    QByteArray bytes;
    // Two bytes per unit plus two for the mark, with no terminator. The result decodes back to the
    // same text unless the text holds U+0000.
    bytes.resize(2 * (text.size() + 1));
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    out[0] = 0xFF;
    out[1] = 0xFE;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        out[2 * i + 2] = uchar(unit & 0xFF);
        out[2 * i + 3] = uchar(unit >> 8);
    }
    return bytes;
}

bool CTextLines::Next(QStringView& line)
{
    if (m_position >= m_text.size())
        return false;
    qsizetype end = m_text.indexOf(u'\n', m_position);
    qsizetype next = end + 1;
    if (end < 0) {
        end = m_text.size();
        next = end;
    }
    else if (end > m_position && m_text[end - 1] == u'\r') {
        --end;
    }
    line = m_text.mid(m_position, end - m_position);
    // A text ending in LF leaves m_position at the size, so no empty line follows it.
    m_position = next;
    ++m_nextLineNumber;
    return true;
}

void SplitMatrixFields(QStringView line, MatrixFields& fields)
{
    fields.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = line.indexOf(u';', start);
        fields.append(line.mid(start, (end < 0 ? line.size() : end) - start).trimmed());
        if (end < 0)
            break;
        start = end + 1;
    }
    // Only the first empty field is dropped: "; A-1 ;x" gives "A-1" and "x", and an empty line
    // gives no fields.
    if (!fields.isEmpty() && fields.front().isEmpty())
        fields.remove(0);
}
