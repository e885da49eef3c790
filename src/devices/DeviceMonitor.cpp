/*
 * Runs a per-device state machine that the application ticks once a second. In the new state it
 * prepares the sixteen standard values and polls only the identification registers. Once
 * CDeviceIdentification::Identify succeeds, it registers the ranges of the continuous values, and
 * each later tick samples them into ring buffers that hold one slot per second. A master error
 * while identified sends it back to identifying. After each sample, AfterSample passes the newest
 * values to the device's bit states, status word, measuring-unit check, visibility and counter
 * factor, and SampleBack, LatestSample and History read the rings relative to the write position.
 */
#include "devices/DeviceMonitor.h"

#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceIdentification.h"
#include "devices/PolledRegisters.h"
#include "devices/Site.h"
#include "devices/ValueUnits.h"
#include "matrix/BitState.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueConversion.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {
// One table entry: the macro name looked up in the matrix catalog, and whether the value is polled
// continuously or only once.
struct sStandardDefinition
{
    const char* macro;
    int kind;
};

// The order must match eStandardValue, because the SV_ indices address both this table and
// m_values; for example, SV_STATUS_REGISTER0 is 5, the sixth entry. Only MatrixVersion is
// read-once, so it gets a one-slot ring and is never registered for polling.
constexpr std::array<sStandardDefinition, CDeviceMonitor::kStandardValueCount> kStandardValues = {{
    {"DeviceNumber", CDeviceMonitor::KIND_CONTINUOUS},
    {"Visibility", CDeviceMonitor::KIND_CONTINUOUS},
    {"CounterFactorModbus", CDeviceMonitor::KIND_CONTINUOUS},
    {"ErrorRegister0", CDeviceMonitor::KIND_CONTINUOUS},
    {"ErrorRegister1", CDeviceMonitor::KIND_CONTINUOUS},
    {"StatusRegister0", CDeviceMonitor::KIND_CONTINUOUS},
    {"StatusRegister1", CDeviceMonitor::KIND_CONTINUOUS},
    {"Frequency", CDeviceMonitor::KIND_CONTINUOUS},
    {"Qm", CDeviceMonitor::KIND_CONTINUOUS},
    {"ConversionNumber", CDeviceMonitor::KIND_CONTINUOUS},
    {"Compressibility", CDeviceMonitor::KIND_CONTINUOUS},
    {"Temp", CDeviceMonitor::KIND_CONTINUOUS},
    {"Pressure", CDeviceMonitor::KIND_CONTINUOUS},
    {"Qb", CDeviceMonitor::KIND_CONTINUOUS},
    {"CurrentOut", CDeviceMonitor::KIND_CONTINUOUS},
    {"MatrixVersion", CDeviceMonitor::KIND_READ_ONCE},
}};

// Values whose registers hold characters keep their display text instead of a number.
bool IsTextType(eValueType type)
{
    // Text values skip the ring entirely: SampleValue returns before Push and MarkMissedSecond
    // skips them, so their rings stay empty.
    return type == T_STRING8_8 || type == T_STRING8_10 || type == T_STRING8_12 || type == T_COUNTERFACTOR8_10
        || type == T_COUNTERFACTOR8_12;
}

// A sampled register word (integer samples of 16- and 32-bit registers) as its bit pattern.
quint32 SampleWord(double sample)
{
    // The number is truncated toward zero. The range accepts both signed and unsigned 32-bit
    // values, and NaN fails the comparison and gives 0. For example, -1.0 becomes 0xFFFFFFFF and
    // 65535.7 becomes 65535.
    const double integer = std::trunc(sample);
    if (!(integer >= -2147483648.0 && integer <= 4294967295.0))
        return 0;
    return quint32(qint64(integer));
}
} // namespace

CDeviceMonitor::CDeviceMonitor(CDevice& device)
    : m_device(device)
{
    // Only the fixed fields are filled here. Definitions and rings stay empty until the first tick
    // runs SetUpValues, so until then Push does nothing and SampleBack returns nothing.
    for (int i = 0; i < kStandardValueCount; ++i) {
        m_values[size_t(i)].index = i;
        m_values[size_t(i)].macro = Macro(i);
        m_values[size_t(i)].kind = Kind(i);
    }
}

QString CDeviceMonitor::Macro(int index)
{
    return QString::fromLatin1(kStandardValues[size_t(index)].macro);
}

int CDeviceMonitor::Kind(int index)
{
    return kStandardValues[size_t(index)].kind;
}

void CDeviceMonitor::Reset()
{
    // Clearing the flag makes the next successful identification rebuild the values; the tick
    // below runs the new-state branch at once.
    m_state = STATE_NEW;
    m_firstIdentificationDone = false;
    Tick();
}

