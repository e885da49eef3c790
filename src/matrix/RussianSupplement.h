#pragma once

#include "matrix/MatrixCatalog.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

class CDeviceWerte;

// The Russian supplement of a matrix version: "<matrix file without extension>_ru.dmx", stored
// scrambled, code page 1251, lines "Macro;Unit;Menu Text;Text;Description" ("#" comments,
// "HEAD_<letters>" lines for column headings).
inline constexpr int kSupplementCodePage = 1251;
inline constexpr int kSupplementFieldCount = 5;

// Gives a version its language-2 texts: copies language 1 into language 2 for every definition
// the supplement has not supplied and for the column headings, then reads the supplement file if
// it exists. Returns false with the error (shown by the caller) when the file is unusable.
bool ApplyRussianSupplement(CDeviceWerte& version, const QString& supplementPath, sMatrixLoadError& error);

// Reads the decoded (unscrambled, 8-bit converted) text of a supplement into a version.
bool ReadRussianSupplement(CDeviceWerte& version, QStringView text, const QString& path, sMatrixLoadError& error);

// Braces around a Menu Text field (the translation template writes them) are not part of it.
QStringView StripMenuBraces(QStringView field);
