#pragma once

#include "SimRandom.h"

#include <QString>

#include <cstdint>
#include <optional>

class CDeviceValue;
class CSimRegisters;

// Nominal operating point of a simulated measurement.
struct sSimOperatingPoint
{
    double flow = 150.0;       // m3/h at measuring conditions
    double pressure = 4.2;     // bar absolute
    double temperature = 10.0; // degrees Celsius
};

// What the device's state tells the measurement in one cycle.
struct sSimProcessInputs
{
    bool errorCounting = false;       // an error is active: volumes count as disturbed volumes
    bool pressureSensorFault = false;
    bool temperatureSensorFault = false;
};

// Averages of the conditions over an archive interval.
struct sSimAverages
{
    double pressure = 0.0;        // bar
    double temperature = 0.0;     // degrees Celsius
    double compressibility = 1.0; // K = Z / Zb
    uint16_t status = 0;          // error bits (first error register) seen in the interval
};

// Collects the conditions of an archive interval, one sample per measuring cycle.
class CSimAccumulator
{
public:
    void Add(double pressure, double temperature, double compressibility, uint16_t status)
    {
        m_pressure += pressure;
        m_temperature += temperature;
        m_compressibility += compressibility;
        m_status |= status;
        ++m_samples;
    }
    // The averages so far (the given conditions when nothing was added); starts a new interval.
    sSimAverages Take(double pressure, double temperature, double compressibility)
    {
        sSimAverages averages{pressure, temperature, compressibility, m_status};
        if (m_samples > 0) {
            averages.pressure = m_pressure / m_samples;
            averages.temperature = m_temperature / m_samples;
            averages.compressibility = m_compressibility / m_samples;
        }
        *this = CSimAccumulator();
        return averages;
    }

private:
    double m_pressure = 0.0;
    double m_temperature = 0.0;
    double m_compressibility = 0.0;
    uint16_t m_status = 0;
    int m_samples = 0;
};

// The gas measurement of one device: flow with a daily profile and noise, pressure,
// temperature, compressibility and conversion, the four volume counters, the two ultrasonic
// paths, the current output and the electronics' diagnostics. It reads its parameters
// (units, base conditions, modes, output scaling) from the registers every cycle, so written
// parameters take effect at once, and writes the measured values back in the units chosen.
class CSimProcess
{
public:
    CSimProcess(CSimRegisters& registers, const sSimOperatingPoint& nominal, uint64_t seed);

    // One measuring cycle of dt seconds ending at the device time (wall-clock seconds).
    void Step(double dt, int64_t deviceTime, const sSimProcessInputs& inputs);
    // Writes measured values, counters and diagnostics into the registers.
    void Publish();

    // Overrides of the operating point (the control command "process"); nullopt: nominal.
    void SetFlowOverride(std::optional<double> flow) { m_flowOverride = flow; }
    void SetPressureOverride(std::optional<double> pressure) { m_pressureOverride = pressure; }
    void SetTemperatureOverride(std::optional<double> temperature) { m_temperatureOverride = temperature; }
    QString Describe() const;

    // Volumes in m3 (base and measuring conditions, undisturbed and disturbed).
    double Vb() const { return m_vb; }
    double Vm() const { return m_vm; }
    double VbError() const { return m_vbError; }
    double VmError() const { return m_vmError; }
    void SetVolumes(double vb, double vm, double vbError, double vmError);
    void SetVb(double vb) { m_vb = vb; }
    void SetVm(double vm) { m_vm = vm; }

    // Day volumes: the day boundary starts a new day; the history sets where the day began.
    void StartNewDay();
    void SetDayVolumes(double vbDayStart, double vbYesterday)
    {
        m_vbDayStart = vbDayStart;
        m_vbYesterday = vbYesterday;
    }

    // Present conditions (SI units: m3/h, bar, degrees Celsius) and derived values.
    double Qm() const { return m_qmShown; }
    double Qb() const { return m_qmShown * m_conversion; }
    double Pressure() const { return m_pressureUsed; }
    double Temperature() const { return m_temperatureUsed; }
    double Compressibility() const { return m_k; }
    double ConversionNumber() const { return m_conversion; }
    double CurrentOut() const { return m_current; }

    // Values in the units the device's unit menus choose.
    double FlowInUnit(double m3h) const;
    double PressureInUnit(double bar) const;
    double TemperatureInUnit(double celsius) const;

    // The counter exponent of the device's counter factor and a volume as counter reading.
    int CounterExponent() const;
    double CounterReading(double volume) const;

    // The daily flow profile (relative to the nominal flow) at an hour of the day.
    static double FlowProfile(double hourOfDay);
    // Compressibility K and conversion number C for conditions, with the device's base values.
    double CompressibilityAt(double pressure, double temperature) const;
    double ConversionAt(double pressure, double temperature) const;
    const sSimOperatingPoint& Nominal() const { return m_nominal; }

private:
    double Parameter(const CDeviceValue* value, double fallback) const;
    int MenuIndex(const CDeviceValue* value) const;
    void Set(const CDeviceValue* value, double number);
    double OutputCurrent() const;

