#include "MasterTestSupport.h"

#include "modbus/MbId.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace ModbusTest;

namespace {
using Ranges = std::vector<std::pair<int, int>>;

// The blocks of one polling cycle, as the worker would read them.
Ranges Cycle(CModbusMaster& master)
{
    Ranges blocks;
    CModbusMaster::sReadBlock block;
    for (;;) {
        master.BuildNextBlock(block);
        if (block.count == 0)
            return blocks;
        blocks.emplace_back(block.start, block.count);
        if (blocks.size() > 1000)
            return blocks;
    }
}

struct sBlockCase
{
    const char* name;
    Ranges ranges;
    std::map<int, int> blockEnds;
    Ranges blocks;
};

class BlockBuilding : public ::testing::Test
{
protected:
    void Register(const sBlockCase& c)
    {
        m_device.SetBlockEnd([ends = c.blockEnds](int r) {
            const auto found = ends.find(r);
            return found == ends.end() ? 0 : found->second;
        });
        for (const auto& [start, count] : c.ranges)
            ASSERT_TRUE(m_handle.Add(m_device, start, count)) << c.name;
    }

    CTestDevice m_device;
    CMbId m_handle;
};

TEST_F(BlockBuilding, Cases)
{
    const sBlockCase cases[] = {
        {"adjacent", {{100, 2}, {102, 4}}, {}, {{100, 6}}},
        {"overlapping", {{100, 4}, {102, 4}}, {}, {{100, 6}}},
        {"contained", {{100, 10}, {103, 2}}, {}, {{100, 10}}},
        {"gap without block end", {{100, 2}, {110, 2}}, {}, {{100, 2}, {110, 2}}},
        {"gap with block end 111", {{100, 2}, {110, 2}}, {{100, 111}}, {{100, 12}}},
        {"gap with block end past it", {{100, 2}, {110, 2}}, {{100, 150}}, {{100, 12}}},
        {"gap with block end short of it", {{100, 2}, {110, 2}}, {{100, 109}}, {{100, 2}, {110, 2}}},
        // The block end bounds the whole read: a range that starts inside but ends past it stays out.
        {"gap with block end at the range's start", {{100, 2}, {110, 2}}, {{100, 110}}, {{100, 2}, {110, 2}}},
        // Only the value at the block's start counts, not that of a later member.
        {"block end of a later member", {{100, 2}, {102, 2}, {110, 2}}, {{102, 120}}, {{100, 4}, {110, 2}}},
        {"100-register limit", {{1, 60}, {61, 50}}, {}, {{1, 60}, {61, 50}}},
        {"exactly 100", {{1, 60}, {61, 40}}, {}, {{1, 100}}},
        {"limit with a block end", {{1, 10}, {95, 10}}, {{1, 200}}, {{1, 10}, {95, 10}}},
        // A range that overlaps the block without fitting starts the next block, so it is read.
        {"overlapping range that does not fit", {{1, 60}, {50, 60}}, {}, {{1, 60}, {50, 60}}},
        {"single range of 100", {{500, 100}}, {}, {{500, 100}}},
        {"nothing registered", {}, {}, {}},
    };
    for (const sBlockCase& c : cases) {
        CTestDevice device;
        CMbId handle;
        device.SetBlockEnd([ends = c.blockEnds](int r) {
            const auto found = ends.find(r);
            return found == ends.end() ? 0 : found->second;
        });
        for (const auto& [start, count] : c.ranges)
            ASSERT_TRUE(handle.Add(device, start, count)) << c.name;
        EXPECT_EQ(Cycle(device.Master()), c.blocks) << c.name;
        // The next cycle starts from the beginning again.
        EXPECT_EQ(Cycle(device.Master()), c.blocks) << c.name;
    }
}

TEST_F(BlockBuilding, EmptyListEndsEachCycleAtStartZero)
{
    CModbusMaster::sReadBlock block;
    m_device.Master().BuildNextBlock(block);
    EXPECT_EQ(block.count, 0);
    EXPECT_EQ(block.start, 0);

    ASSERT_TRUE(m_handle.Add(m_device, 7, 1));
    m_device.Master().BuildNextBlock(block);
    EXPECT_EQ(std::make_pair(block.start, block.count), std::make_pair(7, 1));
    // The end of a cycle with ranges keeps a start other than 0: the worker does not sleep.
    m_device.Master().BuildNextBlock(block);
    EXPECT_EQ(block.count, 0);
    EXPECT_NE(block.start, 0);
}

TEST_F(BlockBuilding, CycleWithManyRanges)
{
    // 300 ranges of 1 to 4 registers with gaps of 0 to 9 registers; every tenth start has a
    // block end register that bridges the gap behind its range.
    std::map<int, int> ends;
    Ranges ranges;
    int next = 1000;
    for (int i = 0; i < 300; ++i) {
        const int count = 1 + (i * 7) % 4;
        ranges.emplace_back(next, count);
        const int gap = (i * 13) % 10;
        if (i % 10 == 0)
            ends[next] = next + count + gap + 30;
        next += count + gap;
    }
    Register({"many", ranges, ends, {}});

    const Ranges blocks = Cycle(m_device.Master());
    ASSERT_FALSE(blocks.empty());
    // Blocks ascend without overlap, never exceed 100 registers, and cover every range.
    for (size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_GE(blocks[b].second, 1);
        EXPECT_LE(blocks[b].second, 100);
        if (b > 0) {
            EXPECT_GE(blocks[b].first, blocks[b - 1].first + blocks[b - 1].second);
        }
    }
    for (const auto& [start, count] : ranges) {
        const bool covered = std::any_of(blocks.begin(), blocks.end(), [&](const auto& block) {
            return start >= block.first && start + count <= block.first + block.second;
        });
        EXPECT_TRUE(covered) << start;
    }
    // Every block starts at a registered range, and a block only spans a gap when the range
    // behind it ends at or before its first value's block end register.
    for (const auto& [start, count] : blocks) {
        const auto first = std::find_if(ranges.begin(), ranges.end(), [&](const auto& r) { return r.first == start; });
        ASSERT_NE(first, ranges.end());
        const int end = ends.count(start) ? ends[start] : 0;
        for (auto r = first + 1; r != ranges.end() && r->first < start + count; ++r) {
            const auto previous = r - 1;
            if (r->first > previous->first + previous->second) {
                EXPECT_LE(r->first + r->second - 1, end) << start;
            }
        }
    }
    // Blocks are as long as the rules allow: the range after a block could not have joined it.
    for (const auto& [start, count] : blocks) {
        const auto after = std::find_if(ranges.begin(), ranges.end(), [&](const auto& r) { return r.first >= start + count; });
        if (after == ranges.end())
            continue;
        const int end = ends.count(start) ? ends[start] : 0;
        const bool joins = after->first <= start + count || after->first + after->second - 1 <= end;
        EXPECT_TRUE(!joins || after->first + after->second - start > 100) << start;
    }
    EXPECT_EQ(Cycle(m_device.Master()), blocks);
}

TEST_F(BlockBuilding, StoreBlockFillsRangesWhollyInside)
{
    ASSERT_TRUE(m_handle.Add(m_device, 100, 2));
    ASSERT_TRUE(m_handle.Add(m_device, 102, 2));
    ASSERT_TRUE(m_handle.Add(m_device, 103, 4));
    CModbusMaster::sReadBlock block;
    block.start = 100;
    block.count = 5;
    for (int i = 0; i < 10; ++i)
        block.data[i] = uint8_t(0x10 + i);
    m_device.Master().StoreBlock(block);
    EXPECT_EQ(m_handle.CountValid(), 2);
    EXPECT_FALSE(m_handle.AllValid());

    uint8_t bytes[8] = {};
    m_handle.Read(m_device, 102, 2, bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 4), QByteArray::fromHex("14151617"));
}
} // namespace
