/*
 * Checks how CMatrixCatalog merges several matrix versions, using catalogues loaded from freshly
 * written matrix folders. Versions come back newest first, each with one bit, and identical rows
 * share one definition whose mask collects those bits. The definitions of one macro form a ring,
 * and resolving walks that ring to the member a given version uses. Other tests cover per-version
 * lookups in CDeviceWerte (display order, coordinates, headings, block ends), linking of
 * references and variable units, format correction and its reporting, flags, visibility masks,
 * texts and the missing-macro report. Each test builds its own CLoadedCatalogue, whose constructor
 * resets the format report before loading.
 */
#include "MatrixFixture.h"

#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixVersionLoader.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using MatrixFixture::CLoadedCatalogue;
using MatrixFixture::sRow;

namespace {
// Collects the macros of a version's values in the order Values() yields them, so display order
// and value membership can be compared as literal lists.
QStringList Macros(const CDeviceWerte& version)
{
    QStringList macros;
    for (const CDeviceValue* value : version.Values())
        macros.append(value->macro);
    return macros;
}
} // namespace

TEST(MatrixCatalog, VersionsLoadNewestFirstWithTheirBits)
{
    // Versions are listed out of order (12, 3, 5), so the test shows that the catalogue sorts them
    // itself.
    CLoadedCatalogue loaded({{12, MatrixFixture::Rows({sRow{}})}, {3, MatrixFixture::Rows({sRow{}})}, {5, MatrixFixture::Rows({sRow{}})}});
    EXPECT_TRUE(loaded.prompt.messages.isEmpty());
    ASSERT_TRUE(loaded.loaded);
    const CMatrixCatalog& catalogue = loaded.catalogue;
    ASSERT_EQ(catalogue.VersionCount(), 3);
    EXPECT_EQ(catalogue.Versions()[0]->VersionNumber(), 12);
    EXPECT_EQ(catalogue.Versions()[1]->VersionNumber(), 5);
    EXPECT_EQ(catalogue.Versions()[2]->VersionNumber(), 3);
    // The bit follows the position in the newest-first list, not the version number: index 0 gets
    // 1 and index 2 gets 4.
    EXPECT_EQ(catalogue.Versions()[0]->VersionBit(), 1u);
    EXPECT_EQ(catalogue.Versions()[2]->VersionBit(), 4u);
    EXPECT_EQ(catalogue.HighestVersion(), 12);
    EXPECT_EQ(catalogue.Version(5)->VersionNumber(), 5);
    EXPECT_EQ(catalogue.Version(4)->VersionNumber(), 12); // not installed: the newest
    // FindVersion, unlike Version, has no fallback and returns null for a number that is not
    // installed.
    EXPECT_EQ(catalogue.FindVersion(4), nullptr);
    // The file name pads the version number to three digits, so 3 becomes 003.
    EXPECT_EQ(catalogue.Versions()[2]->FilePath(), loaded.folder + QStringLiteral("/Varlix_003_Matrix.dmx"));
    // One identical row in three versions is one definition.
    ASSERT_EQ(catalogue.Definitions().size(), 1);
    // 7 is the bits 1, 2 and 4 of all three versions ORed together.
    EXPECT_EQ(catalogue.Definitions()[0]->versionMask, 7u);
}

