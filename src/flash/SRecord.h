#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// A firmware image: the bytes from the lowest to the highest address any data record covers;
// bytes no record covers are 0xFF (the value of erased flash).
struct sFirmwareImage
{
    uint32_t start = 0;
    QByteArray bytes;

    uint32_t Size() const { return uint32_t(bytes.size()); }
    // The address after the last byte, in 64 bits so that an image at the top never wraps.
    uint64_t End() const { return uint64_t(start) + uint64_t(bytes.size()); }
    bool IsEmpty() const { return bytes.isEmpty(); }
};

// Why an S-record file was refused.
enum class eSRecordError {
    None,
    Unreadable,       // the file could not be read
    BadRecord,        // not "S", too short, a non-hex digit, or the count runs past the file
    BadChecksum,
    NoCrLf,           // a record not followed by CR LF (LF-only lines fail here)
    AddressOverflow,  // data running past the 32-bit address space, or a record too short for its address
    TooLarge,         // the records span more than kMaxImageSpan bytes
    TooLittleData,    // no data, or a single data byte
};

namespace SRecord {
// Images are a device's flash contents; anything wider comes from scattered addresses and would
// only allocate gigabytes of 0xFF.
constexpr uint32_t kMaxImageSpan = 16u * 1024u * 1024u;

// Reads Motorola S-records (types 1, 2 and 3 carry data; the others are checked only). Every
// record is followed by CR LF and the text ends right after the last one; any defect refuses the
// whole text.
eSRecordError Parse(QByteArrayView text, sFirmwareImage& image);
eSRecordError LoadFile(const QString& path, sFirmwareImage& image);
} // namespace SRecord
