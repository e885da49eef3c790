/*
 * Tests CBitState, which keeps sixteen flags for each register of a bit table and fills them from
 * the latest standard-value samples. The fixture loads the visibility, error and status tables for
 * every test. Its helpers record each change passed to the callback, each sample index asked for,
 * and the set flags in walking order. Each test builds a fresh state over one table, sets or
 * refreshes it, then compares flags, changes and asked indices.
 */
#include "matrix/BitState.h"
#include "matrix/BitTables.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {
using Change = std::pair<int, bool>;

class BitStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = TestEnv::SourcePath(QStringLiteral("tests/matrix/fixtures/bits/"));
        // The visibility table is loaded first because the error and status tables take their
        // records' visibility masks from it while they load.
        ASSERT_TRUE(m_visibility.Load(folder + QStringLiteral("VisibilityBits.xml")));
        ASSERT_TRUE(m_errors.Load(folder + QStringLiteral("ErrorBits.xml")));
        ASSERT_TRUE(m_status.Load(folder + QStringLiteral("StatusBitsDescending.xml")));
    }

    CBitState::ChangeCallback Recorder()
    {
        return [this](int bit, bool set) { m_changes.emplace_back(bit, set); };
    }

    // A sample source over a map of standard value index -> latest sample; indices not in the
    // map have no value. Records which indices were asked for.
    CBitState::SampleSource Samples(std::map<int, double> samples)
    {
        // The map is moved into the lambda and this stays captured, so every later call still adds
        // to m_asked.
        return [this, samples = std::move(samples)](int index) -> std::optional<double> {
            m_asked.push_back(index);
            const auto it = samples.find(index);
            return it == samples.end() ? std::nullopt : std::optional<double>(it->second);
        };
    }

    static std::vector<int> SetBits(const CBitState& state)
    {
        std::vector<int> bits;
        // Walks from FirstSetBit with NextSetBit until -1, so the list comes out ascending.
        for (int bit = state.FirstSetBit(); bit != -1; bit = state.NextSetBit(bit))
            bits.push_back(bit);
        return bits;
    }

    CVisibilityBitsCfg m_visibility;
    // Both tables hold m_visibility, which is declared first and so is constructed before them.
    CErrorBitsCfg m_errors{m_visibility};
    CStatusBitsCfg m_status{m_visibility};
    std::vector<Change> m_changes;
    std::vector<int> m_asked;
};
} // namespace

TEST_F(BitStateTest, StartsClearWithSixteenFlagsPerRegister)
{
    const CBitState state(m_errors);
    EXPECT_EQ(state.RegisterCount(), 2);
    EXPECT_EQ(&state.Table(), &m_errors);
    EXPECT_EQ(state.FirstSetBit(), -1);
    // Two registers of sixteen flags give bits 0 to 31.
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_FALSE(state.TestBit(bit)) << bit;
}

TEST_F(BitStateTest, CallbackOnlyOnRealChanges)
{
    CBitState state(m_errors, Recorder());
    state.SetBit(3);
    state.SetBit(3);
    state.SetBit(31);
    state.ClearBit(3);
    state.ClearBit(3);
    state.ClearBit(4);
    // Setting bit 3 twice, clearing it twice and clearing bit 4, which was never set, add no
    // entries beyond these three.
    EXPECT_EQ(m_changes, (std::vector<Change>{{3, true}, {31, true}, {3, false}}));
    EXPECT_FALSE(state.TestBit(3));
    EXPECT_TRUE(state.TestBit(31));
}

TEST_F(BitStateTest, BitsOutsideTheRegistersAreIgnored)
{
    CBitState state(m_errors, Recorder());
    // -1 lies below the first register, and 32 and 1000 lie past the second, so none of them is
    // set or reported.
    for (int bit : {-1, 32, 1000}) {
        state.SetBit(bit);
        EXPECT_FALSE(state.TestBit(bit)) << bit;
    }
    EXPECT_TRUE(m_changes.empty());
    EXPECT_EQ(state.FirstSetBit(), -1);
}

TEST_F(BitStateTest, WalksTheSetBitsInAscendingOrder)
{
    CBitState state(m_errors);
    for (int bit : {17, 0, 31, 5})
        state.SetBit(bit);
    EXPECT_EQ(SetBits(state), (std::vector<int>{0, 5, 17, 31}));
    EXPECT_EQ(state.NextSetBit(5), 17);
    EXPECT_EQ(state.NextSetBit(31), -1);
    // A negative start walks from the very first bit.
    EXPECT_EQ(state.NextSetBit(-5), 0);
}

