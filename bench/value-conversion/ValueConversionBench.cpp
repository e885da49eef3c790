// Display-text conversions per second, per value type and for a mixed set of every type: the
// value grids convert every visible value once a second, so this bounds how many values a
// screen can show. Prints one line per type, then the mixed set in screen and export form.
//
//   value_conversion_bench [seconds per measurement, default 0.3]
#include "base/Language.h"
#include "matrix/DeviceValue.h"
#include "matrix/RegisterImage.h"
#include "matrix/ValueBytes.h"
#include "matrix/ValueConversion.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTextStream>

#include <chrono>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// One definition per type, with typical formats, each at its own registers, and the register
// contents it shows.
struct sSample
{
    eValueType type;
    const char* format;
    const char* wire;
};

constexpr sSample kSamples[] = {
    {T_HEAD16, "", "0000"},
    {T_MENU16, "", "0001"},
    {T_CODE16, "%d", "1234"},
    {T_UINT16, "%u", "FFFE"},
    {T_UINT32, "%u", "FFFFFFFF"},
    {T_HEX16, "%d", "00AB"},
    {T_HEX32, "%08X", "DEADBEEF"},
    {T_INT16, "%d", "FF85"},
    {T_INT32, "%d", "FFFE1DC0"},
    {T_COUNTER32, "%d", "0001E240"},
    {T_UNIXTIME32, "", "6553F100"},
    {T_FLOAT, "%.2f", "40490FDB"},
    {T_DOUBLE, "%g", "400921FB54442D18"},
    {T_COUNTERFACTOR8_10, "%s", "302E3030303130303030"},
    {T_COUNTERFACTOR8_12, "%s", "312E30303030303030303030"},
    {T_DATE8_6, "%s", "323431323939"},
    {T_TIME8_6, "%s", "313330353039"},
    {T_STRING8_8, "%s", "5661726C69780000"},
    {T_STRING8_10, "%s", "4D84E12D9A0000000000"},
    {T_STRING8_12, "%s", "53657269616C2031323334"},
    {T_COORDINATE16, "", "430C"},
    {T_MESSAGETYPE16, "", "5701"},
    {T_UNKNOWN, "", "1234"},
};

bool IsNumericType(eValueType type)
{
    return type >= T_CODE16 && type <= T_DOUBLE && type != T_UNIXTIME32;
}

struct sBench
{
    std::vector<std::unique_ptr<CDeviceValue>> values;
    CRegisterImage registers;
    sConversionDevice device{1, 0.01f, nullptr};

    sBench()
    {
        int registerNumber = 100;
        for (const sSample& sample : kSamples) {
            auto value = std::make_unique<CDeviceValue>();
            value->macro = QString::fromLatin1(kValueTypeNames[sample.type]);
            value->type = sample.type;
            value->format = QString::fromLatin1(sample.format);
            value->registerNumber = registerNumber;
            const QByteArray wire = QByteArray::fromHex(sample.wire);
            value->registerCount = int(wire.size() / 2);
            value->isUnsigned = IsUnsignedValueType(sample.type);
            value->isHexInput = value->format.endsWith(u'x') || value->format.endsWith(u'X');
            value->versionMask = 1;
            value->EditTexts().menuTexts[0] = QStringList{QStringLiteral("Aus"), QStringLiteral("Ein")};
            registers.SetWire(registerNumber, wire);
            registerNumber += value->registerCount;
            values.push_back(std::move(value));
        }
    }
};

// Converts the values again and again for about the given time; returns conversions per second.
double Measure(sBench& bench, const std::vector<CDeviceValue*>& values, const sOutputForm& form, double seconds)
{
    qint64 conversions = 0;
    // The text lengths go to a volatile sink, so the conversions cannot be left out.
    static volatile qsizetype characters = 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point now = start;
    while (now < end) {
        for (int round = 0; round < 100; ++round) {
            for (CDeviceValue* value : values)
                characters = characters + DisplayText(bench.device, value, bench.registers, form).size();
        }
        conversions += 100 * qint64(values.size());
        now = Clock::now();
    }
    return double(conversions) / std::chrono::duration<double>(now - start).count();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 0.3;
    if (!(seconds > 0)) {
        QTextStream(stderr) << "usage: value_conversion_bench [seconds per measurement]\n";
        return 2;
    }
    CLanguage::Instance().Set(LANG_GERMAN);
    sBench bench;
    QTextStream out(stdout);
    out << "display-text conversions per second (screen form, German)\n";
    std::vector<CDeviceValue*> all;
    std::vector<CDeviceValue*> numeric;
    for (const auto& value : bench.values) {
        const double rate = Measure(bench, {value.get()}, sOutputForm::Screen(), seconds);
        out << QStringLiteral("  %1 %2  \"%3\"\n")
                   .arg(ValueTypeName(value->type), -20)
                   .arg(rate, 12, 'f', 0)
                   .arg(DisplayText(bench.device, value.get(), bench.registers, sOutputForm::Screen()));
        all.push_back(value.get());
        if (IsNumericType(value->type))
            numeric.push_back(value.get());
    }
    out << QStringLiteral("mixed set, every type, screen form:    %1 /s\n").arg(Measure(bench, all, sOutputForm::Screen(), seconds), 12, 'f', 0);
    out << QStringLiteral("mixed set, every type, export form:    %1 /s\n").arg(Measure(bench, all, sOutputForm::Export(u','), seconds), 12, 'f', 0);
    out << QStringLiteral("numeric types (code16_t..double, without unixTime32_t): %1 /s\n").arg(Measure(bench, numeric, sOutputForm::Screen(), seconds), 12, 'f', 0);
    return 0;
}
