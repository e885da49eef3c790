/*
 * Builds and parses bootloader frames. Request wraps a command and its data as 68 L L 68 00 00 CMD
 * data, followed by a byte sum and 16. FindAnswer extracts the command and data of the first
 * checked frame in the received bytes. Program and verify requests prefix their data with
 * little-endian values, and Crc16 computes a table-driven CRC with polynomial 0x1021.
 */
#include "flash/BootLoaderFrame.h"

#include <array>

namespace {
constexpr uint8_t kFrameStart = 0x68;
constexpr uint8_t kFrameEnd = 0x16;
constexpr int kHeaderBytes = 7; // 68 L L 68 00 00 CMD

const std::array<uint16_t, 256>& CrcTable()
{
    // Built once on first use: each entry is its index shifted into the high byte, then put
    // through eight shift-and-xor steps with 0x1021.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t value = uint16_t(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x8000) ? uint16_t((value << 1) ^ 0x1021) : uint16_t(value << 1);
            entries[i] = value;
        }
        return entries;
    }();
    return table;
}

uint16_t CrcStep(uint16_t crc, uint8_t byte)
{
    // Example from 0: CrcStep(0, 0x41) gives 0x0041, since high byte 0 selects table entry 0.
    return uint16_t((crc << 8) ^ CrcTable()[crc >> 8] ^ byte);
}

void AppendLe32(QByteArray& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Little-endian: bytes 78 56 34 12 give 0x12345678.
uint32_t ReadLe32(QByteArrayView bytes, qsizetype at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// Where a checked frame starts in the received bytes, or -1.
qsizetype FrameStart(QByteArrayView received)
{
    const qsizetype start = received.indexOf(char(kFrameStart));
    // Only the first 0x68 is tried, and the bytes before it are skipped.
    if (start < 0 || received.size() - start < BootLoader::kFrameOverhead)
        return -1;
    const QByteArrayView frame = received.sliced(start);
    const auto length = uint8_t(frame[1]);
    if (uint8_t(frame[2]) != length || uint8_t(frame[3]) != kFrameStart)
        return -1;
    if (frame.size() < qsizetype(length) + BootLoader::kFrameOverhead)
        return -1;
    uint8_t sum = 0;
    // The sum covers the bytes after the second start byte: the two zero bytes, the command and
    // the data.
    for (qsizetype i = 4; i < kHeaderBytes + length; ++i)
        sum = uint8_t(sum + uint8_t(frame[i]));
    if (uint8_t(frame[kHeaderBytes + length]) != sum || uint8_t(frame[kHeaderBytes + length + 1]) != kFrameEnd)
        return -1;
    return start;
}
} // namespace

namespace BootLoader {

QByteArray Request(uint8_t command, QByteArrayView data)
{
    // Example with command 0x01 and no data: 68 00 00 68 00 00 01 01 16, where the sum is 0+0+1.
    const auto length = char(uint8_t(data.size()));
    QByteArray frame;
    frame.reserve(data.size() + kFrameOverhead);
    frame.append(char(kFrameStart)).append(length).append(length).append(char(kFrameStart));
    frame.append(char(0)).append(char(0)).append(char(command));
    frame.append(data);
    uint8_t sum = 0;
    for (qsizetype i = 4; i < frame.size(); ++i)
        sum = uint8_t(sum + uint8_t(frame[i]));
    frame.append(char(sum)).append(char(kFrameEnd));
    return frame;
}

QByteArray ProgramRequest(uint32_t address, QByteArrayView bytes)
{
    QByteArray data;
    AppendLe32(data, address);
    data.append(bytes);
    return Request(BOOT_CMD_PROGRAM, data);
}

QByteArray VerifyRequest(uint32_t address, uint32_t length)
{
    QByteArray data;
    AppendLe32(data, address);
    AppendLe32(data, length);
    return Request(BOOT_CMD_VERIFY, data);
}

bool FindAnswer(QByteArrayView received, uint8_t& command, QByteArray& data)
{
    const qsizetype start = FrameStart(received);
    if (start < 0)
        return false;
    // The command sits after 68 L L 68 00 00, and the data is the L bytes that follow it.
    command = uint8_t(received[start + 6]);
    data = received.sliced(start + kHeaderBytes, uint8_t(received[start + 1])).toByteArray();
    return true;
}

bool HoldsCompleteFrame(QByteArrayView received)
{
    return FrameStart(received) >= 0;
}

bool ParseDeviceInfo(QByteArrayView data, sBootDeviceInfo& info)
{
    // Status, version and the processor text's length.
    if (data.size() < 6 || data[0] != 0)
        return false;
    // Byte 0 is the status and must be 0, bytes 1 to 4 hold the version, and byte 5 starts the
    // length-prefixed processor text.
    qsizetype at = 5;
    // Reads one length-prefixed Latin-1 text and advances at; false when the length byte or the
    // text runs past the end.
    const auto textAt = [&](QString& text) {
        if (at >= data.size())
            return false;
        const qsizetype length = uint8_t(data[at]);
        if (data.size() - at - 1 < length)
            return false;
        text = QString::fromLatin1(data.sliced(at + 1, length));
        at += 1 + length;
        return true;
    };
    sBootDeviceInfo read;
    read.version = ReadLe32(data, 1);
    if (!textAt(read.processor) || !textAt(read.application))
        return false;
    const qsizetype left = data.size() - at;
    // With exactly 16 bytes left, the first 8 are passed over; otherwise at least 8 must remain
    // and the first 8 are used, so with 12 left the last 4 are ignored.
    if (left == 16)
        at += 8; // two further values we do not use
    else if (left < 8)
        return false;
    read.memoryStart = ReadLe32(data, at);
    read.memorySize = ReadLe32(data, at + 4);
    // info is written only after every read has succeeded.
    info = read;
    return true;
}

bool ParseVerifyCrc(QByteArrayView data, uint16_t& crc)
{
    if (data.size() < 3)
        return false;
    // Byte 0 is not looked at; bytes 1 and 2 are low then high, so 00 34 12 gives 0x1234.
    crc = uint16_t(uint8_t(data[1]) | (uint8_t(data[2]) << 8));
    return true;
}

uint16_t Crc16(QByteArrayView bytes, uint16_t crc)
{
    for (const char byte : bytes)
        crc = CrcStep(crc, uint8_t(byte));
    return crc;
}

uint16_t Crc16Erased(uint64_t count, uint16_t crc)
{
    // Gives the same result as Crc16 over count bytes of 0xFF, without building them.
    for (uint64_t i = 0; i < count; ++i)
        crc = CrcStep(crc, 0xFF);
    return crc;
}

} // namespace BootLoader
