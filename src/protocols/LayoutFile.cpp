/*
 * Converts between the bytes of a layout file and its lines. DecodeLayout picks the encoding and
 * records it in sLayoutText, so that EncodeLayout can write the lines back the same way.
 * ReadLayoutFile and WriteLayoutFile wrap these two around QFile and QSaveFile.
 */
#include "protocols/LayoutFile.h"

#include "matrix/CodePage.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr int kWindows1252 = 1252;
const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom = QByteArrayLiteral("\xFF\xFE");

bool DecodeUtf8(const QByteArray& bytes, QString* text)
{
    // Stateless: a sequence cut off at the end of the bytes counts as an error instead of being
    // held for a later call, so hasError covers the whole buffer.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeUtf16Le(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}
} // namespace

sLayoutText DecodeLayout(const QByteArray& bytes)
{
    sLayoutText result;
    QString text;
    // Marks are tested first, then a trial UTF-8 decode; only bytes that fail it are read as
    // Windows-1252, so plain ASCII files come out as Utf8.
    if (bytes.startsWith(kUtf16LeBom)) {
        result.encoding = eLayoutEncoding::Utf16LeBom;
        text = DecodeUtf16Le(bytes.mid(kUtf16LeBom.size()));
    } else if (bytes.startsWith(kUtf8Bom)) {
        result.encoding = eLayoutEncoding::Utf8Bom;
        DecodeUtf8(bytes.mid(kUtf8Bom.size()), &text); // invalid bytes become U+FFFD
    } else if (DecodeUtf8(bytes, &text)) {
        result.encoding = eLayoutEncoding::Utf8;
    } else {
        result.encoding = eLayoutEncoding::Windows1252;
        DecodeCodePage(kWindows1252, bytes, text);
    }
    // Splitting on LF and then removing CR handles CRLF and LF alike: "A\r\n\r\nB" splits to
    // "A\r", "\r", "B", becomes "A", "", "B", and the blank one is dropped.
    for (QString& line : text.split(u'\n')) {
        line.remove(u'\r');
        if (!line.trimmed().isEmpty())
            result.lines.append(line);
    }
    return result;
}

QByteArray EncodeLayout(const QStringList& lines, eLayoutEncoding encoding)
{
    QString text;
    for (const QString& line : lines) {
        QString clean = line;
        clean.remove(u'\r');
        clean.replace(u'\n', u' '); // one layout line is one text line
        if (clean.trimmed().isEmpty())
            continue;
        // Every kept line, the last one included, ends in CRLF; embedded LFs were turned into
        // spaces above, so the line count stays the same.
        text += clean + QStringLiteral("\r\n");
    }
    switch (encoding) {
    case eLayoutEncoding::Utf16LeBom: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return kUtf16LeBom + QByteArray(encoder.encode(text));
    }
    case eLayoutEncoding::Windows1252: {
        QByteArray bytes;
        // When EncodeCodePage fails on a character outside Windows-1252, the break falls through
        // to the UTF-8 return below.
        if (EncodeCodePage(kWindows1252, text, bytes))
            return bytes;
        break; // a character the code page lacks: UTF-8 keeps it
    }
    case eLayoutEncoding::Utf8Bom:
        return kUtf8Bom + text.toUtf8();
    case eLayoutEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool ReadLayoutFile(const QString& path, sLayoutText* text)
{
    QFile file(path);
    // A file that cannot be opened leaves *text unchanged.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = DecodeLayout(file.readAll());
    return true;
}

bool WriteLayoutFile(const QString& path, const sLayoutText& text, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(EncodeLayout(text.lines, text.encoding));
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
