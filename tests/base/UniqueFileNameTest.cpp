/*
 * Checks the date part of generated file names and how MakeUniqueFileName numbers a series of them
 * in one folder. A name is built as folder/prefix, name, '_', date, suffix and extension, and
 * later members of the series add _1, _2 and so on before the extension. The date follows the
 * CLanguage singleton, so each test sets German first.
 */
#include "base/Language.h"
#include "base/UniqueFileName.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(UniqueFileName, DateFormFollowsTheProgramLanguage)
{
    CLanguage::Instance().Set(LANG_GERMAN);
    // The form is the day without a leading zero, the month abbreviation of the current language,
    // and a two-digit year.
    EXPECT_EQ(UniqueNameDate(QDate(2026, 12, 3)), QStringLiteral("3Dez26"));
    EXPECT_EQ(UniqueNameDate(QDate(2009, 3, 24)), QStringLiteral("24Mär09"));
    CLanguage::Instance().Set(LANG_ENGLISH);
    EXPECT_EQ(UniqueNameDate(QDate(2026, 12, 3)), QStringLiteral("3Dec26"));
    // German is restored because the language is shared with the tests that follow.
    CLanguage::Instance().Set(LANG_GERMAN);
}

TEST(UniqueFileName, FirstFreeAndLastExistingOfTheSeries)
{
    CLanguage::Instance().Set(LANG_GERMAN);
    const QString folder = TestEnv::NewFolder(QStringLiteral("unique"));
    const QDate date(2026, 12, 12);
    const QString plain = folder + QStringLiteral("/Prot_Meter_12Dez26_a.pdf");

    EXPECT_EQ(MakeUniqueFileName(folder, QStringLiteral("Prot_"), QStringLiteral("Meter"), QStringLiteral("_a"), QStringLiteral("pdf"),
                                 eUniqueName::FirstFree, date),
              plain);
    // The extension may be given with or without its dot. With nothing on disk, both modes return
    // the plain name.
    EXPECT_EQ(MakeUniqueFileName(folder, QStringLiteral("Prot_"), QStringLiteral("Meter"), QStringLiteral("_a"), QStringLiteral(".pdf"),
                                 eUniqueName::LastExisting, date),
              plain);

    ASSERT_TRUE(TestEnv::WriteFile(plain, "x"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/Prot_Meter_12Dez26_a_1.pdf"), "x"));
    // With the plain name and _1 on disk, FirstFree goes on to _2 while LastExisting returns _1.
    EXPECT_EQ(MakeUniqueFileName(folder, QStringLiteral("Prot_"), QStringLiteral("Meter"), QStringLiteral("_a"), QStringLiteral("pdf"),
                                 eUniqueName::FirstFree, date),
              folder + QStringLiteral("/Prot_Meter_12Dez26_a_2.pdf"));
    EXPECT_EQ(MakeUniqueFileName(folder, QStringLiteral("Prot_"), QStringLiteral("Meter"), QStringLiteral("_a"), QStringLiteral("pdf"),
                                 eUniqueName::LastExisting, date),
              folder + QStringLiteral("/Prot_Meter_12Dez26_a_1.pdf"));
}

// A name with a "%1" in it keeps it: the counter goes only where it belongs.
TEST(UniqueFileName, PercentSignsInTheNameStay)
{
    CLanguage::Instance().Set(LANG_GERMAN);
    const QString folder = TestEnv::NewFolder(QStringLiteral("percent"));
    const QDate date(2026, 12, 12);
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/M%1_12Dez26.csv"), "x"));
    // "%1" is kept literally in the name, and the counter is placed after the date.
    EXPECT_EQ(MakeUniqueFileName(folder, QString(), QStringLiteral("M%1"), QString(), QStringLiteral("csv"), eUniqueName::FirstFree, date),
              folder + QStringLiteral("/M%1_12Dez26_1.csv"));
}