    CSimRegisters& m_registers;
    sSimOperatingPoint m_nominal;
    CSimRandom m_random;
    std::optional<double> m_flowOverride;
    std::optional<double> m_pressureOverride;
    std::optional<double> m_temperatureOverride;

    // state
    double m_qm = 0.0;       // measured flow before the cut-off
    double m_qmShown = 0.0;
    double m_pressure = 0.0; // measured
    double m_temperature = 0.0;
    double m_pressureUsed = 0.0; // used for conversion (substitute where the mode says)
    double m_temperatureUsed = 0.0;
    double m_z = 1.0;
    double m_k = 1.0;
    double m_conversion = 1.0;
    double m_current = 4.0;
    double m_pathSkew = 0.0;
    double m_soundVelocity = 410.0;
    double m_vb = 0.0;
    double m_vm = 0.0;
    double m_vbError = 0.0;
    double m_vmError = 0.0;
    double m_vbDayStart = 0.0;
    double m_vbYesterday = 0.0;
    double m_operatingSeconds = 0.0;

    // values the cycle reads or writes (nullptr where the matrix version has none)
    struct sValues
    {
        const CDeviceValue* qb = nullptr;
        const CDeviceValue* qm = nullptr;
        const CDeviceValue* frequency = nullptr;
        const CDeviceValue* pressure = nullptr;
        const CDeviceValue* temp = nullptr;
        const CDeviceValue* conversionNumber = nullptr;
        const CDeviceValue* compressibility = nullptr;
        const CDeviceValue* z = nullptr;
        const CDeviceValue* zb = nullptr;
        const CDeviceValue* energyFlow = nullptr;
        const CDeviceValue* pressureGauge = nullptr;
        const CDeviceValue* vb = nullptr;
        const CDeviceValue* vm = nullptr;
        const CDeviceValue* vbErr = nullptr;
        const CDeviceValue* vmErr = nullptr;
        const CDeviceValue* vbTotal = nullptr;
        const CDeviceValue* vmTotal = nullptr;
        const CDeviceValue* vbExact = nullptr;
        const CDeviceValue* vmExact = nullptr;
        const CDeviceValue* vbToday = nullptr;
        const CDeviceValue* vbYesterday = nullptr;
        const CDeviceValue* counterFactor = nullptr;
        const CDeviceValue* counterFactorPulse = nullptr;
        const CDeviceValue* flowCutOff = nullptr;
        const CDeviceValue* unitFlow = nullptr;
        const CDeviceValue* unitPressure = nullptr;
        const CDeviceValue* unitTemp = nullptr;
        const CDeviceValue* unitVelocity = nullptr;
        const CDeviceValue* pressureMode = nullptr;
        const CDeviceValue* pressureSubstitute = nullptr;
        const CDeviceValue* pressureBase = nullptr;
        const CDeviceValue* atmPressure = nullptr;
        const CDeviceValue* pressureRangeMin = nullptr;
        const CDeviceValue* pressureRangeMax = nullptr;
        const CDeviceValue* pressureRaw = nullptr;
        const CDeviceValue* tempMode = nullptr;
        const CDeviceValue* tempSubstitute = nullptr;
        const CDeviceValue* tempBase = nullptr;
        const CDeviceValue* tempSensorType = nullptr;
        const CDeviceValue* tempResistance = nullptr;
        const CDeviceValue* electronicsTemp = nullptr;
        const CDeviceValue* gasCalcMethod = nullptr;
        const CDeviceValue* kFixed = nullptr;
        const CDeviceValue* hsValue = nullptr;
        const CDeviceValue* densityBase = nullptr;
        const CDeviceValue* relDensity = nullptr;
        const CDeviceValue* wobbeIndex = nullptr;
        const CDeviceValue* soundVelocityGas = nullptr;
        const CDeviceValue* qmPath[2] = {};
        const CDeviceValue* frequencyPath[2] = {};
        const CDeviceValue* soundVelocityPath[2] = {};
        const CDeviceValue* flowVelocityPath[2] = {};
        const CDeviceValue* sosDeviationPath[2] = {};
        const CDeviceValue* signalQualityPath[2] = {};
        const CDeviceValue* gainPath[2] = {};
        const CDeviceValue* profileFactorPath[2] = {};
        const CDeviceValue* currentOut = nullptr;
        const CDeviceValue* currentOutSource = nullptr;
        const CDeviceValue* currentOutMin = nullptr;
        const CDeviceValue* currentOutMax = nullptr;
        const CDeviceValue* outputTest = nullptr;
        const CDeviceValue* supplyVoltage = nullptr;
        const CDeviceValue* batteryVoltage = nullptr;
        const CDeviceValue* cpuLoad = nullptr;
    } m_values;
    double m_pathFlow[2] = {0.0, 0.0};
};
