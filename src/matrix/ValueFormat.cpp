#include "matrix/ValueFormat.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace {
// Bounds of an accepted format. Width and precision of at most two digits keep every result
// below the buffer size: the longest is "%+99.99f" of the largest double, 411 characters.
constexpr qsizetype kMaxFormatLength = 128;
constexpr int kMaxFlags = 5;
constexpr int kMaxNumberDigits = 2;
constexpr int kMaxLengthModifier = 2;
constexpr int kResultBufferSize = 512;

// The one conversion of a checked format: where it sits in the format and the conversion
// directive rebuilt for snprintf ("%", flags, width, precision, kept length, conversion).
struct sConversion
{
    qsizetype start = 0;
    qsizetype end = 0;
    char directive[16] = {};
};

bool IsFlag(char16_t c)
{
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLengthModifier(char16_t c)
{
    return c == u'h' || c == u'l' || c == u'L' || c == u'q' || c == u'j' || c == u'z' || c == u't';
}

bool IsConversionFor(char16_t c, eFormatArgument argument)
{
    if (argument == eFormatArgument::Integer)
        return c == u'd' || c == u'i' || c == u'o' || c == u'u' || c == u'x' || c == u'X';
    return c == u'f' || c == u'F' || c == u'e' || c == u'E' || c == u'g' || c == u'G' || c == u'a' || c == u'A';
}

// Which length modifiers an argument kind accepts, and whether the modifier is kept: the
// integer argument is an int, so only "h"/"hh" (which narrow it, as printf defines) are kept;
// "l" or "L" on a floating conversion change nothing we pass and are dropped. Returns false for
// a modifier that does not fit.
bool AcceptLength(QStringView length, eFormatArgument argument, bool& keep)
{
    keep = false;
    if (length.isEmpty())
        return true;
    if (argument == eFormatArgument::Floating)
        return length == u"l" || length == u"L";
    if (length == u"h" || length == u"hh") {
        keep = true;
        return true;
    }
    return length == u"l" || length == u"ll" || length == u"L" || length == u"q" || length == u"j" || length == u"z"
        || length == u"t";
}

// Parses the conversion that starts at format[i] == '%' (not "%%"); advances i past it.
bool ParseConversion(QStringView format, qsizetype& i, eFormatArgument argument, sConversion& conversion)
{
    const qsizetype size = format.size();
    int out = 0;
    conversion.start = i;
    conversion.directive[out++] = '%';
    ++i;
    for (int flags = 0; i < size && IsFlag(format[i].unicode()); ++i) {
        if (++flags > kMaxFlags)
            return false;
        conversion.directive[out++] = char(format[i].unicode());
    }
    for (int digits = 0; i < size && IsDigit(format[i].unicode()); ++i) {
        if (++digits > kMaxNumberDigits)
            return false;
        conversion.directive[out++] = char(format[i].unicode());
    }
    if (i < size && format[i] == u'.') {
        conversion.directive[out++] = '.';
        ++i;
        for (int digits = 0; i < size && IsDigit(format[i].unicode()); ++i) {
            if (++digits > kMaxNumberDigits)
                return false;
            conversion.directive[out++] = char(format[i].unicode());
        }
    }
    const qsizetype lengthStart = i;
    while (i < size && IsLengthModifier(format[i].unicode())) {
        if (i - lengthStart >= kMaxLengthModifier)
            return false;
        ++i;
    }
    bool keepLength = false;
    const QStringView length = format.sliced(lengthStart, i - lengthStart);
    if (!AcceptLength(length, argument, keepLength))
        return false;
    if (keepLength) {
        for (QChar c : length)
            conversion.directive[out++] = char(c.unicode());
    }
    if (i >= size || !IsConversionFor(format[i].unicode(), argument))
        return false;
    conversion.directive[out++] = char(format[i].unicode());
    conversion.directive[out] = '\0';
    ++i;
    conversion.end = i;
    return true;
}

// Finds the single conversion of a format; false when the format is not safe.
bool CheckFormat(QStringView format, eFormatArgument argument, sConversion& conversion)
{
    if (format.size() > kMaxFormatLength)
        return false;
    bool found = false;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != u'%') {
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            i += 2;
            continue;
        }
        if (found || !ParseConversion(format, i, argument, conversion))
            return false;
        found = true;
    }
    return found;
}

// The fallback of the catalogue's format check: "%d" or "%g" as the whole format.
sConversion DefaultConversion(eFormatArgument argument)
{
    sConversion conversion;
    conversion.directive[0] = '%';
    conversion.directive[1] = argument == eFormatArgument::Integer ? 'd' : 'g';
    return conversion;
}

// Literal text of a format: "%%" stands for "%".
void AppendLiteral(QString& text, QStringView literal)
{
    for (qsizetype i = 0; i < literal.size(); ++i) {
        text.append(literal[i]);
        if (literal[i] == u'%' && i + 1 < literal.size() && literal[i + 1] == u'%')
            ++i;
    }
}

// snprintf in the "C" locale, whatever locale the process runs in: the decimal point is always
// "." here and the caller puts the language's mark in.
template <typename T>
int FormatInC(char* buffer, const char* directive, T value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);
    const int length = std::snprintf(buffer, kResultBufferSize, directive, value);
    uselocale(previous);
    return length;
}

template <typename T>
bool ApplyFormat(QStringView format, eFormatArgument argument, T value, QChar decimalMark, QString& text)
{
    sConversion conversion;
    QStringView used = format;
    if (!CheckFormat(format, argument, conversion)) {
        conversion = DefaultConversion(argument);
        used = {};
    }
    char buffer[kResultBufferSize];
    const int length = FormatInC(buffer, conversion.directive, value);
    if (length < 0 || length >= kResultBufferSize) {
        text.clear();
        return false;
    }
    QString number = QString::fromLatin1(buffer, length);
    if (argument == eFormatArgument::Floating && decimalMark != u'.')
        number.replace(u'.', decimalMark);
    if (used.isEmpty() || (conversion.start == 0 && conversion.end == used.size())) {
        text = number;
        return true;
    }
    text.clear();
    text.reserve(used.size() + number.size());
    AppendLiteral(text, used.first(conversion.start));
    text.append(number);
    AppendLiteral(text, used.sliced(conversion.end));
    return true;
}
} // namespace

bool IsSafeValueFormat(QStringView format, eFormatArgument argument)
{
    sConversion conversion;
    return CheckFormat(format, argument, conversion);
}

bool FormatIntegerValue(QStringView format, qint32 value, QString& text)
{
    return ApplyFormat(format, eFormatArgument::Integer, int(value), QChar(u'.'), text);
}

bool FormatFloatingValue(QStringView format, double value, QChar decimalMark, QString& text)
{
    return ApplyFormat(format, eFormatArgument::Floating, value, decimalMark, text);
}
