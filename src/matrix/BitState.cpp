/*
 * Keeps one flag for each bit of a bit table's registers, 16 per register. Flags are changed
 * singly through SetBit and ClearBit, or all at once by Refresh from each register's latest
 * sample. Change reports only real changes through the callback, with the bit and its new state.
 */
#include "matrix/BitState.h"

#include "matrix/BitTables.h"

#include <cmath>

namespace {
constexpr int kBitsPerRegister = 16;

// The low 16 bits of a sample truncated to an integer (two's complement for negative
// samples), without overflowing for samples far outside the register range.
unsigned LowWord(double sample)
{
    // Example: -1.7 becomes -1, then 65535; 70000 becomes 4464.
    double low = std::fmod(std::trunc(sample), 65536.0);
    if (low < 0)
        low += 65536.0;
    return unsigned(low);
}
} // namespace

CBitState::CBitState(const CBitsCfgBase& table, ChangeCallback onChange)
    : m_table(table)
    , m_registerCount(table.RegisterCount())
    , m_flags(size_t(m_registerCount) * kBitsPerRegister, 0)
    , m_onChange(std::move(onChange))
{
}

void CBitState::SetBit(int bit)
{
    Change(bit, true);
}

void CBitState::ClearBit(int bit)
{
    Change(bit, false);
}

bool CBitState::TestBit(int bit) const
{
    return bit >= 0 && size_t(bit) < m_flags.size() && m_flags[size_t(bit)] != 0;
}

int CBitState::FirstSetBit() const
{
    return NextSetBit(-1);
}

int CBitState::NextSetBit(int bit) const
{
    // Starts after the given bit, or at bit 0 when it is negative; -1 when no later flag is set.
    for (size_t n = bit < 0 ? 0 : size_t(bit) + 1; n < m_flags.size(); ++n) {
        if (m_flags[n] != 0)
            return int(n);
    }
    return -1;
}

void CBitState::Refresh(bool fed, const SampleSource& latestSample)
{
    if (!fed)
        return;
    for (int i = 0; i < m_registerCount; ++i) {
        // Register i is read from standard value FirstStandardValue() + i. A missing or non-finite
        // sample leaves that register's bits as they were.
        const std::optional<double> sample = latestSample(m_table.FirstStandardValue() + i);
        if (!sample || !std::isfinite(*sample))
            continue;
        const unsigned word = LowWord(*sample);
        for (int b = 0; b < kBitsPerRegister; ++b)
            Change(kBitsPerRegister * i + b, (word >> b) & 1u);
    }
}

void CBitState::Change(int bit, bool set)
{
    // A bit out of range, or one already in the requested state, is ignored and does not trigger
    // the callback.
    if (bit < 0 || size_t(bit) >= m_flags.size() || (m_flags[size_t(bit)] != 0) == set)
        return;
    m_flags[size_t(bit)] = set ? 1 : 0;
    if (m_onChange)
        m_onChange(bit, set);
}
