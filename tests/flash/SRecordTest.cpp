/*
 * Checks that SRecord::Parse accepts a text whole into one contiguous sFirmwareImage or refuses it
 * with a single eSRecordError. A table of cases covers line ends, malformed records, checksums,
 * too little data and address limits; separate tests cover filling gaps, overlapping records, the
 * sample firmware file and a missing file. Record builds valid data records so that cases can
 * state addresses and data directly.
 */
#include "flash/SRecord.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// A data record with its checksum: type '1', '2' or '3' (2-, 3- or 4-byte address).
QByteArray Record(char type, uint32_t address, const QByteArray& data, const char* end = "\r\n")
{
    const int addressBytes = type - '0' + 1;
    QByteArray bytes;
    // The count byte covers address, data and the checksum byte itself.
    bytes.append(char(addressBytes + data.size() + 1));
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.append(char((address >> (8 * i)) & 0xFF));
    bytes.append(data);
    uint8_t sum = 0;
    for (const char byte : bytes)
        sum = uint8_t(sum + uint8_t(byte));
    // The checksum is the ones' complement of the byte sum of count, address and data: Record('1',
    // 0x10, "\x01\x02\x03") sums 06+00+10+01+02+03 = 0x1C and gives "S1060010010203E3\r\n".
    bytes.append(char(~sum));
    return "S" + QByteArray(1, type) + bytes.toHex().toUpper() + end;
}

// Known records: a header "hello     ", 28 bytes of code at 0 and the end record.
const QByteArray kHeader = "S00F000068656C6C6F202020202000003C\r\n";
const QByteArray kCode = "S11F00007C0802A6900100049421FFF07C6C1B787C8C23783C6000003863000026\r\n";
const QByteArray kEnd = "S9030000FC\r\n";

// One parse input with its expected error; start and size are checked only when the error is None.
struct sParseCase
{
    const char* name;
    QByteArray text;
    eSRecordError error;
    uint32_t start = 0;
    int size = 0;
};

class SRecordParse : public ::testing::TestWithParam<sParseCase>
{
};

TEST_P(SRecordParse, AcceptsOrRefusesTheWholeText)
{
    const sParseCase& test = GetParam();
    sFirmwareImage image;
    EXPECT_EQ(SRecord::Parse(test.text, image), test.error);
    if (test.error == eSRecordError::None) {
        EXPECT_EQ(image.start, test.start);
        EXPECT_EQ(image.bytes.size(), test.size);
    }
}

// A copy of text with one character changed, to corrupt a known record at a chosen index.
QByteArray Replaced(QByteArray text, int at, char c)
{
    text[at] = c;
    return text;
}

