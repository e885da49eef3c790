#pragma once

#include "SimArchives.h"
#include "SimConfig.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "SimRandom.h"
#include "SimRegisters.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class CDeviceValue;
class CDeviceWerte;
class CMatrixCatalog;
class CSimBootLoader;

// What a device does with one request, for the transport to carry out.
struct sSimAnswer
{
    bool send = false;             // an answer goes back
    bool closeConnection = false;  // TCP: close the connection instead
    bool badCrc = false;           // RTU: spoil the answer's CRC
    int delayMs = 0;               // hold the answer back
    QByteArray unitFrame;          // address, function code, data
};

// One simulated Varlix EVC: its registers laid out by its matrix version, the live
// measurement, the error and status registers with their events, the archives, the access
// protection (calibration switch, code word), the fault switchboard and, on a serial line,
// the boot loader. Everything runs on the simulator's loop thread.
class CSimDevice
{
public:
    // Error bits the device itself raises from its measurement.
    enum eErrorBit : int {
        ERR_PRESSURE_SENSOR = 0,
        ERR_PRESSURE_LOW = 1,
        ERR_PRESSURE_HIGH = 2,
        ERR_TEMP_SENSOR = 3,
        ERR_TEMP_LOW = 4,
        ERR_TEMP_HIGH = 5,
        ERR_FLOW_HIGH = 7,
        ERR_CURRENT_OUT = 11,
        ERR_MAINS_FAIL = 19,
        ERR_DIGITAL_INPUT = 22,
        ERROR_BIT_COUNT = 32
    };
    // Status bits the device keeps.
    enum eStatusBit : int {
        ST_MEASURING = 0,
        ST_CODEWORD_OPEN = 1,
        ST_CALSWITCH_OPEN = 2,
        ST_SUMMER_TIME = 3,
        ST_PATH1_ACTIVE = 4,
        ST_PATH2_ACTIVE = 5,
        ST_CURVE_CORR_ON = 6,
        ST_ERROR_COUNTING = 7,
        ST_EXTERNAL_POWER = 8,
        ST_PARAM_CHANGED = 13,
        ST_PULSEOUT1 = 18,
        ST_PULSEOUT2 = 19,
        ST_FLOW_ZERO = 20,
    };

    // index: the device's number in the simulator (1-based); catalogue: the installed matrix
    // versions; archivePath: the archive description; deviceTime: the device clock at start.
    CSimDevice(int index, const sSimDeviceConfig& config, const CMatrixCatalog& catalogue, const QString& archivePath,
               uint64_t seed, int64_t deviceTime);
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    int Index() const { return m_index; }
    uint8_t Address() const { return m_address; }
    const sSimDeviceConfig& Config() const { return m_config; }
    int ReportedVersion() const { return m_reportedVersion; }
    const CDeviceWerte& Layout() const { return *m_layout; }
    // Problems found while setting the device up (defaults that do not convert, archives).
    const QStringList& Warnings() const { return m_warnings; }

    CSimFaults& Faults() { return m_faults; }
    const CSimFaults& Faults() const { return m_faults; }
    CSimRegisters& Registers() { return m_registers; }
    const CSimRegisters& Registers() const { return m_registers; }
    CSimArchives& Archives() { return m_archives; }
    CSimProcess& Process() { return *m_process; }

    // The device's answer to a request (unit frame: address, function code, data). The
    // transport has matched the address (or it is the broadcast address 0).
    sSimAnswer Answer(const QByteArray& unitFrame);

    // One measuring cycle of one second: the device clock advances, values move, events and
    // archive records are written.
    void Tick();
    int64_t DeviceTime() const { return m_clock; }

    // Access protection.
    void SetCalibrationSwitch(bool open);
    void SetCodeWordAccess(bool open);
    bool CalibrationSwitchOpen() const { return m_calibrationOpen; }
    bool CodeWordOpen() const { return m_codeWordOpen; }

    // A new measuring unit: the device reports this Messwerk-Nr from now on.
    void ExchangeMeasuringUnit(quint32 number);

    // Forces an error bit on or off (a fault of the measurement); returns false for a bit
    // number outside the error registers.
    bool ForceError(int bit, bool on);
    uint32_t ErrorWord() const { return m_errorWord; }
    uint32_t StatusWord() const { return m_statusWord; }

