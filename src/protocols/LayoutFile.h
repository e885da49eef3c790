#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading and writing protocol layout files. A file is read as UTF-16LE or UTF-8 when it starts
// with that byte-order mark, else as UTF-8 when its bytes are valid UTF-8, else as Windows-1252
// (older files). Writing keeps the encoding the file was read in, except that text Windows-1252
// cannot hold is written in UTF-8; new files are UTF-8 without a byte-order mark.
enum class eLayoutEncoding { Utf8, Utf8Bom, Utf16LeBom, Windows1252 };

struct sLayoutText
{
    QStringList lines;
    eLayoutEncoding encoding = eLayoutEncoding::Utf8;
};

// The lines of the bytes of a layout file: carriage returns removed, blank lines dropped (they
// are not layout lines and would print as invalid ones).
sLayoutText DecodeLayout(const QByteArray& bytes);
// The bytes of a layout file: one line each, "\r\n" line ends, no blank line at the end.
QByteArray EncodeLayout(const QStringList& lines, eLayoutEncoding encoding);

// False when the file cannot be read.
bool ReadLayoutFile(const QString& path, sLayoutText* text);
// Writes through a temporary file and a rename; false with the system's reason in *error.
bool WriteLayoutFile(const QString& path, const sLayoutText& text, QString* error);
