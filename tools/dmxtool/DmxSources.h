#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Turning the plain, reviewable sources of the matrix data into the files the program reads,
// and back. Used by dmxtool and by tests that need real matrix files.
//
// Sources (UTF-8, lines starting with "#" are source comments unless said otherwise):
//  - matrix source: every other non-empty line is "VERSIONS;<the 16 matrix fields>", VERSIONS a
//    comma-separated list of version numbers and ranges ("3-5", "4,5", "5");
//  - text catalogue source: lines in the catalogue's own format;
//  - supplement source: lines in the supplement's own format ("#" lines are kept: the supplement
//    knows comments itself).

// One matrix row of the source with the versions it belongs to.
struct sMatrixSourceRow
{
    QList<int> versions;
    QString row;    // the 16 fields as written
    int sourceLine; // 1-based line number in the source
};

struct sMatrixSource
{
    QList<sMatrixSourceRow> rows;
    QList<int> versions; // every version named anywhere, ascending
};

// A matrix file of one version built from the source, before scrambling: the text and, per line
// of the text, the source line it came from (0 for the first line).
struct sBuiltMatrix
{
    QString text;
    QList<int> sourceLines;
};

// Parses a VERSIONS field ("3-5,7"); false for anything else or numbers outside 0..999.
bool ParseVersionList(const QString& field, QList<int>& versions);
// Parses a matrix source; on failure returns false with "line N: problem" in error.
bool ParseMatrixSource(const QByteArray& utf8, sMatrixSource& source, QString& error);
// The matrix file text of a version: the fixed first line, then its rows, CR LF line ends.
sBuiltMatrix BuildMatrixText(const sMatrixSource& source, int version);

// A matrix file: UTF-16 LE with byte-order mark, scrambled.
QByteArray MatrixFileBytes(const QString& text);
// A text catalogue file from its source: "#" lines dropped, CR LF, UTF-16 LE with byte-order mark.
QByteArray LanguagesFileBytes(const QByteArray& utf8);
// A supplement file from its source: CR LF, code page 1251, scrambled. False when a character has
// no code in code page 1251.
bool SupplementFileBytes(const QByteArray& utf8, QByteArray& bytes);

// A scrambled file back as readable UTF-8 text: a matrix file (UTF-16 with byte-order mark) or a
// supplement (code page 1251).
QByteArray UnscrambledText(const QByteArray& scrambled);

// Builds the installed matrix data from a source folder into an output folder: per version the
// matrix file, the text catalogue, the supplement (where "Varlix_%3.3d_Matrix_ru.src" exists) and
// the bit tables and archive description (copied from "ErrorBits.xml" etc. where present).
// Files of an earlier build that the sources no longer produce are removed. Returns false with a
// message on the first problem; written lists the files written.
bool BuildMatrixData(const QString& sourceFolder, const QString& outputFolder, QStringList& written, QString& error);

// Source file names in the source folder.
inline constexpr char kMatrixSourceName[] = "Varlix_Matrix.src";
inline constexpr char kLanguagesSourceName[] = "Varlix_Languages.src";
QString SupplementSourceName(int version);
