/*
 * Converts between a value definition's registers and display text, numbers or raw bytes. The read
 * paths (DisplayText, NumericValue, IntegerValue) first pick the definition for the device's
 * version. They then read its registers through IRegisterSource into an sHostValue, which is in
 * host order and zero-padded, and interpret those bytes by type. DisplayTextFromRaw and RawHexText
 * start from host bytes the caller already holds. TextToRaw and RawHexToBytes turn typed text into
 * host bytes. NumberToText and TextToNumber convert between numbers and the display and export
 * text forms. Counter values are scaled by a power of ten taken from the device's counter factor,
 * and values with conversion references are converted by the device's conversion library.
 */
#include "matrix/ValueConversion.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "matrix/ConversionLibrary.h"
#include "matrix/ConversionTexts.h"
#include "matrix/ValueBytes.h"
#include "matrix/ValueFormat.h"
#include "matrix/ValueTime.h"

#include <QLocale>
#include <QtEndian>
#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr int kMaxRegisters = kMaxValueBytes / 2;
constexpr int kMaxCounterExponent = 8;
// Indexed by the magnitude of a counter exponent, 0 to 8.
constexpr std::array<double, kMaxCounterExponent + 1> kPowersOfTen = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
// Raw 32-bit values accept the signed and the unsigned range; the bit pattern is what is sent.
constexpr qint64 kMin32 = std::numeric_limits<qint32>::min();
// The lower bound is the signed minimum and the upper bound the unsigned maximum. So -1 and
// 4294967295 are both accepted, and both send the pattern 0xFFFFFFFF.
constexpr qint64 kMax32 = std::numeric_limits<quint32>::max();

// A value's raw bytes in host order, zero beyond what was delivered, so that a definition with
// fewer registers than its type needs never reads past its bytes.
struct sHostValue
{
    // Zero-initialised, so bytes past what was read or delivered read as zero.
    std::array<quint8, kMaxValueBytes> bytes{};
    qsizetype size = 0;

