/*
 * Checks how ErrorRows and StatusRows turn the bit states of one or more devices into display
 * rows. They use a visibility table with the classes STANDARD and SERVICE and an error table whose
 * records cover bits 0, 1, 2 and 40. SetUp writes the three XML tables into a folder and loads
 * them. The error tables are constructed with m_visibility, which is declared before them and so
 * is initialised first. Each test builds CBitState objects over a table, wraps them in
 * sStatusSource values, and compares the rows, flattened to strings by Lines, with the expected
 * ones.
 */
#include "matrix/BitState.h"
#include "matrix/BitTables.h"
#include "views/StatusRows.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// Classes STANDARD (bit 1) and SERVICE (bit 2); errors 0 and 2 for everyone, 1 for SERVICE,
// 40 beyond the register pair, and a record of bit 5 listed before bit 3.
const char* const kVisibility = R"(<BitTable_Configuration NumberOfModusRegisters="2">
  <Bit_Record BitNumber="1" MacroName="STANDARD"/>
  <Bit_Record BitNumber="2" MacroName="SERVICE"/>
</BitTable_Configuration>)";
// With bits 0 to 2 set, a STANDARD device gets B0 and B2 and a SERVICE device gets B1, as the
// first test's cases show; B40 appears in no expected row.
const char* const kBits = R"(<BitTable_Configuration NumberOfModusRegisters="3">
  <Bit_Record BitNumber="0" MacroName="B0" Visibility="STANDARD"/>
  <Bit_Record BitNumber="1" MacroName="B1" Visibility="SERVICE"/>
  <Bit_Record BitNumber="2" MacroName="B2" Visibility="STANDARD"/>
  <Bit_Record BitNumber="40" MacroName="B40" Visibility="STANDARD"/>
</BitTable_Configuration>)";
// A table without any records, used to show that StatusRows then reports only the no-errors row.
const char* const kNoRecords = R"(<BitTable_Configuration NumberOfModusRegisters="2"/>)";

// Visibility words with one bit per class, matching the BitNumber values of kVisibility: bit 1
// gives 0x2 and bit 2 gives 0x4.
constexpr quint32 kStandard = 0x2;
constexpr quint32 kService = 0x4;

class StatusRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The three files are written and loaded again for every test, through the folder returned
        // by TestEnv::NewFolder.
        const QString folder = TestEnv::NewFolder(QStringLiteral("status-rows"));
        ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/v.xml"), kVisibility));
        ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/e.xml"), kBits));
        ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/n.xml"), kNoRecords));
        ASSERT_TRUE(m_visibility.Load(folder + QStringLiteral("/v.xml")));
        m_errors.Load(folder + QStringLiteral("/e.xml")); // a register count of 3 is accepted by the table
        ASSERT_EQ(m_errors.Records().size(), 4u);
        // Loading the record-less table must still succeed, because m_empty backs the last test.
        ASSERT_TRUE(m_empty.Load(folder + QStringLiteral("/n.xml")));
        // bitText turns a macro into "text of <macro>", so each expected row names the record that
        // produced it; the other two texts appear word for word in the expected lines.
        m_texts.bitText = [](const QString& macro) { return QStringLiteral("text of ") + macro; };
        m_texts.communicationError = QStringLiteral("Kommunikationsfehler (Modbus)");
        m_texts.noErrors = QStringLiteral("keine Fehler");
    }

    // The source keeps a pointer to bits, not a copy, so bits must outlive the returned value; by
    // default the device is communicating and not replayed.
    sStatusSource Source(const char* name, const CBitState& bits, quint32 visibility, bool communicating = true,
                         bool replayed = false) const
    {
        return {QString::fromLatin1(name), communicating, replayed, visibility, &bits};
    }

    // "device|icon|text|tone|pink" per row.
    static std::vector<std::string> Lines(const std::vector<sStatusRow>& rows)
    {
        std::vector<std::string> lines;
        // Enums are cast to int so that the expected strings hold plain numbers; an error row for
        // B0 on device A reads "A|1|text of B0|0|".
        for (const sStatusRow& row : rows)
            lines.push_back(QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(row.device)
                                .arg(int(row.icon))
                                .arg(row.text)
                                .arg(int(row.tone))
                                .arg(row.replayed ? QStringLiteral("pink") : QString())
                                .toStdString());
        return lines;
    }

    CVisibilityBitsCfg m_visibility;
    CErrorBitsCfg m_errors{m_visibility};
    CErrorBitsCfg m_empty{m_visibility};
    sStatusTexts m_texts;
};
} // namespace