TEST(MatrixCatalog, RowsDifferingOnlyInFieldsOutsideEqualityShareTheNewestDefinition)
{
    // Version 5 (bit 1) and version 4 (bit 2) differ only in references, limits, default,
    // visibility, block end and free text. Version 5 also carries a second row, so that its
    // reference "Other" has a target.
    CLoadedCatalogue loaded({
        {5, MatrixFixture::Rows({sRow{.references = "Other", .minimum = "5", .maximum = "50", .defaultValue = "7",
                                      .visibility = "VIS_ALL", .blockEnd = "120", .freeText = "new"},
                                 sRow{.coordinate = "A-2", .macro = "Other", .registerNumber = "101"}})},
        {4, MatrixFixture::Rows({sRow{.references = "*", .minimum = "1", .maximum = "10", .defaultValue = "2",
                                      .visibility = "VIS_SERVICE", .blockEnd = "0", .freeText = "old"}})},
    });
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue* head = loaded.catalogue.FindHead(u"Value");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, head); // alone in its ring
    // Both bits, 1 | 2, because the two rows merged into one definition.
    EXPECT_EQ(head->versionMask, 3u);
    // The shared definition keeps the newest version's values, here those of version 5.
    EXPECT_EQ(head->minimum, QStringLiteral("5"));
    EXPECT_EQ(head->maximum, QStringLiteral("50"));
    EXPECT_EQ(head->defaultValue, QStringLiteral("7"));
    EXPECT_EQ(head->blockEndRegister, 120);
    // VIS_ALL is bit 0 of the fixture's visibility table, so the mask is 1.
    EXPECT_EQ(head->visibilityMask, 1u);
    // Version 4 keeps no copy of its own: its value list holds the shared definition itself.
    EXPECT_EQ(loaded.Version(4).Values(), QList<CDeviceValue*>{const_cast<CDeviceValue*>(head)});
}

TEST(MatrixCatalog, EveryEqualityFieldSplitsTheDefinition)
{
    const sRow base{.coordinate = "B-2", .macro = "Value", .registerNumber = "10", .registerCount = "2", .access = "C",
                    .type = "int32_t", .format = "%d", .unit = "m3"};
    // Each variant changes exactly one field of base, and its label is streamed into the failure
    // messages to show which field broke.
    const std::vector<std::pair<const char*, sRow>> variants = {
        {"register number", [&] { sRow r = base; r.registerNumber = "11"; return r; }()},
        {"coordinate number", [&] { sRow r = base; r.coordinate = "B-3"; return r; }()},
        {"coordinate letters", [&] { sRow r = base; r.coordinate = "C-2"; return r; }()},
        {"access", [&] { sRow r = base; r.access = "E"; return r; }()},
        {"type", [&] { sRow r = base; r.type = "uint32_t"; return r; }()},
        {"register count", [&] { sRow r = base; r.registerCount = "3"; return r; }()},
        {"unit", [&] { sRow r = base; r.unit = "m3/h"; return r; }()},
        {"format", [&] { sRow r = base; r.format = "%5d"; return r; }()},
    };
    for (const auto& [field, variant] : variants) {
        // Version 5 gets the base row (bit 1) and version 4 the variant (bit 2).
        CLoadedCatalogue loaded({{5, MatrixFixture::Rows({base})}, {4, MatrixFixture::Rows({variant})}});
        ASSERT_TRUE(loaded.loaded) << field;
        const CDeviceValue* head = loaded.catalogue.FindHead(u"Value");
        ASSERT_NE(head, nullptr);
        // Exactly two definitions in the ring: the head links to the second, whose next leads back
        // to the head.
        ASSERT_NE(head->next, head) << field;
        EXPECT_EQ(head->next->next, head) << field;
        // The head is the newest version's definition with bit 1, and the other member carries
        // version 4's bit 2.
        EXPECT_EQ(head->versionMask, 1u) << field;
        EXPECT_EQ(head->next->versionMask, 2u) << field;
        EXPECT_EQ(loaded.catalogue.Definitions().size(), 2) << field;
    }
}

TEST(MatrixCatalog, TextsAndMenuTextsTakePartInEquality)
{
    const sRow menu{.type = "menu16_t", .format = "M_ONE|M_TWO"};
    const sRow otherMenu{.type = "menu16_t", .format = "M_ONE|M_THREE"};
    // Versions 5 and 3 use the same menu and version 4 another, so the newest and the oldest share
    // a definition across the differing middle one.
    CLoadedCatalogue loaded({{5, MatrixFixture::Rows({menu})}, {4, MatrixFixture::Rows({otherMenu})}, {3, MatrixFixture::Rows({menu})}},
                            {R"("M_ONE";"eins";"";"one";"";"";"")", R"("M_TWO";"zwei";"";"two";"";"";"")"});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue* head = loaded.catalogue.FindHead(u"Value");
    // Bits 1 and 4 of versions 5 and 3: versions that are not next to each other still merge.
    EXPECT_EQ(head->versionMask, 1u | 4u);
    // The menu keys come from the format split at |, and each key is looked up in the catalogue
    // for the requested language.
    EXPECT_EQ(head->MenuTexts(0), (QStringList{"eins", "zwei"}));
    EXPECT_EQ(head->MenuTexts(1), (QStringList{"one", "two"}));
    EXPECT_EQ(head->next->MenuTexts(0), (QStringList{"eins", "M_THREE"})); // a key without text shows itself
    EXPECT_EQ(head->next->versionMask, 2u);
}