    // Reinterprets the first sizeof(T) bytes in native order; every T used here is at most 8
    // bytes, well inside the 40.
    template <typename T>
    T As() const
    {
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
    template <typename T>
    void Set(T value)
    {
        std::memcpy(bytes.data(), &value, sizeof(T));
    }
};

sHostValue HostValue(QByteArrayView hostBytes)
{
    sHostValue host;
    // Input longer than 40 bytes is cut off; shorter input leaves the remaining bytes zero.
    host.size = std::min<qsizetype>(hostBytes.size(), kMaxValueBytes);
    std::memcpy(host.bytes.data(), hostBytes.data(), size_t(host.size));
    return host;
}

// Reads a definition's registers (at most maxRegisters) into host order. Registers that a
// short definition lacks count as zero in wire order, so its type still gets whole numbers.
bool ReadRegisters(const CDeviceValue& value, const IRegisterSource& source, int maxRegisters, quint8* host)
{
    // The read is capped at maxRegisters, yet a definition declaring more than 20 registers is
    // refused outright, whatever the cap.
    const int count = std::min(value.registerCount, maxRegisters);
    if (count < 0 || value.registerCount > kMaxRegisters)
        return false;
    quint8 wire[kMaxValueBytes] = {};
    if (!source.Read(value.registerNumber, count, wire))
        return false;
    // Swaps over the type's full size even if fewer registers were read. A one-register T_INT32
    // with wire bytes 12 34 then becomes 0x12340000, because the first register is the high half
    // and the missing second register is zero.
    SwapWireOrder(value.type, wire, 2 * std::max(count, TypeRegisterCount(value.type)), host);
    return true;
}

bool ReadValue(const CDeviceValue& value, const IRegisterSource& source, sHostValue& host)
{
    if (!ReadRegisters(value, source, kMaxRegisters, host.bytes.data()))
        return false;
    // The size reflects the definition's registers, not the possibly larger swapped span.
    host.size = 2 * value.registerCount;
    return true;
}

bool IsCharacterType(eValueType type)
{
    // The range test assumes T_STRING8_8 to T_STRING8_12 are consecutive in the enum.
    return type == T_COUNTERFACTOR8_10 || type == T_COUNTERFACTOR8_12 || (type >= T_STRING8_8 && type <= T_STRING8_12);
}

double ScaledCounter(qint32 raw, int exponent)
{
    // A negative exponent divides: raw 12345 with exponent -2 gives 123.45. CounterExponent keeps
    // the magnitude within 8, so the table index is valid.
    return exponent < 0 ? raw / kPowersOfTen[-exponent] : raw * kPowersOfTen[exponent];
}

// Truncation toward zero into 32 bits; false for NaN and numbers outside the range.
bool TruncateToInt32(double number, qint32& result)
{
    const double truncated = std::trunc(number);
    // The comparison is negated so that NaN, which fails every comparison, is rejected too.
    if (!(truncated >= std::numeric_limits<qint32>::min() && truncated <= std::numeric_limits<qint32>::max()))
        return false;
    result = qint32(truncated);
    return true;
}

// The integer part of a number held by the program, moved 0.001 away from zero first so that
// 2.9999999 (an average of 3s) counts as 3. Gives the 32-bit pattern of values in the signed or
// unsigned range; false outside both.
bool HeldInteger(double number, qint32& pattern)
{
    // For example 2.9999999 becomes 3.0009999 and truncates to 3, and -2.9999999 likewise gives
    // -3.
    const double integer = std::trunc(number + std::copysign(0.001, number));
    if (!(integer >= double(kMin32) && integer <= double(kMax32)))
        return false;
    // Going through quint32 keeps the bit pattern: 4294967295 becomes -1 as qint32.
    pattern = qint32(quint32(qint64(integer)));
    return true;
}

QString MenuText(const CDeviceValue& value, qint64 index)
{
    const QStringList& texts = value.MenuTexts();
    if (index >= 0 && index < texts.size())
        return texts[index];
    return QStringLiteral("??") + QString::number(index);
}

// The index of a menu text in any of the three languages (exact), or -1.
int MenuIndex(const CDeviceValue& value, QStringView text)
{
    // The first language containing the text decides the index.
    for (int language = LANG_GERMAN; language <= LANG_RUSSIAN; ++language) {
        const int index = int(value.MenuTexts(language).indexOf(text));
        if (index >= 0)
            return index;
    }
    return -1;
}

QString IntegerText(const QString& format, qint32 value)
{
    QString text;
    // If the format cannot be applied, the conversion-error text replaces the number.
    return FormatIntegerValue(format, value, text) ? text : QString(kTextConversionError);
}

QString FloatingText(const QString& format, double value, QChar decimalMark)
{
    QString text;
    return FormatFloatingValue(format, value, decimalMark, text) ? text : QString(kTextConversionError);
}

// hex16_t and hex32_t show a fixed number of upper-case digits when the format is plain "%d".
QString HexText(const CDeviceValue& value, qint32 number, QLatin1StringView fixedFormat)
{
    // Only an exact "%d" is replaced, so 255 as hex16 shows "00FF"; any other format is used as
    // given.
    return IntegerText(value.format == u"%d" ? QString(fixedFormat) : value.format, number);
}

QString CounterText(CDeviceValue& value, qint32 raw, float counterFactor, QChar decimalMark)
{
    if (!std::isfinite(counterFactor))
        return QString(kTextNotANumber);
    // A factor of 0.01 gives exponent -2, so the format is "%.2lf" and raw 12345 shows as 123.45
    // (with the chosen decimal mark).
    const int exponent = CounterExponent(counterFactor);
    const QString format = CounterFormat(exponent);
    // Stores the derived format in the definition, so later uses of its format field see the
    // counter's decimals.
    if (value.format != format)
        value.format = format;
    return FloatingText(format, ScaledCounter(raw, exponent), decimalMark);
}

QString CoordinateText(quint16 word)
{
    // The high byte is a code page 437 letter and the low byte a signed number: 0x41FE gives
    // "A--2".
    const quint8 letter = quint8(word >> 8);
    return DecodeCharacterBytes(&letter, 1) + u'-' + QString::number(qint8(word & 0xFF));
}

QString MessageTypeText(quint16 word)
{
    const quint8 kind = quint8(word >> 8);
    const quint8 sign = quint8(word & 0xFF);
    // A low byte of 0 gives "-", 1 gives "+", anything else a space; a separating space always
    // follows.
    QString text(sign == 0 ? u'-' : sign == 1 ? u'+' : u' ');
    text.append(u' ');
    switch (kind) {
    case 'E': return text + LoadUiText(TXT_CV_MESSAGE_FEHLER);
    case 'H': return text + LoadUiText(TXT_CV_MESSAGE_HINWEIS);
    case 'W': return text + LoadUiText(TXT_CV_MESSAGE_WARNUNG);
    default: return text + QString(kTextUnavailable);
    }
}

// Reads one conversion reference for the device into its 16-byte block (at most 8 registers).
bool ReadReference(const sConversionDevice& device, const CDeviceValue::sReference& reference,
                   const IRegisterSource& source, CConversionLibrary::sReferenceBytes& bytes)
{
    // The reference is resolved for the device's version; the block is zeroed first, so a short
    // read leaves zeros.
    const CDeviceValue* value = reference.value ? reference.value->ForVersion(device.versionBit) : nullptr;
    bytes.fill(0);
    // The read is capped at the block's size in registers, so a longer reference fills only the
    // block.
    return value && ReadRegisters(*value, source, kConversionReferenceBytes / 2, bytes.data());
}

// The text of a value with conversion references, made by the conversion library. The
// references are read into blocks of this call rather than into the shared definition, so a
// conversion never writes into the catalogue for them.
QString LibraryText(const sConversionDevice& device, const CDeviceValue& value, const sHostValue& host,
                    const IRegisterSource* source)
{
    // Without a loaded library or a register source, the references cannot be read or converted.
    if (!device.library || !device.library->IsLoaded() || !source)
        return QString(kTextUnavailable);
    // One block per reference, kept on the stack for up to 8 references.
    QVarLengthArray<CConversionLibrary::sReferenceBytes, 8> blocks(value.references.size());
    for (qsizetype i = 0; i < value.references.size(); ++i) {
        // A single reference that cannot be read makes the whole text unavailable.
        if (!ReadReference(device, value.references[i], *source, blocks[i]))
            return QString(kTextUnavailable);
    }
    QString text;
    if (!device.library->Convert(value.macro, host.bytes.data(), value.format, blocks.data(), int(blocks.size()), text))
        return QString(kTextUnavailable);
    return text;
}

QString TextFromHost(const sConversionDevice& device, CDeviceValue& value, const sHostValue& host,
                     const sOutputForm& form, const IRegisterSource* source)
{
    switch (value.type) {
    case T_HEAD16:
    case T_UNKNOWN:
        // Headings and unknown values have no display text and yield an empty string.
        return QString();
    case T_MENU16:
        return MenuText(value, host.As<quint16>());
    case T_CODE16:
    case T_UINT16:
    case T_INT16:
        if (!value.references.isEmpty())
            return LibraryText(device, value, host, source);
        // isUnsigned picks zero or sign extension of the 16-bit number, e.g. 0xFFFF shows as 65535
        // or -1.
        return IntegerText(value.format, value.isUnsigned ? qint32(host.As<quint16>()) : qint32(host.As<qint16>()));
    case T_UINT32:
    case T_INT32:
        return IntegerText(value.format, host.As<qint32>());
    case T_HEX16:
        return HexText(value, host.As<quint16>(), QLatin1StringView("%04X"));
    case T_HEX32:
        return HexText(value, host.As<qint32>(), QLatin1StringView("%08X"));
    case T_COUNTER32:
        // CounterText may rewrite the definition's format, which is why value is passed as
        // non-const.
        return CounterText(value, host.As<qint32>(), device.counterFactor, form.DecimalMark());
    case T_UNIXTIME32:
        return UnixTimeText(host.As<qint32>(), form.exportForm);
    case T_FLOAT:
    case T_DOUBLE:
        if (!value.references.isEmpty())
            return LibraryText(device, value, host, source);
        return FloatingText(value.format, value.type == T_FLOAT ? double(host.As<float>()) : host.As<double>(),
                            form.DecimalMark());
    case T_COUNTERFACTOR8_10:
    case T_COUNTERFACTOR8_12:
    case T_STRING8_8:
    case T_STRING8_10:
    case T_STRING8_12:
        // Decoding is limited to the definition's bytes, even where the type would allow more.
        return DecodeCharacterBytes(host.bytes.data(), std::min<qsizetype>(host.size, 2 * qsizetype(value.registerCount)));
    case T_DATE8_6:
        // The date text depends on the current interface language.
        return Date86Text(host.bytes.data(), CLanguage::Instance().Current());
    case T_TIME8_6:
        return Time86Text(host.bytes.data());
    case T_COORDINATE16:
        return CoordinateText(host.As<quint16>());
    case T_MESSAGETYPE16:
        return MessageTypeText(host.As<quint16>());
    default:
        return QString(kTextConversionError);
    }
}

// Skips an optional "+" or "-" at text[i]; true for "-".
bool TakeSign(QStringView text, qsizetype& i)
{
    // Without a sign, false is returned and i is left unchanged.
    if (i >= text.size() || (text[i] != u'-' && text[i] != u'+'))
        return false;
    return text[i++] == u'-';
}

// The value of a digit in base 10 or 16; lower-case letters only where allowed.
int DigitValue(QChar c, int base, bool lowerCaseLetters)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (base == 16 && lowerCaseLetters && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// An integer typed as "%d" (or "%x" with hex): optional sign, for hex an optional "0x", at
// least one digit, nothing after it.
bool ParseInteger(QStringView text, bool hex, qint64& number)
{
    qsizetype i = 0;
    const bool negative = TakeSign(text, i);
    // The "0x" prefix is accepted only in hex mode and after the sign, as in "-0x1F".
    if (hex && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    const qsizetype start = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], hex ? 16 : 10, true);
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + digit;
        // The 2^40 cap stops the accumulation from overflowing; callers apply the real range.
        if (value > (qint64(1) << 40))
            return false;
    }
    // No digits, as in "", "-" or a bare "0x", is refused.
    if (i == start)
        return false;
    number = negative ? -value : value;
    return true;
}

