/*
 * Tests how CMbId handles register ranges on a device's master: shared ranges are counted once per
 * master and last until their final holder removes them, Read copies only for a matching
 * registration, the block at register 10 follows its own count rules, and counts outside 1 to 100
 * are refused. All tests but the first feed data straight into the master through StoreBlock
 * without starting it; the first polls a CModbusPeer over TCP.
 */
#include "MasterTestSupport.h"
#include "ModbusPeer.h"

#include "modbus/MbId.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace ModbusTest;
using namespace std::chrono_literals;

namespace {
QByteArray Bytes(const uint8_t* data, int count)
{
    return QByteArray(reinterpret_cast<const char*>(data), count);
}

// Hands a block of data to the ranges inside it, as a successful read would.
void Store(CModbusMaster& master, int start, const QByteArray& bytes)
{
    CModbusMaster::sReadBlock block;
    block.start = start;
    // Two bytes per register, so 4 bytes store a 2-register block.
    block.count = int(bytes.size() / 2);
    std::memcpy(block.data, bytes.constData(), size_t(bytes.size()));
    master.StoreBlock(block);
}

TEST(MbId, SharedRangeLivesUntilTheLastConsumerRemovesIt)
{
    CModbusPeer peer;
    peer.SetRegisters(100, {0x1111, 0x2222, 0x3333});
    CTestDevice device(QStringLiteral("EVC shared"));
    device.UseTcp(peer.ServeTcp());
    CMbId first;
    auto second = std::make_unique<CMbId>();
    ASSERT_TRUE(first.Add(device, 100, 3));
    ASSERT_TRUE(second->Add(device, 100, 3));
    // Two handles holding the same range share a single range in the master.
    EXPECT_EQ(device.Master().RangeCount(), 1);
    ASSERT_TRUE(device.Master().Start());

    uint8_t bytes[6] = {};
    // Read returns true only once the data are valid and the master has confirmed its connection,
    // which needs at least one successful poll.
    ASSERT_TRUE(WaitUntil([&] { return second->Read(device, 100, 3, bytes); }, 5s));
    first.Remove(device, 100);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(device.Master().RangeCount(), 1);
    // Changing register 101 should show up in bytes 2 and 3 once the next poll arrives.
    peer.SetRegisters(101, {0x4444});
    // Still polled for the second consumer.
    ASSERT_TRUE(WaitUntil([&] { return second->Read(device, 100, 3, bytes) && bytes[2] == 0x44; }, 5s));
    EXPECT_EQ(Bytes(bytes, 6), QByteArray::fromHex("111144443333"));
    // Removing again what the first no longer holds leaves the second's registration alone.
    first.Remove(device, 100);
    EXPECT_EQ(device.Master().RangeCount(), 1);

    // The destructor removes the last registration.
    second.reset();
    EXPECT_EQ(device.Master().RangeCount(), 0);
    // The first handle holds nothing, so it gets false even though its data were read before.
    EXPECT_FALSE(first.Read(device, 100, 3, bytes));
    device.Master().Stop();
}

TEST(MbId, ReadOfAnUnregisteredRangeChangesNothing)
{
    CTestDevice device;
    CMbId handle;
    ASSERT_TRUE(handle.Add(device, 50, 2));
    Store(device.Master(), 50, QByteArray::fromHex("01020304"));
    uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Register 60 was never registered, so nothing is copied and the master's range count stays
    // the same.
    EXPECT_FALSE(handle.Read(device, 60, 2, bytes));
    EXPECT_EQ(Bytes(bytes, 4), QByteArray::fromHex("AAAAAAAA"));
    EXPECT_EQ(device.Master().RangeCount(), 1);
    EXPECT_EQ(handle.Count(), 1);
    // Another count than registered copies nothing either.
    EXPECT_FALSE(handle.Read(device, 50, 1, bytes));
    EXPECT_EQ(Bytes(bytes, 4), QByteArray::fromHex("AAAAAAAA"));
}

TEST(MbId, ReadCopiesBeforeTheMasterConfirmsTheConnection)
{
    CTestDevice device;
    CMbId handle;
    ASSERT_TRUE(handle.Add(device, 50, 2));
    Store(device.Master(), 50, QByteArray::fromHex("01020304"));
    uint8_t bytes[4] = {};
    // Valid data, but the master's error state is set: copied, and reported as not current.
    EXPECT_FALSE(handle.Read(device, 50, 2, bytes));
    EXPECT_EQ(Bytes(bytes, 4), QByteArray::fromHex("01020304"));
    EXPECT_TRUE(handle.AllValid());
}

TEST(MbId, IdentificationBlockIsExemptFromTheCountCheck)
{
    CTestDevice device;
    CMbId identification;
    ASSERT_TRUE(identification.Add(device, 10, 4));
    Store(device.Master(), 10, QByteArray::fromHex("A1A2A3A4A5A6A7A8"));
    uint8_t bytes[20];
    std::memset(bytes, 0xEE, sizeof bytes);
    identification.Read(device, 10, 10, bytes);
    // At most the registered count is copied.
    EXPECT_EQ(Bytes(bytes, 10), QByteArray::fromHex("A1A2A3A4A5A6A7A8EEEE"));
    std::memset(bytes, 0xEE, sizeof bytes);
    // Asking for fewer registers than were registered copies only those: 2 registers, so bytes 4
    // and 5 keep 0xEE.
    identification.Read(device, 10, 2, bytes);
    EXPECT_EQ(Bytes(bytes, 6), QByteArray::fromHex("A1A2A3A4EEEE"));
}

// A value at register 10 (the serial number) registered first must not cut the identification
// block short: it grows, and holds nothing valid until it was read in full.
TEST(MbId, IdentificationBlockGrowsForALongerRegistration)
{
    CTestDevice device;
    CMbId serialNumber;
    CMbId identification;
    ASSERT_TRUE(serialNumber.Add(device, 10, 2));
    Store(device.Master(), 10, QByteArray::fromHex("A1A2A3A4"));
    // The longer registration grows the existing range instead of adding a second one, which also
    // makes it invalid again.
    ASSERT_TRUE(identification.Add(device, 10, 10));
    EXPECT_EQ(device.Master().RangeCount(), 1);
    EXPECT_FALSE(identification.AllValid());
    const QByteArray block = QByteArray::fromHex("0102030405060708090A0B0C03EC0E0F10111213");
    Store(device.Master(), 10, block);
    uint8_t bytes[20] = {};
    identification.Read(device, 10, 10, bytes);
    EXPECT_EQ(Bytes(bytes, 20), block);
    // The shorter holder sees the first 4 bytes of the grown block.
    serialNumber.Read(device, 10, 2, bytes);
    EXPECT_EQ(Bytes(bytes, 4), block.left(4));
}

TEST(MbId, FirstRegistrationFixesTheCount)
{
    CTestDevice device;
    CMbId first;
    CMbId second;
    ASSERT_TRUE(first.Add(device, 70, 2));
    // A second count for register 70 is accepted but does not change the range, which stays at 2
    // registers.
    ASSERT_TRUE(second.Add(device, 70, 5));
    Store(device.Master(), 70, QByteArray::fromHex("0102030405060708090A"));
    // Storing 5 registers still makes the second handle's one registration count as valid.
    EXPECT_EQ(second.CountValid(), 1);
    CModbusMaster::sReadBlock block;
    device.Master().BuildNextBlock(block);
    EXPECT_EQ(std::make_pair(block.start, block.count), std::make_pair(70, 2));
}

TEST(MbId, RangesNoReadCanCarryAreRefused)
{
    CTestDevice device;
    CMbId handle;
    // A start of 0 and counts of 0 or 101 are refused; the next line shows that 100 is the largest
    // count accepted.
    EXPECT_FALSE(handle.Add(device, 0, 1));
    EXPECT_FALSE(handle.Add(device, 1, 0));
    EXPECT_FALSE(handle.Add(device, 1, 101));
    EXPECT_TRUE(handle.Add(device, 1, 100));
    EXPECT_EQ(handle.Count(), 1);
    EXPECT_EQ(device.Master().RangeCount(), 1);
}

TEST(MbId, ValidityCounts)
{
    CTestDevice device;
    CMbId handle;
    EXPECT_TRUE(handle.AllValid());
    ASSERT_TRUE(handle.Add(device, 100, 2));
    ASSERT_TRUE(handle.Add(device, 200, 2));
    EXPECT_FALSE(handle.AllValid());
    EXPECT_EQ(handle.CountValid(), 0);
    Store(device.Master(), 100, QByteArray::fromHex("00010002"));
    EXPECT_FALSE(handle.AllValid());
    EXPECT_EQ(handle.CountValid(), 1);
    Store(device.Master(), 200, QByteArray::fromHex("00010002"));
    EXPECT_TRUE(handle.AllValid());
    EXPECT_EQ(handle.CountValid(), 2);
    // A new range clears the cached answer.
    ASSERT_TRUE(handle.Add(device, 300, 1));
    EXPECT_FALSE(handle.AllValid());
}

TEST(MbId, RemoveAllCoversEveryDevice)
{
    CTestDevice first(QStringLiteral("EVC 1"));
    CTestDevice second(QStringLiteral("EVC 2"));
    CMbId other;
    ASSERT_TRUE(other.Add(second, 20, 1));
    {
        CMbId handle;
        ASSERT_TRUE(handle.Add(first, 10, 1));
        ASSERT_TRUE(handle.Add(second, 20, 1));
        ASSERT_TRUE(handle.Add(first, 30, 2));
        ASSERT_TRUE(handle.Add(second, 40, 1));
        // A repeated registration on the first device adds no master range: it keeps 2 ranges, at
        // 10 and 30.
        ASSERT_TRUE(handle.Add(first, 10, 1));
        EXPECT_EQ(first.Master().RangeCount(), 2);
        EXPECT_EQ(second.Master().RangeCount(), 2);
        handle.RemoveAll();
        EXPECT_EQ(handle.Count(), 0);
        EXPECT_EQ(first.Master().RangeCount(), 0);
        // The range at 20 on the second device remains, because the other handle still holds it.
        EXPECT_EQ(second.Master().RangeCount(), 1);
        // Re-registered after RemoveAll; the handle's destructor at the end of the scope removes
        // it again.
        ASSERT_TRUE(handle.Add(first, 10, 1));
    }
    EXPECT_EQ(first.Master().RangeCount(), 0);
    EXPECT_EQ(second.Master().RangeCount(), 1);
}
} // namespace
