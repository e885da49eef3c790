/*
 * Checks how a supplement of Russian texts for one matrix version replaces language 2 of that
 * version's values and headings. sLoaded loads version 5 with the shared language lines and, if
 * asked, a supplement; without one, language 2 shows the English texts. A supplement line has five
 * fields: macro, unit, menu, text and description. Unknown macros and headings are ignored. A
 * wrong field count or a bad HEAD_ name fails the load with the supplement's path and line. A
 * supplement for one version leaves the texts that other versions share untouched.
 */
#include "MatrixFixture.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/RussianSupplement.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using MatrixFixture::sRow;

namespace {
// Each language line holds the macro, the German text and description, the English text and
// description, and two more fields left empty here.
const QStringList kLanguages = {
    R"("HEAD_A";"Messung";"";"Measurement";"";"";"")",
    R"("HEAD_B";"Einheiten";"";"Units";"";"";"")",
    R"("Flow";"Durchfluss";"Durchfluss D";"Flow";"Flow D";"";"")",
    R"("UnitSel";"Einheit";"";"Unit";"";"";"")",
    R"("M_M3";"m3/h";"";"m3/h";"";"";"")",
    R"("M_ACFH";"acfh";"";"acfh";"";"";"")",
};

// HEAD_A and HEAD_B are the headings of columns A and B at row 0, with register -1. Volume's unit
// starts with &, which the tests treat as a variable unit.
QStringList Rows()
{
    return MatrixFixture::Rows({
        sRow{.coordinate = "A-0", .macro = "HEAD_A", .registerNumber = "-1", .type = "head16_t", .format = ""},
        sRow{.coordinate = "A-1", .macro = "Flow", .unit = "m3/h"},
        sRow{.coordinate = "A-2", .macro = "Volume", .unit = "&UnitSel"},
        sRow{.coordinate = "B-0", .macro = "HEAD_B", .registerNumber = "-1", .type = "head16_t", .format = ""},
        sRow{.coordinate = "B-1", .macro = "UnitSel", .type = "menu16_t", .format = "M_M3|M_ACFH"},
    });
}

// Version 5 with the rows above, with or without a supplement.
struct sLoaded : MatrixFixture::CLoadedCatalogue
{
    // With writeSupplement false, the map has no entry for version 5 and no supplement is given.
    // With true, even an empty list is passed as version 5's supplement.
    explicit sLoaded(const QStringList& supplement, bool writeSupplement = true)
        : CLoadedCatalogue({{5, Rows()}}, kLanguages, writeSupplement ? QMap<int, QStringList>{{5, supplement}} : QMap<int, QStringList>{})
        , version(&Version(5))
        , supplementPath(CMatrixCatalog::SupplementPath(folder + QStringLiteral("/Varlix_005_Matrix.dmx")))
    {
    }
    // The Find result is not checked, so this is only for macros that exist in version 5.
    const CDeviceValue& Value(const char* macro) const { return *version->Find(QString::fromLatin1(macro)); }

    const CDeviceWerte* version;
    QString supplementPath;
};
} // namespace

TEST(RussianSupplement, WithoutSupplementLanguageTwoIsTheEnglishText)
{
    sLoaded loaded({}, false);
    ASSERT_TRUE(loaded.loaded);
    EXPECT_TRUE(loaded.prompt.messages.isEmpty());
    const CDeviceValue& flow = loaded.Value("Flow");
    EXPECT_FALSE(flow.supplied);
    EXPECT_EQ(flow.Text(2), QStringLiteral("Flow"));
    EXPECT_EQ(flow.Description(2), QStringLiteral("Flow D"));
    EXPECT_EQ(flow.Unit(2), QStringLiteral("m3/h"));
    // The menu texts resolve the M_ macros of the format to their English texts.
    EXPECT_EQ(loaded.Value("UnitSel").MenuTexts(2), (QStringList{"m3/h", "acfh"}));
    EXPECT_EQ(loaded.version->Heading(0, 2), QStringLiteral("Measurement"));
    EXPECT_FALSE(loaded.version->HeadingSupplied(0));
}