// A decimal number with "." or "," as decimal mark (also exponent forms), whole text; finite.
bool ParseDecimal(QStringView text, double& number)
{
    QString normalised = text.toString();
    // Every comma becomes a point, so "1,234.5" turns into "1.234.5" and is refused.
    normalised.replace(u',', u'.');
    bool ok = false;
    // The C locale keeps the result independent of the user's locale settings.
    number = QLocale::c().toDouble(normalised, &ok);
    return ok && std::isfinite(number);
}

// A plain decimal number ("," or "." as mark) times 10^shift, truncated toward zero, computed
// on the digits so that "1234.56" with shift 2 gives exactly 123456.
bool ParseScaledDecimal(QStringView text, int shift, qint64& number)
{
    qsizetype i = 0;
    const bool negative = TakeSign(text, i);
    QString digits;
    // point records how many digits came before the mark; a second mark makes the text invalid.
    qsizetype point = -1;
    for (; i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9')
            digits.append(text[i]);
        else if ((text[i] == u'.' || text[i] == u',') && point < 0)
            point = digits.size();
        else
            return false;
    }
    if (digits.isEmpty())
        return false;
    // "1234.56" with shift 2 takes the first 6 of "123456". "5" with shift 3 pads to "5000".
    // "12.3" with shift -2 leaves nothing, which gives 0.
    const qsizetype integerDigits = (point < 0 ? digits.size() : point) + shift;
    QString integer = integerDigits <= 0 ? QString() : digits.left(integerDigits);
    if (integerDigits > digits.size())
        integer.append(QString(integerDigits - digits.size(), u'0'));
    // Leading zeros are dropped so the 12-digit limit counts only significant digits.
    while (integer.startsWith(u'0'))
        integer.remove(0, 1);
    // At most 12 digits keeps toLongLong far inside the qint64 range.
    if (integer.size() > 12)
        return false;
    const qint64 value = integer.isEmpty() ? 0 : integer.toLongLong();
    number = negative ? -value : value;
    return true;
}

