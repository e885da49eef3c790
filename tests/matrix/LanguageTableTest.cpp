/*
 * Tests CLanguageTable, which parses semicolon-separated rows holding a key followed by a text and
 * a description for each of three languages, and looks up a key for one language and kind. Parsed
 * builds a table from text in memory. The last test loads files and checks the message the
 * scripted prompt records for each failure.
 */
#include "MatrixFixture.h"

#include "matrix/LanguageTable.h"
#include "matrix/MatrixFileText.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
CLanguageTable Parsed(const QString& text)
{
    CLanguageTable table;
    table.Parse(text);
    return table;
}
} // namespace

TEST(LanguageTable, LookupTakesTheOtherKindOfTheSameLanguageOnly)
{
    // The six fields after the key are the text and the description for languages 0, 1 and 2 in
    // turn.
    const CLanguageTable table = Parsed(QStringLiteral(
        "\"Temp\";\"\";\"Gastemperatur\";\"Temperature\";\"\";\"\";\"\"\r\n"
        "\"Flow\";\"Durchfluss\";\"\";\"\";\"\";\"Расход\";\"Расход газа\"\r\n"));
    const struct
    {
        const char* key;
        int language;
        int kind;
        QString expected;
    } cases[] = {
        {"Temp", 0, CLanguageTable::KIND_TEXT, QStringLiteral("Gastemperatur")}, // empty text: the description
        {"Temp", 0, CLanguageTable::KIND_DESCRIPTION, QStringLiteral("Gastemperatur")},
        {"Temp", 1, CLanguageTable::KIND_DESCRIPTION, QStringLiteral("Temperature")}, // empty description: the text
        {"Temp", 2, CLanguageTable::KIND_TEXT, QString()},                          // never another language
        {"Flow", 1, CLanguageTable::KIND_TEXT, QString()},
        {"Flow", 2, CLanguageTable::KIND_DESCRIPTION, QStringLiteral("Расход газа")},
        {"flow", 0, CLanguageTable::KIND_TEXT, QString()},                          // keys are case-sensitive
        {"Nothing", 0, CLanguageTable::KIND_TEXT, QString()},
        {"Flow", 3, CLanguageTable::KIND_TEXT, QString()},
        {"Flow", -1, CLanguageTable::KIND_TEXT, QString()},
        {"Flow", 0, 2, QString()},
    };
    // An empty field falls back to the other kind of the same language only, and a language or
    // kind out of range gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(table.Lookup(QString::fromLatin1(c.key), c.language, c.kind), c.expected) << c.key << ' ' << c.language << ' ' << c.kind;
    // LookupOrKey returns the key itself where Lookup gives an empty string, as for Flow in
    // language 1, whose two fields are both empty.
    EXPECT_EQ(table.LookupOrKey(QStringLiteral("Nothing"), 0, CLanguageTable::KIND_TEXT), QStringLiteral("Nothing"));
    EXPECT_EQ(table.LookupOrKey(QStringLiteral("Flow"), 1, CLanguageTable::KIND_TEXT), QStringLiteral("Flow"));
}

TEST(LanguageTable, OnlyLinesOfSevenFieldsAreRowsAndLaterKeysWin)
{
    const CLanguageTable table = Parsed(QStringLiteral(
        "# \"a\";\"comment\"\n"
        "\n"
        "\"A\";\"a1\";\"\";\"\";\"\";\"\";\"\"\n"
        "\"B\";\"six\";\"\";\"\";\"\";\"\"\n"
        "\"C\";\"eight\";\"\";\"\";\"\";\"\";\"\";\"\"\n"
        "\"D\";\"unclosed\";\"\";\"\";\"\";\"\";\"\n"
        "junk \"E\" ; \"e1\";\"\";\"\";\"\";\"\";\"\" trailing;\n"
        "\"A\";\"a2\";\"\";\"\";\"\";\"\";\"\"\r\n"
        "\"F\";\"semi;colon\";\"\";\"\";\"\";\"\";\"\""));
    // Only lines with exactly seven quoted fields become rows: A, E, the second A and F. The
    // comment line, the empty line, the lines with six and eight fields and the unclosed quote
    // give none, and text outside the quotes on E's line, even its trailing semicolon, does not
    // change the count.
    EXPECT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.Row(QStringLiteral("A")), 2); // the last row of a repeated key
    EXPECT_EQ(table.Row(QStringLiteral("E")), 1);
    EXPECT_EQ(table.Lookup(u"A", 0, CLanguageTable::KIND_TEXT), QStringLiteral("a2"));
    EXPECT_EQ(table.Lookup(u"E", 0, CLanguageTable::KIND_TEXT), QStringLiteral("e1"));
    // A semicolon inside quotes belongs to the field, and the last line counts as a row without a
    // line ending.
    EXPECT_EQ(table.Lookup(u"F", 0, CLanguageTable::KIND_TEXT), QStringLiteral("semi;colon"));
    EXPECT_EQ(table.Row(QStringLiteral("B")), -1);
    EXPECT_EQ(table.Row(QStringLiteral("C")), -1);
    EXPECT_EQ(table.Row(QStringLiteral("D")), -1);
}

TEST(LanguageTable, FileProblemsShowTheirMessageAndLeaveNoTexts)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("lang"));
    const QString good = MatrixFixture::WriteLanguages(folder, 3, {R"("Temp";"Temperatur";"";"Temperature";"";"Температура";"")"});
    CScriptedPrompt prompt;
    CLanguageTable table;
    ASSERT_TRUE(table.Load(good));
    EXPECT_EQ(table.Lookup(u"Temp", 2, CLanguageTable::KIND_TEXT), QStringLiteral("Температура"));
    EXPECT_TRUE(prompt.messages.isEmpty());

    const QString missing = folder + QStringLiteral("/missing.Csv");
    EXPECT_FALSE(table.Load(missing));
    EXPECT_TRUE(table.IsEmpty());
    const QString noMark = folder + QStringLiteral("/nomark.Csv");
    // mid(2) removes the two-byte byte order mark, and the remaining UTF-16 text is still
    // rejected.
    TestEnv::WriteFile(noMark, EncodeUtf16WithBom(u"\"Temp\";\"T\";\"\";\"\";\"\";\"\";\"\"").mid(2));
    EXPECT_FALSE(table.Load(noMark));
    EXPECT_TRUE(table.IsEmpty());
    // Opens, but reading fails (the start of the address space is never mapped).
    EXPECT_FALSE(table.Load(QStringLiteral("/proc/self/mem")));
    // Each of the three failures shows one message, and each text must match exactly, including
    // the double space and the carriage return before the path in the last one.
    ASSERT_EQ(prompt.messages.size(), 3);
    EXPECT_EQ(prompt.messages[0], QStringLiteral("Kann %1 nicht  öffnen").arg(missing));
    EXPECT_EQ(prompt.messages[1], QStringLiteral("File %1 ungültig").arg(noMark));
    EXPECT_EQ(prompt.messages[2], QStringLiteral("Fehler beim Lesen\r/proc/self/mem"));
}
