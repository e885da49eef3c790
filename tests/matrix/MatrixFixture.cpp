/*
 * Builds real matrix folders for the tests. Rows become semicolon-joined texts, and the matrix,
 * language, supplement and visibility files are written with the routines used for installed data.
 * CLoadedCatalogue writes one folder per instance and loads it. File writes are checked with
 * EXPECT_TRUE, so a failed write marks the test failed while the path is still returned.
 */
#include "MatrixFixture.h"

#include "DmxSources.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixVersionLoader.h"
#include "matrix/Scrambler.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace MatrixFixture {

QString sRow::Text() const
{
    // The field order here is the column order of a matrix row, and changing it would shift every
    // column the loader reads.
    return QStringList{coordinate, macro,   registerNumber, registerCount, access,     type,        references, format,
                       minimum,    maximum, defaultValue,   unit,          references2, visibility, blockEnd,   freeText}
        .join(u';');
}

QStringList Rows(std::initializer_list<sRow> rows)
{
    QStringList texts;
    for (const sRow& row : rows)
        texts.append(row.Text());
    return texts;
}

QString MatrixText(const QStringList& rows)
{
    QString text = QString::fromUtf16(kMatrixFirstLine) + QStringLiteral("\r\n");
    for (const QString& row : rows)
        text += row + QStringLiteral("\r\n");
    return text;
}

QString WriteMatrix(const QString& folder, int version, const QStringList& rows)
{
    const QString path = folder + u'/' + CMatrixCatalog::MatrixFileName(version);
    EXPECT_TRUE(TestEnv::WriteFile(path, MatrixFileBytes(MatrixText(rows))));
    return path;
}

QString WriteMatrixBytes(const QString& folder, const QString& name, const QByteArray& unscrambled)
{
    const QString path = folder + u'/' + name;
    QByteArray bytes = unscrambled;
    // The bytes are scrambled in place, so callers pass plain content and the file on disk has the
    // installed form.
    ScrambleDmx(bytes);
    EXPECT_TRUE(TestEnv::WriteFile(path, bytes));
    return path;
}

QString WriteLanguages(const QString& folder, int version, const QStringList& lines)
{
    // A version's side files are named by VersionFileName from the version and the suffix.
    const QString path = folder + u'/' + CMatrixCatalog::VersionFileName(version, "Languages.Csv");
    EXPECT_TRUE(TestEnv::WriteFile(path, LanguagesFileBytes(lines.join(u'\n').toUtf8())));
    return path;
}

QString WriteSupplement(const QString& folder, int version, const QStringList& lines)
{
    const QString path = CMatrixCatalog::SupplementPath(folder + u'/' + CMatrixCatalog::MatrixFileName(version));
    QByteArray bytes;
    // A failed conversion is reported by the expectation, and the file is still written.
    EXPECT_TRUE(SupplementFileBytes(lines.join(u'\n').toUtf8(), bytes));
    EXPECT_TRUE(TestEnv::WriteFile(path, bytes));
    return path;
}

QString WriteVisibility(const QString& folder, int version, const QStringList& classes)
{
    // Each class becomes a Bit_Record whose BitNumber is its index, so VIS_ALL is bit 0 and
    // VIS_SERVICE bit 1.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BitTable_Configuration NumberOfModusRegisters=\"1\">\n";
    for (qsizetype bit = 0; bit < classes.size(); ++bit)
        xml += "  <Bit_Record BitNumber=\"" + QByteArray::number(bit) + "\" MacroName=\"" + classes[bit].toUtf8() + "\"/>\n";
    xml += "</BitTable_Configuration>\n";
    const QString path = folder + u'/' + CMatrixCatalog::VersionFileName(version, "VisibilityBits.xml");
    EXPECT_TRUE(TestEnv::WriteFile(path, xml));
    return path;
}

CLoadedCatalogue::CLoadedCatalogue(const QList<QPair<int, QStringList>>& versions, const QStringList& languages,
                                   const QMap<int, QStringList>& supplements)
    : folder(TestEnv::NewFolder(QStringLiteral("dmx")))
{
    for (const auto& [number, rows] : versions)
        WriteMatrix(folder, number, rows);
    // Only the first listed version gets the text catalogue and the visibility table, and
    // versions.front() needs a non-empty list.
    WriteLanguages(folder, versions.front().first, languages);
    WriteVisibility(folder, versions.front().first, {QStringLiteral("VIS_ALL"), QStringLiteral("VIS_SERVICE")});
    for (auto it = supplements.begin(); it != supplements.end(); ++it)
        WriteSupplement(folder, it.key(), it.value());
    // Clears the once-per-run format report, so each catalogue shows its first bad format on the
    // prompt again.
    CMatrixVersionLoader::ResetFormatReport();
    // A separate fresh app-data folder is passed to every load.
    loaded = catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata")));
}

CDeviceWerte& CLoadedCatalogue::Version(int number) const
{
    // Looks the version up without the newest-version fallback of CMatrixCatalog::Version, so a
    // wrong number fails the test.
    CDeviceWerte* version = catalogue.FindVersion(number);
    EXPECT_NE(version, nullptr) << "version " << number;
    return *version;
}

} // namespace MatrixFixture
