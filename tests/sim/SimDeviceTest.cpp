// The simulated device's registers and writes, driven by request frames as they come off the wire.

#include "SimTestSupport.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace SimTest;

namespace {
// Returns the wire answer, or an empty array when the device chooses to stay silent.
QByteArray Ask(CSimDevice& device, const QByteArray& request)
{
    const sSimAnswer answer = device.Answer(request);
    return answer.send ? answer.unitFrame : QByteArray();
}

QList<uint16_t> Read(CSimDevice& device, int registerNumber, int count)
{
    return Words(Ask(device, ReadRequest(1, registerNumber, count)));
}

// Gives -1 when the device did not answer, otherwise the exception code, with 0 meaning the write
// was accepted.
int Write(CSimDevice& device, int registerNumber, const QList<uint16_t>& words)
{
    const QByteArray answer = Ask(device, WriteRequest(1, registerNumber, words));
    return answer.isEmpty() ? -1 : ExceptionCode(answer);
}

// Looks a value up by its matrix macro in the device's current layout; -1 means this layout has no
// such value.
int RegisterOf(const CSimDevice& device, const char* macro)
{
    const CDeviceValue* value = device.Registers().Find(QString::fromLatin1(macro));
    return value ? value->registerNumber : -1;
}

// Each register holds two characters, high byte first, so the word 0x3036 becomes "06".
QByteArray Text(const QList<uint16_t>& words)
{
    QByteArray text;
    for (uint16_t word : words) {
        text.append(char(word >> 8));
        text.append(char(word & 0xFF));
    }
    return text;
}

// Inverse of Text; an odd trailing character is dropped because the loop only takes full pairs.
QList<uint16_t> TextWords(const QByteArray& text)
{
    QList<uint16_t> words;
    for (int i = 0; i + 1 < text.size(); i += 2)
        words.append(uint16_t((uint8_t(text[i]) << 8) | uint8_t(text[i + 1])));
    return words;
}
} // namespace

TEST(SimDevice, IdentificationRegistersCarryTypeNumberAndVersion)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,addr=1,version=4,number=12345678"));
    ASSERT_TRUE(device);
    // Registers 10..19 come back at indexes 0..9, so the type code sits at 16 - 10. The device
    // number spans 18 and 19, high word first: 12345678 is 0x00BC614E, read as 0x00BC and 0x614E.
    const QList<uint16_t> identification = Read(*device, 10, 10);
    ASSERT_EQ(identification.size(), 10);
    EXPECT_EQ(identification[16 - 10], 1004);
    EXPECT_EQ((uint32_t(identification[18 - 10]) << 16) | identification[19 - 10], 12345678u);
    // Register 200 reports the version given in the configuration text.
    EXPECT_EQ(Read(*device, 200, 1), QList<uint16_t>{4});
    EXPECT_EQ(device->Layout().VersionNumber(), 4);
}

TEST(SimDevice, VersionNotInstalledServesNewestLayoutButReportsItsOwnNumber)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,version=7"));
    // Version 7 has no installed layout, so the device serves the highest installed layout yet
    // still reports 7 in register 200.
    EXPECT_EQ(Read(*device, 200, 1), QList<uint16_t>{7});
    EXPECT_EQ(device->Layout().VersionNumber(), Catalogue().HighestVersion());
}

TEST(SimDevice, AnotherKindOfDeviceReportsItsTypeCode)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,type=1003"));
    EXPECT_EQ(Read(*device, 16, 1), QList<uint16_t>{1003});
}

TEST(SimDevice, ReadsFollowTheMemoryAreasOfTheMatrix)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    struct sCase
    {
        int first;
        int count;
        int exception;
    };
    // 10-49 is one memory area (block end 49); 50 and 5000 belong to none; 300-349 is an
    // area, 350 is not; quantities outside 1..125 are illegal values.
    const sCase cases[] = {
        {10, 40, 0}, {45, 5, 0}, {49, 2, 2}, {50, 1, 2}, {5000, 1, 2}, {1, 1, 2},
        {300, 50, 0}, {300, 51, 2}, {10, 125, 2}, {10, 0, 3}, {10, 126, 3},
    };
    // Exception 2 covers ranges that leave an area, and 3 covers quantities outside 1..125. {10,
    // 126} yields 3 although it also leaves the area, so the quantity is checked first. {10, 125}
    // yields 2 because 10..134 runs past 49.
    for (const sCase& c : cases) {
        const QByteArray answer = Ask(*device, ReadRequest(1, c.first, c.count));
        EXPECT_EQ(ExceptionCode(answer), c.exception) << c.first << "+" << c.count;
        if (c.exception == 0) {
            EXPECT_EQ(Words(answer).size(), c.count);
        }
    }
    // Unused registers inside an area read 0, a heading value too.
    EXPECT_EQ(Read(*device, 45, 5), QList<uint16_t>(5, 0));
    EXPECT_EQ(Read(*device, RegisterOf(*device, "SubHeadFlowLimits"), 1), QList<uint16_t>{0});
}