bool InRange32(qint64 number)
{
    return number >= kMin32 && number <= kMax32;
}

QStringView WithoutQuotes(QStringView text)
{
    // Quotes are removed only when both ends carry one; a lone quote stays part of the text.
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        return text.sliced(1, text.size() - 2);
    return text;
}

// The typed text of a write as the value's native bytes; false when the type refuses it.
bool EncodeText(const sConversionDevice& device, const CDeviceValue& value, const QString& text, sHostValue& host)
{
    qint64 integer = 0;
    switch (value.type) {
    case T_MENU16: {
        const int index = MenuIndex(value, text);
        // The bytes are written even when the text matched no entry, but the result is then false.
        host.Set(quint16(index));
        return index >= 0;
    }
    case T_CODE16:
        if (!ParseInteger(text, value.isHexInput, integer) || !InRange32(integer))
            return false;
        host.Set(quint16(integer));
        return true;
    case T_UINT32:
    case T_HEX32:
    case T_INT32:
        if (!ParseInteger(text, value.isHexInput, integer) || !InRange32(integer))
            return false;
        host.Set(quint32(integer));
        return true;
    case T_UINT16:
    case T_HEX16:
    case T_INT16: {
        // The accepted range follows isUnsigned: 0..65535 or -32768..32767. A negative number is
        // stored in two's complement, so -1 becomes 0xFFFF.
        const qint64 low = value.isUnsigned ? 0 : std::numeric_limits<qint16>::min();
        const qint64 high = value.isUnsigned ? std::numeric_limits<quint16>::max() : std::numeric_limits<qint16>::max();
        if (!ParseInteger(text, value.isHexInput, integer) || integer < low || integer > high)
            return false;
        host.Set(quint16(integer));
        return true;
    }
    case T_COUNTER32:
        // The shift is the negated exponent: with factor 0.01, "12.34" becomes raw 1234.
        if (!ParseScaledDecimal(text, -CounterExponent(device.counterFactor), integer) || !InRange32(integer))
            return false;
        host.Set(quint32(integer));
        return true;
    case T_UNIXTIME32: {
        qint64 seconds = 0;
        // "@" means the current time.
        if (text == u"@")
            seconds = CurrentWallClockSeconds();
        else if (!ParseUnixTimeText(text, false, seconds))
            return false;
        if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max())
            return false;
        host.Set(qint32(seconds));
        return true;
    }
    case T_FLOAT: {
        double number = 0;
        // Numbers beyond float's range are refused; ParseDecimal already rejects values that are
        // not finite.
        if (!ParseDecimal(text, number) || std::fabs(number) > std::numeric_limits<float>::max())
            return false;
        host.Set(float(number));
        return true;
    }
    case T_DOUBLE: {
        double number = 0;
        if (!ParseDecimal(text, number))
            return false;
        host.Set(number);
        return true;
    }
    case T_DATE8_6:
        return ParseDate86(text, CLanguage::Instance().Current(), host.bytes.data());
    case T_TIME8_6:
        return ParseTime86(text, host.bytes.data());
    case T_COUNTERFACTOR8_10:
    case T_COUNTERFACTOR8_12:
    case T_STRING8_8:
    case T_STRING8_10:
    case T_STRING8_12: {
        const QByteArray encoded = EncodeCharacterBytes(text);
        // Copies at most host.size bytes. Longer text is cut off, and shorter text leaves zero
        // bytes, which end the string on decoding.
        std::memcpy(host.bytes.data(), encoded.constData(), size_t(std::min<qsizetype>(encoded.size(), host.size)));
        return true;
    }
    default:
        return false;
    }
}