TEST(MatrixCatalog, ResolvingWalksTheRingToTheVersionsBit)
{
    // Bits run 1, 2, 4, 8 for versions 5 to 2. Value with register 300 appears in versions 5 and 3
    // (mask 5), with 200 only in version 4, and not at all in version 2. OnlyOld is in versions 3
    // and 2 (mask 12).
    CLoadedCatalogue loaded({
        {5, MatrixFixture::Rows({sRow{.registerNumber = "300"}})},
        {4, MatrixFixture::Rows({sRow{.registerNumber = "200"}})},
        {3, MatrixFixture::Rows({sRow{.registerNumber = "300"}, sRow{.coordinate = "A-2", .macro = "OnlyOld"}})},
        {2, MatrixFixture::Rows({sRow{.coordinate = "A-2", .macro = "OnlyOld"}})},
    });
    ASSERT_TRUE(loaded.loaded);
    const CMatrixCatalog& catalogue = loaded.catalogue;
    const CDeviceValue* head = catalogue.FindHead(u"Value");
    // Resolve returns the ring member whose mask contains the version's bit.
    EXPECT_EQ(catalogue.Resolve(head, &loaded.Version(5))->registerNumber, 300);
    EXPECT_EQ(catalogue.Resolve(head, &loaded.Version(4))->registerNumber, 200);
    EXPECT_EQ(catalogue.Resolve(head->next, &loaded.Version(3)), head); // from any ring member
    EXPECT_EQ(catalogue.Resolve(head, &loaded.Version(2)), nullptr);    // not in that version
    EXPECT_EQ(catalogue.Resolve(catalogue.FindHead(u"OnlyOld"), &loaded.Version(5)), nullptr);
    // 12 is 4 | 8, the bits of versions 3 and 2.
    EXPECT_EQ(catalogue.Resolve(catalogue.FindHead(u"OnlyOld"), &loaded.Version(2))->versionMask, 12u);
    // FindHead compares macros case-sensitively, while FindHeadNoCase ignores case.
    EXPECT_EQ(catalogue.FindHead(u"value"), nullptr);
    EXPECT_EQ(catalogue.FindHeadNoCase(u"vALUE"), head);
    // Version 3 is the lowest version number that any Value definition covers, and an unknown
    // macro gives -1.
    EXPECT_EQ(catalogue.LowestVersionWith(u"Value"), 3);
    EXPECT_EQ(catalogue.LowestVersionWith(u"Nothing"), -1);
    // One head per macro, however many definitions its ring has: Value and OnlyOld.
    EXPECT_EQ(catalogue.Heads().size(), 2);
}

TEST(MatrixCatalog, DisplayOrderFollowsColumnNumberThenLine)
{
    // Rows are given out of order. AA sorts after Z because letters are ranked by column number,
    // and B-9 comes before B-10 because lines compare as numbers.
    CLoadedCatalogue loaded({{1, MatrixFixture::Rows({
                                     sRow{.coordinate = "AA-1", .macro = "AA1"},
                                     sRow{.coordinate = "Z-2", .macro = "Z2"},
                                     sRow{.coordinate = "B-10", .macro = "B10"},
                                     sRow{.coordinate = "B-9", .macro = "B9"},
                                     sRow{.coordinate = "A-3", .macro = "A3"},
                                     sRow{.coordinate = "B-9", .macro = "B9second"},
                                 })}});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceWerte& version = loaded.Version(1);
    // The two rows at B-9 keep their order from the file.
    EXPECT_EQ(Macros(version), (QStringList{"A3", "B9", "B9second", "B10", "Z2", "AA1"}));
    // With two rows at B-9, the coordinate lookup returns the first one.
    EXPECT_EQ(version.FindByCoordinate(u"B", 9)->macro, QStringLiteral("B9"));
    EXPECT_EQ(version.FindByCoordinate(u"AA", 1)->macro, QStringLiteral("AA1"));
    EXPECT_EQ(version.FindByCoordinate(u"B", 8), nullptr);
    // Coordinate letters are matched case-sensitively, so b finds nothing.
    EXPECT_EQ(version.FindByCoordinate(u"b", 9), nullptr);
    EXPECT_EQ(version.Find(u"Z2")->CoordinateText(), QStringLiteral("Z-2"));
}