TEST(SimDevice, UnsupportedFunctionAndMalformedRequestsGetExceptions)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    EXPECT_EQ(ExceptionCode(Ask(*device, QByteArray::fromHex("01040009000a"))), 1); // read input registers
    EXPECT_EQ(ExceptionCode(Ask(*device, QByteArray::fromHex("0103000900"))), 3);   // one byte short
    // A write whose byte count does not match its quantity.
    EXPECT_EQ(ExceptionCode(Ask(*device, QByteArray::fromHex("011000c800010400010002"))), 3);
}

TEST(SimDevice, RegistersStartAtTheMatrixDefaults)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    // Floats span two registers and are decoded with WordsFloat. Text values are read over their
    // full register count, so MeterSize's four registers give "G250" followed by four zero bytes.
    EXPECT_FLOAT_EQ(WordsFloat(Read(*device, RegisterOf(*device, "QmMax"), 2)), 650.0f);
    EXPECT_EQ(Read(*device, RegisterOf(*device, "PressureMode"), 1), QList<uint16_t>{1});
    EXPECT_EQ(Read(*device, RegisterOf(*device, "IpAddress"), 2), (QList<uint16_t>{0xC0A8, 0x010A}));
    EXPECT_EQ(Read(*device, RegisterOf(*device, "PulseWidth"), 1), QList<uint16_t>{100});
    EXPECT_EQ(Text(Read(*device, RegisterOf(*device, "DayBoundaryTime"), 3)), QByteArray("060000"));
    EXPECT_EQ(Text(Read(*device, RegisterOf(*device, "MeterSize"), 4)), QByteArray("G250", 4) + QByteArray(4, '\0'));
    EXPECT_FLOAT_EQ(WordsFloat(Read(*device, RegisterOf(*device, "CounterFactorModbus"), 2)), 1.0f);
}

TEST(SimDevice, WritesFollowTheAccessCategories)
{
    struct sCase
    {
        const char* macro;
        bool calibration;
        bool codeWord;
        int exception;
    };
    // Going by the markers, A is never writable, E needs the calibration switch, C the code word,
    // B both, and N neither. Each category is tried in the combinations that must fail next to the
    // one that must succeed.
    const sCase cases[] = {
        {"Qb", true, true, 3},                  // A: display value
        {"PressureRangeMin", false, false, 3},  // E
        {"PressureRangeMin", false, true, 3},
        {"PressureRangeMin", true, false, 0},
        {"QmMax", false, false, 3},             // C
        {"QmMax", true, false, 3},
        {"QmMax", false, true, 0},
        {"PressureSubstitute", true, false, 3}, // B
        {"PressureSubstitute", false, true, 3},
        {"PressureSubstitute", true, true, 0},
        {"FlowCutOff", false, true, 0},         // C
        {"ModbusTimeout", false, false, 0},     // N
    };
    // A fresh device per case keeps a write accepted in an earlier case out of the next case's
    // before value.
    for (const sCase& c : cases) {
        auto device = MakeDevice(QStringLiteral("tcp=0"));
        device->SetCalibrationSwitch(c.calibration);
        device->SetCodeWordAccess(c.codeWord);
        const CDeviceValue* value = device->Registers().Find(QString::fromLatin1(c.macro));
        ASSERT_TRUE(value) << c.macro;
        const QList<uint16_t> before = Read(*device, value->registerNumber, value->registerCount);
        // Floats get 2.5 in two words, and every other value gets the single word 5.
        const QList<uint16_t> words = value->type == T_FLOAT ? FloatWords(2.5f) : QList<uint16_t>{5};
        EXPECT_EQ(Write(*device, value->registerNumber, words), c.exception)
            << c.macro << " calibration " << c.calibration << " code word " << c.codeWord;
        // A refused write must leave the registers as they were; an accepted one must read back
        // exactly the words written.
        EXPECT_EQ(Read(*device, value->registerNumber, value->registerCount), c.exception ? before : words) << c.macro;
    }
}