// The definition valid for the device, with a register count that fits our buffers.
const CDeviceValue* Resolve(const sConversionDevice& device, const CDeviceValue* value)
{
    const CDeviceValue* resolved = value ? value->ForVersion(device.versionBit) : nullptr;
    // Definitions outside 0..20 registers are treated as missing.
    return resolved && resolved->registerCount >= 0 && resolved->registerCount <= kMaxRegisters ? resolved : nullptr;
}

// Registers of the raw hexadecimal forms: the type's own size; unknown uses the definition's.
int HexRegisterCount(const CDeviceValue& value)
{
    const int count = TypeRegisterCount(value.type);
    // The type's own size comes first; only unknown falls back to the definition's count, clamped
    // to 0..20.
    return count > 0 ? count : std::clamp(value.registerCount, 0, kMaxRegisters);
}

} // namespace

QChar sOutputForm::DecimalMark() const
{
    return exportForm ? csvDecimalMark : CLanguage::Instance().DecimalMark();
}

int CounterExponent(float counterFactor)
{
    // Factor 0.01 gives -2 and 1000 gives 3. Zero has no finite logarithm and a negative factor
    // gives NaN, so both end at 0.
    const double logarithm = std::log10(double(counterFactor));
    if (!std::isfinite(logarithm))
        return 0;
    const double exponent = std::round(logarithm);
    // A rounded exponent of 0, or one with magnitude above 8, means no scaling.
    return std::fabs(exponent) >= 1 && std::fabs(exponent) <= kMaxCounterExponent ? int(exponent) : 0;
}

