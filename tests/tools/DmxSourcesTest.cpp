/*
 * Tests the matrix source tools in process. It covers parsing version lists and splitting one
 * annotated source into per-version matrix texts with their source lines. It also covers encoding
 * matrix, language and supplement files, and building a whole output folder that the catalogue
 * then loads.
 */
#include "DmxSources.h"

#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"
#include "matrix/MatrixVersionLoader.h"
#include "matrix/Scrambler.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// Source rows by 1-based line: 1 comment, 2 heading for 3-5, 3 empty, 4 DeviceNumber for 3-5, 5
// Flow at register 20 for 4 and 5, 6 Flow at register 22 for 3 only, 7 Late for 7.
const QByteArray kSource = "# Varlix EVC register matrix\n"
                           "3-5;A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\n"
                           "\n"
                           "3-5;A-1;DeviceNumber;10;1;A;uint16_t;*;%u;0;65535;0;;*;VIS_ALL;20;\n"
                           "4,5;A-2;Flow;20;2;N;float;*;%.3f;0;100;0;m3/h;*;VIS_ALL;0;neu in 4\n"
                           "3;A-2;Flow;22;2;N;float;*;%.3f;0;100;0;m3/h;*;VIS_ALL;0;\n"
                           " 7 ;A-3;Late;30;1;C;int16_t;*;%d;0;1;0;;*;VIS_ALL;0;\n";

QStringList Split(const QString& text)
{
    // Built texts end their lines with CRLF, so a trailing CRLF leaves a last empty item.
    return text.split(QStringLiteral("\r\n"));
}
} // namespace

TEST(DmxSources, VersionLists)
{
    const struct
    {
        const char* field;
        QList<int> versions;
    } good[] = {
        {"5", {5}}, {"3-5", {3, 4, 5}}, {"4,5", {4, 5}}, {" 7 , 1-2 ,2", {1, 2, 7}}, {"0", {0}}, {"999", {999}},
    };
    QList<int> versions;
    for (const auto& c : good) {
        // Items are numbers or ascending ranges, and spaces around items are ignored. The result
        // is sorted without duplicates, e.g. " 7 , 1-2 ,2" gives 1, 2, 7.
        EXPECT_TRUE(ParseVersionList(QString::fromLatin1(c.field), versions)) << c.field;
        EXPECT_EQ(versions, c.versions) << c.field;
    }
    // Refused: empty fields or items, non-numbers, descending, open or chained ranges, numbers
    // above 999, and a semicolon.
    for (const char* bad : {"", "x", "5-3", "3-", "-3", "1-2-3", "4,,5", "1000", "3;4"})
        EXPECT_FALSE(ParseVersionList(QString::fromLatin1(bad), versions)) << bad;
}

TEST(DmxSources, EachVersionGetsItsRowsUnderTheFixedFirstLine)
{
    sMatrixSource source;
    QString error;
    ASSERT_TRUE(ParseMatrixSource(kSource, source, error)) << error.toStdString();
    EXPECT_EQ(source.versions, (QList<int>{3, 4, 5, 7}));

    const sBuiltMatrix v3 = BuildMatrixText(source, 3);
    EXPECT_EQ(Split(v3.text), (QStringList{QString::fromUtf16(kMatrixFirstLine), "A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;",
                                           "A-1;DeviceNumber;10;1;A;uint16_t;*;%u;0;65535;0;;*;VIS_ALL;20;",
                                           "A-2;Flow;22;2;N;float;*;%.3f;0;100;0;m3/h;*;VIS_ALL;0;", ""}));
    EXPECT_EQ(v3.sourceLines, (QList<int>{0, 2, 4, 6}));
    EXPECT_EQ(BuildMatrixText(source, 7).sourceLines, (QList<int>{0, 7}));
    // Version 6 is in no list, so only the first line is built.
    EXPECT_EQ(BuildMatrixText(source, 6).sourceLines, (QList<int>{0}));

    ASSERT_FALSE(ParseMatrixSource("3-5;A-1;X\nA-2;Y;1;1;A;uint16_t;*;%u;0;1;0;;*;;0;\n", source, error));
    // The second row's first field, A-2, is not a version list, and the error names that row by
    // its 1-based line.
    EXPECT_EQ(error.left(8), QStringLiteral("line 2: "));
}

