#pragma once

#include "modbus/MbId.h"
#include "protocols/ConfigFile.h"
#include "protocols/ParameterSet.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

class CDevice;
class CDeviceValue;

// Reads a device's parameters (every value of its matrix version that passes the parameter
// selection) through a polling handle of its own, with progress. The read ends finished when
// every value has been read while the device is online, failed when the device is offline or no
// further value arrives for a while, or cancelled. UI thread: the values are formatted here.
class CParameterReader : public QObject
{
    Q_OBJECT
public:
    enum class eState { Idle, Running, Finished, Failed, Cancelled };

    // How often the read looks at its ranges: often enough that noticing the end adds little to
    // the read itself.
    static constexpr int kPollMs = 10;
    static constexpr int kDefaultStallMs = 10000;
    static constexpr int kDefaultOfflineMs = 3000;

    // parametersOnly: the settable parameters only (every configuration file), else every value.
    explicit CParameterReader(CDevice& device, bool parametersOnly = true, QObject* parent = nullptr);
    // The named values only (a protocol layout's), display values as well; names the device's
    // version does not know are left out.
    CParameterReader(CDevice& device, const QStringList& macros, QObject* parent = nullptr);
    ~CParameterReader() override;

    // How long the read may go without a new value, and without the device being online.
    void SetLimits(int stallMs, int offlineMs);

    // Registers the values' ranges and starts checking them; the state becomes Running.
    void Start();
    // Ends a running read as cancelled.
    void Cancel();

    eState State() const { return m_state; }
    // Ranges read so far, of all ranges.
    int Done() const { return m_handle.CountValid(); }
    int Total() const { return m_handle.Count(); }
    // Number of values the read covers.
    int ValueCount() const { return int(m_values.size()); }

    // After Finished: the parameter records in matrix order.
    ParameterSet Result(const sConfigFileForm& form) const;

signals:
    void Progress(int done, int total);
    // Finished, failed or cancelled.
    void Ended(CParameterReader::eState state);

private:
    CParameterReader(CDevice& device, std::vector<CDeviceValue*> values, QObject* parent);
    void Check();
    void End(eState state);

    CDevice& m_device;
    std::vector<CDeviceValue*> m_values; // resolved for the device's version
    CMbId m_handle;
    QTimer m_timer;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceOnline;
    int m_lastDone = -1;
    int m_stallMs = kDefaultStallMs;
    int m_offlineMs = kDefaultOfflineMs;
    eState m_state = eState::Idle;
};
