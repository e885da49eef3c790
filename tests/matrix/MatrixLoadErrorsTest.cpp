/*
 * Checks how CMatrixCatalog::LoadAll judges matrix files and the folder holding them. Each
 * sInvalidFile case writes one broken file for version 5. The load must then fail with a single
 * prompt naming the file, and LastError must carry that path and the error line. One valid file
 * exercises the edges of the format: LF-only rows, comment lines, a trimmed empty first field and
 * text after a NUL. The folder tests cover which file names count as versions, a one-digit name
 * opened under its three-digit name, and the cap of 32 versions.
 */
#include "MatrixFixture.h"

#include "DmxSources.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"
#include "matrix/MatrixVersionLoader.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using MatrixFixture::sRow;

namespace {
struct sInvalidFile
{
    const char* name;
    QByteArray unscrambled; // the file content after unscrambling
    int line;               // line of the problem, 0 when not tied to a line
};

// Valid matrix text is UTF-16 with a byte-order mark. The cases below reject both a missing mark
// and a big-endian mark.
QByteArray Utf16(const QString& text)
{
    return EncodeUtf16WithBom(text);
}

QByteArray WithRows(const QStringList& rows)
{
    return Utf16(MatrixFixture::MatrixText(rows));
}

QByteArray WithRow(const sRow& row)
{
    return WithRows({sRow{.coordinate = "A-1", .macro = "First"}.Text(), row.Text()});
}

const QString kFirstLine = QString::fromUtf16(kMatrixFirstLine);

std::vector<sInvalidFile> InvalidFiles()
{
    // A default sRow is a valid row of 16 semicolon-separated fields. section(u';', 0, 14) keeps
    // its first 15.
    const QString good = sRow{}.Text();
    return {
        {"no byte-order mark", MatrixFixture::MatrixText({good}).toUtf8(), 0},
        {"big-endian text", QByteArray("\xFE\xFF", 2) + MatrixFixture::MatrixText({good}).toUtf8(), 0},
        {"first line differs", Utf16(kFirstLine.left(69) + QStringLiteral("\r\n") + good + QStringLiteral("\r\n")), 1},
        {"first line with one semicolon more", Utf16(kFirstLine + QStringLiteral(";\r\n") + good), 1},
        {"no CR at all", Utf16(kFirstLine + QStringLiteral("\n") + good + QStringLiteral("\n")), 1},
        {"empty line between rows", WithRows({good, QString(), sRow{.macro = "Other"}.Text()}), 3},
        // 16 fields written, but the empty first one is dropped
        {"row beginning with a semicolon", WithRows({QStringLiteral(";") + good.section(u';', 0, 14)}), 2},
        {"15 fields", WithRows({good.section(u';', 0, 14)}), 2},
        {"17 fields", WithRows({good + QStringLiteral(";extra")}), 2},
        {"register number not a number", WithRow({.registerNumber = "1x"}), 3},
        {"register number empty", WithRow({.registerNumber = ""}), 3},
        {"coordinate in lower case", WithRow({.coordinate = "c-1"}), 3},
        {"coordinate with three letters", WithRow({.coordinate = "ABC-1"}), 3},
        {"coordinate without hyphen", WithRow({.coordinate = "C12"}), 3},
        {"coordinate without number", WithRow({.coordinate = "C-"}), 3},
        {"coordinate with a letter number", WithRow({.coordinate = "C-x"}), 3},
        {"coordinate with a negative number", WithRow({.coordinate = "C--1"}), 3},
        {"empty macro", WithRow({.macro = ""}), 3},
        {"register count 21", WithRow({.registerCount = "21"}), 3},
        {"register count abc", WithRow({.registerCount = "abc"}), 3},
        {"register count -1", WithRow({.registerCount = "-1"}), 3},
        {"access category X", WithRow({.access = "X"}), 3},
        {"access category of two letters", WithRow({.access = "AE"}), 3},
        {"access category in lower case", WithRow({.access = "a"}), 3},
        {"type name unknown", WithRow({.type = "uint8_t"}), 3},
        {"type name with another case", WithRow({.type = "Float"}), 3},
        {"empty format of uint16_t", WithRow({.format = ""}), 3},
        {"empty format of float", WithRow({.type = "float", .format = ""}), 3},
        {"block end register not a number", WithRow({.blockEnd = "end"}), 3},
        {"heading Pfad 9", WithRow({.coordinate = "B-0", .macro = "Pfad 9", .registerNumber = "-1"}), 3},
        {"heading Pfad 0", WithRow({.coordinate = "B-0", .macro = "Pfad 0", .registerNumber = "-1"}), 3},
        {"heading Pfad -1 on a kept row", WithRow({.coordinate = "B-0", .macro = "Pfad -1", .type = "head16_t"}), 3},
        {"bad row after a comment", WithRows({QStringLiteral("# comment"), good, QStringLiteral("x")}), 4},
    };
}
} // namespace