TEST(SimDevice, WritesOutsideMinimumOrMaximumAreRefused)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,calib=open,codeword=open"));
    struct sCase
    {
        const char* macro;
        QList<uint16_t> words;
        int exception;
    };
    // Both locks are open, so only the value limits decide. Dates are text with the day first and
    // times HHMMSS, so day 32, hour 24 and a non-digit are all refused.
    const sCase cases[] = {
        {"QmMax", FloatWords(100000.0f), 0},     // 0 .. 100000
        {"QmMax", FloatWords(100001.0f), 3},
        {"QmMax", FloatWords(-1.0f), 3},
        {"QmMax", {0x7FC0, 0x0000}, 3},          // NaN
        {"ModbusTimeout", {1}, 3},               // 2 .. 1000
        {"ModbusTimeout", {1000}, 0},
        {"ModbusTimeout", {1001}, 3},
        {"PressureMode", {2}, 0},                // menu of three entries
        {"PressureMode", {3}, 3},
        {"TimeZone", {uint16_t(-720)}, 0},       // int16_t -720 .. 840
        {"TimeZone", {uint16_t(-721)}, 3},
        {"CalibrationDate", TextWords("150224"), 0},
        {"CalibrationDate", TextWords("320124"), 3},
        {"CalibrationDate", TextWords("15x224"), 3},
        {"CalibrationTime", TextWords("235959"), 0},
        {"CalibrationTime", TextWords("240000"), 3},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(Write(*device, RegisterOf(*device, c.macro), c.words), c.exception) << c.macro << " " << c.words.value(0);
}

TEST(SimDevice, WritesMustCoverWholeValues)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,calib=open,codeword=open"));
    const int qmMax = RegisterOf(*device, "QmMax");
    // Even with both locks open, exception 2 comes back whenever a write starts or ends inside a
    // value or touches a register that holds no value.
    EXPECT_EQ(Write(*device, qmMax, {0x4000}), 2);           // half of a float
    EXPECT_EQ(Write(*device, qmMax + 1, {0x4000}), 2);       // its second half
    EXPECT_EQ(Write(*device, 45, {1}), 2);                   // unused register of an area
    // From QmMin into the first half of QmMax.
    EXPECT_EQ(Write(*device, RegisterOf(*device, "QmMin"), FloatWords(100.0f) + QList<uint16_t>{0}), 2);
}

TEST(SimDevice, ARegisterThatMovedBetweenVersionsIsWritableOnlyWhereItExists)
{
    // UnitVelocity exists from version 5; in version 3 its register is an unused part of the area.
    auto newer = MakeDevice(QStringLiteral("tcp=0,version=5,codeword=open"));
    auto older = MakeDevice(QStringLiteral("tcp=0,version=3,codeword=open"));
    // The register number comes from the newer layout; the older layout has no value there, so it
    // refuses the write with 2 and keeps reading 0.
    const int unitVelocity = RegisterOf(*newer, "UnitVelocity");
    ASSERT_GT(unitVelocity, 0);
    EXPECT_EQ(RegisterOf(*older, "UnitVelocity"), -1);
    EXPECT_EQ(Write(*newer, unitVelocity, {1}), 0);
    EXPECT_EQ(Write(*older, unitVelocity, {1}), 2);
    EXPECT_EQ(Read(*older, unitVelocity, 1), QList<uint16_t>{0});
}

TEST(SimDevice, CodeWordOpensAccessAndNeverReadsBack)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,code=1234"));
    const int codeWord = RegisterOf(*device, "CodeWord");
    const int status = RegisterOf(*device, "StatusRegister0");
    // With code 1234 configured, a wrong code is refused with 3 and bit 0x2 of the status register
    // stays clear. The right code sets that bit, while the code-word register itself still reads
    // 0.
    EXPECT_EQ(Write(*device, codeWord, {4321}), 3);
    EXPECT_FALSE(device->CodeWordOpen());
    EXPECT_EQ(Read(*device, status, 1).value(0) & 0x2, 0);
    EXPECT_EQ(Write(*device, codeWord, {1234}), 0);
    EXPECT_TRUE(device->CodeWordOpen());
    EXPECT_EQ(Read(*device, status, 1).value(0) & 0x2, 0x2);
    EXPECT_EQ(Read(*device, codeWord, 1), QList<uint16_t>{0});

    // A new code word needs code-word access and replaces the old one.
    EXPECT_EQ(Write(*device, RegisterOf(*device, "CodeWordNew"), {777}), 0);
    EXPECT_EQ(Read(*device, RegisterOf(*device, "CodeWordNew"), 1), QList<uint16_t>{0});
    EXPECT_EQ(Write(*device, codeWord, {1234}), 3);
    EXPECT_FALSE(device->CodeWordOpen()); // a wrong code locks again
    EXPECT_EQ(Write(*device, codeWord, {777}), 0);
}