TEST(MatrixCatalog, ColumnNumbersOfCoordinateLetters)
{
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"A"), 0);
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"Z"), 25);
    // Letters count like spreadsheet columns from zero: AA is 1 * 26 + 0 = 26, BA is 2 * 26 + 0 =
    // 52, and ZZ is 26 * 26 + 25 = 701.
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"AA"), 26);
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"AB"), 27);
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"BA"), 52);
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"ZZ"), 701);
    // Empty, lowercase and three-letter inputs all give -1.
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u""), -1);
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"a"), -1);
    EXPECT_EQ(CDeviceWerte::ColumnNumber(u"ABC"), -1);
}

TEST(MatrixCatalog, HeadingRowsNameTheirColumnsAndPaths)
{
    // Line-0 rows of type head16_t head columns A, C and D, and column B has none. HEAD_INFO has
    // register 50, while the others have -1.
    CLoadedCatalogue loaded({{1, MatrixFixture::Rows({
                                     sRow{.coordinate = "A-0", .macro = "HEAD_PATH1", .registerNumber = "-1", .type = "head16_t", .format = ""},
                                     sRow{.coordinate = "C-0", .macro = "HEAD_INFO", .registerNumber = "50", .type = "head16_t", .format = ""},
                                     sRow{.coordinate = "D-0", .macro = "Pfad2", .registerNumber = "-1", .type = "head16_t", .format = ""},
                                     sRow{.coordinate = "A-1", .macro = "Flow"},
                                 })}},
                            {R"("HEAD_PATH1";"Pfad 3";"";"Path 3";"";"Путь 3";"")", R"("HEAD_INFO";"Info";"";"Information";"";"";"")"});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceWerte& version = loaded.Version(1);
    EXPECT_EQ(version.Heading(0, 0), QStringLiteral("Pfad 3"));
    EXPECT_EQ(version.Heading(0, 1), QStringLiteral("Path 3"));
    EXPECT_EQ(version.Heading(0, 2), QStringLiteral("Path 3")); // language 2 from the supplement only
    // The path number is read from the heading text: "Pfad 3" gives 3, and "Info" has no number
    // and gives 0.
    EXPECT_EQ(version.PathNumber(0), 3);
    EXPECT_EQ(version.Heading(2, 1), QStringLiteral("Information"));
    EXPECT_EQ(version.PathNumber(2), 0);
    EXPECT_EQ(version.PathNumber(3), 2); // "Pfad2": scanf reads the number without a blank
    // Column 1 (B) has no heading row, so its heading is an empty string in every language.
    EXPECT_FALSE(version.HasHeading(1));
    EXPECT_EQ(version.Heading(1, 0), QString());
    // Register -1 rows are not values; a heading row with a register is one.
    EXPECT_EQ(Macros(version), (QStringList{"Flow", "HEAD_INFO"}));
}

