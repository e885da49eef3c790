#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The boot loader's commands (the byte after the frame header).
enum eBootCommand : uint8_t {
    BOOT_CMD_CONNECT = 0,
    BOOT_CMD_ERASE = 1,
    BOOT_CMD_PROGRAM = 2,
    BOOT_CMD_MAKE_VALID = 3,
    BOOT_CMD_ERASE_DONE = 4, // the other command value an erase answer may carry
    BOOT_CMD_VERIFY = 5,
    BOOT_CMD_START = 7,
};

// What the boot loader tells about the device in its connect answer.
struct sBootDeviceInfo
{
    uint32_t version = 0; // major * 100 + minor
    QString processor;
    QString application;
    uint32_t memoryStart = 0;
    uint32_t memorySize = 0;

    // The device runs our application's loader (the run goes on only then).
    bool IsVarlix() const { return application.startsWith(QLatin1String("Varlix")); }
    uint64_t MemoryEnd() const { return uint64_t(memoryStart) + memorySize; }
};

namespace BootLoader {
constexpr uint8_t kAck = 0x90;
constexpr int kFrameOverhead = 9;          // 68 L L 68 00 00 CMD ... SUM 16
constexpr int kMaxProgramBytes = 240;      // image bytes in one program request
constexpr int kMaxVerifyBytes = 4096;      // bytes one verify request covers
constexpr int kMaxAnswerBytes = 1024;      // what one answer read takes in

// A request frame: 68 L L 68 00 00 command data checksum 16.
QByteArray Request(uint8_t command, QByteArrayView data = {});
QByteArray ProgramRequest(uint32_t address, QByteArrayView bytes);
QByteArray VerifyRequest(uint32_t address, uint32_t length);

// Looks for an answer frame from the first 0x68 of the received bytes: equal length bytes,
// both start bytes, checksum and end byte, and the whole frame inside what was received.
// True with the frame's command and data.
bool FindAnswer(QByteArrayView received, uint8_t& command, QByteArray& data);
// True once the received bytes hold a frame that FindAnswer would take, so that a read can end
// before the line falls silent.
bool HoldsCompleteFrame(QByteArrayView received);

// The connect answer's data: status 0, version, processor and application texts, then memory
// start and size (after two further values when exactly 16 bytes follow the texts). False for a
// status other than 0 or texts and values that do not fit in the data.
bool ParseDeviceInfo(QByteArrayView data, sBootDeviceInfo& info);
// The device's CRC in a verify answer's data (bytes 1 and 2, low byte first).
bool ParseVerifyCrc(QByteArrayView data, uint16_t& crc);

// The boot loader's CRC-16 over memory: polynomial 0x1021 (most significant bit first),
// initial value 0xFFFF, each byte folded in as crc = (crc << 8) ^ T[crc >> 8] ^ byte. This is
// not the textbook CCITT step; the device computes it this way.
uint16_t Crc16(QByteArrayView bytes, uint16_t crc = 0xFFFF);
// The same CRC over `count` bytes of 0xFF.
uint16_t Crc16Erased(uint64_t count, uint16_t crc = 0xFFFF);
} // namespace BootLoader
