#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// 8-bit code pages of the device's files (1251 for the Russian supplement, 437 for the device's
// character registers) and of CSV recordings (1252 or 1251), converted with iconv.

// Decodes 8-bit text; a byte the code page does not define becomes U+FFFD. Returns false only
// when the code page is not available.
bool DecodeCodePage(int codePage, const QByteArray& bytes, QString& text);
// Encodes text; false when a character has no code in the code page (or the code page is not
// available).
bool EncodeCodePage(int codePage, QStringView text, QByteArray& bytes);
// Encodes text for a file that must be written whole: a character the code page lacks becomes
// "?", so that a name in another script never loses the whole line.
QByteArray EncodeCodePageReplacing(int codePage, QStringView text);