TEST(MatrixCatalog, ReferencesResolvePerVersionAndUnknownNamesStayUnresolved)
{
    // Version 4's Value sits at A-3, a different coordinate, so it is a separate definition with
    // its own reference list.
    CLoadedCatalogue loaded({
        {5, MatrixFixture::Rows({sRow{.references = "Factor | Missing", .references2 = "Factor"},
                                 sRow{.coordinate = "A-2", .macro = "Factor", .registerNumber = "7"}})},
        {4, MatrixFixture::Rows({sRow{.coordinate = "A-3", .references = "Factor"}})},
    });
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue* value = loaded.Version(5).Find(u"Value");
    // The field splits at |, and the blanks around each name are removed, giving two entries.
    ASSERT_EQ(value->references.size(), 2);
    EXPECT_EQ(value->references[0].name, QStringLiteral("Factor"));
    EXPECT_EQ(value->references[0].value, loaded.Version(5).Find(u"Factor"));
    EXPECT_EQ(value->references[1].name, QStringLiteral("Missing"));
    // An unknown name keeps its entry with a null target instead of failing the load.
    EXPECT_EQ(value->references[1].value, nullptr);
    ASSERT_EQ(value->references2.size(), 1);
    EXPECT_EQ(value->references2[0].value, loaded.Version(5).Find(u"Factor"));
    // Version 4 has no "Factor": its own definition's reference stays unresolved.
    EXPECT_EQ(loaded.Version(4).Find(u"Value")->references[0].value, nullptr);
    // Factor's default references field "*" yields an empty list.
    EXPECT_TRUE(loaded.Version(5).Find(u"Factor")->references.isEmpty());
}

TEST(MatrixCatalog, VariableUnitsResolveWithinTheirVersion)
{
    // A unit starting with & names a menu value of the same version, and that value selects the
    // unit.
    CLoadedCatalogue loaded({{5, MatrixFixture::Rows({sRow{.unit = "&UnitSel"},
                                                      sRow{.coordinate = "A-2", .macro = "UnitSel", .type = "menu16_t", .format = "m3|l"}})}});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue* value = loaded.Version(5).Find(u"Value");
    EXPECT_TRUE(value->IsVariableUnit());
    EXPECT_EQ(value->variableUnit, loaded.Version(5).Find(u"UnitSel"));
    // UnitSel itself has an empty unit, so its variable unit stays null.
    EXPECT_EQ(loaded.Version(5).Find(u"UnitSel")->variableUnit, nullptr);
}

TEST(MatrixCatalog, AVariableUnitOnlyInAnotherVersionFailsThatVersion)
{
    CLoadedCatalogue loaded({
        {5, MatrixFixture::Rows({sRow{.coordinate = "A-2", .macro = "UnitSel", .type = "menu16_t", .format = "m3|l"}})},
        {4, MatrixFixture::Rows({sRow{.unit = "&UnitSel"}})},
    });
    // The unit's target exists only in version 5, so version 4 cannot resolve it. The whole load
    // then fails, and one message names the unit and the version.
    EXPECT_FALSE(loaded.loaded);
    EXPECT_EQ(loaded.prompt.messages, QStringList{QStringLiteral("variable Unit &UnitSel not found, Matrix-version 4")});
}

