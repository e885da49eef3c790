/*
 * Checks printf-style formatting of integer and floating values whose format comes from matrix
 * data. An accepted format gives printf's output, with the caller's decimal mark in place of the
 * point. A format that fails IsSafeValueFormat still makes FormatIntegerValue and
 * FormatFloatingValue return true, but they print the plain number instead. The last test repeats
 * this guard through DisplayText and NumberToText, using definitions from MakeValue and registers
 * from CTestRegisters. Each case table runs under SCOPED_TRACE with the format, so a failure names
 * its row.
 */
#include "ValueConversionTestHelpers.h"

#include "base/Language.h"
#include "matrix/ValueFormat.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ConversionTest;

namespace {
// One row of the integer table. A null expected means the output is checked against a computed
// padded string rather than a literal.
struct sIntegerFormatCase
{
    const char* format;
    qint32 value;
    const char* expected;
};

TEST(ValueFormat, IntegerFormatsWithPrintfSemantics)
{
    // The value is always a qint32, but the length modifier decides the printed width: %u and %lu
    // of -1 give the 32-bit unsigned value, %hd narrows 65535 to -1, and %hhu narrows 300 to 300 -
    // 256 = 44.
    const sIntegerFormatCase cases[] = {
        {"%d", -1, "-1"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "ff"},
        {"%#X", 255, "0XFF"},
        {"%08X", 0xABCD, "0000ABCD"},
        {"%-5d|", 42, "42   |"},
        {"%+d", 42, "+42"},
        {"% d", 42, " 42"},
        {"%.4d", 42, "0042"},
        {"%o", 8, "10"},
        {"%i", 7, "7"},
        {"%ld", -1, "-1"},
        {"%lu", -1, "4294967295"},
        {"%llx", -1, "ffffffff"},
        {"%hd", 65535, "-1"},
        {"%hhu", 300, "44"},
        {"Wert: %d %%", 5, "Wert: 5 %"},
        {"%%%d%%", 5, "%5%"},
        {"%99d", 1, nullptr},
    };
    for (const sIntegerFormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        QString text;
        ASSERT_TRUE(FormatIntegerValue(QString::fromLatin1(c.format), c.value, text));
        // %99d pads the single digit 1 to 99 columns, that is 98 spaces and then the digit. A
        // width of 99 is accepted, while %100d in the hostile table is not.
        if (c.expected)
            EXPECT_EQ(text, QString::fromLatin1(c.expected));
        else
            EXPECT_EQ(text, QString(98, u' ') + u'1');
        // Every row must also pass the safety check, so this table doubles as the set of formats
        // that are accepted.
        EXPECT_TRUE(IsSafeValueFormat(QString::fromLatin1(c.format), eFormatArgument::Integer));
    }
}

TEST(ValueFormat, FloatingFormatsWithPrintfSemanticsAndDecimalMark)
{
    struct sCase
    {
        const char* format;
        double value;
        char16_t mark;
        const char* expected;
    };
    // The mark replaces the point only. %10.3e of -1234.5 is already 10 characters wide, so no
    // padding shows, and infinity prints as inf with no mark at all.
    const sCase cases[] = {
        {"%g", 0.5, u',', "0,5"},
        {"%.2f", 3.14159, u'.', "3.14"},
        {"%.2f", 3.14159, u',', "3,14"},
        {"%10.3e", -1234.5, u',', "-1,234e+03"},
        {"%G", 1e-10, u'.', "1E-10"},
        {"%a", 1.0, u'.', "0x1p+0"},
        {"%.1f m. %%", 2.26, u',', "2,3 m. %"},
        {"%lf", 1.5, u',', "1,500000"},
        {"%Lf", 1.5, u'.', "1.500000"},
        {"%.0lf", 123456.0, u',', "123456"},
        {"%f", std::numeric_limits<double>::infinity(), u',', "inf"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.format);
        QString text;
        ASSERT_TRUE(FormatFloatingValue(QString::fromLatin1(c.format), c.value, QChar(c.mark), text));
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
    }
    QString longest;
    // The widest accepted case: the largest double has 309 integer digits, so precision 99 plus
    // those digits, the sign and the mark give 99 + 309 + 1 + 1 = 410 characters.
    ASSERT_TRUE(FormatFloatingValue(u"%+99.99f", -std::numeric_limits<double>::max(), u'.', longest));
    EXPECT_EQ(longest.size(), 410);
}

// Formats from a matrix file that would crash printf, read beyond the argument or produce
// unbounded output: each is reduced to the catalogue's default and shows the plain number.
TEST(ValueFormat, HostileFormatsFallBackToTheDefault)
{
    // Each of these is refused for integers: non-integer conversions, more than one conversion,
    // star widths or precisions, positional arguments, widths or precisions of 100 and more, a
    // lone trailing percent, text with no conversion, repeated or foreign length modifiers, and
    // flags outside the accepted set.
    const char* integerFormats[] = {
        "%s", "%n", "%p", "%c", "%f", "%d %d", "%d%s", "%s%d", "%*d", "%.*d", "%1$d", "%999999999d", "%.100d", "%100d",
        "%", "abc", "", "%d%", "%-+ #0-d", "%lld%n", "%hhhd", "%Lqd", "%qd %n", "%'d", "%C", "%S", "%m",
    };
    for (const char* format : integerFormats) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(IsSafeValueFormat(QString::fromLatin1(format), eFormatArgument::Integer));
        QString text;
        // Formatting still reports success and falls back to the plain number -7.
        ASSERT_TRUE(FormatIntegerValue(QString::fromLatin1(format), -7, text));
        EXPECT_EQ(text, QStringLiteral("-7"));
    }
    // For floating values, integer conversions and the h and ll modifiers are refused, while %lf
    // and %Lf were accepted above.
    const char* floatingFormats[] = {
        "%d", "%x", "%s", "%n", "%f%f", "%f %n", "%*f", "%.*f", "%.100f", "%100f", "%hf", "%llf", "%2$f", "%", "%c",
    };
    for (const char* format : floatingFormats) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(IsSafeValueFormat(QString::fromLatin1(format), eFormatArgument::Floating));
        QString text;
        // The fallback prints 2.5 in its shortest form, with the caller's comma.
        ASSERT_TRUE(FormatFloatingValue(QString::fromLatin1(format), 2.5, u',', text));
        EXPECT_EQ(text, QStringLiteral("2,5"));
    }
    // A format of 202 characters is refused for its length alone, even though it holds one valid
    // conversion.
    const QString tooLong = QString(200, u'x') + QStringLiteral("%d");
    QString text;
    ASSERT_TRUE(FormatIntegerValue(tooLong, 3, text));
    EXPECT_EQ(text, QStringLiteral("3"));
}

