// The Varlix conversion library: display texts of the values that the device derives from other
// values. The program passes a value's raw bytes and those of its conversion references (both
// in host order) and shows the text this library returns.
//
//  EnergyFlow       Qb [m3/h] x HsValue [kWh/m3] = energy flow in kW
//  PressureGauge    Pressure - AtmPressure, both in the pressure unit of the device
//  WobbeIndex       HsValue / sqrt(RelDensity)
//  SosDeviation_P1  (SoundVelocity_P1 - SoundVelocityGas) / SoundVelocityGas in percent
//  SosDeviation_P2  the same for path 2
//  FirmwareVersion  "major.minor.build": major and minor are the high and low byte of the
//                   version register, build is FirmwareBuild
//
// Numbers take the decimals of the value's display format ("%.3f" gives three, any other form
// two). Anything else fails: an unknown macro, a wrong number of references, an input that is
// not a finite number, a division by zero, or a text that does not fit the caller's buffer.
#include "matrix/ConversionLibraryApi.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {
constexpr int kDefaultDecimals = 2;
constexpr int kMaxDecimals = 15;
constexpr int kResultSize = 64;

using References = const unsigned char (*)[16];

float FloatAt(const void* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint16_t Word(const void* bytes)
{
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The precision of a display format "%[flags][width].<digits>[l|L]<f|e|g>"; the default for
// any other form.
int DecimalsOf(const char16_t* format)
{
    if (!format)
        return kDefaultDecimals;
    const std::u16string_view text(format);
    const std::size_t point = text.find(u'.');
    if (text.empty() || text.front() != u'%' || point == std::u16string_view::npos)
        return kDefaultDecimals;
    int decimals = 0;
    std::size_t i = point + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && decimals <= kMaxDecimals; ++i)
        decimals = decimals * 10 + int(text[i] - u'0');
    if (i < text.size() && (text[i] == u'l' || text[i] == u'L'))
        ++i;
    const bool conversion = i + 1 == text.size() && std::u16string_view(u"fFeEgG").find(text[i]) != std::u16string_view::npos;
    return conversion && decimals <= kMaxDecimals ? decimals : kDefaultDecimals;
}

// Copies an ASCII result into the caller's buffer; false when it does not fit with its
// terminator.
bool Deliver(const char* result, int length, char16_t* text, int capacity)
{
    if (length < 0 || length >= kResultSize || length >= capacity)
        return false;
    for (int i = 0; i < length; ++i)
        text[i] = char16_t(static_cast<unsigned char>(result[i]));
    text[length] = u'\0';
    return true;
}

bool DeliverNumber(double number, const char16_t* format, char16_t* text, int capacity)
{
    if (!std::isfinite(number))
        return false;
    // to_chars, not printf: the host program may have set a locale with a decimal comma.
    char result[kResultSize];
    const std::to_chars_result written =
        std::to_chars(result, result + sizeof result, number, std::chars_format::fixed, DecimalsOf(format));
    if (written.ec != std::errc())
        return false;
    return Deliver(result, int(written.ptr - result), text, capacity);
}

// Two float references a and b, both finite.
bool TwoFloats(References references, int count, double& a, double& b)
{
    if (!references || count != 2)
        return false;
    a = FloatAt(references[0]);
    b = FloatAt(references[1]);
    return std::isfinite(a) && std::isfinite(b);
}

bool SoundVelocityDeviation(References references, int count, const char16_t* format, char16_t* text, int capacity)
{
    double path = 0;
    double gas = 0;
    if (!TwoFloats(references, count, path, gas) || gas == 0)
        return false;
    return DeliverNumber((path - gas) / gas * 100.0, format, text, capacity);
}

bool FirmwareVersion(const void* value, References references, int count, char16_t* text, int capacity)
{
    if (!references || count != 1)
        return false;
    const std::uint16_t version = Word(value);
    char result[kResultSize];
    const int length = std::snprintf(result, sizeof result, "%u.%02u.%u", unsigned(version >> 8), unsigned(version & 0xFF),
                                     unsigned(Word(references[0])));
    return Deliver(result, length, text, capacity);
}

bool Convert(std::u16string_view macro, const void* value, const char16_t* format, References references, int count,
             char16_t* text, int capacity)
{
    double a = 0;
    double b = 0;
    if (macro == u"EnergyFlow")
        return TwoFloats(references, count, a, b) && DeliverNumber(a * b, format, text, capacity);
    if (macro == u"PressureGauge")
        return TwoFloats(references, count, a, b) && DeliverNumber(a - b, format, text, capacity);
    if (macro == u"WobbeIndex")
        return TwoFloats(references, count, a, b) && b > 0 && DeliverNumber(a / std::sqrt(b), format, text, capacity);
    if (macro == u"SosDeviation_P1" || macro == u"SosDeviation_P2")
        return SoundVelocityDeviation(references, count, format, text, capacity);
    if (macro == u"FirmwareVersion")
        return FirmwareVersion(value, references, count, text, capacity);
    return false;
}
} // namespace

extern "C" __attribute__((visibility("default"))) unsigned char
ConvertValue_Binary_To_Text(const char16_t* macro, char16_t* text, int capacity, const void* value, const char16_t* format,
                            const unsigned char (*references)[16], int referenceCount)
{
    if (!macro || !text || capacity <= 0 || !value)
        return 0;
    return Convert(std::u16string_view(macro), value, format, references, referenceCount, text, capacity) ? 1 : 0;
}

static_assert(std::is_same_v<decltype(&ConvertValue_Binary_To_Text), ConvertValueBinaryToTextFn>,
              "the entry point has the signature the program calls");