void CDeviceMonitor::Tick()
{
    // The new state only prepares and registers the identification ranges; no sample is taken in
    // this tick.
    if (m_state == STATE_NEW) {
        SetUpValues();
        m_state = STATE_IDENTIFYING;
        RegisterIdentificationRanges();
        return;
    }
    const CModbusMaster& master = m_device.Master();
    // Samples are still taken while ranges are invalid or the master is in error, so the rings
    // keep advancing one slot per second; during identification no value is registered, so each
    // ring receives the no-value mark.
    if (!m_handle.AllValid() || master.ErrorState()) {
        TakeSamples();
    } else if (m_state == STATE_IDENTIFYING) {
        // Identification is attempted only when every polled range is valid and the master reports
        // no error.
        if (CDeviceIdentification::Identify(m_device, m_handle)) {
            m_state = STATE_IDENTIFIED;
            // The first identification rebuilds definitions and rings for the version Identify
            // just set. Later re-identifications after a master error skip this, so the history
            // survives.
            if (!m_firstIdentificationDone)
                SetUpValues();
            RegisterStandardValues();
        }
    } else {
        TakeSamples();
        // The flag becomes true only once a sample has been taken in the identified state, not at
        // identification itself.
        m_firstIdentificationDone = true;
    }
    // This is checked after the branch, so a master error falls back to identification ranges in
    // the same tick.
    if (m_state == STATE_IDENTIFIED && master.ErrorState()) {
        m_state = STATE_IDENTIFYING;
        RegisterIdentificationRanges();
    }
}