TEST(SimDevice, StatusRegisterShowsCalibrationSwitchAndCodeWord)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    const int status = RegisterOf(*device, "StatusRegister0");
    // Bit 0x4 follows the calibration switch and bit 0x2 the code-word access, each independently
    // of the other.
    EXPECT_EQ(Read(*device, status, 1).value(0) & 0x6, 0);
    device->SetCalibrationSwitch(true);
    EXPECT_EQ(Read(*device, status, 1).value(0) & 0x6, 0x4);
    device->SetCodeWordAccess(true);
    EXPECT_EQ(Read(*device, status, 1).value(0) & 0x6, 0x6);
    device->SetCalibrationSwitch(false);
    EXPECT_EQ(Read(*device, status, 1).value(0) & 0x6, 0x2);
}

TEST(SimDevice, VisibilityAndCounterFactorAreReadable)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,visibility=0x0000001E,factor=0.01"));
    // The 32-bit visibility mask reads high word first, so 0x0000001E gives {0, 0x1E}.
    EXPECT_EQ(Read(*device, RegisterOf(*device, "Visibility"), 2), (QList<uint16_t>{0, 0x1E}));
    EXPECT_FLOAT_EQ(WordsFloat(Read(*device, RegisterOf(*device, "CounterFactorModbus"), 2)), 0.01f);
}

TEST(SimDevice, LiveValuesMoveAndCountersFollowTheFlow)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,flow=360"));
    const int qm = RegisterOf(*device, "Qm");
    const int vmExact = RegisterOf(*device, "VmExact");
    const int vm = RegisterOf(*device, "Vm");
    // VmExact is a double spread over four registers, high word first. The words are reassembled
    // into the 64-bit pattern and copied into a double.
    auto exact = [&] {
        const QList<uint16_t> words = Read(*device, vmExact, 4);
        uint64_t bits = 0;
        for (uint16_t word : words)
            bits = (bits << 16) | word;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    const double startVolume = exact();
    // Vm is a 32-bit counter in two registers, high word first.
    const uint32_t startCounter = (uint32_t(Read(*device, vm, 2)[0]) << 16) | Read(*device, vm, 2)[1];
    QList<float> flows;
    double integral = 0.0;
    // Each tick advances the device clock by one second, so each reading divided by 3600 is the
    // volume of that second. At 360 m3/h that is 0.1 m3 per tick, about 30 m3 over 300 ticks.
    for (int i = 0; i < 300; ++i) {
        device->Tick();
        flows.append(WordsFloat(Read(*device, qm, 2)));
        integral += flows.last() / 3600.0;
    }
    EXPECT_EQ(device->DeviceTime(), kStartTime + 300);
    EXPECT_GT(*std::max_element(flows.begin(), flows.end()), *std::min_element(flows.begin(), flows.end()));
    for (float flow : flows) {
        EXPECT_GT(flow, 100.0f); // 360 m3/h nominal with the noon profile and noise
        EXPECT_LT(flow, 700.0f);
    }
    // The exact volume must match the summed flow within 1 %, and the whole-unit counter must
    // match it within one unit.
    EXPECT_NEAR(exact() - startVolume, integral, 0.01 * integral);
    const uint32_t endCounter = (uint32_t(Read(*device, vm, 2)[0]) << 16) | Read(*device, vm, 2)[1];
    EXPECT_NEAR(double(endCounter - startCounter), integral, 1.0);
}