TEST_F(BitStateTest, RegisterChangeFromFiveToFourClearsFlagZeroOnly)
{
    CBitState state(m_errors);
    // 5 is binary 101, so flags 0 and 2 are set; the later 4, binary 100, drops only flag 0.
    state.Refresh(true, Samples({{3, 5.0}, {4, 0.0}}));
    EXPECT_EQ(SetBits(state), (std::vector<int>{0, 2}));

    state.SetChangeCallback(Recorder());
    state.Refresh(true, Samples({{3, 4.0}, {4, 0.0}}));
    EXPECT_FALSE(state.TestBit(0));
    EXPECT_TRUE(state.TestBit(2));
    EXPECT_EQ(m_changes, (std::vector<Change>{{0, false}}));
}

TEST_F(BitStateTest, EachRegisterComesFromItsOwnStandardValue)
{
    CBitState errors(m_errors);
    // Sample 3 feeds flags 0 to 15 and sample 4 feeds flags 16 to 31, so 0x8002 sets flags 17 and
    // 31; indices 5 and 6 are never asked for.
    errors.Refresh(true, Samples({{3, 0x0001}, {4, 0x8002}, {5, 0xFFFF}, {6, 0xFFFF}}));
    EXPECT_EQ(m_asked, (std::vector<int>{3, 4}));
    EXPECT_EQ(SetBits(errors), (std::vector<int>{0, 17, 31}));

    m_asked.clear();
    CBitState status(m_status);
    // The status table starts at standard value 5, so 0x0006 gives flags 1 and 2 and 0x0001 at
    // index 6 gives flag 16.
    status.Refresh(true, Samples({{3, 0xFFFF}, {4, 0xFFFF}, {5, 0x0006}, {6, 0x0001}}));
    EXPECT_EQ(m_asked, (std::vector<int>{5, 6}));
    EXPECT_EQ(SetBits(status), (std::vector<int>{1, 2, 16}));
}

TEST_F(BitStateTest, SamplesAreTruncatedToTheirLowSixteenBits)
{
    // The fraction is cut toward zero and negative values wrap, so -2.5 becomes -2, whose low
    // sixteen bits are 0xFFFE, and 65539 keeps only 3.
    const struct
    {
        double sample;
        unsigned word;
    } cases[] = {
        {5.9, 0x0005},
        {0.99, 0x0000},
        {65536.0 + 3.0, 0x0003},
        {70000.7, 70000u & 0xFFFFu},
        {-1.0, 0xFFFF},
        {-2.5, 0xFFFE},
        {1e300, 0x0000}, // 1e300 is a multiple of 2^16
    };
    for (const auto& c : cases) {
        CBitState state(m_errors);
        state.Refresh(true, Samples({{3, c.sample}, {4, 0.0}}));
        for (int bit = 0; bit < 16; ++bit)
            EXPECT_EQ(state.TestBit(bit), ((c.word >> bit) & 1u) != 0) << c.sample << " bit " << bit;
    }
}

TEST_F(BitStateTest, RefreshIsSkippedWhenNeitherOnlineNorPlayedBack)
{
    CBitState state(m_errors);
    state.Refresh(true, Samples({{3, 0x0005}, {4, 0x0001}}));
    state.SetChangeCallback(Recorder());
    m_asked.clear();

    // With false as the first argument, Refresh asks for no samples and changes no flag.
    state.Refresh(false, Samples({{3, 0.0}, {4, 0.0}}));
    EXPECT_TRUE(m_asked.empty());
    EXPECT_TRUE(m_changes.empty());
    EXPECT_EQ(SetBits(state), (std::vector<int>{0, 2, 16}));

    state.Refresh(true, Samples({{3, 0.0}, {4, 0.0}}));
    EXPECT_EQ(SetBits(state), (std::vector<int>{}));
    // Clearing flags 0, 2 and 16 gives one callback each.
    EXPECT_EQ(m_changes.size(), 3u);
}

TEST_F(BitStateTest, RegisterWithoutSampleKeepsItsFlags)
{
    CBitState state(m_errors);
    state.Refresh(true, Samples({{3, 0x0005}, {4, 0x0001}}));
    // Index 3 has no sample, so flags 0 and 2 stay; 0x0002 at index 4 clears flag 16 and sets flag
    // 17.
    state.Refresh(true, Samples({{4, 0x0002}}));
    EXPECT_EQ(SetBits(state), (std::vector<int>{0, 2, 17}));
    // A sample that is no number carries no bits either.
    state.Refresh(true, Samples({{3, std::nan("")}, {4, 0x0000}}));
    EXPECT_EQ(SetBits(state), (std::vector<int>{0, 2}));
}

TEST_F(BitStateTest, TableWithoutRegistersHasNoFlags)
{
    CErrorBitsCfg empty(m_visibility);
    // The failed load leaves no registers, so the state has no samples to ask for and no flag to
    // set.
    EXPECT_FALSE(empty.Load(QStringLiteral("/nonexistent/ErrorBits.xml")));
    CBitState state(empty, Recorder());
    state.Refresh(true, Samples({{3, 0xFFFF}}));
    state.SetBit(0);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_EQ(state.FirstSetBit(), -1);
    EXPECT_TRUE(m_changes.empty());
}
