/*
 * Simulates a device's boot loader on a byte stream. Receive collects bytes, resynchronises on
 * frames and passes each valid one to HandleFrame, which answers through Send and the m_send
 * callback. The flash is a byte vector starting at kMemoryStart: erase sets every byte to 0xFF,
 * programming can only clear bits, and verify returns a CRC of memory from its start. Make-valid
 * reads the firmware version from a tag in the image, and start runs the m_start callback only
 * while the image is valid. A fault hook may drop a request or garble the answers to it.
 */
#include "SimBootLoader.h"

#include "SimRandom.h"

#include "flash/BootLoaderFrame.h"

#include <algorithm>

namespace {
constexpr uint8_t kFrameStart = 0x68;
constexpr uint8_t kFrameEnd = 0x16;
constexpr uint32_t kLoaderVersion = 105;   // first further value of the connect answer
constexpr uint32_t kSectorSize = 0x4000;   // second further value
constexpr uint32_t kSeededImageSize = 0x10000;

// Values of a frame's command byte; HandleFrame ignores any other.
enum eBootCommand : uint8_t {
    BOOT_CONNECT = 0,
    BOOT_ERASE = 1,
    BOOT_PROGRAM = 2,
    BOOT_MAKE_VALID = 3,
    BOOT_VERIFY = 5,
    BOOT_START = 7,
};

// Least significant byte first, the order ReadLe32 reads.
void AppendLe32(QByteArray& data, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data.append(char((value >> (8 * i)) & 0xFF));
}
} // namespace

// Programming is taken to start at kMemoryStart, so a verify without range before any erase covers
// no bytes.
CSimBootLoader::CSimBootLoader(uint32_t firmwareVersion, uint64_t seed)
    : m_memory(kMemorySize, 0xFF), m_firmwareVersion(firmwareVersion), m_lowestProgrammed(kMemoryStart)
{
    // The running firmware: seeded bytes with the version tag near the start, so that verifying
    // another image against it fails as on a real device.
    CSimRandom random(CSimRandom::DeriveSeed(seed, 0xb007));
    for (uint32_t i = 0; i < kSeededImageSize; ++i)
        m_memory[i] = uint8_t(random.Integer(0, 255));
    // The tag and the decimal version go to offset 0x100, closed by a zero byte, where
    // ReadVersionFromImage finds them.
    const QByteArray tag = VersionTag() + QByteArray::number(firmwareVersion);
    std::copy(tag.begin(), tag.end(), m_memory.begin() + 0x100);
    m_memory[0x100 + size_t(tag.size())] = 0;
}

uint16_t CSimBootLoader::MemoryCrc(size_t length) const
{
    return BootLoader::Crc16(QByteArrayView(reinterpret_cast<const char*>(m_memory.data()), qsizetype(length)));
}

// Layout: start, length twice, start, two zero bytes, command, data, then the 8-bit sum of every
// byte from the first zero byte through the data, and the end byte. The frame is the data size
// plus 9 bytes.
QByteArray CSimBootLoader::BuildFrame(uint8_t command, const QByteArray& data)
{
    QByteArray frame;
    const auto length = uint8_t(data.size());
    frame.append(char(kFrameStart));
    frame.append(char(length));
    frame.append(char(length));
    frame.append(char(kFrameStart));
    frame.append(char(0));
    frame.append(char(0));
    frame.append(char(command));
    frame.append(data);
    uint8_t sum = 0;
    for (qsizetype i = 4; i < frame.size(); ++i)
        sum = uint8_t(sum + uint8_t(frame[i]));
    frame.append(char(sum));
    frame.append(char(kFrameEnd));
    return frame;
}

// The byte at offset + 3 ends up most significant. The caller must supply four bytes from offset,
// as the size checks in HandleFrame do.
uint32_t CSimBootLoader::ReadLe32(const QByteArray& data, int offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(data[offset + i]);
    return value;
}

void CSimBootLoader::Receive(const QByteArray& bytes)
{
    m_input.append(bytes);
    for (;;) {
        // With no start byte the whole buffer is noise and is dropped; otherwise bytes before the
        // start are discarded.
        const qsizetype start = m_input.indexOf(char(kFrameStart));
        if (start < 0) {
            m_input.clear();
            return;
        }
        m_input.remove(0, start);
        // The four header bytes must be present before the repeated length and the second start
        // byte can be checked.
        if (m_input.size() < 4)
            return;
        const auto length = uint8_t(m_input[1]);
        if (uint8_t(m_input[2]) != length || uint8_t(m_input[3]) != kFrameStart) {
            m_input.remove(0, 1); // not a frame start: look for the next one
            continue;
        }
        // Seven bytes come before the data and two after it, so a frame with 3 data bytes is 12
        // bytes long.
        const qsizetype total = qsizetype(length) + 9;
        if (m_input.size() < total)
            return;
        uint8_t sum = 0;
        for (qsizetype i = 4; i < 7 + length; ++i)
            sum = uint8_t(sum + uint8_t(m_input[i]));
        const bool valid = uint8_t(m_input[7 + length]) == sum && uint8_t(m_input[8 + length]) == kFrameEnd;
        // A bad checksum or end byte drops only the first byte, so a start byte inside the
        // rejected bytes can begin the next frame.
        if (!valid) {
            m_input.remove(0, 1);
            continue;
        }
        const auto command = uint8_t(m_input[6]);
        const QByteArray data = m_input.mid(7, length);
        m_input.remove(0, total);
        // The fault hook is asked once per valid frame. A dropped frame gets no answer, and
        // garbling applies to every Send made while this frame is handled.
        const sRequestFault fault = m_faults ? m_faults() : sRequestFault{};
        if (fault.drop)
            continue;
        m_garble = fault.garble;
        HandleFrame(command, data);
        m_garble = false;
    }
}

