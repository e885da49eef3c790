/*
 * Tests the bit tables loaded from XML files. The visibility table's records name classes and give
 * each one a bit. The error and status tables compute each record's visibility mask from the
 * visibility table while they load. The tests cover record order and lookup, the mask of a
 * visibility expression, the register count attribute, the next-record walk, failing loads, and
 * IsVisible, which combines a mask with a device word and an expert switch. Fixtures come from the
 * source tree, while WriteTable creates single-use files for malformed input.
 */
#include "matrix/BitTables.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
QString Fixture(const char* name)
{
    // Resolves a file name inside the fixtures folder of the source tree.
    return TestEnv::SourcePath(QStringLiteral("tests/matrix/fixtures/bits/") + QLatin1String(name));
}

// Writes a table file with the given root attributes and records into a fresh folder.
QString WriteTable(const QByteArray& rootAttributes, const QByteArray& records)
{
    // Each call gets a new folder, so the files written by the cases of one loop never share a
    // path.
    const QString path = TestEnv::NewFolder(QStringLiteral("bits")) + QStringLiteral("/Table.xml");
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BitTable_Configuration " + rootAttributes
                         + ">\n" + records + "</BitTable_Configuration>\n";
    EXPECT_TRUE(TestEnv::WriteFile(path, xml));
    return path;
}

std::vector<int> BitNumbers(const CBitsCfgBase& table)
{
    std::vector<int> numbers;
    // Keeps file order, unlike Walk, which follows Next.
    for (const auto& record : table.Records())
        numbers.push_back(record->bitNumber);
    return numbers;
}

// Every bit number reached by walking the table with the next-record operation from -1.
std::vector<int> Walk(const CBitsCfgBase& table)
{
    std::vector<int> numbers;
    for (int bit = table.Next(-1); bit != -1; bit = table.Next(bit))
        numbers.push_back(bit);
    return numbers;
}

class BitTablesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_visibility.Load(Fixture("VisibilityBits.xml"))); }

    CVisibilityBitsCfg m_visibility;
};
} // namespace

TEST_F(BitTablesTest, VisibilityTableKeepsBitRecordsInFileOrderAndSkipsOtherNodes)
{
    EXPECT_EQ(m_visibility.RegisterCount(), 2);
    // Records stay in file order, with 36 before 31, and are not sorted by bit number.
    EXPECT_EQ(BitNumbers(m_visibility), (std::vector<int>{1, 2, 3, 16, 36, 31}));
    const CBitCfg* kunde = m_visibility.Find(1);
    ASSERT_NE(kunde, nullptr);
    EXPECT_EQ(kunde->macroName, QStringLiteral("Kunde"));
    EXPECT_EQ(kunde->category, QStringLiteral("Kundenklasse"));
    // The visibility table ignores the records' own "Visibility" attribute.
    EXPECT_EQ(kunde->visibilityMask, 0u);
    EXPECT_EQ(m_visibility.Find(5), nullptr);
}

TEST_F(BitTablesTest, VisibilityMaskOfExpressions)
{
    const struct
    {
        const char* expression;
        quint64 mask;
    } cases[] = {
        {"Kunde", 0x2},
        {"Eich", 0x4},
        // "Eich" is contained in "Eichamt": naming the longer class sets both bits.
        {"Eichamt", 0xC},
        {"eichamt", 0x0}, // case-sensitive
        {"Kundenservice", 0x2}, // plain substring test
        {"Kunde|Hersteller", 0x10002},
        {"Alt", 0x10}, // bit number 36 counts as 36 mod 32
        {"Geheim", Q_UINT64_C(0xFFFFFFFF80000000)}, // bit 31 also sets the upper 32 bits
        {"Niemand", 0x0},
        {"", 0x0},
    };
    // A class's bit is set when its macro name occurs in the expression. So Eichamt, bit 3, also
    // contains Eich, bit 2, giving 0x4 | 0x8 = 0xC, and the two classes named in Kunde|Hersteller
    // give bits 1 and 16, which is 0x10002.
    for (const auto& c : cases)
        EXPECT_EQ(m_visibility.VisibilityMask(QString::fromUtf8(c.expression)), c.mask) << c.expression;
}

TEST_F(BitTablesTest, ClassWithEmptyNameMatchesNoExpression)
{
    CVisibilityBitsCfg visibility;
    ASSERT_TRUE(visibility.Load(WriteTable("NumberOfModusRegisters=\"2\"",
                                           "<Bit_Record BitNumber=\"4\" MacroName=\"\"/>\n"
                                           "<Bit_Record BitNumber=\"1\" MacroName=\"Kunde\"/>\n")));
    // Bit 4 would add 0x10 here if its empty name counted as occurring in every expression.
    EXPECT_EQ(visibility.VisibilityMask(QStringLiteral("Kunde")), 0x2u);
    EXPECT_EQ(visibility.VisibilityMask(QStringLiteral("Anything")), 0x0u);
}

