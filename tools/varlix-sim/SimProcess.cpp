/*
 * Simulates a gas meter's process and writes its readings into the register set. The constructor
 * resolves each register value by macro name once; absent ones stay null, and Parameter, MenuIndex
 * and Set then fall back or do nothing. Step moves flow, pressure and temperature toward
 * time-of-day targets or overrides, chooses measured or substitute values and integrates volumes;
 * Publish converts that state into the configured units and writes it, so it shows the last Step.
 * Units, modes and scaling are read back from the registers on every call.
 */
#include "SimProcess.h"

#include "SimRegisters.h"
#include "matrix/DeviceValue.h"
#include "matrix/ValueBytes.h"
#include "matrix/ValueConversion.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kKelvin = 273.15;
constexpr double kZb = 0.9976;            // compressibility of the gas at base conditions
constexpr double kPipeArea = 0.0176715;   // m2, DN150
constexpr double kAcfhPerM3h = 35.31466671151158465;
constexpr double kPsiPerBar = 14.5037738;
constexpr double kFeetPerMetre = 3.28083990;
constexpr double kPressureRawFullScale = 1048575.0; // 20-bit converter

// Menu positions of the unit and mode menus.
enum { UNIT_FLOW_ACFH = 1 };
enum { UNIT_PRESSURE_KPA = 1, UNIT_PRESSURE_MPA = 2, UNIT_PRESSURE_PSI = 3 };
enum { UNIT_TEMP_F = 1, UNIT_TEMP_K = 2 };
enum { MODE_MEASURED = 0, MODE_SUBSTITUTE_ON_ERROR = 1, MODE_FIXED = 2 };
enum { GAS_FIXED_K = 3 };
enum { OUT_QB = 0, OUT_QM = 1, OUT_PRESSURE = 2, OUT_TEMP = 3 };
enum { TEST_OFF = 0, TEST_4MA = 1, TEST_12MA = 2, TEST_20MA = 3 };

// Resistance of a platinum sensor (Callendar-Van Dusen above 0 degrees, good enough below).
double PlatinumResistance(double r0, double celsius)
{
    return r0 * (1.0 + 3.9083e-3 * celsius - 5.775e-7 * celsius * celsius);
}
} // namespace

// The random stream's seed is derived from the device seed, so a run repeats for the same seed.
CSimProcess::CSimProcess(CSimRegisters& registers, const sSimOperatingPoint& nominal, uint64_t seed)
    : m_registers(registers), m_nominal(nominal), m_random(CSimRandom::DeriveSeed(seed, 0x9a5))
{
    auto find = [&](const char* macro) -> const CDeviceValue* { return registers.Find(QString::fromLatin1(macro)); };
    sValues& v = m_values;
    v.qb = find("Qb");
    v.qm = find("Qm");
    v.frequency = find("Frequency");
    v.pressure = find("Pressure");
    v.temp = find("Temp");
    v.conversionNumber = find("ConversionNumber");
    v.compressibility = find("Compressibility");
    v.z = find("Z");
    v.zb = find("Zb");
    v.energyFlow = find("EnergyFlow");
    v.pressureGauge = find("PressureGauge");
    v.vb = find("Vb");
    v.vm = find("Vm");
    v.vbErr = find("VbErr");
    v.vmErr = find("VmErr");
    v.vbTotal = find("VbTotal");
    v.vmTotal = find("VmTotal");
    v.vbExact = find("VbExact");
    v.vmExact = find("VmExact");
    v.vbToday = find("VbToday");
    v.vbYesterday = find("VbYesterday");
    v.counterFactor = find("CounterFactorModbus");
    v.counterFactorPulse = find("CounterFactorPulse");
    v.flowCutOff = find("FlowCutOff");
    v.unitFlow = find("UnitFlow");
    v.unitPressure = find("UnitPressure");
    v.unitTemp = find("UnitTemp");
    v.unitVelocity = find("UnitVelocity");
    v.pressureMode = find("PressureMode");
    v.pressureSubstitute = find("PressureSubstitute");
    v.pressureBase = find("PressureBase");
    v.atmPressure = find("AtmPressure");
    v.pressureRangeMin = find("PressureRangeMin");
    v.pressureRangeMax = find("PressureRangeMax");
    v.pressureRaw = find("PressureRaw");
    v.tempMode = find("TempMode");
    v.tempSubstitute = find("TempSubstitute");
    v.tempBase = find("TempBase");
    v.tempSensorType = find("TempSensorType");
    v.tempResistance = find("TempResistance");
    v.electronicsTemp = find("ElectronicsTemp");
    v.gasCalcMethod = find("GasCalcMethod");
    v.kFixed = find("KFixed");
    v.hsValue = find("HsValue");
    v.densityBase = find("DensityBase");
    v.relDensity = find("RelDensity");
    v.wobbeIndex = find("WobbeIndex");
    v.soundVelocityGas = find("SoundVelocityGas");
    // Per-path values carry "_P1" or "_P2" after the macro name.
    for (int path = 0; path < 2; ++path) {
        const QString suffix = QStringLiteral("_P%1").arg(path + 1);
        auto findPath = [&](const char* macro) { return registers.Find(QString::fromLatin1(macro) + suffix); };
        v.qmPath[path] = findPath("Qm");
        v.frequencyPath[path] = findPath("Frequency");
        v.soundVelocityPath[path] = findPath("SoundVelocity");
        v.flowVelocityPath[path] = findPath("FlowVelocity");
        v.sosDeviationPath[path] = findPath("SosDeviation");
        v.signalQualityPath[path] = findPath("SignalQuality");
        v.gainPath[path] = findPath("Gain");
        v.profileFactorPath[path] = findPath("ProfileFactor");
    }
    v.currentOut = find("CurrentOut");
    v.currentOutSource = find("CurrentOutSource");
    v.currentOutMin = find("CurrentOutMin");
    v.currentOutMax = find("CurrentOutMax");
    v.outputTest = find("OutputTest");
    v.supplyVoltage = find("SupplyVoltage");
    v.batteryVoltage = find("BatteryVoltage");
    v.cpuLoad = find("CpuLoad");

    // Starts at the nominal point, with the used values equal to the measured ones until the first
    // Step.
    m_qm = nominal.flow;
    m_pressure = nominal.pressure;
    m_temperature = nominal.temperature;
    m_pressureUsed = m_pressure;
    m_temperatureUsed = m_temperature;
}

