/*
 * Compares the German table built into the program with each installed module, and each of those
 * tables with the source text folders. The scanners reduce a text to its printf conversions and
 * its placeholders so that two texts can be compared as lists. Each test gathers every mismatch
 * before reporting them together through Report, instead of stopping at the first one.
 */
#include "base/UiText.h"

#include "support/TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

// The shipped text tables: the German table built into the program and the English and Russian
// modules installed next to it must cover the same numbers, and every translation must take the
// same printf arguments as the German text, or a formatted message would read the wrong argument.

namespace {

// Each code names a module folder both in the installed language folder and in the source
// data/lang folder.
const char* const kModules[] = {"en_US", "ru_RU"};

// The printf conversions of a text, in order; "%%" prints a percent sign and takes no argument.
QStringList PrintfConversions(const QString& text)
{
    // The pattern matches "%%", or '%' followed by optional flags, an optional width or '*', an
    // optional precision, an optional length modifier and a conversion letter. For example,
    // "FC=%2.2Xh" yields "%2.2X"; the 'h' after X is plain text.
    static const QRegularExpression conversion(
        QStringLiteral(R"(%(?:%|[-+ #0']*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:hh|h|ll|l|L|q|j|z|t)?[diouxXeEfFgGaAcspn]))"));
    QStringList found;
    for (QRegularExpressionMatchIterator it = conversion.globalMatch(text); it.hasNext();) {
        const QString match = it.next().captured();
        // The first alternative consumes "%%" as a whole, so "100%% %-25s" yields only "%-25s".
        if (match != QStringLiteral("%%"))
            found << match;
    }
    return found;
}

// The "<DEVICE_NAME>"-style placeholders of a text, sorted: a translation may place them elsewhere.
QStringList Placeholders(const QString& text)
{
    // Only capitals and underscores may stand between the brackets, so "<=0" in a message is not
    // taken for a placeholder.
    static const QRegularExpression placeholder(QStringLiteral("<[A-Z_]+>"));
    QStringList found;
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Duplicates stay in the list, so a translation that drops one of two <APP_NAME> still differs
    // from its original.
    found.sort();
    return found;
}

QList<int> SortedIds(const CUiTextTable& table)
{
    QList<int> ids = table.Texts().keys();
    // The ids are sorted so that problem reports list them in ascending order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

CUiTextTable InstalledModule(const char* code)
{
    CUiTextTable table;
    QString error;
    const QString folder = TestEnv::BinaryPath(QStringLiteral("share/kalmeda/lang/") + QLatin1String(code));
    // EXPECT is used here, not ASSERT, because gtest's ASSERT macros work only in functions
    // returning void. A failed load returns the table as it stands, and the tests that follow
    // report what is missing from it.
    EXPECT_TRUE(table.LoadFolder(folder, &error)) << error.toStdString();
    return table;
}

std::string Report(const QStringList& problems)
{
    return problems.join(u'\n').toStdString();
}

} // namespace

TEST(UiTextTables, ScannersFindWhatPrintfAndTheLookupUse)
{
    struct sCase
    {
        const char* text;
        QStringList conversions;
    };
    // In "%s\\n%s" the backslash and n are two characters of the table text, not a conversion. The
    // last case holds neither a conversion nor a placeholder.
    const sCase cases[] = {
        {"read FC=%2.2Xh von %s", {"%2.2X", "%s"}},
        {"100%% %-25s: %d\n", {"%-25s", "%d"}},
        {"%.0f%%", {"%.0f"}},
        {"%s\\n%s %d:\\n %s", {"%s", "%s", "%d", "%s"}},
        {"%lu %hs %5u %.5e %02x", {"%lu", "%hs", "%5u", "%.5e", "%02x"}},
        {"Durchluss <=0 wird ignoriert", {}},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(PrintfConversions(QString::fromUtf8(c.text)), c.conversions) << c.text;

    EXPECT_EQ(Placeholders(QStringLiteral("<DEVICE_NAME> von <APP_NAME>, <=0, <APP_NAME>")),
              QStringList({QStringLiteral("<APP_NAME>"), QStringLiteral("<APP_NAME>"), QStringLiteral("<DEVICE_NAME>")}));
}

TEST(UiTextTables, EveryGermanTextHasAnEnglishAndARussianText)
{
    const CUiTextTable& german = CUiTexts::Instance().German();
    ASSERT_FALSE(german.IsEmpty());
    for (const char* code : kModules) {
        SCOPED_TRACE(code);
        const CUiTextTable module = InstalledModule(code);
        QStringList problems;
        // The check runs both ways: a number missing from the module, and a number the German
        // table lacks.
        for (int id : SortedIds(german)) {
            if (!module.Contains(id))
                problems << QStringLiteral("%1 missing: %2").arg(id).arg(german.Text(id));
        }
        for (int id : SortedIds(module)) {
            if (!german.Contains(id))
                problems << QStringLiteral("%1 has no German text: %2").arg(id).arg(module.Text(id));
        }
        EXPECT_TRUE(problems.isEmpty()) << Report(problems);
    }
}

TEST(UiTextTables, TranslationsKeepTheConversionsInOrderAndThePlaceholders)
{
    const CUiTextTable& german = CUiTexts::Instance().German();
    for (const char* code : kModules) {
        SCOPED_TRACE(code);
        const CUiTextTable module = InstalledModule(code);
        QStringList problems;
        for (int id : SortedIds(module)) {
            // Numbers without German text are already reported by the coverage test, so they are
            // skipped here.
            if (!german.Contains(id))
                continue;
            const QString original = german.Text(id);
            const QString translation = module.Text(id);
            // Conversions are compared as ordered lists because printf takes its arguments by
            // position. Placeholders are compared sorted because their position may move.
            if (PrintfConversions(translation) != PrintfConversions(original))
                problems << QStringLiteral("%1 conversions differ: \"%2\" / \"%3\"").arg(id).arg(original, translation);
            if (Placeholders(translation) != Placeholders(original))
                problems << QStringLiteral("%1 placeholders differ: \"%2\" / \"%3\"").arg(id).arg(original, translation);
        }
        EXPECT_TRUE(problems.isEmpty()) << Report(problems);
    }
}

TEST(UiTextTables, NoTextIsEmpty)
{
    QList<std::pair<QString, CUiTextTable>> tables{{QStringLiteral("de_DE"), CUiTexts::Instance().German()}};
    for (const char* code : kModules)
        tables.append({QLatin1String(code), InstalledModule(code)});
    for (const auto& [code, table] : tables) {
        QStringList problems;
        for (int id : SortedIds(table)) {
            // Text that is only whitespace counts as empty too.
            if (table.Text(id).trimmed().isEmpty())
                problems << QStringLiteral("%1 %2 is empty").arg(code).arg(id);
        }
        EXPECT_TRUE(problems.isEmpty()) << Report(problems);
    }
}

TEST(UiTextTables, BuiltInAndInstalledTablesAreTheSourceFiles)
{
    QList<std::pair<QString, CUiTextTable>> tables{{QStringLiteral("de_DE"), CUiTexts::Instance().German()}};
    for (const char* code : kModules)
        tables.append({QLatin1String(code), InstalledModule(code)});
    for (const auto& [code, table] : tables) {
        CUiTextTable source;
        QString error;
        ASSERT_TRUE(source.LoadFolder(TestEnv::SourcePath(QStringLiteral("data/lang/") + code), &error)) << error.toStdString();
        // Both sides come from the same loader, so a difference means the built or installed copy
        // is older than the text files.
        EXPECT_TRUE(table.Texts() == source.Texts()) << code.toStdString() << ": rebuild to take the changed text files";
    }
}