// In kCode the data begins at index 8 and the checksum sits at index 64 and 65, so NonHexDigit and
// ChangedDataByte hit data while BadChecksum hits the checksum. DataRecordWithoutData's count of 3
// leaves no data bytes, which is reported as address overflow, and ScatteredAddresses would need
// 0x40000001 bytes for one image. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SRecordParse,
    ::testing::Values(
        sParseCase{"HeaderCodeEnd", kHeader + kCode + kEnd, eSRecordError::None, 0, 28},
        sParseCase{"LowerCaseHex", kHeader + kCode.toLower().replace("s1", "S1") + kEnd, eSRecordError::None, 0, 28},
        sParseCase{"ThreeByteAddresses", Record('2', 0x123456, "\x01\x02\x03"), eSRecordError::None, 0x123456, 3},
        sParseCase{"FourByteAddresses", Record('3', 0xFFFFFFF0, QByteArray(16, 'x')), eSRecordError::None, 0xFFFFFFF0, 16},
        sParseCase{"LfOnlyLines", QByteArray(kHeader + kCode + kEnd).replace("\r\n", "\n"), eSRecordError::NoCrLf},
        sParseCase{"LfOnlyLastLine", kCode + "S9030000FC\n", eSRecordError::NoCrLf},
        sParseCase{"MissingLastLineEnd", kCode + "S9030000FC", eSRecordError::BadRecord},
        sParseCase{"BlankLineBetween", kCode + "\r\n" + kEnd, eSRecordError::BadRecord},
        sParseCase{"TextAfterLastRecord", kCode + kEnd + "x", eSRecordError::BadRecord},
        sParseCase{"TooShortRecord", kCode + "S9\r\n", eSRecordError::BadRecord},
        sParseCase{"NotAnS", Replaced(kCode, 0, 'T'), eSRecordError::BadRecord},
        sParseCase{"NonHexDigit", Replaced(kCode, 20, 'G'), eSRecordError::BadRecord},
        sParseCase{"CountPastTheEnd", "S1FF0000\r\n", eSRecordError::BadRecord},
        sParseCase{"BadChecksum", Replaced(kCode, 64, '7'), eSRecordError::BadChecksum},
        sParseCase{"ChangedDataByte", Replaced(kCode, 10, '1'), eSRecordError::BadChecksum},
        sParseCase{"HeaderOnly", kHeader + kEnd, eSRecordError::TooLittleData},
        sParseCase{"OneDataByte", Record('1', 0x100, "\x42") + kEnd, eSRecordError::TooLittleData},
        sParseCase{"EmptyText", QByteArray(), eSRecordError::TooLittleData},
        sParseCase{"DataRecordWithoutData", "S1030000FC\r\n" + kCode, eSRecordError::AddressOverflow},
        sParseCase{"DataPastFourGigabytes", Record('3', 0xFFFFFFFF, "\x01\x02"), eSRecordError::AddressOverflow},
        sParseCase{"ScatteredAddresses", Record('3', 0, "\x01") + Record('3', 0x40000000, "\x02"), eSRecordError::TooLarge}),
    [](const ::testing::TestParamInfo<sParseCase>& info) { return std::string(info.param.name); });

TEST(SRecord, GapsBetweenRecordsAreErasedFlash)
{
    const QByteArray low(16, char(0x11));
    const QByteArray high(16, char(0x22));
    sFirmwareImage image;
    // Records may come in any address order: the image starts at the lowest address 0x1000 and
    // ends after the highest byte at 0x2010, so its size is 0x1010 and the 0xFF0 uncovered bytes
    // between are 0xFF.
    ASSERT_EQ(SRecord::Parse(kHeader + Record('1', 0x2000, high) + Record('1', 0x1000, low) + kEnd, image), eSRecordError::None);
    EXPECT_EQ(image.start, 0x1000u);
    ASSERT_EQ(image.Size(), 0x1010u);
    EXPECT_EQ(image.bytes.first(16), low);
    EXPECT_EQ(image.bytes.sliced(16, 0x1000 - 16), QByteArray(0x1000 - 16, char(0xFF)));
    EXPECT_EQ(image.bytes.last(16), high);
}

TEST(SRecord, LaterRecordsOverwriteEarlierOnes)
{
    sFirmwareImage image;
    // The second record writes 0x11, inside the first one's 0x10 to 0x12, so the middle byte
    // becomes 0x09; no header or end record is needed.
    ASSERT_EQ(SRecord::Parse(Record('1', 0x10, "\x01\x02\x03") + Record('1', 0x11, "\x09"), image), eSRecordError::None);
    EXPECT_EQ(image.bytes, QByteArray("\x01\x09\x03"));
}

TEST(SRecord, TheSampleImageLoads)
{
    sFirmwareImage image;
    // The sample file spans 0x8000 to 0xC000 and carries the text FWVER=420 in its data.
    ASSERT_EQ(SRecord::LoadFile(TestEnv::SourcePath(QStringLiteral("data/firmware/varlix-evc-4.20.srec")), image),
              eSRecordError::None);
    EXPECT_EQ(image.start, 0x8000u);
    EXPECT_EQ(image.Size(), 0x4000u);
    EXPECT_TRUE(image.bytes.contains("FWVER=420"));
    EXPECT_EQ(image.bytes.sliced(0x2000, 0x100), QByteArray(0x100, char(0xFF))); // the gap no record covers
}

TEST(SRecord, AMissingFileIsUnreadable)
{
    sFirmwareImage image;
    // A file that cannot be read gives Unreadable, not a parse error.
    EXPECT_EQ(SRecord::LoadFile(TestEnv::Home() + QStringLiteral("/missing.srec"), image), eSRecordError::Unreadable);
}
} // namespace
