#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The device's boot loader on its serial line: frames 68 L L 68 00 00 CMD DATA SUM 16 with the
// commands connect (0), erase (1), program (2), make valid (3), verify (5) and start
// application (7). It owns the device's flash memory. Requests with a bad frame, an address
// outside the memory or an unknown command get no answer, as the real loader stays silent.
// The device's faults reach it per request: "noanswer" swallows a request, "badcrc" garbles
// its answers.
class CSimBootLoader
{
public:
    // Sends bytes on the line after a delay (the loader's own processing time).
    using SendFn = std::function<void(const QByteArray& bytes, int delayMs)>;
    // Called when "start application" runs a valid application.
    using StartFn = std::function<void()>;
    // What the line's faults do to one complete request: swallow it (neither carried out nor
    // answered), or carry it out and garble its answers (a wrong acknowledge byte, a wrong
    // frame checksum).
    struct sRequestFault
    {
        bool drop = false;
        bool garble = false;
    };
    using FaultFn = std::function<sRequestFault()>;

    static constexpr uint8_t kAck = 0x90;
    static constexpr uint32_t kMemoryStart = 0x00008000;
    static constexpr uint32_t kMemorySize = 0x00078000;
    static constexpr int kMaxVerifyLength = 4096;
    static constexpr int kEraseMs = 300;

    // The firmware runs with this version (major * 100 + minor); the memory starts with a
    // seeded application image that carries the version tag.
    CSimBootLoader(uint32_t firmwareVersion, uint64_t seed);

    void SetSend(SendFn send) { m_send = std::move(send); }
    void SetStart(StartFn start) { m_start = std::move(start); }
    void SetFaults(FaultFn faults) { m_faults = std::move(faults); }

    // Bytes received on the line; complete frames are answered through the send function.
    void Receive(const QByteArray& bytes);
    // The line was silent long enough: an incomplete frame is dropped.
    void DiscardPartial() { m_input.clear(); }
    bool HasPartialInput() const { return !m_input.isEmpty(); }

    // Version of the firmware in memory; after "make valid" it is read from the image.
    uint32_t FirmwareVersion() const { return m_firmwareVersion; }
    bool IsApplicationValid() const { return m_valid; }
    const std::vector<uint8_t>& Memory() const { return m_memory; }

    static QString ProcessorText() { return QStringLiteral("RX631 R5F5631"); }
    static QString ApplicationText() { return QStringLiteral("Varlix EVC Application"); }

    // The marker an image carries before its decimal version number (for example
    // "FWVER=312" for version 3.12).
    static QByteArray VersionTag() { return QByteArrayLiteral("FWVER="); }

    // The boot loader's verify CRC over the first `length` bytes of the memory (all of it by default).
    uint16_t MemoryCrc(size_t length = kMemorySize) const;
    // A complete frame with the command and data (L = data length).
    static QByteArray BuildFrame(uint8_t command, const QByteArray& data);

private:
    void HandleFrame(uint8_t command, const QByteArray& data);
    void Send(const QByteArray& bytes, int delayMs);
    void AnswerConnect();
    bool InMemory(uint32_t address, uint32_t length) const;
    uint32_t ReadVersionFromImage() const;
    static uint32_t ReadLe32(const QByteArray& data, int offset);

    std::vector<uint8_t> m_memory;
    QByteArray m_input;
    uint32_t m_firmwareVersion;
    uint32_t m_lowestProgrammed; // lowest address programmed since the last erase
    bool m_valid = true;
    SendFn m_send;
    StartFn m_start;
    FaultFn m_faults;
    bool m_garble = false; // while the current request is handled
};