TEST(MatrixCatalog, InvalidFormatsAreReplacedAndReportedOncePerRun)
{
    // Each case gives a type, its format in the file and the format the loader keeps. Here the
    // integer types fall back to %d and float to %g, while the string, time and date cases keep
    // theirs unchanged, empty included.
    const struct
    {
        const char* type;
        const char* format;
        const char* expected;
    } cases[] = {
        {"int16_t", "%5.1f", "%d"},   {"uint16_t", "%u", "%u"},    {"hex16_t", "%04X", "%04X"},  {"hex32_t", "%08x", "%08x"},
        {"counter32_t", "%s", "%d"},  {"code16_t", "d", "%d"},     {"float", "%d", "%g"},        {"double", "%.3e", "%.3e"},
        {"float", "%.2g", "%.2g"},    {"float", "val", "%g"},      {"string8_8_t", "%d", "%d"},  {"unixTime32_t", "", ""},
        {"date8_6_t", "%s", "%s"},
    };
    QStringList rows;
    int line = 0;
    for (const auto& c : cases) {
        ++line;
        // Row n goes to coordinate A-n with macro Mn, so each case can be found again by its
        // index.
        rows.append(sRow{.coordinate = QStringLiteral("A-%1").arg(line), .macro = QStringLiteral("M%1").arg(line),
                         .type = c.type, .format = c.format}.Text());
    }
    // Version 4 adds one more bad format in a second file, which shows that warnings span files.
    CLoadedCatalogue loaded({{5, rows}, {4, MatrixFixture::Rows({sRow{.macro = "Old", .type = "int32_t", .format = "%f"}})}});
    ASSERT_TRUE(loaded.loaded);
    line = 0;
    for (const auto& c : cases) {
        ++line;
        const CDeviceValue* value = loaded.Version(5).Find(QStringLiteral("M%1").arg(line));
        EXPECT_EQ(value->format, QString::fromLatin1(c.expected)) << c.type << ' ' << c.format;
        // isHexInput follows the last letter of the final format, x or X.
        EXPECT_EQ(value->isHexInput, value->format.endsWith(u'x') || value->format.endsWith(u'X'));
    }
    // Only the first replacement of the run reaches the prompt; the others are only recorded.
    EXPECT_EQ(loaded.prompt.messages,
              QStringList{QStringLiteral("%1/Varlix_005_Matrix.dmx, M1: invalid Format %5.1f, using %d").arg(loaded.folder)});
    // Every replacement is kept with its line for service tools.
    ASSERT_EQ(loaded.catalogue.FormatWarnings().size(), 6);
    EXPECT_EQ(loaded.catalogue.FormatWarnings()[0].line, 2);
    EXPECT_EQ(loaded.catalogue.FormatWarnings().back().message,
              QStringLiteral("%1/Varlix_004_Matrix.dmx, Old: invalid Format %f, using %d").arg(loaded.folder));
}

TEST(MatrixCatalog, FlagsFollowTypeAndFormat)
{
    CLoadedCatalogue loaded({{1, MatrixFixture::Rows({sRow{.macro = "U", .type = "counter32_t", .format = "%d"},
                                                      sRow{.coordinate = "A-2", .macro = "S", .type = "int16_t", .format = "%x"},
                                                      sRow{.coordinate = "A-3", .macro = "F", .type = "float", .format = "%.1f"}})}});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceWerte& version = loaded.Version(1);
    // counter32_t counts as unsigned even though its format is %d, while int16_t with %x is signed
    // but takes hex input.
    EXPECT_TRUE(version.Find(u"U")->isUnsigned);
    EXPECT_FALSE(version.Find(u"U")->isHexInput);
    EXPECT_FALSE(version.Find(u"S")->isUnsigned);
    EXPECT_TRUE(version.Find(u"S")->isHexInput);
    // The type text maps to the T_ constants.
    EXPECT_EQ(version.Find(u"S")->type, T_INT16);
    EXPECT_EQ(version.Find(u"F")->type, T_FLOAT);
}

TEST(MatrixCatalog, VisibilityMasksComeFromTheVisibilityTable)
{
    CLoadedCatalogue loaded({{1, MatrixFixture::Rows({sRow{.visibility = "VIS_ALL|VIS_SERVICE"},
                                                      sRow{.coordinate = "A-2", .macro = "None", .visibility = "nobody"}})}});
    ASSERT_TRUE(loaded.loaded);
    // VIS_ALL is bit 0 and VIS_SERVICE bit 1, so the pair gives 3, and a name missing from the
    // table contributes nothing.
    EXPECT_EQ(loaded.Version(1).Find(u"Value")->visibilityMask, 3u);
    EXPECT_EQ(loaded.Version(1).Find(u"None")->visibilityMask, 0u);
}

TEST(MatrixCatalog, BlockEndRegisterOfARegisterNumber)
{
    CLoadedCatalogue loaded({{1, MatrixFixture::Rows({sRow{.registerNumber = "10", .blockEnd = "40"},
                                                      sRow{.coordinate = "A-2", .macro = "B", .registerNumber = "20", .blockEnd = "0"}})}});
    ASSERT_TRUE(loaded.loaded);
    EXPECT_EQ(loaded.Version(1).BlockEndRegister(10), 40);
    EXPECT_EQ(loaded.Version(1).BlockEndRegister(20), 0);
    // Register 11 belongs to no row, which gives 0, the same as an explicit 0.
    EXPECT_EQ(loaded.Version(1).BlockEndRegister(11), 0);
}