TEST(ValueFormat, NonAsciiLiteralTextIsKept)
{
    QString text;
    // Literal text outside ASCII passes through untouched. 21.25 is exact in binary, so %.1f meets
    // a tie and gives the even digit, 21,2.
    ASSERT_TRUE(FormatFloatingValue(u"%.1f \u00b0C", 21.25, u',', text));
    EXPECT_EQ(text, QStringLiteral("21,2 \u00b0C"));
    ASSERT_TRUE(FormatIntegerValue(u"\u2116 %d", 5, text));
    EXPECT_EQ(text, QStringLiteral("\u2116 5"));
}

// The same guard holds where a definition's format reaches a display conversion.
TEST(ValueFormat, HostileFormatsInDefinitionsShowTheValue)
{
    // German makes the comma the mark, as seen in 2,5.
    CLanguage::Instance().Set(LANG_GERMAN);
    sConversionDevice device{1, 1.0f, nullptr};
    CTestRegisters registers;
    // Definitions from MakeValue read register 100 unless moved. The float definition below is
    // moved to register 200.
    registers.SetWire(100, Hex("FFFFFFFF"));
    registers.SetWire(200, Hex("40200000"));
    // %*.*d would consume two extra arguments, and %2147483647d asks for a width at the limit of
    // int.
    for (const char* format : {"%s", "%n%n%n", "%s%s%s%s", "%*.*d", "%2147483647d"}) {
        SCOPED_TRACE(format);
        auto uint32 = MakeValue(T_UINT32, QString::fromLatin1(format));
        // The uint32 falls back to the default and prints FFFFFFFF as -1. The hex16 reads only the
        // first register of the same bytes and falls back to decimal 65535, not to hex digits.
        EXPECT_EQ(DisplayText(device, uint32.get(), registers, sOutputForm::Screen()), QStringLiteral("-1"));
        auto number = MakeValue(T_FLOAT, QString::fromLatin1(format));
        number->registerNumber = 200;
        EXPECT_EQ(DisplayText(device, number.get(), registers, sOutputForm::Screen()), QStringLiteral("2,5"));
        auto hex = MakeValue(T_HEX16, QString::fromLatin1(format));
        EXPECT_EQ(DisplayText(device, hex.get(), registers, sOutputForm::Screen()), QStringLiteral("65535"));
        // NumberToText applies the same fallback to a number it is given directly.
        EXPECT_EQ(NumberToText(device, uint32.get(), 12.0, sOutputForm::Screen()), QStringLiteral("12"));
    }
}

} // namespace
