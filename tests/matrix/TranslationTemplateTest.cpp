/*
 * Tests WriteTranslationTemplate, which writes a version's values as a translation template in
 * code page 1251 under a "#Macro;Unit;Menu Text;Text;Description" header. sLoaded loads versions 4
 * and 5 from the same rows, with an optional Russian supplement for version 5. The tests check the
 * messages for bad arguments and the fallback to default-language texts. They also check supplied
 * Russian entries, a round trip in which a filled-in template is loaded as the supplement and
 * written back unchanged, and failure for texts code page 1251 cannot hold.
 */
#include "MatrixFixture.h"

#include "matrix/CodePage.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/Scrambler.h"
#include "matrix/TranslationTemplate.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using MatrixFixture::sRow;

namespace {
const QStringList kLanguages = {
    R"("HEAD_A";"Messung";"";"Measurement";"";"";"")",
    R"("Flow";"Durchfluss";"Durchfluss des Gases";"Flow";"Gas flow";"";"")",
    R"("UnitSel";"Einheit";"";"Unit";"";"";"")",
    R"("M_M3";"Kubikmeter";"";"cubic metres";"";"";"")",
    R"("M_L";"Liter";"";"litres";"";"";"")",
};

QStringList Rows()
{
    return MatrixFixture::Rows({
        sRow{.coordinate = "A-0", .macro = "HEAD_A", .registerNumber = "-1", .type = "head16_t", .format = ""},
        sRow{.coordinate = "A-2", .macro = "Volume", .unit = "&UnitSel"},
        sRow{.coordinate = "A-1", .macro = "Flow", .unit = "m3/h"},
        sRow{.coordinate = "C-1", .macro = "UnitSel", .type = "menu16_t", .format = "M_M3|M_L"},
    });
}

// A catalogue of version 5 (and 4) with optional supplement lines for version 5.
struct sLoaded : MatrixFixture::CLoadedCatalogue
{
    // An empty supplement list means no supplement at all, not an empty one.
    explicit sLoaded(const QStringList& supplement = {})
        : CLoadedCatalogue({{5, Rows()}, {4, Rows()}}, kLanguages,
                           supplement.isEmpty() ? QMap<int, QStringList>{} : QMap<int, QStringList>{{5, supplement}})
    {
    }
};

// EXPECT_TRUE does not end the test, so a failed decode still returns whatever text holds and the
// comparison that follows reports the difference.
QString ReadCp1251(const QString& path)
{
    QString text;
    EXPECT_TRUE(DecodeCodePage(1251, TestEnv::ReadFile(path), text));
    return text;
}
} // namespace

TEST(TranslationTemplate, ArgumentsAreCheckedWithTheirMessages)
{
    sLoaded loaded;
    ASSERT_TRUE(loaded.loaded);
    const QString output = loaded.folder + QStringLiteral("/out.txt");
    // Only ru is accepted for --wlang. --deflang must be de or en in lower case. An empty --wlang
    // leaves two spaces in its message.
    const struct
    {
        int version;
        const char* writeLanguage;
        const char* defaultLanguage;
        QString message;
    } cases[] = {
        {9, "ru", "en", QStringLiteral("Matrix version 9 is not installed")},
        {-1, "ru", "en", QStringLiteral("Matrix version -1 is not installed")},
        {5, "de", "en", QStringLiteral("--wlang de makes no sense")},
        {5, "en", "en", QStringLiteral("--wlang en makes no sense")},
        {5, "fr", "en", QStringLiteral("--wlang fr unknown")},
        {5, "", "en", QStringLiteral("--wlang  unknown")},
        {5, "ru", "ru", QStringLiteral("--deflang ru unknown")},
        {5, "ru", "DE", QStringLiteral("--deflang DE unknown")},
    };
    for (const auto& c : cases) {
        loaded.prompt.messages.clear();
        EXPECT_FALSE(WriteTranslationTemplate(loaded.catalogue, c.version, QString::fromLatin1(c.writeLanguage),
                                              QString::fromLatin1(c.defaultLanguage), output));
        EXPECT_EQ(loaded.prompt.messages, QStringList{c.message});
    }
    // None of the rejected calls created the output file.
    EXPECT_FALSE(QFileInfo::exists(output));

    loaded.prompt.messages.clear();
    // The folders of this path do not exist. The writer does not create them and reports that it
    // can't open the file.
    const QString unreachable = loaded.folder + QStringLiteral("/no/such/folder/out.txt");
    EXPECT_FALSE(WriteTranslationTemplate(loaded.catalogue, 5, QStringLiteral("ru"), QStringLiteral("en"), unreachable));
    EXPECT_EQ(loaded.prompt.messages, QStringList{QStringLiteral("can't open %1").arg(unreachable)});
}

