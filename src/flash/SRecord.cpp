/*
 * Parses Motorola S-record text into one contiguous firmware image. ReadRecord checks a single
 * record's framing, hex digits, checksum and line end, then moves the position past it. Parse runs
 * it over the whole text, collects the data records and lays them into a 0xFF-filled buffer that
 * spans the lowest to the highest address. LoadFile reads a file and hands its bytes to Parse. The
 * image is written only when every record has passed.
 */
#include "flash/SRecord.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace {
constexpr int kRecordOverhead = 6; // "S", type, two count digits, CR, LF

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the two hex digits at `at` and `at + 1` into value; the caller must make sure both
// positions exist.
bool HexByte(QByteArrayView text, qsizetype at, uint8_t& value)
{
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    value = uint8_t(high * 16 + low);
    return true;
}

// Address width in bytes for the record type character; a type that gives 0 is still checked but
// adds no data.
int AddressBytes(char type)
{
    switch (type) {
    case '1': return 2;
    case '2': return 3;
    case '3': return 4;
    default: return 0; // no data
    }
}

struct sDataRecord
{
    uint64_t address = 0;
    std::vector<uint8_t> data;
};

// Checks one record at `at` and moves past it; a data record's bytes land in *record.
eSRecordError ReadRecord(QByteArrayView text, qsizetype& at, sDataRecord& record, bool& hasData)
{
    const qsizetype left = text.size() - at;
    uint8_t count = 0;
    // `left >= 4` makes sure the count digits at `at + 2` and `at + 3` exist before HexByte reads
    // them.
    if (left < 4 || text[at] != 'S' || !HexByte(text, at + 2, count))
        return eSRecordError::BadRecord;
    // count covers the address, data and checksum bytes, so a record with count 0x13 (19) spans
    // 2*19+6 = 44 characters.
    const qsizetype length = 2 * qsizetype(count) + kRecordOverhead;
    // A line feed right after the digits: the line ends without its carriage return.
    const qsizetype digitsEnd = length - 2;
    // This runs before the length test because an LF-only last record is one character short and
    // would otherwise be reported as BadRecord.
    if (digitsEnd < left && text[at + digitsEnd] == '\n')
        return eSRecordError::NoCrLf;
    if (length > left)
        return eSRecordError::BadRecord;
    std::vector<uint8_t> bytes(count);
    // The checksum is the ones' complement of the low byte of count plus every byte except the
    // checksum itself.
    uint8_t sum = count;
    for (int i = 0; i < count; ++i) {
        if (!HexByte(text, at + 4 + 2 * i, bytes[size_t(i)]))
            return eSRecordError::BadRecord;
        if (i + 1 < count)
            sum = uint8_t(sum + bytes[size_t(i)]);
    }
    // With a count of 0 there is no checksum byte, so the record fails here.
    if (count == 0 || bytes.back() != uint8_t(~sum))
        return eSRecordError::BadChecksum;
    if (text[at + length - 2] != '\r' || text[at + length - 1] != '\n')
        return eSRecordError::NoCrLf;

    const int addressBytes = AddressBytes(text[at + 1]);
    hasData = addressBytes > 0;
    if (hasData) {
        // Address, at least one data byte, checksum.
        if (count < addressBytes + 2)
            return eSRecordError::AddressOverflow;
        record.address = 0;
        // The address is big-endian, with its first byte most significant.
        for (int i = 0; i < addressBytes; ++i)
            record.address = (record.address << 8) | bytes[size_t(i)];
        record.data.assign(bytes.begin() + addressBytes, bytes.end() - 1);
        // An end exactly at 2^32 is allowed: an S3 record at 0xFFFFFFFF with one data byte passes,
        // and with two it is refused.
        if (record.address + record.data.size() > (uint64_t(1) << 32))
            return eSRecordError::AddressOverflow;
    }
    at += length;
    return eSRecordError::None;
}
} // namespace

namespace SRecord {

eSRecordError Parse(QByteArrayView text, sFirmwareImage& image)
{
    std::vector<sDataRecord> records;
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0; // after the last byte
    uint64_t dataBytes = 0;
    // Each pass consumes one whole record, so leftover bytes shorter than a record end the parse
    // with BadRecord.
    for (qsizetype at = 0; at < text.size();) {
        sDataRecord record;
        bool hasData = false;
        if (const eSRecordError error = ReadRecord(text, at, record, hasData); error != eSRecordError::None)
            return error;
        // Header, count and start records have been checked but add nothing to the image.
        if (!hasData)
            continue;
        lowest = std::min(lowest, record.address);
        highest = std::max(highest, record.address + record.data.size());
        dataBytes += record.data.size();
        records.push_back(std::move(record));
    }
    if (dataBytes < 2)
        return eSRecordError::TooLittleData;
    // Checked before the buffer is allocated, so scattered addresses cannot size it.
    if (highest - lowest > kMaxImageSpan)
        return eSRecordError::TooLarge;

    image.start = uint32_t(lowest);
    // Gaps stay 0xFF, and where records overlap the later one in the file wins. Example: 16 bytes
    // at 0x1000 and 16 at 0x1020 give start 0x1000 and 0x30 bytes, with 0x1010 to 0x101F erased.
    image.bytes = QByteArray(qsizetype(highest - lowest), char(0xFF));
    for (const sDataRecord& record : records)
        std::copy(record.data.begin(), record.data.end(), image.bytes.begin() + qsizetype(record.address - lowest));
    return eSRecordError::None;
}

eSRecordError LoadFile(const QString& path, sFirmwareImage& image)
{
    QFile file(path);
    // A file is a few times its image (about three times with 16 bytes a record): a file far
    // beyond the largest image is refused unread.
    constexpr qint64 kMaxFileSize = qint64(kMaxImageSpan) * 8;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return eSRecordError::Unreadable;
    const QByteArray text = file.readAll();
    // A read that stops short is reported as Unreadable rather than parsed as a truncated image.
    if (file.error() != QFileDevice::NoError)
        return eSRecordError::Unreadable;
    return Parse(text, image);
}

} // namespace SRecord