    // Boot loader (serial devices only; nullptr for TCP devices).
    CSimBootLoader* BootLoader() const { return m_bootLoader.get(); }
    bool InBootLoader() const { return m_inBootLoader; }
    // Restarts into the boot loader; false for a device without one.
    bool EnterBootLoader();
    uint32_t FirmwareVersion() const;

    // "device 1: ..." line for the status output.
    QString StatusText(const QString& transport) const;

    // Number of Modbus requests received.
    uint32_t FrameCount() const { return m_frames; }

private:
    QByteArray Execute(const QByteArray& unitFrame, const sSimFaultPlan& plan);
    QByteArray ReadRegisters(const QByteArray& frame, const sSimFaultPlan& plan);
    QByteArray WriteRegisters(const QByteArray& frame, int firstRegister, const QList<uint16_t>& words,
                              const sSimFaultPlan& plan, const QByteArray& answer);
    QByteArray ReadFileRecords(const QByteArray& frame);
    int CheckWrite(const CDeviceValue* value, const QByteArray& hostBytes, const sSimFaultPlan& plan) const;
    bool InRange(const CDeviceValue* value, const QByteArray& hostBytes) const;
    void ApplyWrite(const CDeviceValue* value, const QByteArray& hostBytes, double oldNumber);
    void RecordParameterChange(const CDeviceValue* value, double oldNumber, double newNumber, int ident);
    void AppendParameterRecord(int64_t time, const CDeviceValue* value, double oldNumber, double newNumber, int ident);
    double ArchiveNumber(const CDeviceValue* value, const QByteArray& hostBytes) const;

    void InitialiseRegisters();
    void UpdateErrors();
    void SetErrorBit(int bit, bool on);
    // Event (and, for an arrival, message) record of an error bit with the registers of then.
    void RecordEvent(int64_t time, int bit, bool coming, uint32_t errorWord, uint32_t statusWord);
    void UpdateStatus();
    void UpdateArchiveRegisters();
    void WriteIntervalRecords();
    QHash<QString, double> IntervalValues(int64_t time, const sSimAverages& averages, double vb, double vm,
                                          double vbError, double vmError) const;
    int IntervalSeconds() const;
    bool IsDayBoundary(int64_t from, int64_t to, int64_t& boundary) const;
    int BillingDay() const;
    CSimArchive* ArchiveWithRecord(const QString& recordName) const;
    CSimArchive* ArchiveWithHeaderFile(int file) const;
    void FillHistory();
    void UpdateParameterCrc();
    void LeaveBootLoader();
    int DayBoundarySeconds() const;
    char MessageTypeLetter(int bit) const;
    static uint16_t CoordinateWord(const CDeviceValue* value);
    static QDate DeviceDate(int64_t time);

    int m_index;
    sSimDeviceConfig m_config;
    const CMatrixCatalog& m_catalogue;
    const CDeviceWerte* m_layout = nullptr;
    int m_reportedVersion;
    uint8_t m_address;
    uint64_t m_seed;
    QStringList m_warnings;
    CSimRegisters m_registers;
    std::unique_ptr<CSimProcess> m_process;
    CSimArchives m_archives;
    CSimFaults m_faults;
    CSimRandom m_events;
    std::unique_ptr<CSimBootLoader> m_bootLoader;
    bool m_inBootLoader = false;

    int64_t m_clock;
    int64_t m_ticks = 0;
    bool m_calibrationOpen;
    bool m_codeWordOpen;
    int m_codeWord;
    uint32_t m_errorWord = 0;
    uint32_t m_forcedErrors = 0;
    uint32_t m_latched = 0;        // errors that stay until acknowledged
    uint32_t m_errorClass = 0;     // bits of the category "Fehler"
    uint32_t m_statusWord = 0;
    bool m_parameterChanged = false;
    int m_spontaneousBit = -1;     // a message the device raises by itself for a while
    int64_t m_spontaneousUntil = 0;
    uint32_t m_frames = 0;
    uint32_t m_faultyFrames = 0;
    uint16_t m_paramChangeCount = 0;
    uint16_t m_restartCount = 0;
    uint32_t m_firmware = 0;       // devices without boot loader
    int64_t m_operatingHoursBase = 0;
    int m_batteryDays = 0;
    CSimAccumulator m_intervalConditions;
    CSimAccumulator m_dayConditions;
    CSimAccumulator m_monthConditions;
    sConversionDevice m_conversion;
};