void CSimBootLoader::Send(const QByteArray& bytes, int delayMs)
{
    QByteArray sent = bytes;
    if (m_garble) {
        // The last byte but one of a frame is its checksum; a single byte is the acknowledge.
        const qsizetype at = sent.size() > 1 ? sent.size() - 2 : 0;
        // Inverting all bits guarantees the byte differs from what would have been sent.
        sent[at] = char(~uint8_t(sent[at]));
    }
    m_send(sent, delayMs);
}

bool CSimBootLoader::InMemory(uint32_t address, uint32_t length) const
{
    // Checking length against the size before taking kMemorySize - length keeps the subtraction
    // from wrapping. With N bytes of memory, 4 bytes at offset N - 4 fit and 5 do not.
    return address >= kMemoryStart && length <= kMemorySize && address - kMemoryStart <= kMemorySize - length;
}

void CSimBootLoader::HandleFrame(uint8_t command, const QByteArray& data)
{
    const QByteArray ack(1, char(kAck));
    switch (command) {
    case BOOT_CONNECT:
        if (data.isEmpty())
            AnswerConnect();
        return;
    case BOOT_ERASE:
        if (!data.isEmpty())
            return;
        // The acknowledge goes out before the erase; the closing erase frame follows with a
        // kEraseMs delay.
        Send(ack, 0);
        std::fill(m_memory.begin(), m_memory.end(), uint8_t(0xFF));
        m_valid = false;
        // Nothing is programmed after an erase, so the lowest programmed address starts at the end
        // of memory and only falls as PROGRAM frames arrive.
        m_lowestProgrammed = kMemoryStart + kMemorySize;
        Send(BuildFrame(BOOT_ERASE, QByteArray()), kEraseMs);
        return;
    case BOOT_PROGRAM: {
        // Four address bytes and at least one data byte are needed; short or out-of-range requests
        // get no acknowledge.
        if (data.size() < 5)
            return;
        const uint32_t address = ReadLe32(data, 0);
        const auto count = uint32_t(data.size() - 4);
        if (!InMemory(address, count))
            return;
        // Flash cells can only be cleared by programming; erasing sets them again.
        for (uint32_t i = 0; i < count; ++i)
            m_memory[address - kMemoryStart + i] &= uint8_t(data[int(4 + i)]);
        m_lowestProgrammed = std::min(m_lowestProgrammed, address);
        // Any programming invalidates the image until the next make-valid request.
        m_valid = false;
        Send(ack, 0);
        return;
    }
    case BOOT_VERIFY: {
        uint32_t end = 0;
        if (data.isEmpty()) {
            // The first verify request: the CRC of the memory below the programmed image.
            end = m_lowestProgrammed;
        } else if (data.size() == 8) {
            const uint32_t address = ReadLe32(data, 0);
            const uint32_t length = ReadLe32(data, 4);
            if (length > uint32_t(kMaxVerifyLength) || !InMemory(address, length))
                return;
            end = address + length;
        } else {
            return;
        }
        // The CRC always runs from the start of memory to end, even for a range request, so
        // address and length only set where it stops.
        const uint16_t crc = MemoryCrc(end - kMemoryStart);
        QByteArray answer;
        // Answer data: a zero status byte, then the CRC low byte first.
        answer.append(char(0));
        answer.append(char(crc & 0xFF));
        answer.append(char(crc >> 8));
        Send(ack, 0);
        Send(BuildFrame(BOOT_VERIFY, answer), 0);
        return;
    }
    case BOOT_MAKE_VALID:
        if (!data.isEmpty())
            return;
        m_valid = true;
        // The version is taken from the freshly programmed image, and the next connect answer
        // reports it.
        m_firmwareVersion = ReadVersionFromImage();
        Send(ack, 0);
        return;
    case BOOT_START:
        if (!data.isEmpty())
            return;
        Send(ack, 0);
        // The acknowledge is sent either way; the start callback runs only for a valid image and
        // only if one is set.
        if (m_valid && m_start)
            m_start();
        return;
    // Unknown commands get no answer at all.
    default:
        return;
    }
}

void CSimBootLoader::AnswerConnect()
{
    const QByteArray processor = ProcessorText().toLatin1();
    const QByteArray application = ApplicationText().toLatin1();
    QByteArray data;
    // Connect answer: status, firmware version, then the processor and application texts, each
    // after a length byte. The loader version, sector size, memory start and memory size follow,
    // all numbers little-endian.
    data.append(char(0)); // status
    AppendLe32(data, m_firmwareVersion);
    data.append(char(processor.size()));
    data.append(processor);
    data.append(char(application.size()));
    data.append(application);
    AppendLe32(data, kLoaderVersion);
    AppendLe32(data, kSectorSize);
    AppendLe32(data, kMemoryStart);
    AppendLe32(data, kMemorySize);
    Send(BuildFrame(BOOT_CONNECT, data), 0);
}

uint32_t CSimBootLoader::ReadVersionFromImage() const
{
    const QByteArray tag = VersionTag();
    // The tag is searched anywhere in memory, and the first match counts.
    const auto found = std::search(m_memory.begin(), m_memory.end(), tag.begin(), tag.end());
    if (found == m_memory.end())
        return m_firmwareVersion + 1; // an image without tag counts as the next version
    uint32_t version = 0;
    int digits = 0;
    // At most nine digits are read, so the value fits in 32 bits: a tag followed by "107" gives
    // 107. A tag with no digits counts as the next version.
    for (auto it = found + tag.size(); it != m_memory.end() && *it >= '0' && *it <= '9' && digits < 9; ++it, ++digits)
        version = version * 10 + uint32_t(*it - '0');
    return digits > 0 ? version : m_firmwareVersion + 1;
}