TEST(SimDevice, CounterFactorScalesTheCounterReadings)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,factor=0.01"));
    device->Tick();
    const QList<uint16_t> exactWords = Read(*device, RegisterOf(*device, "VbExact"), 4);
    uint64_t bits = 0;
    for (uint16_t word : exactWords)
        bits = (bits << 16) | word;
    double exact = 0;
    std::memcpy(&exact, &bits, sizeof exact);
    const QList<uint16_t> counter = Read(*device, RegisterOf(*device, "Vb"), 2);
    const uint32_t raw = (uint32_t(counter[0]) << 16) | counter[1];
    // With factor 0.01 the counter shows the exact volume times 100, floored and wrapped at 2^32;
    // an exact volume of 12.345 gives 1234.
    EXPECT_EQ(double(raw), std::floor(std::fmod(exact * 100.0, 4294967296.0)));
}

TEST(SimDevice, PresetSetsTheCounter)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,calib=open,codeword=open,flow=0"));
    device->Process().SetFlowOverride(0.0);
    // The words 0x0001, 0x0000 are 65536 high word first; with the flow forced to 0, one tick must
    // carry the preset into Vb unchanged.
    EXPECT_EQ(Write(*device, RegisterOf(*device, "VbPreset"), {0x0001, 0x0000}), 0);
    device->Tick();
    EXPECT_EQ(Read(*device, RegisterOf(*device, "Vb"), 2), (QList<uint16_t>{0x0001, 0x0000}));
}

TEST(SimDevice, ErrorsLatchUntilAcknowledgedWarningsGoByThemselves)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    const int errors = RegisterOf(*device, "ErrorRegister0");
    ASSERT_TRUE(device->ForceError(CSimDevice::ERR_PRESSURE_HIGH, true)); // category "Fehler"
    ASSERT_TRUE(device->ForceError(CSimDevice::ERR_FLOW_HIGH, true));     // category "Warnung"
    // Pressure-high sets bit 2 and flow-high bit 7; with them set, bit 0x80 of the status register
    // is on as well.
    EXPECT_EQ(Read(*device, errors, 1).value(0), (1u << 2) | (1u << 7));
    EXPECT_EQ(Read(*device, RegisterOf(*device, "StatusRegister0"), 1).value(0) & 0x80, 0x80); // error counting
    device->ForceError(CSimDevice::ERR_PRESSURE_HIGH, false);
    device->ForceError(CSimDevice::ERR_FLOW_HIGH, false);
    // Clearing both conditions drops the warning bit, but the error bit stays latched until 1 is
    // written to ErrorReset, which itself reads back 0.
    EXPECT_EQ(Read(*device, errors, 1).value(0), 1u << 2);
    EXPECT_EQ(Write(*device, RegisterOf(*device, "ErrorReset"), {1}), 0);
    EXPECT_EQ(Read(*device, errors, 1).value(0), 0u);
    EXPECT_EQ(Read(*device, RegisterOf(*device, "ErrorReset"), 1), QList<uint16_t>{0});
    // Error bits run 0..31, so 32 is refused.
    EXPECT_FALSE(device->ForceError(32, true));
}

TEST(SimDevice, PressureAboveItsAlarmLimitRaisesTheError)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,pressure=4"));
    device->Process().SetPressureOverride(12.0); // the alarm limit is 9.5 bar
    // The loop ticks until the bit appears, at most 200 times, so the test does not depend on
    // exactly how many ticks the alarm takes.
    for (int i = 0; i < 200 && !(device->ErrorWord() & (1u << CSimDevice::ERR_PRESSURE_HIGH)); ++i)
        device->Tick();
    EXPECT_TRUE(device->ErrorWord() & (1u << CSimDevice::ERR_PRESSURE_HIGH));
    EXPECT_GT(WordsFloat(Read(*device, RegisterOf(*device, "Pressure"), 2)), 9.5f);
}

TEST(SimDevice, UnitMenusChangeTheUnitOfTheMeasuredValues)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,codeword=open,pressure=4"));
    device->Process().SetPressureOverride(4.0);
    // 300 ticks let the reading settle within 0.05 of the 4 bar override before the unit changes.
    for (int i = 0; i < 300; ++i)
        device->Tick();
    const int pressure = RegisterOf(*device, "Pressure");
    const float bar = WordsFloat(Read(*device, pressure, 2));
    EXPECT_NEAR(bar, 4.0f, 0.05f);
    EXPECT_EQ(Write(*device, RegisterOf(*device, "UnitPressure"), {1}), 0); // kPa
    // Switching to kPa must scale the same reading by 100, so about 4 bar becomes about 400.
    EXPECT_NEAR(WordsFloat(Read(*device, pressure, 2)), bar * 100.0f, 0.5f);
}