TEST(DmxSources, FilesAreEncodedAsTheProgramReadsThem)
{
    QString text;
    const QByteArray matrix = MatrixFileBytes(QStringLiteral("Zähler\r\n"));
    QByteArray plain = matrix;
    // ScrambleDmx applied to a built matrix gives back UTF-16 bytes with a byte order mark.
    ScrambleDmx(plain);
    ASSERT_TRUE(DecodeUtf16WithBom(plain, text));
    EXPECT_EQ(text, QStringLiteral("Zähler\r\n"));
    EXPECT_EQ(UnscrambledText(matrix), QByteArray("Zähler\r\n"));

    const QByteArray languages = LanguagesFileBytes("# source comment\n\"A\";\"Ä\";\"\";\"\";\"\";\"\";\"\"\n");
    ASSERT_TRUE(DecodeUtf16WithBom(languages, text));
    EXPECT_EQ(text, QStringLiteral("\"A\";\"Ä\";\"\";\"\";\"\";\"\";\"\"\r\n"));

    QByteArray supplement;
    ASSERT_TRUE(SupplementFileBytes("#Macro;Unit;Menu Text;Text;Description\nFlow;м3/ч;;Расход;\n", supplement));
    plain = supplement;
    ScrambleDmx(plain);
    // The unscrambled supplement bytes hold one byte per character, while UnscrambledText returns
    // UTF-8.
    EXPECT_EQ(plain, QByteArray("#Macro;Unit;Menu Text;Text;Description\r\nFlow;\xEC" "3/\xF7;;\xD0\xE0\xF1\xF5\xEE\xE4;\r\n"));
    EXPECT_EQ(UnscrambledText(supplement), QByteArray("#Macro;Unit;Menu Text;Text;Description\r\nFlow;м3/ч;;Расход;\r\n"));
    EXPECT_FALSE(SupplementFileBytes("Flow;;;流量;\n", supplement));
}

TEST(DmxSources, BuildWritesEveryVersionAndRemovesStaleFiles)
{
    const QString sources = TestEnv::NewFolder(QStringLiteral("src"));
    const QString output = TestEnv::NewFolder(QStringLiteral("out"));
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_Matrix.src"), kSource);
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_Languages.src"), "\"Flow\";\"Durchfluss\";\"\";\"Flow\";\"\";\"Расход\";\"\"\n");
    TestEnv::WriteFile(sources + QStringLiteral("/Varlix_005_Matrix_ru.src"), "HEAD_A;;;Путь;\nFlow;м3/ч;;Расход газа;\n");
    TestEnv::WriteFile(sources + QStringLiteral("/VisibilityBits.xml"),
                       "<BitTable_Configuration NumberOfModusRegisters=\"1\"><Bit_Record BitNumber=\"1\" MacroName=\"VIS_ALL\"/></BitTable_Configuration>");
    TestEnv::WriteFile(output + QStringLiteral("/Varlix_009_Matrix.dmx"), "stale");
    // A matrix of an unlisted version, and an unrelated file that must survive the build.
    TestEnv::WriteFile(output + QStringLiteral("/sites.xml"), "not ours");

    QStringList written;
    QString error;
    ASSERT_TRUE(BuildMatrixData(sources, output, written, error)) << error.toStdString();
    QStringList expected;
    for (int version : {3, 4, 5, 7}) {
        // For each version the build writes the matrix, then the languages file, then the
        // supplement (version 5 only, the one 005 source), then the visibility bits.
        expected << CMatrixCatalog::MatrixFileName(version) << CMatrixCatalog::VersionFileName(version, "Languages.Csv");
        if (version == 5)
            expected << QStringLiteral("Varlix_005_Matrix_ru.dmx");
        expected << CMatrixCatalog::VersionFileName(version, "VisibilityBits.xml");
    }
    EXPECT_EQ(written, expected);
    QStringList present = QDir(output).entryList(QDir::Files);
    expected.append(QStringLiteral("sites.xml"));
    present.sort();
    expected.sort();
    EXPECT_EQ(present, expected);

    // The result loads as the program loads it.
    CScriptedPrompt prompt;
    // The prompt made just before records any message the catalogue shows while loading; none is
    // expected.
    CMatrixCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadAll(output, TestEnv::NewFolder(QStringLiteral("appdata"))));
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join(u'\n').toStdString();
    EXPECT_EQ(catalogue.VersionCount(), 4);
    // Text(2) returns the version 5 supplement's text rather than the languages source's entry for
    // Flow.
    EXPECT_EQ(catalogue.FindVersion(5)->Find(u"Flow")->Text(2), QStringLiteral("Расход газа"));
    // VIS_ALL is bit number 1 in the visibility table, so the mask is 1 << 1 = 2.
    EXPECT_EQ(catalogue.FindVersion(5)->Find(u"Flow")->visibilityMask, 2u);
    EXPECT_EQ(catalogue.FindVersion(3)->Find(u"Flow")->registerNumber, 22);
    // Late is the only row of version 7.
    EXPECT_EQ(catalogue.FindVersion(7)->Count(), 1);

    // Without a matrix source nothing is built.
    EXPECT_FALSE(BuildMatrixData(TestEnv::NewFolder(QStringLiteral("nosrc")), output, written, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Varlix_Matrix.src")));
}