QString CounterFormat(int exponent)
{
    // Built once as "%.0lf" through "%.8lf".
    static const std::array<QString, kMaxCounterExponent + 1> formats = [] {
        std::array<QString, kMaxCounterExponent + 1> built;
        for (int decimals = 0; decimals <= kMaxCounterExponent; ++decimals)
            built[decimals] = QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("lf");
        return built;
    }();
    // Only negative exponents produce decimals: -2 selects "%.2lf", and positive exponents use
    // "%.0lf".
    return formats[exponent < 0 ? std::min(-exponent, kMaxCounterExponent) : 0];
}

QString DisplayText(const sConversionDevice& device, CDeviceValue* value, const IRegisterSource& source,
                    const sOutputForm& form, bool* available)
{
    // available becomes true once the read succeeds, even if formatting later yields an error
    // text.
    if (available)
        *available = false;
    if (!value)
        return QString(kTextNoMacro);
    // Unlike Resolve, this does not check the register count here; ReadRegisters refuses counts
    // above 20 instead.
    CDeviceValue* resolved = value->ForVersion(device.versionBit);
    if (!resolved)
        return QString(kTextNoVersion);
    sHostValue host;
    if (!ReadValue(*resolved, source, host))
        return QString(kTextUnavailable);
    if (available)
        *available = true;
    return TextFromHost(device, *resolved, host, form, &source);
}

QString DisplayTextFromRaw(const sConversionDevice& device, CDeviceValue* value, QByteArrayView hostBytes,
                           const sOutputForm& form, const IRegisterSource* source)
{
    if (!value)
        return QString(kTextNoMacro);
    // The definition is used as passed, without picking a version.
    return TextFromHost(device, *value, HostValue(hostBytes), form, source);
}

bool NumericValue(const sConversionDevice& device, const CDeviceValue* value, const IRegisterSource& source,
                  double& number)
{
    const CDeviceValue* resolved = Resolve(device, value);
    sHostValue host;
    if (!resolved || !ReadValue(*resolved, source, host))
        return false;
    switch (resolved->type) {
    case T_MENU16:
    case T_CODE16:
    case T_UINT16:
    case T_HEX16:
        number = host.As<quint16>();
        break;
    case T_INT16:
        number = host.As<qint16>();
        break;
    case T_UINT32:
    case T_HEX32:
    case T_INT32:
    case T_UNIXTIME32:
        number = host.As<qint32>();
        break;
    case T_COUNTER32:
        number = ScaledCounter(host.As<qint32>(), CounterExponent(device.counterFactor));
        break;
    case T_FLOAT:
        number = host.As<float>();
        break;
    case T_DOUBLE:
        number = host.As<double>();
        break;
    default:
        break;
    }
    return true;
}