TEST(TranslationTemplate, GermanDefaultWritesGermanTextsAndMenusInBraces)
{
    sLoaded loaded;
    ASSERT_TRUE(loaded.loaded);
    const QString output = loaded.folder + QStringLiteral("/de.txt");
    ASSERT_TRUE(WriteTranslationTemplate(loaded.catalogue, 4, QStringLiteral("ru"), QStringLiteral("de"), output));
    EXPECT_EQ(loaded.prompt.messages,
              QStringList{QStringLiteral("%1\nwritten.\nlang=ru\ncode page=1251").arg(QFileInfo(output).absoluteFilePath())});
    // Volume has no language line, so its macro name stands as both text and description, and its
    // variable unit is written empty. A text without a description repeats the text. The menu is
    // the German texts of its entries, joined by | and put in braces.
    EXPECT_EQ(ReadCp1251(output), QStringLiteral("#Macro;Unit;Menu Text;Text;Description\r\n"
                                                 "HEAD_A;;;Messung;\r\n"
                                                 "Flow;m3/h;;Durchfluss;Durchfluss des Gases\r\n"
                                                 "Volume;;;Volume;Volume\r\n"
                                                 "HEAD_C;;;???;\r\n"
                                                 "UnitSel;;{Kubikmeter|Liter};Einheit;Einheit\r\n"));
}

TEST(TranslationTemplate, SuppliedEntriesAreWrittenInRussianAndEnglishIsTheDefault)
{
    sLoaded loaded({"HEAD_A;;;Измерение;", "Flow;м3/ч;;Расход;"});
    ASSERT_TRUE(loaded.loaded);
    const QString output = loaded.folder + QStringLiteral("/en.txt");
    // An empty default language selects English.
    ASSERT_TRUE(WriteTranslationTemplate(loaded.catalogue, 5, QStringLiteral("ru"), QString(), output));
    // Supplied Russian fields replace the default ones field by field, so Flow's empty Russian
    // description falls back to the English "Gas flow".
    EXPECT_EQ(ReadCp1251(output), QStringLiteral("#Macro;Unit;Menu Text;Text;Description\r\n"
                                                 "HEAD_A;;;Измерение;\r\n"
                                                 "Flow;м3/ч;;Расход;Gas flow\r\n"
                                                 "Volume;;;Volume;Volume\r\n"
                                                 "HEAD_C;;;???;\r\n"
                                                 "UnitSel;;{cubic metres|litres};Unit;Unit\r\n"));
}

TEST(TranslationTemplate, AFilledInTemplateReadsBackUnchanged)
{
    sLoaded first({"Flow;м3/ч;;Расход;"});
    ASSERT_TRUE(first.loaded);
    const QString written = first.folder + QStringLiteral("/first.txt");
    // Written with German defaults, so every text that is not supplied is German.
    ASSERT_TRUE(WriteTranslationTemplate(first.catalogue, 5, QStringLiteral("ru"), QStringLiteral("de"), written));

    // A translator fills in the template; it becomes the supplement of version 5.
    QString filled = ReadCp1251(written);
    // The menu is translated first. The second replace finds the UnitSel line by that new menu, so
    // the two replacements must run in this order.
    filled.replace(QStringLiteral("{Kubikmeter|Liter}"), QStringLiteral("{кубометры|литры}"));
    filled.replace(QStringLiteral("UnitSel;;{кубометры|литры};Einheit"), QStringLiteral("UnitSel;;{кубометры|литры};Единица"));
    // Splitting on CRLF with SkipEmptyParts drops the empty piece after the last line end. The
    // header line starts with # and is read as a comment.
    sLoaded second(filled.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    ASSERT_TRUE(second.loaded) << second.prompt.messages.join(u'\n').toStdString();
    const QString again = second.folder + QStringLiteral("/again.txt");
    ASSERT_TRUE(WriteTranslationTemplate(second.catalogue, 5, QStringLiteral("ru"), QStringLiteral("de"), again));
    // Writing again must give the same text, so every filled-in field is read back into the place
    // the template writes it to.
    EXPECT_EQ(ReadCp1251(again), filled);
    EXPECT_TRUE(filled.contains(QStringLiteral("UnitSel;;{кубометры|литры};Единица;Einheit\r\n")));
}

TEST(TranslationTemplate, TextsOutsideCodePage1251CannotBeWritten)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("cp"));
    MatrixFixture::WriteMatrix(folder, 5, MatrixFixture::Rows({sRow{.macro = "Flow"}}));
    // Chinese characters as the German and English texts; code page 1251 has no form for them.
    MatrixFixture::WriteLanguages(folder, 5, {R"("Flow";"流量";"";"流量";"";"";"")"});
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadAll(folder, TestEnv::NewFolder(QStringLiteral("appdata"))));
    const QString output = folder + QStringLiteral("/out.txt");
    EXPECT_FALSE(WriteTranslationTemplate(catalogue, 5, QStringLiteral("ru"), QStringLiteral("en"), output));
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("error converting to code page 1251")});
    // No output file is left behind after the conversion error.
    EXPECT_FALSE(QFileInfo::exists(output));
}