double CSimProcess::Parameter(const CDeviceValue* value, double fallback) const
{
    if (!value)
        return fallback;
    const double number = m_registers.Number(value);
    // A non-finite register number falls back just like a missing register.
    return std::isfinite(number) ? number : fallback;
}

int CSimProcess::MenuIndex(const CDeviceValue* value) const
{
    // Truncates toward zero; a missing menu reads as entry 0.
    return int(Parameter(value, 0.0));
}

void CSimProcess::Set(const CDeviceValue* value, double number)
{
    if (value)
        m_registers.SetNumber(value, number);
}

double CSimProcess::FlowProfile(double hourOfDay)
{
    // Morning and evening peaks of gas use over a night-time base load.
    const double morning = std::exp(-std::pow((hourOfDay - 7.0) / 2.0, 2.0));
    const double evening = std::exp(-std::pow((hourOfDay - 18.5) / 2.5, 2.0));
    // At 7 h this gives 1.0, at 18.5 h 1.10, at 3 h about 0.56.
    return 0.55 + 0.45 * morning + 0.55 * evening;
}

double CSimProcess::CompressibilityAt(double pressure, double temperature) const
{
    // Gas method entry 3 uses the configured fixed K (default 1) instead of the approximation.
    if (m_values.gasCalcMethod && MenuIndex(m_values.gasCalcMethod) == GAS_FIXED_K)
        return Parameter(m_values.kFixed, 1.0);
    // A virial approximation for natural gas: good to a few 1e-4 below 20 bar.
    const double tk = temperature + kKelvin;
    const double z = 1.0 - pressure * 0.00215 * std::pow(288.15 / tk, 2.5);
    // Dividing by kZb makes this the ratio z/zb; Step multiplies back by kZb to publish z. At 5
    // bar and 15 °C, z is 0.98925 and the result about 0.9916.
    return z / kZb;
}

double CSimProcess::ConversionAt(double pressure, double temperature) const
{
    const double pb = Parameter(m_values.pressureBase, 1.01325);
    const double tb = Parameter(m_values.tempBase, 0.0) + kKelvin;
    const double k = CompressibilityAt(pressure, temperature);
    // A non-positive base pressure or K gives 0 instead of a division by zero or a negative
    // factor.
    if (pb <= 0.0 || k <= 0.0)
        return 0.0;
    // With base 1.01325 bar and 0 °C, 5 bar at 15 °C gives 4.9346 × 0.94794 / 0.9916, about 4.717.
    return (pressure / pb) * (tb / (temperature + kKelvin)) / k;
}