bool IntegerValue(const sConversionDevice& device, const CDeviceValue* value, const IRegisterSource& source,
                  qint32& number)
{
    const CDeviceValue* resolved = Resolve(device, value);
    sHostValue host;
    if (!resolved || !ReadValue(*resolved, source, host))
        return false;
    switch (resolved->type) {
    case T_HEAD16:
    case T_MENU16:
    case T_CODE16:
    case T_UINT16:
    case T_HEX16:
    case T_INT16:
        // All 16-bit types, INT16 and HEAD16 included, give a zero-extended 0..65535 here.
        number = host.As<quint16>();
        return true;
    case T_UNKNOWN:
        // unknown keeps the wire order: its first register is high byte first.
        number = qFromBigEndian<quint16>(host.bytes.data());
        return true;
    case T_UINT32:
    case T_HEX32:
    case T_INT32:
    case T_UNIXTIME32:
        number = host.As<qint32>();
        return true;
    case T_COUNTER32:
        // The counter is scaled first, then truncated: raw 12345 with exponent -2 gives 123.
        return TruncateToInt32(ScaledCounter(host.As<qint32>(), CounterExponent(device.counterFactor)), number);
    case T_FLOAT:
        return TruncateToInt32(host.As<float>(), number);
    case T_DOUBLE:
        return TruncateToInt32(host.As<double>(), number);
    default:
        return false;
    }
}

QString NumberToText(const sConversionDevice& device, const CDeviceValue* value, double number,
                     const sOutputForm& form)
{
    if (!value)
        return QString(kTextNoMacro);
    const CDeviceValue* resolved = value->ForVersion(device.versionBit);
    if (!resolved)
        return QString(kTextNoVersion);
    // Types without a numeric text form, and numbers out of range, keep the unavailable text.
    QString text = QString(kTextUnavailable);
    // Menu and time texts are quoted, integers only when entered as hex, and floating numbers
    // never.
    bool quote = true;
    qint32 integer = 0;
    switch (resolved->type) {
    case T_MENU16:
        if (HeldInteger(number, integer))
            text = MenuText(*resolved, integer);
        break;
    case T_UINT16:
    case T_UINT32:
    case T_HEX16:
    case T_HEX32:
    case T_INT16:
    case T_INT32:
    case T_COUNTER32:
        if (HeldInteger(number, integer)) {
            text = IntegerText(resolved->format, integer);
            quote = resolved->isHexInput;
        }
        break;
    case T_UNIXTIME32:
        if (HeldInteger(number, integer))
            text = UnixTimeText(integer, form.exportForm);
        break;
    case T_FLOAT:
    case T_DOUBLE:
        text = FloatingText(resolved->format, number, form.DecimalMark());
        quote = false;
        break;
    default:
        break;
    }
    // Quotes are added only in the export form with quoting switched on.
    if (form.exportForm && form.quoted && quote)
        return u'"' + text + u'"';
    return text;
}

