/*
 * Converts the plain matrix sources into the files the program loads, and back. ParseMatrixSource
 * splits each line into a version list and a row, and BuildMatrixText picks one version's rows
 * after a fixed first line, recording where each came from. MatrixFileBytes then encodes and
 * scrambles the text. BuildMatrixData runs this for every version, together with the text
 * catalogue, the supplement and the copied tables, then deletes installed files it did not write.
 * UnscrambledText turns a scrambled file back into readable text.
 */
#include "DmxSources.h"

#include "base/Folders.h"
#include "matrix/CodePage.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"
#include "matrix/MatrixVersionLoader.h"
#include "matrix/RussianSupplement.h"
#include "matrix/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {
// Highest version number that ParseVersionList accepts.
constexpr int kMaxVersionNumber = 999;
// Source files copied unchanged under each version's file name, for every version.
constexpr const char* kCopiedKinds[] = {ProgramFiles::kErrorBitsKind, ProgramFiles::kStatusBitsKind, ProgramFiles::kVisibilityBitsKind,
                                        ProgramFiles::kArchKind};

// The lines of a UTF-8 source without their line ends.
QStringList SourceLines(const QByteArray& utf8)
{
    QString text = QString::fromUtf8(utf8);
    // A leading byte-order mark is removed so it does not become part of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Every line is kept, comments and blank ones too, so list index i is source line i + 1.
    QStringList lines;
    CTextLines reader(text);
    QStringView line;
    while (reader.Next(line))
        lines.append(line.toString());
    return lines;
}

bool ReadFile(const QString& path, QByteArray& bytes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    bytes = file.readAll();
    return true;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any earlier file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
} // namespace

QString SupplementSourceName(int version)
{
    // The version is zero-padded to three digits: 7 gives "_007_" in the name.
    return QString::asprintf("Varlix_%3.3d_Matrix_ru.src", version);
}

bool ParseVersionList(const QString& field, QList<int>& versions)
{
    versions.clear();
    // Each comma-separated part is one number or a "first-last" range; for "3-5,7" the result is
    // 3, 4, 5, 7.
    for (const QString& part : field.split(u',')) {
        const QStringList range = part.trimmed().split(u'-');
        bool okFirst = false;
        // Only a single number needs no second part, so okLast starts true just in that case.
        bool okLast = range.size() == 1;
        const int first = range.front().trimmed().toInt(&okFirst);
        const int last = range.size() == 2 ? range.back().trimmed().toInt(&okLast) : first;
        // Fails on "1-2-3", on "5-3", on empty or non-numeric parts, and on a leading minus, which
        // splits into an empty first part.
        if (range.size() > 2 || !okFirst || !okLast || first < 0 || last > kMaxVersionNumber || first > last)
            return false;
        for (int version = first; version <= last; ++version) {
            // Overlaps such as "3-5,4" keep each version once.
            if (!versions.contains(version))
                versions.append(version);
        }
    }
    // Sorted, so the order of the parts does not matter.
    std::sort(versions.begin(), versions.end());
    return !versions.isEmpty();
}

bool ParseMatrixSource(const QByteArray& utf8, sMatrixSource& source, QString& error)
{
    source = {};
    const QStringList lines = SourceLines(utf8);
    QSet<int> all;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Only a "#" as the very first character makes a comment; after leading spaces it starts
        // an ordinary line.
        if (line.startsWith(u'#') || line.trimmed().isEmpty())
            continue;
        const qsizetype separator = line.indexOf(u';');
        // The row is everything after the first ";", and it keeps the 1-based source line for
        // error messages.
        sMatrixSourceRow row{{}, line.mid(separator + 1), int(i + 1)};
        // A line without ";" is rejected here, before its row, which would then be the whole line,
        // is used.
        if (separator < 0 || !ParseVersionList(line.left(separator), row.versions)) {
            error = QStringLiteral("line %1: the line does not start with a version list such as \"3-5;\" or \"4,5;\"").arg(i + 1);
            return false;
        }
        for (int version : std::as_const(row.versions))
            all.insert(version);
        source.rows.append(row);
    }
    // The union of all rows' versions, ascending, decides which files get built.
    source.versions = QList<int>(all.begin(), all.end());
    std::sort(source.versions.begin(), source.versions.end());
    return true;
}

sBuiltMatrix BuildMatrixText(const sMatrixSource& source, int version)
{
    sBuiltMatrix built;
    built.text = QString::fromUtf16(kMatrixFirstLine) + QStringLiteral("\r\n");
    // The fixed first line maps to 0, so sourceLines[n - 1] is the source line of built line n.
    built.sourceLines.append(0);
    for (const sMatrixSourceRow& row : source.rows) {
        // Rows keep source order; a row listed for several versions appears in each of their
        // files.
        if (!row.versions.contains(version))
            continue;
        built.text += row.row + QStringLiteral("\r\n");
        built.sourceLines.append(row.sourceLine);
    }
    return built;
}