void CDeviceMonitor::SetUpValues()
{
    CMatrixCatalog& catalog = m_device.Site().Catalog();
    for (sStandardValue& value : m_values) {
        value.definition = catalog.Find(value.macro, m_device.Werte());
        value.active = value.definition && !IsTextType(value.definition->type);
        value.registered = false;
        // Every slot starts as the no-value mark: a read-once value gets one slot, the others get
        // m_historyLength slots.
        value.ring.assign(value.kind == KIND_READ_ONCE ? 1 : size_t(m_historyLength), kNoValue);
        value.writePosition = 0;
        value.fillCount = 0;
        value.displayText.clear();
        value.unitText.clear();
        value.unitText0.clear();
    }
    m_samplesTaken = 0;
    // Starting from now keeps the next tick from treating all the time since 0 as missed seconds.
    m_lastSample = m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void CDeviceMonitor::RegisterIdentificationRanges()
{
    // The flags are cleared because the handle no longer covers the value ranges.
    m_handle.RemoveAll();
    for (sStandardValue& value : m_values)
        value.registered = false;
    m_handle.Add(m_device, CDeviceIdentification::kIdentificationRegister, CDeviceIdentification::kIdentificationCount);
    m_handle.Add(m_device, CDeviceIdentification::kMatrixVersionRegister, 1);
}

void CDeviceMonitor::RegisterStandardValues()
{
    m_handle.RemoveAll();
    CMatrixCatalog& catalog = m_device.Site().Catalog();
    for (sStandardValue& value : m_values) {
        // The version may have changed since the values were set up; the rings stay.
        value.definition = catalog.Find(value.macro, m_device.Werte());
        value.active = value.definition && !IsTextType(value.definition->type);
        // A value counts as registered only if it is continuous and active and the device accepted
        // its ranges.
        value.registered = value.kind == KIND_CONTINUOUS && value.active && m_device.AddValueRanges(m_handle, value.definition);
    }
}

void CDeviceMonitor::TakeSamples()
{
    const qint64 now = m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
    // For example, with the last sample at 100 and a tick at 115, the gap of 15 exceeds 10, so
    // missed = min(114 - 100, 14400) = 14 marks for 101 to 114, m_lastSample becomes 114 and the
    // loop takes one real sample for 115. A gap of 5 instead takes five real reads of the current
    // registers.
    if (now - m_lastSample > kMaxCatchUpSeconds) {
        // A late tick reads the device once, not once per missed second; yet the rings keep one
        // position per second, so that a sample n positions back is n seconds old (the trends
        // place the samples by it): the missed seconds hold the no-value mark.
        const qint64 missed = std::min<qint64>(now - 1 - m_lastSample, m_historyLength);
        for (qint64 second = 0; second < missed; ++second)
            MarkMissedSecond();
        m_lastSample = now - 1;
    }
    // A clock set back takes nothing until it passes the last sample again.
    while (m_lastSample < now) {
        ++m_lastSample;
        TakeOneSample();
    }
}

void CDeviceMonitor::TakeOneSample()
{
    for (sStandardValue& value : m_values)
        SampleValue(value);
    // The count saturates at the history length, matching the ring capacity.
    m_samplesTaken = std::min(m_samplesTaken + 1, m_historyLength);
    AfterSample();
}

void CDeviceMonitor::MarkMissedSecond()
{
    for (sStandardValue& value : m_values)
        if (!KeepsText(value))
            Push(value, kNoValue);
    m_samplesTaken = std::min(m_samplesTaken + 1, m_historyLength);
}

bool CDeviceMonitor::KeepsText(const sStandardValue& value)
{
    return value.definition && IsTextType(value.definition->type);
}

void CDeviceMonitor::SampleValue(sStandardValue& value)
{
    // Each value reads through the monitor's handle, so it sees only registers this monitor
    // polled.
    const sConversionDevice conversion = m_device.ConversionDevice();
    const CPolledRegisters source(m_device, m_handle);
    if (KeepsText(value)) {
        bool available = false;
        // Text that is not available clears the display text rather than keeping a stale one.
        const QString text = ::DisplayText(conversion, value.definition, source, sOutputForm::Screen(), &available);
        value.displayText = available ? text : QString();
        return;
    }
    double sample = kNoValue;
    // Unregistered values, such as the read-once one, inactive ones or all values during
    // identification, push the no-value mark.
    if (value.registered) {
        double number = kNoValue;
        if (NumericValue(conversion, value.definition, source, number)) {
            if (!std::isfinite(number)) {
                // The site reports a non-finite number only once; the sample is stored as 0 so it
                // stays distinct from the no-value mark.
                if (m_device.Site().TakeNonFiniteReport())
                    ShowMessage(FormatText(QStringLiteral("invalid floating point number read.\n DEVICE %s macro %s"),
                                           m_device.Name(), value.macro));
                number = 0;
            }
            sample = number;
        }
        // Display and unit texts are refreshed even when the numeric conversion failed.
        value.displayText = ::DisplayText(conversion, value.definition, source, sOutputForm::Screen());
        value.unitText = DisplayUnit(conversion, value.definition, source);
        value.unitText0 = Language0Unit(conversion, value.definition, m_device.Werte(), source);
    }
    Push(value, sample);
}

void CDeviceMonitor::AfterSample()
{
    // The log player refreshes the bits of a device it feeds.
    const bool live = m_device.IsOnline() && !m_device.IsReplayed();
    const auto latest = [this](int index) { return LatestSample(index); };
    if (CBitState* bits = m_device.ErrorBits())
        bits->Refresh(live, latest);
    if (CBitState* bits = m_device.StatusBits())
        bits->Refresh(live, latest);
    // The status word is updated in any state; the following updates need an identified device.
    if (const std::optional<double> status = LatestSample(SV_STATUS_REGISTER0))
        m_device.SetStatusWord(quint16(SampleWord(*status)));
    if (m_state != STATE_IDENTIFIED)
        return;
    if (const std::optional<double> number = LatestSample(SV_DEVICE_NUMBER))
        CDeviceIdentification::CheckMesswerkNr(m_device, SampleWord(*number));
    if (const std::optional<double> visibility = LatestSample(SV_VISIBILITY))
        m_device.SetVisibility(SampleWord(*visibility));
    if (const std::optional<double> factor = LatestSample(SV_COUNTER_FACTOR))
        m_device.SetCounterFactor(float(*factor));
}

void CDeviceMonitor::Push(sStandardValue& value, double sample)
{
    // A ring that was never set up has capacity 0 and takes nothing.
    const int capacity = int(value.ring.size());
    if (capacity == 0)
        return;
    value.ring[size_t(value.writePosition)] = sample;
    // The write position wraps with the modulo, and fillCount saturates at capacity, so the oldest
    // slot is overwritten.
    value.writePosition = (value.writePosition + 1) % capacity;
    value.fillCount = std::min(value.fillCount + 1, capacity);
}

std::optional<double> CDeviceMonitor::SampleBack(int index, int seconds) const
{
    const sStandardValue& value = Value(index);
    if (seconds < 0 || seconds >= value.fillCount)
        return std::nullopt;
    const int capacity = int(value.ring.size());
    // writePosition - 1 is the latest slot. Because seconds < fillCount <= capacity, adding 2 *
    // capacity keeps the operand non-negative. For example, with capacity 5, writePosition 1 and
    // seconds 3, (1 - 1 - 3 + 10) % 5 = 2.
    const double sample = value.ring[size_t((value.writePosition - 1 - seconds + 2 * capacity) % capacity)];
    // The marks are stored as this exact constant, so exact equality finds them.
    if (sample == kNoValue)
        return std::nullopt;
    return sample;
}

std::optional<double> CDeviceMonitor::LatestSample(int index) const
{
    return SampleBack(index, 0);
}

std::vector<double> CDeviceMonitor::History(int index) const
{
    const sStandardValue& value = Value(index);
    std::vector<double> samples;
    samples.reserve(size_t(value.fillCount));
    const int capacity = int(value.ring.size());
    // i runs from the oldest filled slot (fillCount - 1 back) down to the latest (0), which gives
    // time order.
    for (int i = value.fillCount - 1; i >= 0; --i)
        samples.push_back(value.ring[size_t((value.writePosition - 1 - i + 2 * capacity) % capacity)]);
    return samples;
}
