/*
 * Checks the boot loader framing and its CRC by comparing built requests and parsed answers with
 * hand-written hex frames. Each frame here reads 68 L L 68, two zero bytes, a command byte, the
 * data, a one-byte sum and the end byte 16, where L counts only the data bytes. An answer is
 * searched for inside whatever was received, and connect answers are split into a device
 * description. The CRC functions are checked against known values and against a bit-by-bit
 * reference in this file.
 */
#include "flash/BootLoaderFrame.h"

#include <gtest/gtest.h>

namespace {
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The verify CRC computed bit by bit, the way a shift register does it: each data bit enters
// at the bottom, the polynomial 0x1021 is applied when a one leaves at the top.
uint16_t BitwiseCrc(const QByteArray& bytes, uint16_t crc = 0xFFFF)
{
    for (const char byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit is read before the shift, which pushes it out. Example: crc 0x0100 with
            // a zero byte puts the one at 0x8000 after seven shifts; the eighth shift leaves
            // 0x0000, and the XOR gives 0x1021, the T[1] of the known-values test.
            const bool top = crc & 0x8000;
            crc = uint16_t((crc << 1) | ((uint8_t(byte) >> bit) & 1));
            if (top)
                crc ^= 0x1021;
        }
    }
    return crc;
}

TEST(BootLoaderFrame, RequestsWithoutDataAreTheFixedFrames)
{
    // With no data, L is 0 and the sum is just the command byte, so the fixed frames differ only
    // in the repeated command: 00 connect, 01 erase, 05 verify, 03 make valid, 07 start.
    EXPECT_EQ(BootLoader::Request(BOOT_CMD_CONNECT), Hex("680000680000000016"));
    EXPECT_EQ(BootLoader::Request(BOOT_CMD_ERASE), Hex("680000680000010116"));
    EXPECT_EQ(BootLoader::Request(BOOT_CMD_VERIFY), Hex("680000680000050516"));
    EXPECT_EQ(BootLoader::Request(BOOT_CMD_MAKE_VALID), Hex("680000680000030316"));
    EXPECT_EQ(BootLoader::Request(BOOT_CMD_START), Hex("680000680000070716"));
}

TEST(BootLoaderFrame, ProgramAndVerifyCarryLittleEndianAddresses)
{
    // L = 4 + 2; sum = 02 + 78 56 34 12 + AA BB = 0x27B (low byte 7B).
    EXPECT_EQ(BootLoader::ProgramRequest(0x12345678, Hex("AABB")), Hex("6806066800000278563412AABB7B16"));
    // Address 0x8000 and length 0x1000 take four little-endian bytes each, so L = 8 and the sum is
    // 05 + 80 + 10 = 0x95.
    EXPECT_EQ(BootLoader::VerifyRequest(0x8000, 0x1000), Hex("68080868000005008000000010000095" "16"));
}

TEST(BootLoaderFrame, AnswersAreFoundAfterLeadingBytes)
{
    uint8_t command = 0;
    QByteArray data;
    // An acknowledge and noise before the frame; the verify answer 00 34 12.
    ASSERT_TRUE(BootLoader::FindAnswer(Hex("901122680303680000050034124B16"), command, data));
    EXPECT_EQ(command, BOOT_CMD_VERIFY);
    EXPECT_EQ(data, Hex("003412"));
    uint16_t crc = 0;
    // The first data byte is the status; the next two give the CRC low byte first, so 34 12
    // becomes 0x1234.
    ASSERT_TRUE(BootLoader::ParseVerifyCrc(data, crc));
    EXPECT_EQ(crc, 0x1234);
}

struct sBadAnswer
{
    const char* name;
    const char* hex;
};

class BootLoaderBadAnswer : public ::testing::TestWithParam<sBadAnswer>
{
};

TEST_P(BootLoaderBadAnswer, IsRefused)
{
    uint8_t command = 0;
    QByteArray data;
    const QByteArray received = Hex(GetParam().hex);
    // For each case, both the search and the completeness check have to refuse the bytes.
    EXPECT_FALSE(BootLoader::FindAnswer(received, command, data));
    EXPECT_FALSE(BootLoader::HoldsCompleteFrame(received));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BootLoaderBadAnswer,
    ::testing::Values(sBadAnswer{"Nothing", ""}, sBadAnswer{"OnlyAck", "90"},
                      sBadAnswer{"LengthsDiffer", "680304680000050034124B16"},
                      sBadAnswer{"SecondStartByte", "680303670000050034124B16"},
                      sBadAnswer{"Checksum", "680303680000050034124A16"},
                      sBadAnswer{"EndByte", "680303680000050034124B17"},
                      sBadAnswer{"CutShort", "680303680000050034124B"},
                      sBadAnswer{"LengthPastReceived", "68FFFF680000050034124B16"}),
    [](const ::testing::TestParamInfo<sBadAnswer>& info) { return std::string(info.param.name); });