TEST(RussianSupplement, SuppliedEntriesReplaceLanguageTwo)
{
    // The comment line is skipped whatever its field count. HEAD_Q has no column Q and Unknown has
    // no value, so both are ignored. The braces and spaces around the UnitSel menu are stripped.
    sLoaded loaded({
        "# comment line; with;;;;; many fields",
        "HEAD_A;;;Измерение;",
        "HEAD_Q;;;Нет такого столбца;", // no heading for column Q: ignored
        "Flow;м3/ч;;Расход;Расход газа",
        "Volume;литры;;Объём;",           // variable unit: the unit stays
        "UnitSel;;{ м3/ч | фут3/ч };Единица;",
        "Unknown;x;;y;z",                 // not in the version: ignored
    });
    ASSERT_TRUE(loaded.loaded) << loaded.prompt.messages.join(u'\n').toStdString();
    EXPECT_TRUE(loaded.prompt.messages.isEmpty());
    const CDeviceValue& flow = loaded.Value("Flow");
    EXPECT_TRUE(flow.supplied);
    EXPECT_EQ(flow.Text(2), QStringLiteral("Расход"));
    EXPECT_EQ(flow.Description(2), QStringLiteral("Расход газа"));
    EXPECT_EQ(flow.Unit(2), QStringLiteral("м3/ч"));
    // Language 1 keeps its unit; only language 2 takes the supplied one.
    EXPECT_EQ(flow.Unit(1), QStringLiteral("m3/h"));
    const CDeviceValue& volume = loaded.Value("Volume");
    // A unit starting with & is not replaced, even though the line supplies one.
    EXPECT_EQ(volume.Unit(2), QStringLiteral("&UnitSel"));
    EXPECT_EQ(volume.Description(2), QStringLiteral("Volume")); // empty description keeps language 1
    EXPECT_EQ(loaded.Value("UnitSel").MenuTexts(2), (QStringList{"м3/ч", "фут3/ч"}));
    EXPECT_EQ(loaded.version->Heading(0, 2), QStringLiteral("Измерение"));
    EXPECT_TRUE(loaded.version->HeadingSupplied(0));
    // HEAD_B got no line, so heading 1 keeps its English text and is not marked supplied.
    EXPECT_EQ(loaded.version->Heading(1, 2), QStringLiteral("Units"));
    EXPECT_FALSE(loaded.version->HeadingSupplied(1));
}

TEST(RussianSupplement, AMenuListOfAnotherLengthLeavesTheEnglishMenu)
{
    // Three menu entries against two in the format: the menu is not taken, but the line still
    // counts as supplied, and its empty text keeps the English one.
    sLoaded loaded({"UnitSel;;м3/ч|фут3/ч|литры;;"});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue& unitSel = loaded.Value("UnitSel");
    EXPECT_TRUE(unitSel.supplied);
    EXPECT_EQ(unitSel.MenuTexts(2), (QStringList{"m3/h", "acfh"}));
    EXPECT_EQ(unitSel.Text(2), QStringLiteral("Unit"));
}