TEST_F(BitTablesTest, ErrorRecordsTakeTheirMaskFromTheVisibilityTable)
{
    // The errors table turns its records' Visibility attributes into masks through m_visibility,
    // which SetUp loaded.
    CErrorBitsCfg errors(m_visibility);
    ASSERT_TRUE(errors.Load(Fixture("ErrorBits.xml")));
    EXPECT_EQ(errors.RegisterCount(), 2);
    const struct
    {
        int bit;
        const char* macro;
        quint64 mask;
    } cases[] = {
        {0, "ERR_PRESSURE", 0x2},
        {2, "ERR_TEMP", 0xE}, // the first record with bit 2 in file order
        {17, "ERR_BATTERY", 0x10000},
        {20, "ERR_UNKNOWN_CLASS", 0x0},
    };
    // ERR_TEMP's 0xE is bits 1, 2 and 3 of the visibility table. ERR_UNKNOWN_CLASS matches no
    // class and gets 0.
    for (const auto& c : cases) {
        const CBitCfg* record = errors.Find(c.bit);
        ASSERT_NE(record, nullptr) << c.bit;
        EXPECT_EQ(record->macroName, QString::fromUtf8(c.macro));
        EXPECT_EQ(record->visibilityMask, c.mask) << c.macro;
    }
    EXPECT_EQ(errors.Find(0)->category, QStringLiteral("Messung"));
}

TEST_F(BitTablesTest, FirstStandardValueOfEachTable)
{
    const CErrorBitsCfg errors(m_visibility);
    const CStatusBitsCfg status(m_visibility);
    // Tables that were never loaded still report these starting standard values, the same indices
    // 3 and 5 that CBitState asks for first.
    EXPECT_EQ(errors.FirstStandardValue(), 3);
    EXPECT_EQ(status.FirstStandardValue(), 5);
    EXPECT_EQ(m_visibility.FirstStandardValue(), 1);
}

TEST_F(BitTablesTest, NextWalksAnAscendingTableCompletely)
{
    CErrorBitsCfg errors(m_visibility);
    ASSERT_TRUE(errors.Load(Fixture("ErrorBits.xml")));
    // Each step returns the next record with a greater bit number, and Next of the last record
    // gives -1.
    EXPECT_EQ(Walk(errors), (std::vector<int>{0, 2, 17, 20}));
    EXPECT_EQ(errors.Next(20), -1);
}

TEST_F(BitTablesTest, NextWalksADescendingTableOnlyFromItsFirstRecord)
{
    CStatusBitsCfg status(m_visibility);
    ASSERT_TRUE(status.Load(Fixture("StatusBitsDescending.xml")));
    EXPECT_EQ(BitNumbers(status), (std::vector<int>{17, 5, 2}));
    // Next returns the first record in file order whose number exceeds the start. From -1 that is
    // 17, and after 17 neither of the later records, 5 and 2, is greater.
    EXPECT_EQ(Walk(status), (std::vector<int>{17}));
    // From a smaller start the first greater record in file order is still the first one.
    EXPECT_EQ(status.Next(3), 17);
}

TEST_F(BitTablesTest, RecordWithNonNumericBitNumberIsDroppedAndLoadFails)
{
    // Only plain decimal digits are accepted: spaces, trailing letters, hex and fractions fail,
    // and nullptr leaves the attribute out altogether.
    const char* badNumbers[] = {"x", "", " 3", "3 ", "3a", "0x3", "1.5", nullptr};
    for (const char* bad : badNumbers) {
        const QByteArray attribute = bad ? QByteArray("BitNumber=\"") + bad + "\" " : QByteArray();
        const QString path = WriteTable("NumberOfModusRegisters=\"2\"",
                                        "<Bit_Record BitNumber=\"0\" MacroName=\"A\" Visibility=\"Kunde\"/>\n"
                                        "<Bit_Record " + attribute + "MacroName=\"B\" Visibility=\"Kunde\"/>\n"
                                        "<Bit_Record BitNumber=\"7\" MacroName=\"C\" Visibility=\"Eich\"/>\n");
        CErrorBitsCfg errors(m_visibility);
        EXPECT_FALSE(errors.Load(path)) << (bad ? bad : "(missing)");
        // Only the bad record is dropped; the records before and after it stay, and record 7 still
        // gets its mask.
        EXPECT_EQ(BitNumbers(errors), (std::vector<int>{0, 7})) << (bad ? bad : "(missing)");
        EXPECT_EQ(errors.Find(7)->visibilityMask, 0x4u);
    }
}