// An empty fixture whose only job is to hand each sInvalidFile case to TEST_P through GetParam.
class MatrixInvalidFile : public ::testing::TestWithParam<sInvalidFile>
{
};

TEST_P(MatrixInvalidFile, FailsTheLoadWithFileUngueltig)
{
    const sInvalidFile& invalid = GetParam();
    const QString folder = TestEnv::NewFolder(QStringLiteral("invalid"));
    const QString path = MatrixFixture::WriteMatrixBytes(folder, CMatrixCatalog::MatrixFileName(5), invalid.unscrambled);
    // The language file for version 5 has no entries, so the matrix file is the only thing that
    // can fail.
    MatrixFixture::WriteLanguages(folder, 5, {});
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    EXPECT_FALSE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("File %1 ungültig").arg(path)});
    // The detail text is printed only when the line differs, to show which rule rejected the file.
    EXPECT_EQ(catalogue.LastError().line, invalid.line) << catalogue.LastError().detail.toStdString();
    EXPECT_EQ(catalogue.LastError().path, path);
}

// Case names become test names, which gtest limits to letters, digits and underscores. Any other
// character is replaced, so "no CR at all" becomes "no_CR_at_all".
INSTANTIATE_TEST_SUITE_P(Cases, MatrixInvalidFile, ::testing::ValuesIn(InvalidFiles()),
                         [](const ::testing::TestParamInfo<sInvalidFile>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(MatrixValidFile, AcceptsTheEdgesOfTheFormat)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("valid"));
    // The first row ends in LF alone and the comment line is skipped. The head16_t row with
    // register -1 is read but not kept as a value. Count uses 20, the largest register count
    // accepted, since 21 fails. The last row has a blank first field and no line end.
    const QString rows = sRow{.coordinate = "AB-3", .macro = "Time", .type = "unixTime32_t", .format = ""}.Text()
        + QStringLiteral("\n") // LF alone ends a row too
        + QStringLiteral("#only a comment\r\n")
        + sRow{.coordinate = "B-0", .macro = "Head", .registerNumber = "-1", .registerCount = "0", .type = "head16_t", .format = ""}.Text()
        + QStringLiteral("\r\n")
        + sRow{.coordinate = "Z-20", .macro = "Count", .registerCount = "20", .access = "B", .blockEnd = "-7"}.Text()
        + QStringLiteral("\r\n  ;") // empty first field dropped: "  " trimmed
        + sRow{.coordinate = "C-1", .macro = "Last", .registerNumber = "+5", .access = "N"}.Text(); // last row without LF
    MatrixFixture::WriteLanguages(folder, 2, {});
    MatrixFixture::WriteMatrixBytes(folder, CMatrixCatalog::MatrixFileName(2),
                                    Utf16(kFirstLine + QStringLiteral("\r\n") + rows + QChar(0) + QStringLiteral("garbage;x")));
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join(u'\n').toStdString();
    const CDeviceWerte* version = catalogue.FindVersion(2);
    ASSERT_NE(version, nullptr);
    // Only Time, Count and Last are values; the heading row is not one, so Find returns nullptr
    // for it.
    ASSERT_EQ(version->Count(), 3);
    EXPECT_EQ(version->Find(u"Head"), nullptr);
    // A leading plus sign is accepted, so "+5" reads as register 5.
    EXPECT_EQ(version->Find(u"Last")->registerNumber, 5);
    EXPECT_EQ(version->Find(u"Last")->access, ACCESS_FREI);
    EXPECT_EQ(version->Find(u"Count")->registerCount, 20);
    EXPECT_EQ(version->Find(u"Count")->blockEndRegister, -7);
    EXPECT_EQ(version->Find(u"Time")->coordLetters, QStringLiteral("AB"));
    EXPECT_EQ(version->Find(u"Time")->coordNumber, 3);
}