void CSimProcess::Step(double dt, int64_t deviceTime, const sSimProcessInputs& inputs)
{
    // Keeps the hour in 0..24 for negative times too: -3600 s gives 82800 s, 23.0 h.
    const double hour = double(((deviceTime % 86400) + 86400) % 86400) / 3600.0;
    const double targetFlow = m_flowOverride.value_or(m_nominal.flow * FlowProfile(hour));
    // Each step closes a tenth of the gap to the target, with noise of 0.4 % of the target (of at
    // least 1 m3/h); the clamp keeps flow non-negative.
    m_qm += (targetFlow - m_qm) * 0.1 + m_random.Gaussian(0.0, 0.004 * std::max(targetFlow, 1.0));
    m_qm = std::max(0.0, m_qm);

    // The target sags 0.0004 bar per m3/h: 500 m3/h puts it 0.2 bar below nominal.
    const double targetPressure = m_pressureOverride.value_or(m_nominal.pressure - 0.0004 * m_qm);
    m_pressure += (targetPressure - m_pressure) * 0.05 + m_random.Gaussian(0.0, 0.0015);
    // The ±4 degree daily swing peaks at 15 h and bottoms at 3 h.
    const double targetTemperature =
        m_temperatureOverride.value_or(m_nominal.temperature + 4.0 * std::sin(2.0 * kPi * (hour - 9.0) / 24.0));
    m_temperature += (targetTemperature - m_temperature) * 0.02 + m_random.Gaussian(0.0, 0.01);

    // Fixed mode always substitutes, substitute-on-error only while the sensor is faulty; measured
    // mode with a faulty sensor keeps the last used value.
    const int pressureMode = MenuIndex(m_values.pressureMode);
    const bool pressureSubstitute = pressureMode == MODE_FIXED
        || (pressureMode == MODE_SUBSTITUTE_ON_ERROR && inputs.pressureSensorFault);
    if (pressureSubstitute)
        m_pressureUsed = Parameter(m_values.pressureSubstitute, 1.01325);
    else if (!inputs.pressureSensorFault)
        m_pressureUsed = m_pressure; // a failed sensor without substitute keeps its last value
    const int tempMode = MenuIndex(m_values.tempMode);
    const bool tempSubstitute = tempMode == MODE_FIXED || (tempMode == MODE_SUBSTITUTE_ON_ERROR && inputs.temperatureSensorFault);
    if (tempSubstitute)
        m_temperatureUsed = Parameter(m_values.tempSubstitute, 15.0);
    else if (!inputs.temperatureSensorFault)
        m_temperatureUsed = m_temperature;

    const double cutOffInUnit = Parameter(m_values.flowCutOff, 0.0);
    // The cut-off is compared in the display unit: in acfh with a cut-off of 100, 2 m3/h (about
    // 70.6 acfh) shows as 0. Only the shown flow is cut; m_qm keeps evolving.
    m_qmShown = FlowInUnit(m_qm) < cutOffInUnit ? 0.0 : m_qm;
    m_k = CompressibilityAt(m_pressureUsed, m_temperatureUsed);
    m_z = m_k * kZb;
    m_conversion = ConversionAt(m_pressureUsed, m_temperatureUsed);
    // The skew drifts around 0 and splits the shown flow between the paths so that their mean
    // stays equal to it.
    m_pathSkew += (0.0 - m_pathSkew) * 0.05 + m_random.Gaussian(0.0, 0.0004);
    m_pathFlow[0] = m_qmShown * (1.0 + m_pathSkew);
    m_pathFlow[1] = m_qmShown * (1.0 - m_pathSkew);
    // Uses the process temperature, so a substitute does not change the sound velocity.
    m_soundVelocity = 331.0 * std::sqrt((m_temperature + kKelvin) / kKelvin) * 1.24 + m_random.Gaussian(0.0, 0.02);

    // At 360 m3/h and dt of 1 s this adds 0.1 m3; during error counting the volume goes only to
    // the error counters.
    const double dv = m_qmShown * dt / 3600.0;
    if (inputs.errorCounting) {
        m_vmError += dv;
        m_vbError += dv * m_conversion;
    } else {
        m_vm += dv;
        m_vb += dv * m_conversion;
    }
    m_operatingSeconds += dt;
    m_current = OutputCurrent();
}