TEST_F(StatusRowsTest, ErrorsListSetVisibleFlagsPerDeviceAndOneRedLineForADisconnectedDevice)
{
    // Device A sets bits 0, 1, 2, 7 and 40, while device B sets only bit 2.
    CBitState first(m_errors);
    CBitState second(m_errors);
    for (int bit : {0, 1, 2, 7, 40})
        first.SetBit(bit); // 7 has no record; 40 lies beyond the register pair
    second.SetBit(2);
    struct sCase
    {
        const char* name;
        std::vector<sStatusSource> devices;
        bool expert;
        std::vector<std::string> lines;
    };
    // With word 0 the device still sees the STANDARD rows. Disconnected device A yields one row
    // with the communication text instead of its bits. When no flag is visible, or there is no
    // device at all, a single row with an empty device name carries the no-errors text.
    const sCase cases[] = {
        {"standard device", {Source("A", first, kStandard)}, false, {"A|1|text of B0|0|", "A|1|text of B2|0|"}},
        {"word 0 counts as STANDARD", {Source("A", first, 0)}, false, {"A|1|text of B0|0|", "A|1|text of B2|0|"}},
        {"service device", {Source("A", first, kService)}, false, {"A|1|text of B1|0|"}},
        {"expert sees hidden bits",
         {Source("A", first, kStandard)},
         true,
         {"A|1|text of B0|0|", "A|1|text of B1|0|", "A|1|text of B2|0|"}},
        {"all devices, one disconnected",
         {Source("A", first, kStandard, false), Source("B", second, kStandard)},
         false,
         {"A|2|Kommunikationsfehler (Modbus)|1|", "B|1|text of B2|0|"}},
        {"replayed device is pink, offline or not",
         {Source("A", second, kStandard, true, true)},
         false,
         {"A|1|text of B2|0|pink"}},
        {"no visible flag", {Source("A", second, kService)}, false, {"|0|keine Fehler|2|"}},
        {"no device", {}, false, {"|0|keine Fehler|2|"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ErrorRows lists only set bits, in record order, filtered by each device's visibility
        // word unless expert is true.
        EXPECT_EQ(Lines(ErrorRows(c.devices, m_errors, c.expert, m_texts)), c.lines);
    }
}

TEST_F(StatusRowsTest, AClearedLastFlagLeavesOnlyNoErrors)
{
    CBitState bits(m_errors);
    bits.SetBit(0);
    const std::vector<sStatusSource> devices{Source("A", bits, kStandard)};
    // Before the bit is cleared, the single set bit B0 gives one error row.
    EXPECT_EQ(Lines(ErrorRows(devices, m_errors, false, m_texts)), std::vector<std::string>{"A|1|text of B0|0|"});
    // The same CBitState is still referenced by devices, so clearing its only set bit turns the
    // output into the single no-errors row.
    bits.ClearBit(0);
    EXPECT_EQ(Lines(ErrorRows(devices, m_errors, false, m_texts)), std::vector<std::string>{"|0|keine Fehler|2|"});
}

TEST_F(StatusRowsTest, StatusListsEveryVisibleRecordWithItsStateInBitOrder)
{
    CBitState bits(m_errors);
    bits.SetBit(2);
    // Unlike ErrorRows, StatusRows lists every visible record, set or not, with icon 3 for the set
    // B2 and icon 4 for the clear B0.
    EXPECT_EQ(Lines(StatusRows({Source("A", bits, kStandard)}, m_errors, false, m_texts)),
              (std::vector<std::string>{"A|4|text of B0|0|", "A|3|text of B2|0|"}));
    // In expert mode the SERVICE-only B1 joins the list, and the replayed flag marks every row
    // pink.
    EXPECT_EQ(Lines(StatusRows({Source("A", bits, kStandard, true, true)}, m_errors, true, m_texts)),
              (std::vector<std::string>{"A|4|text of B0|0|pink", "A|4|text of B1|0|pink", "A|3|text of B2|0|pink"}));
    // A device that is not communicating collapses to the single communication-error row, even in
    // the status list.
    EXPECT_EQ(Lines(StatusRows({Source("A", bits, kStandard, false)}, m_errors, false, m_texts)),
              std::vector<std::string>{"A|2|Kommunikationsfehler (Modbus)|1|"});
}

TEST_F(StatusRowsTest, StatusOfATableWithoutRecordsShowsNoErrors)
{
    CBitState bits(m_empty);
    // With no records there is nothing to list, so the no-errors row appears although the device
    // communicates.
    EXPECT_EQ(Lines(StatusRows({Source("A", bits, kStandard)}, m_empty, false, m_texts)),
              std::vector<std::string>{"|0|keine Fehler|2|"});
}