TEST(MatrixCatalog, MissingMacrosAreCollectedOnceAndReported)
{
    CLoadedCatalogue loaded({{5, MatrixFixture::Rows({sRow{.macro = "Here"}})},
                             {4, MatrixFixture::Rows({sRow{.macro = "Here"}, sRow{.coordinate = "A-2", .macro = "Gone"}})},
                             {3, MatrixFixture::Rows({sRow{.macro = "Here"}, sRow{.coordinate = "A-2", .macro = "Gone"}})}});
    ASSERT_TRUE(loaded.loaded);
    CMatrixCatalog& catalogue = loaded.catalogue;
    const CDeviceWerte* newest = &loaded.Version(5);
    // With collection off, a failed lookup records nothing.
    EXPECT_EQ(catalogue.Find(u"Gone", newest), nullptr);
    EXPECT_TRUE(catalogue.MissingMacros().isEmpty()); // collection off
    catalogue.SetCollectMissing(true);
    // A macro that is found is not recorded.
    EXPECT_NE(catalogue.Find(u"Here", newest), nullptr);
    EXPECT_EQ(catalogue.Find(u"Gone", newest), nullptr);
    // Looking up Gone again adds no second entry.
    EXPECT_EQ(catalogue.Find(u"Gone", newest), nullptr);
    EXPECT_EQ(catalogue.Find(u"Nowhere", newest), nullptr);
    EXPECT_EQ(catalogue.MissingMacros(), (QStringList{"Gone", "Nowhere"}));
    // Each line pads the name to 16 characters. A macro that some other version has names the
    // lowest such version (Gone is in 4 and 3, so 3), and the others say that no version has it.
    EXPECT_EQ(catalogue.MissingMacroReport(),
              QStringLiteral("Gone            (ab Version 3)\nNowhere         (in keiner Version vorhanden)\n"));
    // Producing the report switches collection off and empties the list.
    EXPECT_FALSE(catalogue.CollectingMissing());
    EXPECT_TRUE(catalogue.MissingMacros().isEmpty());

    catalogue.SetCollectMissing(true);
    for (int i = 0; i < 33; ++i)
        catalogue.Find(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), newest);
    const QString report = catalogue.MissingMacroReport();
    // Of 33 missing names, the report lists 31, Name00 to Name30, one line each, and closes with a
    // marker that has no newline.
    EXPECT_EQ(report.count(u'\n'), 31);
    EXPECT_TRUE(report.startsWith(QStringLiteral("Name00          (in keiner Version vorhanden)\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("Name30          (in keiner Version vorhanden)\n(mehr..)")));
}

TEST(MatrixCatalog, TextsComeFromTheCatalogueWithTheMacroAsFallback)
{
    CLoadedCatalogue loaded({{1, MatrixFixture::Rows({sRow{.macro = "Temp"}, sRow{.coordinate = "A-2", .macro = "Bare"}})}},
                            {R"("Temp";"Temperatur";"Gastemperatur";"Temperature";"";"";"")"});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceValue* temp = loaded.Version(1).Find(u"Temp");
    EXPECT_EQ(temp->Text(0), QStringLiteral("Temperatur"));
    EXPECT_EQ(temp->Description(0), QStringLiteral("Gastemperatur"));
    // The catalogue fields run key, then text and description for languages 0, 1 and 2, and
    // language 1's empty description falls back to its text.
    EXPECT_EQ(temp->Description(1), QStringLiteral("Temperature")); // empty description: the text
    EXPECT_EQ(temp->Text(2), QStringLiteral("Temperature"));        // language 2 starts as language 1
    const CDeviceValue* bare = loaded.Version(1).Find(u"Bare");
    // Without a catalogue entry, every text and description is the macro.
    EXPECT_EQ(bare->Text(0), QStringLiteral("Bare"));
    EXPECT_EQ(bare->Description(2), QStringLiteral("Bare"));
}