TEST_F(BitTablesTest, RegisterCountMustBeOneIntegerWithinTheStandardValues)
{
    const struct
    {
        const char* attributes;
        bool success;
        int count;
    } cases[] = {
        {"NumberOfModusRegisters=\"2\"", true, 2},
        {"NumberOfModusRegisters=\"0\"", true, 0},
        {"NumberOfModusRegisters=\"13\"", true, 13}, // standard values 3..15
        {"NumberOfModusRegisters=\"14\"", false, 0},
        {"NumberOfModusRegisters=\"-1\"", false, 0},
        {"NumberOfModusRegisters=\"2x\"", false, 0},
        {"NumberOfModusRegisters=\" 2\"", false, 0},
        {"NumberOfModusRegisters=\"\"", false, 0},
        {"", false, 0},
    };
    // The error table begins at standard value 3, so at most 13 registers fit into values 3 to 15.
    // A count of 14, a negative count or a malformed one fails the load and leaves the count at 0.
    for (const auto& c : cases) {
        CErrorBitsCfg errors(m_visibility);
        EXPECT_EQ(errors.Load(WriteTable(c.attributes, "<Bit_Record BitNumber=\"4\" MacroName=\"A\"/>\n")), c.success)
            << c.attributes;
        EXPECT_EQ(errors.RegisterCount(), c.count) << c.attributes;
        // The records are kept whatever the register count.
        EXPECT_EQ(BitNumbers(errors), (std::vector<int>{4})) << c.attributes;
    }
}

TEST_F(BitTablesTest, UnreadableFilesLeaveTheTableEmpty)
{
    const char* files[] = {"Missing.xml", "WrongRoot.xml", "Malformed.xml"};
    for (const char* file : files) {
        CErrorBitsCfg errors(m_visibility);
        ASSERT_TRUE(errors.Load(Fixture("ErrorBits.xml")));
        // Loading replaces the records, so a failed load leaves none of the earlier ones.
        EXPECT_FALSE(errors.Load(Fixture(file))) << file;
        EXPECT_TRUE(errors.Records().empty()) << file;
        EXPECT_EQ(errors.RegisterCount(), 0) << file;
        // With no records left, the walk ends at once and no bit number is found.
        EXPECT_EQ(errors.Next(-1), -1) << file;
        EXPECT_EQ(errors.Find(0), nullptr) << file;
    }
}

TEST_F(BitTablesTest, MissingVisibilityTableGivesMaskZero)
{
    CVisibilityBitsCfg visibility;
    // The failed visibility load leaves no classes, so no expression can contribute a bit.
    EXPECT_FALSE(visibility.Load(Fixture("Missing.xml")));
    CErrorBitsCfg errors(visibility);
    ASSERT_TRUE(errors.Load(Fixture("ErrorBits.xml")));
    for (const auto& record : errors.Records())
        EXPECT_EQ(record->visibilityMask, 0u) << record->macroName.toStdString();
    // Even with every device bit and expert on, a mask whose low half is zero stays hidden.
    EXPECT_FALSE(IsVisible(errors.Find(0)->visibilityMask, 0xFFFFFFFFu, true));
}

// IsVisible splits the mask's low 32 bits into a low and a high 16-bit half and tests each half
// against the same half of the device word. For example, mask 0xFFFFFFFF80000002 has halves 0x0002
// and 0x8000, so device 0x00000002 fails on the high half while 0x80000002 passes both.
TEST(Visibility, VisibleTest)
{
    const struct
    {
        quint64 mask;
        quint32 device;
        bool expert;
        bool visible;
    } cases[] = {
        {0x0002, 0x0002, false, true},
        {0x0004, 0x0002, false, false},
        {0x0006, 0x0004, false, true},
        // A device with a low half of 0 counts as having only bit 1 set.
        {0x0002, 0x00000000, false, true},
        {0x0004, 0x00000000, false, false},
        {0x0002, 0x00010000, false, true},
        {0x00010002, 0x00000000, false, false}, // the high half finds nothing in the device word
        // With a high half, both halves must share a bit with the device.
        {0x00010002, 0x00010002, false, true},
        {0x00010002, 0x00020002, false, false},
        {0x00010002, 0x00010004, false, false},
        // Only the low 32 bits take part.
        {Q_UINT64_C(0x0000000100000002), 0x00000002, false, true},
        {Q_UINT64_C(0xFFFFFFFF80000002), 0x00000002, false, false},
        {Q_UINT64_C(0xFFFFFFFF80000002), 0x80000002, false, true},
        // Expert: every mask with a non-zero low half is visible, regardless of the device.
        {0x0004, 0x00000000, true, true},
        {0x8000, 0x00000001, true, true},
        {Q_UINT64_C(0xFFFFFFFF80000001), 0x00000000, true, true},
        {0x00010000, 0xFFFFFFFF, true, false}, // no low half
        {0x0, 0xFFFFFFFF, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVisible(c.mask, c.device, c.expert), c.visible)
            << std::hex << "mask " << c.mask << " device " << c.device << " expert " << c.expert;
}