double CSimProcess::OutputCurrent() const
{
    switch (MenuIndex(m_values.outputTest)) {
    case TEST_4MA:
        return 4.0;
    case TEST_12MA:
        return 12.0;
    case TEST_20MA:
        return 20.0;
    default:
        break;
    }
    double quantity = 0.0;
    switch (MenuIndex(m_values.currentOutSource)) {
    case OUT_QM:
        quantity = FlowInUnit(m_qmShown);
        break;
    case OUT_PRESSURE:
        quantity = PressureInUnit(m_pressureUsed);
        break;
    case OUT_TEMP:
        quantity = TemperatureInUnit(m_temperatureUsed);
        break;
    // Entry 0 and any unknown entry drive the output from base flow.
    default:
        quantity = FlowInUnit(Qb());
        break;
    }
    // With the defaults 0 and 1000, a quantity of 500 gives 12 mA; 1200 would give 23.2 mA and is
    // clamped to 20.5.
    const double low = Parameter(m_values.currentOutMin, 0.0);
    const double high = Parameter(m_values.currentOutMax, 1000.0);
    if (high <= low)
        return 3.6; // misconfigured scaling: the output reports a fault current
    // The loop saturates a little outside its 4-20 mA span, as real outputs do.
    return std::clamp(4.0 + 16.0 * (quantity - low) / (high - low), 3.8, 20.5);
}

double CSimProcess::FlowInUnit(double m3h) const
{
    return MenuIndex(m_values.unitFlow) == UNIT_FLOW_ACFH ? m3h * kAcfhPerM3h : m3h;
}

double CSimProcess::PressureInUnit(double bar) const
{
    switch (MenuIndex(m_values.unitPressure)) {
    case UNIT_PRESSURE_KPA:
        return bar * 100.0;
    case UNIT_PRESSURE_MPA:
        return bar * 0.1;
    case UNIT_PRESSURE_PSI:
        return bar * kPsiPerBar;
    default:
        return bar;
    }
}

double CSimProcess::TemperatureInUnit(double celsius) const
{
    switch (MenuIndex(m_values.unitTemp)) {
    case UNIT_TEMP_F:
        return celsius * 9.0 / 5.0 + 32.0;
    case UNIT_TEMP_K:
        return celsius + kKelvin;
    default:
        return celsius;
    }
}

int CSimProcess::CounterExponent() const
{
    // The counter factor register is narrowed to float for the global CounterExponent.
    return ::CounterExponent(float(Parameter(m_values.counterFactor, 1.0)));
}

// With an exponent of 1, a volume of 12345.6 reads 1234; counts beyond 2^32 - 1 wrap to their
// remainder.
double CSimProcess::CounterReading(double volume) const
{
    // The 32-bit counter register rolls over like the device's own counter.
    return std::fmod(std::floor(volume / std::pow(10.0, CounterExponent())), 4294967296.0);
}

void CSimProcess::SetVolumes(double vb, double vm, double vbError, double vmError)
{
    m_vb = vb;
    m_vm = vm;
    m_vbError = vbError;
    m_vmError = vmError;
    // Moving the day start to the new volume makes today's volume 0.
    m_vbDayStart = vb;
}

void CSimProcess::StartNewDay()
{
    // Yesterday must be taken before the day start moves to the current volume.
    m_vbYesterday = m_vb - m_vbDayStart;
    m_vbDayStart = m_vb;
}