QByteArray ConnectData(const QByteArray& processor, const QByteArray& application, const QByteArray& tail)
{
    // The connect data is status 00, then version 0x139 low byte first, then the processor and
    // application names each preceded by a one-byte length, then the caller's tail.
    return Hex("00") + Hex("39010000") + char(processor.size()) + processor + char(application.size()) + application + tail;
}

TEST(BootLoaderFrame, DeviceInfoWithAndWithoutTheFurtherValues)
{
    sBootDeviceInfo info;
    // The tail holds two further words before the memory pair. Start 00 80 00 00 is 0x8000, size
    // 00 80 07 00 is 0x78000, and version 0x139 is 313.
    ASSERT_TRUE(BootLoader::ParseDeviceInfo(ConnectData("RX", "Varlix EVC", Hex("0100000002000000" "00800000" "00800700")), info));
    EXPECT_EQ(info.version, 313u);
    EXPECT_EQ(info.processor, QStringLiteral("RX"));
    EXPECT_EQ(info.application, QStringLiteral("Varlix EVC"));
    EXPECT_EQ(info.memoryStart, 0x8000u);
    EXPECT_EQ(info.memorySize, 0x78000u);
    EXPECT_TRUE(info.IsVarlix());

    // Only the memory pair follows here, and start and size are still read; the same info object
    // is reused, so these values overwrite the first ones.
    ASSERT_TRUE(BootLoader::ParseDeviceInfo(ConnectData("RX", "Other", Hex("00100000" "00100000")), info));
    EXPECT_EQ(info.memoryStart, 0x1000u);
    EXPECT_EQ(info.memorySize, 0x1000u);
    EXPECT_FALSE(info.IsVarlix());
}

TEST(BootLoaderFrame, DeviceInfoThatDoesNotFitIsRefused)
{
    sBootDeviceInfo info;
    const QByteArray memory = Hex("00800000" "00800700");
    EXPECT_FALSE(BootLoader::ParseDeviceInfo(Hex("0039010000"), info));                                   // 5 bytes
    EXPECT_FALSE(BootLoader::ParseDeviceInfo(Hex("01") + ConnectData("RX", "Varlix", memory).mid(1), info)); // status
    // Of the 23 bytes, 14 remain, which ends one byte short of the six-byte application name.
    EXPECT_FALSE(BootLoader::ParseDeviceInfo(ConnectData("RX", "Varlix", memory).chopped(9), info));       // text runs out
    EXPECT_FALSE(BootLoader::ParseDeviceInfo(ConnectData("RX", "Varlix", memory.left(7)), info));          // memory cut
}

TEST(BootLoaderCrc, KnownValues)
{
    // An empty input leaves the start value 0xFFFF. The values below follow the byte step (crc <<
    // 8 | byte) ^ T[crc >> 8].
    EXPECT_EQ(BootLoader::Crc16({}), 0xFFFF);
    EXPECT_EQ(BootLoader::Crc16(QByteArrayView("\x00", 1)), 0xE1F0);     // 0xFF00 ^ T[0xFF]
    EXPECT_EQ(BootLoader::Crc16(QByteArrayView("\x00", 1), 0x0100), 0x1021); // T[1]
    EXPECT_EQ(BootLoader::Crc16("123456789"), 0xA69D);
    EXPECT_EQ(BootLoader::Crc16Erased(16), 0xFFBE);
    // The erased CRC is computed from a byte count alone and must equal the CRC of that many 0xFF
    // bytes.
    EXPECT_EQ(BootLoader::Crc16Erased(16), BootLoader::Crc16(QByteArray(16, char(0xFF))));
}

TEST(BootLoaderCrc, TableFormulaMatchesTheShiftRegister)
{
    const QByteArray bytes = QByteArray("123456789") + Hex("00FF68");
    EXPECT_EQ(BootLoader::Crc16(bytes), BitwiseCrc(bytes));
}

TEST(BootLoaderCrc, RunsOnAcrossBlocks)
{
    const QByteArray bytes = "firmware image bytes in two blocks";
    // The second argument carries the running value, so feeding the CRC of the first 10 bytes as
    // the start for the rest must give the CRC of the whole.
    EXPECT_EQ(BootLoader::Crc16(bytes.sliced(10), BootLoader::Crc16(bytes.first(10))), BootLoader::Crc16(bytes));
}
} // namespace
