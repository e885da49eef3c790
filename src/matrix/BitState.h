#pragma once

#include <functional>
#include <optional>
#include <vector>

class CBitsCfgBase;

// The current error or status bits of one device: one flag per bit of the table's registers
// (16 per register), all clear at start, refreshed from the device's standard values.
class CBitState
{
public:
    // Called with the bit number and its new state whenever a flag really changes.
    using ChangeCallback = std::function<void(int bit, bool set)>;
    // The latest sample of a standard value (by index), or no value.
    using SampleSource = std::function<std::optional<double>(int standardValue)>;

    explicit CBitState(const CBitsCfgBase& table, ChangeCallback onChange = {});

    const CBitsCfgBase& Table() const { return m_table; }
    int RegisterCount() const { return m_registerCount; }
    void SetChangeCallback(ChangeCallback onChange) { m_onChange = std::move(onChange); }

    // Bits outside the table's registers are ignored (never set).
    void SetBit(int bit);
    void ClearBit(int bit);
    bool TestBit(int bit) const;
    // The lowest set bit, or -1.
    int FirstSetBit() const;
    // The lowest set bit above bit, or -1.
    int NextSetBit(int bit) const;

    // Takes the flags from the latest samples of the table's registers. When the device is
    // neither online nor fed by a log playback (fed == false) nothing changes; registers
    // without a sample keep their flags.
    void Refresh(bool fed, const SampleSource& latestSample);

private:
    void Change(int bit, bool set);

    const CBitsCfgBase& m_table;
    int m_registerCount;
    std::vector<unsigned char> m_flags;
    ChangeCallback m_onChange;
};
