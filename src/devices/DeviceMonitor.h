#pragma once

#include "modbus/MbId.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CDevice;
class CDeviceValue;

// The device's own consumer of polled data, ticked once a second by the application: it
// identifies the device whenever a connection (re)starts and samples the sixteen standard
// values into rings of four hours. UI thread only.
class CDeviceMonitor
{
public:
    static constexpr int kStandardValueCount = 16;
    static constexpr int kHistoryLength = 14400; // four hours at one sample per second
    static constexpr double kNoValue = -1e22;
    // A sample more than this many seconds old is not caught up by reads second by second; the
    // seconds in between get the no-value mark.
    static constexpr qint64 kMaxCatchUpSeconds = 10;

    enum eState : int { STATE_NEW = 0, STATE_IDENTIFYING = 1, STATE_IDENTIFIED = 2 };
    enum eKind : int { KIND_CONTINUOUS = 0, KIND_READ_ONCE = 2 };
    enum eStandardValue : int {
        SV_DEVICE_NUMBER = 0,
        SV_VISIBILITY,
        SV_COUNTER_FACTOR,
        SV_ERROR_REGISTER0,
        SV_ERROR_REGISTER1,
        SV_STATUS_REGISTER0,
        SV_STATUS_REGISTER1,
        SV_FREQUENCY,
        SV_QM,
        SV_CONVERSION_NUMBER,
        SV_COMPRESSIBILITY,
        SV_TEMP,
        SV_PRESSURE,
        SV_QB,
        SV_CURRENT_OUT,
        SV_MATRIX_VERSION,
    };

    struct sStandardValue
    {
        int index = 0;
        QString macro;
        int kind = KIND_CONTINUOUS;
        CDeviceValue* definition = nullptr; // resolved for the device's version
        bool active = false;     // a definition exists and its type is not a text type
        bool registered = false;
        std::vector<double> ring; // capacity: history length, 1 for read-once values
        int writePosition = 0;
        int fillCount = 0;
        QString displayText;
        QString unitText;        // display unit in the current language
        QString unitText0;       // unit in language 0
    };

    // Seconds since 1970, the monitor's clock (replaceable for tests).
    using Clock = std::function<qint64()>;

    explicit CDeviceMonitor(CDevice& device);
    CDeviceMonitor(const CDeviceMonitor&) = delete;
    CDeviceMonitor& operator=(const CDeviceMonitor&) = delete;

    // One tick of the application timer.
    void Tick();
    // Back to state 0 and one tick at once: fresh standard values, identification ranges.
    void Reset();

    int State() const { return m_state; }
    bool FirstIdentificationDone() const { return m_firstIdentificationDone; }
    int HistoryLength() const { return m_historyLength; }
    int SamplesTaken() const { return m_samplesTaken; }
    qint64 LastSampleTime() const { return m_lastSample; }
    CMbId& Handle() { return m_handle; }
    const CMbId& Handle() const { return m_handle; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    static QString Macro(int index);
    static int Kind(int index);

    const sStandardValue& Value(int index) const { return m_values[size_t(index)]; }
    // The latest sample, or nothing when there is none or it is the no-value mark.
    std::optional<double> LatestSample(int index) const;
    // The sample taken `seconds` samples before the latest one (0: the latest).
    std::optional<double> SampleBack(int index, int seconds) const;
    QString DisplayText(int index) const { return Value(index).displayText; }
    QString UnitText(int index) const { return Value(index).unitText; }
    // The ring in time order, oldest first (no-value marks included).
    std::vector<double> History(int index) const;

private:
    void SetUpValues();
    void RegisterIdentificationRanges();
    void RegisterStandardValues();
    void TakeSamples();
    void TakeOneSample();
    void SampleValue(sStandardValue& value);
    // A second of a late tick that was not read: the no-value mark in every ring.
    void MarkMissedSecond();
    // Text types keep their display text instead of numbers in their ring.
    static bool KeepsText(const sStandardValue& value);
    void AfterSample();
    static void Push(sStandardValue& value, double sample);

    CDevice& m_device;
    CMbId m_handle;
    int m_state = STATE_NEW;
    bool m_firstIdentificationDone = false;
    qint64 m_lastSample = 0;
    int m_historyLength = kHistoryLength;
    int m_samplesTaken = 0;
    std::array<sStandardValue, kStandardValueCount> m_values;
    Clock m_clock;
};