TEST(MatrixFolder, WithoutMatrixFileTheLoadFailsWithTheInstallMessage)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("empty"));
    // Files that do not count as versions.
    TestEnv::WriteFile(folder + QStringLiteral("/Varlix_005_Matrix_ru.dmx"), "x");
    TestEnv::WriteFile(folder + QStringLiteral("/Varlix_005_Matrix.DMX"), "x");
    TestEnv::WriteFile(folder + QStringLiteral("/Varlix_005_Matrix.dmx.bak"), "x");
    TestEnv::WriteFile(folder + QStringLiteral("/Varlix_x_Matrix.dmx"), "x");
    // A folder carrying a matrix file name is not a file, so it does not count as a version
    // either.
    QDir().mkpath(folder + QStringLiteral("/Varlix_007_Matrix.dmx"));
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    EXPECT_FALSE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
    EXPECT_EQ(prompt.messages,
              QStringList{QStringLiteral("Fatal: kein dmx-File in %1 gefunden.\nBitte installieren Sie Kalmeda neu.").arg(folder)});
}

TEST(MatrixFolder, OneDigitNameCountsButIsOpenedUnderItsThreeDigitName)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("onedigit"));
    // WriteMatrix returns the three-digit path it wrote. Renaming that file leaves only the
    // one-digit name in the folder.
    const QString written = MatrixFixture::WriteMatrix(folder, 1, MatrixFixture::Rows({sRow{}}));
    QFile::rename(written, folder + QStringLiteral("/Varlix_1_Matrix.dmx"));
    MatrixFixture::WriteLanguages(folder, 1, {});
    {
        CScriptedPrompt prompt;
        CMatrixCatalog catalogue;
        // The one-digit name counts as version 1, but the file is opened under the three-digit
        // name. That file no longer exists, so the load fails with the open message.
        EXPECT_FALSE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
        EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("Kann %1/Varlix_001_Matrix.dmx nicht  öffnen").arg(folder)});
    }
    // With the three-digit file back, both names give version 1 and the load succeeds.
    MatrixFixture::WriteMatrix(folder, 1, MatrixFixture::Rows({sRow{}}));
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    EXPECT_TRUE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
    EXPECT_EQ(catalogue.VersionCount(), 1); // both names give version 1, loaded once
}

TEST(MatrixFolder, TheThirtyThirdVersionFailsTheLoad)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("many"));
    // 33 versions, one more than the catalogue holds.
    for (int version = 1; version <= 33; ++version)
        MatrixFixture::WriteMatrix(folder, version, MatrixFixture::Rows({sRow{}}));
    MatrixFixture::WriteLanguages(folder, 33, {});
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    // The load fails, yet the 32 newest versions, 2 to 33, stay loaded and only version 1 is
    // dropped.
    EXPECT_FALSE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("Fatal: Too many DEVICE versions installed")});
    EXPECT_EQ(catalogue.VersionCount(), 32);
    EXPECT_EQ(catalogue.FindVersion(1), nullptr); // the oldest is the one that did not fit
}