void CSimProcess::Publish()
{
    const sValues& v = m_values;
    Set(v.qm, FlowInUnit(m_qmShown));
    Set(v.qb, FlowInUnit(Qb()));
    // The register holds the volume per pulse as text; a missing, unparsable or non-positive value
    // falls back to 0.1 m3.
    const double m3PerPulseSetting = [&] {
        if (!v.counterFactorPulse)
            return 0.1;
        const QByteArray host = m_registers.HostBytes(v.counterFactorPulse);
        bool ok = false;
        const double m3PerPulse = DecodeCharacterBytes(reinterpret_cast<const quint8*>(host.constData()), host.size())
                                      .trimmed()
                                      .toDouble(&ok);
        return ok && m3PerPulse > 0.0 ? m3PerPulse : 0.1;
    }();
    // 360 m3/h at 0.1 m3 per pulse gives 1 Hz.
    Set(v.frequency, m_qmShown / 3600.0 / m3PerPulseSetting);
    Set(v.pressure, PressureInUnit(m_pressureUsed));
    Set(v.temp, TemperatureInUnit(m_temperatureUsed));
    Set(v.conversionNumber, m_conversion);
    Set(v.compressibility, m_k);
    Set(v.z, m_z);
    Set(v.zb, kZb);
    const double hs = Parameter(v.hsValue, 11.2);
    Set(v.energyFlow, Qb() * hs);
    Set(v.pressureGauge, PressureInUnit(m_pressureUsed - Parameter(v.atmPressure, 1.01325)));
    const double relDensity = Parameter(v.densityBase, 0.8) / 1.2930;
    Set(v.relDensity, relDensity);
    Set(v.wobbeIndex, relDensity > 0.0 ? hs / std::sqrt(relDensity) : 0.0);
    Set(v.soundVelocityGas, m_soundVelocity);

    // The counter registers get rolled-over readings; the exact registers below get the raw
    // volumes.
    Set(v.vb, CounterReading(m_vb));
    Set(v.vm, CounterReading(m_vm));
    Set(v.vbErr, CounterReading(m_vbError));
    Set(v.vmErr, CounterReading(m_vmError));
    Set(v.vbTotal, CounterReading(m_vb + m_vbError));
    Set(v.vmTotal, CounterReading(m_vm + m_vmError));
    Set(v.vbExact, m_vb);
    Set(v.vmExact, m_vm);
    Set(v.vbToday, CounterReading(m_vb - m_vbDayStart));
    Set(v.vbYesterday, CounterReading(m_vbYesterday));

    const bool feet = MenuIndex(v.unitVelocity) == 1;
    for (int path = 0; path < 2; ++path) {
        const double sign = path == 0 ? 1.0 : -1.0;
        // The paths read 0.08 % above and below the gas sound velocity, so their deviations come
        // out as +0.08 and -0.08 %.
        const double soundVelocity = m_soundVelocity * (1.0 + sign * 0.0008);
        // Mean velocity over the pipe area: 318 m3/h gives about 5.0 m/s.
        const double velocity = m_pathFlow[path] / 3600.0 / kPipeArea;
        Set(v.qmPath[path], FlowInUnit(m_pathFlow[path]));
        Set(v.frequencyPath[path], m_pathFlow[path] / 3600.0 / m3PerPulseSetting);
        Set(v.soundVelocityPath[path], feet ? soundVelocity * kFeetPerMetre : soundVelocity);
        Set(v.flowVelocityPath[path], feet ? velocity * kFeetPerMetre : velocity);
        Set(v.sosDeviationPath[path], (soundVelocity - m_soundVelocity) / m_soundVelocity * 100.0);
        Set(v.signalQualityPath[path], 95.0 + m_random.Integer(-2, 3));
        Set(v.gainPath[path], 31.0 + m_random.Integer(-2, 2) + 2.0 * path);
        Set(v.profileFactorPath[path], 0.94 + 0.005 * std::tanh(velocity / 5.0) + m_random.Gaussian(0.0, 0.0005));
    }

    Set(v.currentOut, m_current);
    const double rangeMin = Parameter(v.pressureRangeMin, 0.8);
    const double rangeMax = Parameter(v.pressureRangeMax, 10.0);
    // Written only for a valid range, and from the measured pressure rather than the used one.
    // Range 0.8 to 10 at 5.4 bar gives half scale, 524287.5.
    if (rangeMax > rangeMin)
        Set(v.pressureRaw, std::clamp((m_pressure - rangeMin) / (rangeMax - rangeMin), 0.0, 1.0) * kPressureRawFullScale);
    static constexpr double kSensorR0[] = {100.0, 500.0, 1000.0};
    // Out-of-range sensor entries clamp to the nearest of the three; a 100-ohm sensor at 100 °C
    // reads about 138.5 ohm.
    const int sensor = std::clamp(MenuIndex(v.tempSensorType), 0, 2);
    Set(v.tempResistance, PlatinumResistance(kSensorR0[sensor], m_temperature));
    Set(v.electronicsTemp, m_temperature + 12.0);
    Set(v.supplyVoltage, 24.1 + m_random.Gaussian(0.0, 0.03));
    // Falls by 0.1 V per 1e8 seconds of operation.
    Set(v.batteryVoltage, 3.62 - m_operatingSeconds * 1e-9);
    Set(v.cpuLoad, 22.0 + m_random.Integer(-4, 9));
}

QString CSimProcess::Describe() const
{
    // Overrides show their number; the others show "auto" with the nominal value.
    auto text = [](const std::optional<double>& value, double nominal) {
        return value ? QString::number(*value) : QStringLiteral("auto (%1)").arg(nominal);
    };
    return QStringLiteral("flow %1 m3/h, pressure %2 bar, temp %3 C")
        .arg(text(m_flowOverride, m_nominal.flow), text(m_pressureOverride, m_nominal.pressure),
             text(m_temperatureOverride, m_nominal.temperature));
}