bool TextToNumber(const sConversionDevice& device, const CDeviceValue* value, const QString& text,
                  const sOutputForm& form, double& number)
{
    const CDeviceValue* resolved = value ? value->ForVersion(device.versionBit) : nullptr;
    if (!resolved)
        return false;
    QStringView input(text);
    // Only leading whitespace is skipped; trailing characters make the integer and decimal parsers
    // fail.
    while (!input.isEmpty() && input.front().isSpace())
        input = input.sliced(1);
    // The export form with quoting writes menu texts, times and hexadecimal numbers in quotes.
    const QStringView unquoted = form.exportForm && form.quoted ? WithoutQuotes(input) : input;
    qint64 integer = 0;
    switch (resolved->type) {
    case T_MENU16: {
        const int index = MenuIndex(*resolved, unquoted);
        number = index;
        return index >= 0;
    }
    case T_UNIXTIME32:
        if (!ParseUnixTimeText(unquoted, form.exportForm, integer))
            return false;
        number = double(integer);
        return true;
    case T_FLOAT:
    case T_DOUBLE:
        // Floating numbers are never quoted on output, so the quotes are not stripped for them.
        return ParseDecimal(input, number);
    case T_CODE16:
    case T_UINT16:
    case T_UINT32:
    case T_HEX16:
    case T_HEX32:
    case T_INT16:
    case T_INT32:
    case T_COUNTER32:
        // Only hex-input integers are unquoted, matching the quoting in NumberToText.
        if (!ParseInteger(resolved->isHexInput ? unquoted : input, resolved->isHexInput, integer))
            return false;
        number = double(integer);
        return true;
    default:
        return false;
    }
}

bool TextToRaw(const sConversionDevice& device, const CDeviceValue* value, const QString& text,
               QByteArray& hostBytes)
{
    const CDeviceValue* resolved = Resolve(device, value);
    if (!resolved)
        return false;
    // A definition with fewer registers than its type holds cannot carry the value.
    if (!IsCharacterType(resolved->type) && resolved->registerCount < TypeRegisterCount(resolved->type))
        return false;
    sHostValue host;
    // The output is as long as the definition's registers, which may exceed the type's size.
    host.size = 2 * resolved->registerCount;
    if (!EncodeText(device, *resolved, text.trimmed(), host))
        return false;
    hostBytes = QByteArray(reinterpret_cast<const char*>(host.bytes.data()), host.size);
    return true;
}

QString RawHexText(const CDeviceValue* value, QByteArrayView hostBytes)
{
    if (!value)
        return QString(kTextNoMacro);
    const sHostValue host = HostValue(hostBytes);
    // T_UINT32 gives 2 registers, so 4 bytes and "0x" followed by 8 digits.
    const int byteCount = 2 * HexRegisterCount(*value);
    quint8 wire[kMaxValueBytes] = {};
    // Back to wire order, so the digits appear in the order the registers are sent.
    SwapWireOrder(value->type, host.bytes.data(), byteCount, wire);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text = QStringLiteral("0x");
    text.reserve(2 + 2 * byteCount);
    for (int i = 0; i < byteCount; ++i) {
        text.append(QLatin1Char(kDigits[wire[i] >> 4]));
        text.append(QLatin1Char(kDigits[wire[i] & 0x0F]));
    }
    return text;
}

bool RawHexToBytes(const sConversionDevice& device, const CDeviceValue* value, const QString& text,
                   QByteArray& hostBytes)
{
    const CDeviceValue* resolved = Resolve(device, value);
    if (!resolved)
        return false;
    const int registers = HexRegisterCount(*resolved);
    const QString trimmed = text.trimmed();
    // The digits are read from position 2 on, after two prefix characters that are not examined;
    // characters beyond the needed digits are ignored.
    if (resolved->registerCount < registers || trimmed.size() < 2 + 4 * registers)
        return false;
    quint8 wire[kMaxValueBytes] = {};
    for (int i = 0; i < 2 * registers; ++i) {
        // Only upper-case hex digits are accepted here, unlike ParseInteger.
        const int high = DigitValue(trimmed[2 + 2 * i], 16, false);
        const int low = DigitValue(trimmed[3 + 2 * i], 16, false);
        if (high < 0 || low < 0)
            return false;
        wire[i] = quint8(high << 4 | low);
    }
    // The buffer is zero-filled to the definition's full size, and only the type's bytes are
    // filled from the digits.
    hostBytes = QByteArray(2 * resolved->registerCount, '\0');
    SwapWireOrder(resolved->type, wire, 2 * registers, reinterpret_cast<quint8*>(hostBytes.data()));
    return true;
}
