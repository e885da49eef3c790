#include "matrix/Scrambler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

// The key stream: a private copy of the five-character key text "Vx7#q" is stirred by an 8-bit
// generator made of a running byte r and a running counter c. For every data byte and every key
// position i (0..4):
//     c = c + key[i] + 1           (mod 256)
//     r = rotl8(r, 3) ^ c ^ key[i]
//     key[i] = key[i] + r          (mod 256)
//     data ^= key[i]
// Initial state: r = 0xA7, c = 0x3C and the key copy as above. The stream does not depend on the
// data, which makes the routine its own inverse. dmxtool uses this same routine.
//
// Every file starts the stream afresh, so the stream's beginning is the same for every file: it is
// generated once and kept (up to a limit) to make loading many matrix files fast.
namespace {
constexpr std::array<std::uint8_t, 5> kKeyText = {'V', 'x', '7', '#', 'q'};
constexpr std::uint8_t kInitialRunning = 0xA7;
constexpr std::uint8_t kInitialCounter = 0x3C;
constexpr std::size_t kKeptStreamBytes = 4 * 1024 * 1024;

class CKeyGenerator
{
public:
    std::uint8_t Next()
    {
        std::uint8_t streamByte = 0;
        for (std::uint8_t& k : m_key) {
            m_counter = std::uint8_t(m_counter + k + 1);
            m_running = std::uint8_t(std::uint8_t((m_running << 3) | (m_running >> 5)) ^ m_counter ^ k);
            k = std::uint8_t(k + m_running);
            streamByte ^= k;
        }
        return streamByte;
    }

private:
    std::array<std::uint8_t, 5> m_key = kKeyText;
    std::uint8_t m_running = kInitialRunning;
    std::uint8_t m_counter = kInitialCounter;
};

// The kept beginning of the stream and the generator's state at its end.
class CKeptStream
{
public:
    void Apply(char* data, std::size_t size)
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t kept = std::min(size, kKeptStreamBytes);
        while (m_stream.size() < kept)
            m_stream.push_back(m_generator.Next());
        for (std::size_t n = 0; n < kept; ++n)
            data[n] = char(std::uint8_t(data[n]) ^ m_stream[n]);
        if (size > kept) {
            // Beyond the kept part the stream is generated for this call only.
            while (m_stream.size() < kKeptStreamBytes)
                m_stream.push_back(m_generator.Next());
            CKeyGenerator rest = m_generator;
            for (std::size_t n = kept; n < size; ++n)
                data[n] = char(std::uint8_t(data[n]) ^ rest.Next());
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_stream;
    CKeyGenerator m_generator;
};
} // namespace

void ScrambleDmx(char* data, qsizetype size)
{
    static CKeptStream stream;
    if (size > 0)
        stream.Apply(data, std::size_t(size));
}
