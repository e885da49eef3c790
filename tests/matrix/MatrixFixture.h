#pragma once

#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class CDeviceWerte;

// Real matrix folders for tests, built with the same routines as the installed data.
namespace MatrixFixture {

// One matrix row with sensible defaults; tests change the fields they are about.
struct sRow
{
    QString coordinate = QStringLiteral("A-1");
    QString macro = QStringLiteral("Value");
    QString registerNumber = QStringLiteral("100");
    QString registerCount = QStringLiteral("1");
    QString access = QStringLiteral("A");
    QString type = QStringLiteral("uint16_t");
    QString references = QStringLiteral("*");
    QString format = QStringLiteral("%u");
    QString minimum = QStringLiteral("0");
    QString maximum = QStringLiteral("100");
    QString defaultValue = QStringLiteral("0");
    QString unit{};
    QString references2 = QStringLiteral("*");
    QString visibility = QStringLiteral("VIS_ALL");
    QString blockEnd = QStringLiteral("0");
    QString freeText{};

    QString Text() const;
};

// The fixed first line and the rows, CR LF.
QString MatrixText(const QStringList& rows);
QStringList Rows(std::initializer_list<sRow> rows);

// Writes "Varlix_NNN_Matrix.dmx" (scrambled UTF-16 LE); returns its path.
QString WriteMatrix(const QString& folder, int version, const QStringList& rows);
// Writes a matrix file with exactly this unscrambled content.
QString WriteMatrixBytes(const QString& folder, const QString& name, const QByteArray& unscrambled);
// Writes the text catalogue of a version from catalogue lines.
QString WriteLanguages(const QString& folder, int version, const QStringList& lines);
// Writes the Russian supplement of a version from its lines (UTF-8 in, code page 1251 out).
QString WriteSupplement(const QString& folder, int version, const QStringList& lines);
// Writes a visibility table with these classes (bit n for the n-th name).
QString WriteVisibility(const QString& folder, int version, const QStringList& classes);

// A catalogue loaded from a fresh folder: one matrix file per version (the first listed is the
// newest and gets the text catalogue and the visibility classes "VIS_ALL" and "VIS_SERVICE"), and
// the Russian supplements given. Messages are recorded, not shown.
class CLoadedCatalogue
{
public:
    explicit CLoadedCatalogue(const QList<QPair<int, QStringList>>& versions, const QStringList& languages = {},
                              const QMap<int, QStringList>& supplements = {});
    // The version with this number; fails the test when there is none.
    CDeviceWerte& Version(int number) const;

    QString folder;
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    bool loaded = false;
};

} // namespace MatrixFixture

