/*
 * Covers the escapes of table text, loading a folder of .lng tables, laying a module over the
 * built-in German table with placeholders filled, and the locale data that CLanguage gives for
 * each language. CUiTexts and CLanguage are singletons, so the module test unloads its module
 * again and the language loop ends on German.
 */
#include "base/Language.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(UiText, UnescapesTheTableEscapes)
{
    EXPECT_EQ(UnescapeUiText(QStringLiteral("a\\nb\\tc\\\\d\\re\\x")), QStringLiteral("a\nb\tc\\d\re\\x"));
}

TEST(UiText, TableFolderReadsEveryFileAndRefusesNumbersUsedTwice)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("lng"));
    // Each line is a number, a tab and the text. Lines starting with '#', empty lines and CRLF
    // endings are accepted.
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/a.lng"), "# comment\n10\tzehn\r\n\n11\telf\\nzwei\n"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/b.lng"), "12\tzw\xc3\xb6lf\n"));
    // Only .lng files are read, so this file's 13 is not loaded and the count below is 3.
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/ignored.txt"), "13\tnot a table\n"));
    CUiTextTable table;
    ASSERT_TRUE(table.LoadFolder(folder));
    EXPECT_EQ(table.Texts().size(), 3);
    EXPECT_EQ(table.Text(11), QStringLiteral("elf\nzwei"));
    EXPECT_EQ(table.Text(12), QStringLiteral("zwölf"));

    // c.lng reuses 10 from a.lng. The load fails, names the file, and leaves the table empty
    // rather than keeping the previous load.
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/c.lng"), "10\tnochmal zehn\n"));
    QString error;
    EXPECT_FALSE(table.LoadFolder(folder, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("c.lng")));
    EXPECT_TRUE(table.IsEmpty());
}

TEST(UiText, MalformedLinesAndMissingFoldersAreRefused)
{
    // The three lines are refused: a non-numeric number, a line without a tab, and a negative
    // number. Each gets its own folder.
    for (const char* content : {"abc\ttext\n", "12 no tab\n", "-3\tnegative\n"}) {
        const QString folder = TestEnv::NewFolder(QStringLiteral("bad"));
        ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/x.lng"), content));
        CUiTextTable table;
        EXPECT_FALSE(table.LoadFolder(folder)) << content;
    }
    CUiTextTable table;
    EXPECT_FALSE(table.LoadFolder(TestEnv::Home() + QStringLiteral("/no/such/folder")));
}

TEST(UiText, PlaceholdersAreReplacedEverywhereAndModulesComeFirst)
{
    CUiTexts& texts = CUiTexts::Instance();
    EXPECT_EQ(LoadUiText(TXT_ALREADY_RUNNING), QStringLiteral("Kalmeda läuft schon"));

    const QString folder = TestEnv::NewFolder(QStringLiteral("module"));
    // In text 2002, every <DEVICE_NAME> and <DEVICES_NAME> is filled from the module's own texts
    // 756 and 1652.
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/m.lng"),
                                   "756\tMeter\n1652\tMeters\n2002\t<DEVICE_NAME>, <DEVICES_NAME>, <DEVICE_NAME> of <APP_NAME>\n"));
    ASSERT_TRUE(texts.LoadModule(folder));
    EXPECT_EQ(LoadUiText(TXT_ALREADY_RUNNING), QStringLiteral("Meter, Meters, Meter of Kalmeda"));
    // A number the module lacks comes from the German table.
    EXPECT_EQ(LoadUiText(TXT_SITE_WORD), QStringLiteral("Anlage"));
    // After unloading, lookups return the German texts again.
    texts.UnloadModule();
    EXPECT_EQ(LoadUiText(TXT_DEVICE_NAME), QStringLiteral("EVC"));

    EXPECT_FALSE(texts.LoadModule(folder + QStringLiteral("/missing")));
    EXPECT_TRUE(texts.Module().IsEmpty());
}

TEST(Language, LocaleIdsDecimalMarksAndClockStyle)
{
    CLanguage& language = CLanguage::Instance();
    struct sCase
    {
        int language;
        int localeId;
        QChar decimal;
        bool twelveHour;
        const char* code;
    };
    for (const sCase& c : {sCase{LANG_ENGLISH, 1033, u'.', true, "en"}, sCase{LANG_RUSSIAN, 1049, u',', false, "ru"},
                           sCase{LANG_GERMAN, 1031, u',', false, "de"}}) {
        language.Set(c.language);
        EXPECT_EQ(language.LocaleId(), c.localeId);
        EXPECT_EQ(language.DecimalMark(), c.decimal);
        EXPECT_EQ(language.Locale().decimalPoint(), QString(c.decimal));
        EXPECT_EQ(language.TwelveHourClock(), c.twelveHour);
        EXPECT_EQ(language.Code(), QString::fromLatin1(c.code));
    }
    // Set returns false when the language does not change; the loop above ended on German.
    EXPECT_FALSE(language.Set(LANG_GERMAN)); // already current
    EXPECT_EQ(DefaultLanguageForLocale(QStringLiteral("de_AT")), LANG_GERMAN);
    EXPECT_EQ(DefaultLanguageForLocale(QStringLiteral("ru_RU")), LANG_RUSSIAN);
    // A locale that is neither German nor Russian falls back to English.
    EXPECT_EQ(DefaultLanguageForLocale(QStringLiteral("fr_FR")), LANG_ENGLISH);
}