TEST(RussianSupplement, BadLinesFailTheVersion)
{
    // Each line breaks one rule: four or six fields instead of five, or an empty line. A dropped
    // leading empty field leaves only four fields. A HEAD_ name is bad when the part after the
    // prefix is not one upper-case letter. Comment lines count toward the reported line.
    const struct
    {
        QStringList lines;
        QString message;
        int line;
    } cases[] = {
        {{"Flow;м3/ч;;Расход"}, QStringLiteral("invalid column count"), 1},
        {{"Flow;м3/ч;;Расход;;extra"}, QStringLiteral("invalid column count"), 1},
        {{"HEAD_A;;;ok;", "", "Flow;;;x;"}, QStringLiteral("invalid column count"), 2},
        {{";Flow;м3/ч;;Расход"}, QStringLiteral("invalid column count"), 1}, // empty first field dropped: 4
        {{"HEAD_ABC;;;Три;"}, QStringLiteral("Invalid HEAD_ line"), 1},
        {{"# fine", "HEAD_a;;;строчные;"}, QStringLiteral("Invalid HEAD_ line"), 2},
        {{"HEAD_;;;пусто;"}, QStringLiteral("Invalid HEAD_ line"), 1},
        {{"HEAD_A1;;;цифра;"}, QStringLiteral("Invalid HEAD_ line"), 1},
    };
    for (const auto& c : cases) {
        // Each case builds its own catalogue, so one failure does not carry into the next.
        sLoaded loaded(c.lines);
        EXPECT_FALSE(loaded.loaded) << c.lines.join(u'|').toStdString();
        EXPECT_EQ(loaded.prompt.messages, QStringList{c.message}) << c.lines.join(u'|').toStdString();
        EXPECT_EQ(loaded.catalogue.LastError().line, c.line) << c.lines.join(u'|').toStdString();
        // Errors point to the supplement file, not to the matrix file.
        EXPECT_EQ(loaded.catalogue.LastError().path, loaded.supplementPath);
    }
}

TEST(RussianSupplement, BracesAroundTheMenuFieldAreNotPartOfIt)
{
    // Braces come off only as a pair, together with spaces inside them. A lone opening brace
    // stays, and an empty pair gives an empty string.
    EXPECT_EQ(StripMenuBraces(u"{a|b}"), QStringLiteral("a|b"));
    EXPECT_EQ(StripMenuBraces(u"{ a|b }"), QStringLiteral("a|b"));
    EXPECT_EQ(StripMenuBraces(u"a|b"), QStringLiteral("a|b"));
    EXPECT_EQ(StripMenuBraces(u"{a|b"), QStringLiteral("{a|b"));
    EXPECT_EQ(StripMenuBraces(u"{}"), QString());
}

// The definitions of a macro in several versions share their texts while they are equal; a
// supplement that gives one version its own Russian text changes that version's only.
TEST(RussianSupplement, ChangesOnlyTheTextsOfItsVersion)
{
    // The three versions differ only in register number, so each has its own value object, while
    // their texts may still be shared.
    const auto rows = [](const char* registerNumber) {
        return MatrixFixture::Rows({sRow{.macro = "Flow", .registerNumber = registerNumber}});
    };
    MatrixFixture::CLoadedCatalogue loaded({{5, rows("100")}, {4, rows("200")}, {3, rows("300")}}, kLanguages,
                                           {{5, {"Flow;;;Расход;Расход газа"}}});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue* newest = loaded.Version(5).Find(u"Flow");
    const CDeviceValue* middle = loaded.Version(4).Find(u"Flow");
    const CDeviceValue* oldest = loaded.Version(3).Find(u"Flow");
    ASSERT_TRUE(newest && middle && oldest);
    ASSERT_TRUE(newest != middle && middle != oldest);
    EXPECT_EQ(newest->Text(2), QStringLiteral("Расход"));
    EXPECT_EQ(newest->Description(2), QStringLiteral("Расход газа"));
    EXPECT_EQ(newest->Text(1), QStringLiteral("Flow"));
    for (const CDeviceValue* other : {middle, oldest}) {
        EXPECT_EQ(other->Text(2), QStringLiteral("Flow"));
        EXPECT_EQ(other->Description(2), QStringLiteral("Flow D"));
    }
    // Comparing addresses shows the sharing: versions 4 and 3 hold one text object, and version 5
    // holds a separate one.
    EXPECT_EQ(&middle->Texts(), &oldest->Texts());
    EXPECT_NE(&newest->Texts(), &middle->Texts());
}