QByteArray MatrixFileBytes(const QString& text)
{
    QByteArray bytes = EncodeUtf16WithBom(text);
    // Scrambling runs after encoding, over the whole byte array including the byte-order mark.
    ScrambleDmx(bytes);
    return bytes;
}

QByteArray LanguagesFileBytes(const QByteArray& utf8)
{
    QString text;
    for (const QString& line : SourceLines(utf8)) {
        // Comment lines are dropped and blank lines kept; the result is not scrambled.
        if (!line.startsWith(u'#'))
            text += line + QStringLiteral("\r\n");
    }
    return EncodeUtf16WithBom(text);
}

bool SupplementFileBytes(const QByteArray& utf8, QByteArray& bytes)
{
    // Every line, "#" ones included, stays in order, so line n of the built supplement is line n
    // of its source.
    const QString text = SourceLines(utf8).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Fails when a character cannot be encoded in the supplement code page.
    if (!EncodeCodePage(kSupplementCodePage, text, bytes))
        return false;
    ScrambleDmx(bytes);
    return true;
}

QByteArray UnscrambledText(const QByteArray& scrambled)
{
    QByteArray bytes = scrambled;
    // The same ScrambleDmx call is run over a copy to get the plain bytes back; bytes that are not
    // UTF-16 with a byte-order mark are read as the supplement code page.
    ScrambleDmx(bytes);
    QString text;
    if (!DecodeUtf16WithBom(bytes, text))
        DecodeCodePage(kSupplementCodePage, bytes, text);
    return text.toUtf8();
}

bool BuildMatrixData(const QString& sourceFolder, const QString& outputFolder, QStringList& written, QString& error)
{
    written.clear();
    const QString matrixSourcePath = sourceFolder + u'/' + QLatin1StringView(kMatrixSourceName);
    QByteArray matrixSource;
    // The matrix source is read and parsed before the output folder is created, so a bad source
    // leaves the output untouched.
    if (!ReadFile(matrixSourcePath, matrixSource, error))
        return false;
    sMatrixSource source;
    if (!ParseMatrixSource(matrixSource, source, error)) {
        error = matrixSourcePath + QStringLiteral(": ") + error;
        return false;
    }
    QByteArray languagesSource;
    const QString languagesPath = sourceFolder + u'/' + QLatin1StringView(kLanguagesSourceName);
    // The text catalogue source is optional; when present, the same bytes are written for every
    // version.
    const bool hasLanguages = QFileInfo::exists(languagesPath);
    if (hasLanguages && !ReadFile(languagesPath, languagesSource, error))
        return false;
    if (!QDir().mkpath(outputFolder)) {
        error = QStringLiteral("cannot create ") + outputFolder;
        return false;
    }

    const auto write = [&](const QString& name, const QByteArray& bytes) {
        // The name is recorded before the write, so on failure written ends with the file that
        // failed.
        written.append(name);
        return WriteFile(outputFolder + u'/' + name, bytes, error);
    };
    for (int version : std::as_const(source.versions)) {
        if (!write(CMatrixCatalog::MatrixFileName(version), MatrixFileBytes(BuildMatrixText(source, version).text)))
            return false;
        if (hasLanguages
            && !write(CMatrixCatalog::VersionFileName(version, ProgramFiles::kLanguagesKind), LanguagesFileBytes(languagesSource)))
            return false;
        const QString supplementPath = sourceFolder + u'/' + SupplementSourceName(version);
        if (QFileInfo::exists(supplementPath)) {
            QByteArray utf8;
            QByteArray bytes;
            if (!ReadFile(supplementPath, utf8, error))
                return false;
            if (!SupplementFileBytes(utf8, bytes)) {
                error = supplementPath + QStringLiteral(": a character has no code in code page 1251");
                return false;
            }
            // The supplement's name follows from the matrix file name through SupplementPath; only
            // its file name is kept, placed in the output folder.
            if (!write(QFileInfo(CMatrixCatalog::SupplementPath(CMatrixCatalog::MatrixFileName(version))).fileName(), bytes))
                return false;
        }
        for (const char* kind : kCopiedKinds) {
            const QString copied = sourceFolder + u'/' + QLatin1StringView(kind);
            QByteArray bytes;
            // A missing copied source is skipped, but a failed read or write stops the build.
            if (QFileInfo::exists(copied)
                && (!ReadFile(copied, bytes, error) || !write(CMatrixCatalog::VersionFileName(version, kind), bytes)))
                return false;
        }
    }
    // Versions that left the sources must not stay installed.
    const QStringList previous = QDir(outputFolder).entryList({QStringLiteral("Varlix_*")}, QDir::Files);
    // Reached only when every write succeeded, so a failed build removes nothing; any file
    // matching the pattern that this run did not write, such as a dropped version, is deleted.
    for (const QString& name : previous) {
        if (!written.contains(name))
            QFile::remove(outputFolder + u'/' + name);
    }
    return true;
}
