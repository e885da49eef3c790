/*
 * Exercises the value conversions between register bytes, display text, numbers and entered text
 * for every value type. Definitions come from MakeValue, and CTestRegisters takes wire-order bytes
 * built by Hex. DisplayText, NumberToText, NumericValue and IntegerValue go from registers to text
 * or numbers. TextToRaw, TextToNumber and RawHexToBytes go the other way and produce host-order
 * bytes, which WireHex or SwapWireOrder put back into wire order for comparison. The decimal mark,
 * date order and time form follow CLanguage or an explicit sOutputForm, and counters scale by the
 * device's counterFactor.
 */
#include "ValueConversionTestHelpers.h"

#include "base/Language.h"
#include "matrix/ValueTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ConversionTest;

namespace {
// The device's version bit. A definition is read only when its versionMask includes this bit,
// which the tests check by setting masks of 2 or 4.
constexpr quint32 kVersionBit = 1;

class ValueConversion : public ::testing::Test
{
protected:
    // Language is a process-wide singleton. Resetting it to German before and after each test
    // keeps one test's language from leaking into the next.
    void SetUp() override { CLanguage::Instance().Set(LANG_GERMAN); }
    void TearDown() override { CLanguage::Instance().Set(LANG_GERMAN); }

    // Display text of a value whose registers hold the given wire bytes.
    QString Show(CDeviceValue* value, const QByteArray& wire, const sOutputForm& form = sOutputForm::Screen())
    {
        CTestRegisters registers;
        registers.SetWire(value->registerNumber, wire);
        return DisplayText(device, value, registers, form);
    }

    // Counter factor 1 and no library. Tests change counterFactor and versionBit on this per-test
    // copy.
    sConversionDevice device{kVersionBit, 1.0f, nullptr};
};

struct sDisplayCase
{
    eValueType type;
    const char* format;
    const char* wire;
    int language;
    const char* expected;
};

TEST_F(ValueConversion, DisplayTextByType)
{
    // Integer types reinterpret the same wire: FFFF is 65535 as uint16 but -1 as int16, and a
    // uint32 printed with %d shows -1. Hex types print their zero-padded hex digits under %d but
    // follow %x or %X without padding. Floats take the mark from the language: a comma for German
    // and Russian, a point for English. Dates are shown day first in German and Russian and month
    // first in English. English unix times use a slash date with a 12-hour clock. Head and unknown
    // types show empty text.
    const sDisplayCase cases[] = {
        {T_UINT16, "%d", "1234", LANG_GERMAN, "4660"},
        {T_UINT16, "%d", "FFFF", LANG_GERMAN, "65535"},
        {T_INT16, "%d", "FFFF", LANG_GERMAN, "-1"},
        {T_INT16, "%5d", "0010", LANG_GERMAN, "   16"},
        {T_CODE16, "%d", "8001", LANG_GERMAN, "32769"},
        {T_UINT32, "%u", "FFFFFFFF", LANG_GERMAN, "4294967295"},
        {T_UINT32, "%d", "FFFFFFFF", LANG_GERMAN, "-1"},
        {T_INT32, "%d", "00010002", LANG_GERMAN, "65538"},
        {T_INT32, "%d", "FFFFFFFE", LANG_GERMAN, "-2"},
        {T_HEX16, "%d", "00AB", LANG_GERMAN, "00AB"},
        {T_HEX16, "%x", "00AB", LANG_GERMAN, "ab"},
        {T_HEX16, "%X", "0A0B", LANG_GERMAN, "A0B"},
        {T_HEX32, "%d", "0000ABCD", LANG_GERMAN, "0000ABCD"},
        {T_HEX32, "%x", "0000ABCD", LANG_GERMAN, "abcd"},
        {T_FLOAT, "%.2f", "40490FDB", LANG_GERMAN, "3,14"},
        {T_FLOAT, "%.2f", "40490FDB", LANG_ENGLISH, "3.14"},
        {T_FLOAT, "%.2f", "40490FDB", LANG_RUSSIAN, "3,14"},
        {T_FLOAT, "%.1f m.", "40490FDB", LANG_GERMAN, "3,1 m."},
        {T_FLOAT, "%g", "C0200000", LANG_GERMAN, "-2,5"},
        {T_DOUBLE, "%g", "400921FB54442D18", LANG_GERMAN, "3,14159"},
        {T_DOUBLE, "%.3e", "400921FB54442D18", LANG_ENGLISH, "3.142e+00"},
        {T_STRING8_8, "%s", "41424344 00585958", LANG_GERMAN, "ABCD"},
        {T_STRING8_8, "%s", "4142434445464748", LANG_GERMAN, "ABCDEFGH"},
        {T_STRING8_10, "%s", "4D84E12D9A 0000000000", LANG_GERMAN, "M\u00e4\u00df-\u00dc"},
        {T_STRING8_12, "%s", "5A61686C3100 000000000000", LANG_GERMAN, "Zahl1"},
        {T_COUNTERFACTOR8_10, "%s", "302E3030303130303030", LANG_GERMAN, "0.00010000"},
        {T_COUNTERFACTOR8_12, "%s", "312E30303030303030303030", LANG_GERMAN, "1.0000000000"},
        {T_DATE8_6, "%s", "323431323939", LANG_GERMAN, "24.12.2099"},
        {T_DATE8_6, "%s", "323431323939", LANG_ENGLISH, "12.24.2099"},
        {T_DATE8_6, "%s", "303130323234", LANG_RUSSIAN, "02.01.2024"},
        {T_TIME8_6, "%s", "313330353039", LANG_GERMAN, "13:05:09"},
        {T_COORDINATE16, "", "430C", LANG_GERMAN, "C-12"},
        {T_COORDINATE16, "", "41FF", LANG_GERMAN, "A--1"},
        {T_MESSAGETYPE16, "", "5701", LANG_GERMAN, "+ Warnung"},
        {T_MESSAGETYPE16, "", "4500", LANG_GERMAN, "- Fehler"},
        {T_MESSAGETYPE16, "", "4802", LANG_GERMAN, "  Hinweis"},
        {T_MESSAGETYPE16, "", "5801", LANG_GERMAN, "+ ???"},
        {T_UNIXTIME32, "", "00000000", LANG_GERMAN, "01.01.1970 00:00:00"},
        {T_UNIXTIME32, "", "6553F100", LANG_GERMAN, "14.11.2023 22:13:20"},
        {T_UNIXTIME32, "", "6553F100", LANG_ENGLISH, "11/14/2023 10:13:20 PM"},
        {T_UNIXTIME32, "", "6553F100", LANG_RUSSIAN, "14.11.2023 22:13:20"},
        {T_HEAD16, "", "1234", LANG_GERMAN, ""},
        {T_UNKNOWN, "", "1234", LANG_GERMAN, ""},
    };
    for (const sDisplayCase& c : cases) {
        // kValueTypeNames is indexed by the type, so every type used in a table must lie within
        // its range.
        SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " " + c.format + " " + c.wire);
        CLanguage::Instance().Set(c.language);
        auto value = MakeValue(c.type, QString::fromLatin1(c.format));
        // Expected texts are read as UTF-8, because some rows contain letters outside ASCII.
        EXPECT_EQ(Show(value.get(), Hex(c.wire)), QString::fromUtf8(c.expected));
    }
}

// The export form uses the mark it is given and a fixed year-month-day 24-hour time, whatever the
// language.
TEST_F(ValueConversion, ExportFormUsesCsvMarkAndFixedTimes)
{
    CLanguage::Instance().Set(LANG_GERMAN);
    auto number = MakeValue(T_FLOAT, QStringLiteral("%.2f"));
    auto time = MakeValue(T_UNIXTIME32, QString());
    EXPECT_EQ(Show(number.get(), Hex("40490FDB"), sOutputForm::Export(u'.')), QStringLiteral("3.14"));
    EXPECT_EQ(Show(time.get(), Hex("6553F100"), sOutputForm::Export(u'.')), QStringLiteral("2023-11-14 22:13:20"));
    CLanguage::Instance().Set(LANG_ENGLISH);
    EXPECT_EQ(Show(number.get(), Hex("40490FDB"), sOutputForm::Export(u',')), QStringLiteral("3,14"));
    // The two calls differ only in the second argument: true gives 22:13:20, and false gives the
    // English 12-hour form 10:13:20 PM.
    EXPECT_EQ(UnixTimeText(1700000000, true, true), QStringLiteral("22:13:20"));
    EXPECT_EQ(UnixTimeText(1700000000, false, true), QStringLiteral("10:13:20 PM"));
}

// Menu texts are kept as one list per language. The displays show the German list at index 0 and
// the English list at index 1.
TEST_F(ValueConversion, MenuTextOfIndexOrItsNumber)
{
    auto menu = MakeValue(T_MENU16, QString());
    // EditTexts gives write access to the lists that MenuTexts reads.
    menu->EditTexts().menuTexts[0] = QStringList{QStringLiteral("Aus"), QStringLiteral("Ein")};
    menu->EditTexts().menuTexts[1] = QStringList{QStringLiteral("Off"), QStringLiteral("On")};
    menu->EditTexts().menuTexts[2] = menu->MenuTexts(1);
    EXPECT_EQ(Show(menu.get(), Hex("0001")), QStringLiteral("Ein"));
    EXPECT_EQ(Show(menu.get(), Hex("0002")), QStringLiteral("??2"));
    EXPECT_EQ(Show(menu.get(), Hex("FFFF")), QStringLiteral("??65535"));
    CLanguage::Instance().Set(LANG_ENGLISH);
    EXPECT_EQ(Show(menu.get(), Hex("0000")), QStringLiteral("Off"));
}

struct sCounterCase
{
    float factor;
    const char* wire;
    int language;
    const char* expected;
    const char* format;
};

TEST_F(ValueConversion, CounterScalesByFactorExponentAndKeepsItsFormat)
{
    const sCounterCase cases[] = {
        {0.01f, "0001E240", LANG_GERMAN, "1234,56", "%.2lf"},
        {0.01f, "0001E240", LANG_ENGLISH, "1234.56", "%.2lf"},
        {1e9f, "0001E240", LANG_GERMAN, "123456", "%.0lf"},
        {1000.0f, "0001E240", LANG_GERMAN, "123456000", "%.0lf"},
        {0.05f, "0001E240", LANG_GERMAN, "12345,6", "%.1lf"},
        {0.5f, "0001E240", LANG_GERMAN, "123456", "%.0lf"},
        {1e-8f, "0001E240", LANG_ENGLISH, "0.00123456", "%.8lf"},
        {1e-9f, "0001E240", LANG_ENGLISH, "123456", "%.0lf"},
        {0.0f, "0001E240", LANG_GERMAN, "123456", "%.0lf"},
        {-0.01f, "0001E240", LANG_GERMAN, "123456", "%.0lf"},
        {0.01f, "FFFFFF9C", LANG_GERMAN, "-1,00", "%.2lf"},
    };
    for (const sCounterCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " " + c.expected);
        CLanguage::Instance().Set(c.language);
        // A new definition for every case, because Show rewrites its format.
        auto counter = MakeValue(T_COUNTER32, QStringLiteral("%d"));
        device.counterFactor = c.factor;
        EXPECT_EQ(Show(counter.get(), Hex(c.wire)), QString::fromLatin1(c.expected));
        // The display has replaced the %d the definition was built with.
        EXPECT_EQ(counter->format, QString::fromLatin1(c.format));
    }
}

// A NaN or infinite factor shows NAN and, unlike the finite cases, leaves the format unchanged.
TEST_F(ValueConversion, CounterWithoutFiniteFactorShowsNan)
{
    auto counter = MakeValue(T_COUNTER32, QStringLiteral("%d"));
    for (float factor : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        device.counterFactor = factor;
        EXPECT_EQ(Show(counter.get(), Hex("0001E240")), QStringLiteral("NAN"));
    }
    EXPECT_EQ(counter->format, QStringLiteral("%d"));
}

TEST_F(ValueConversion, CounterExportUsesCsvMark)
{
    auto counter = MakeValue(T_COUNTER32, QStringLiteral("%d"));
    device.counterFactor = 0.01f;
    // The counter's export uses the given point even while the language is German.
    EXPECT_EQ(Show(counter.get(), Hex("0001E240"), sOutputForm::Export(u'.')), QStringLiteral("1234.56"));
}

// The available flag turns true only when a real value is shown.
TEST_F(ValueConversion, SpecialTexts)
{
    CTestRegisters registers;
    auto value = MakeValue(T_UINT16);
    bool available = true;
    // A null definition gives (macro).
    EXPECT_EQ(DisplayText(device, nullptr, registers, sOutputForm::Screen(), &available), QStringLiteral("(macro)"));
    EXPECT_FALSE(available);

    // A mask without the device's bit gives (version), and no register is read at all.
    value->versionMask = 2;
    EXPECT_EQ(DisplayText(device, value.get(), registers, sOutputForm::Screen(), &available), QStringLiteral("(version)"));
    EXPECT_FALSE(available);
    // The read counter proves the version check happens before any access.
    EXPECT_EQ(registers.reads, 0);

    value->versionMask = 1;
    EXPECT_EQ(DisplayText(device, value.get(), registers, sOutputForm::Screen(), &available), QStringLiteral("???"));
    EXPECT_FALSE(available);

    registers.SetWire(100, Hex("0007"));
    EXPECT_EQ(DisplayText(device, value.get(), registers, sOutputForm::Screen(), &available), QStringLiteral("7"));
    EXPECT_TRUE(available);

    // A type equal to VALUE_TYPE_COUNT shows -1.
    value->type = eValueType(VALUE_TYPE_COUNT);
    EXPECT_EQ(DisplayText(device, value.get(), registers, sOutputForm::Screen()), QStringLiteral("-1"));
}

// The definitions of one macro form a ring through next. DisplayText follows it from whichever
// entry it is given to the entry whose mask holds the device's bit, and uses that entry's register
// and format.
TEST_F(ValueConversion, ResolvesTheDefinitionOfTheDevicesVersion)
{
    auto newer = MakeValue(T_UINT16, QStringLiteral("new %d"));
    auto older = MakeValue(T_UINT16, QStringLiteral("old %d"));
    newer->versionMask = 1;
    older->versionMask = 2;
    older->registerNumber = 200;
    // The ring is closed both ways, so a search may start at either entry.
    newer->next = older.get();
    older->next = newer.get();
    CTestRegisters registers;
    registers.SetWire(100, Hex("0001"));
    registers.SetWire(200, Hex("0002"));
    device.versionBit = 2;
    EXPECT_EQ(DisplayText(device, newer.get(), registers, sOutputForm::Screen()), QStringLiteral("old 2"));
    device.versionBit = 1;
    EXPECT_EQ(DisplayText(device, older.get(), registers, sOutputForm::Screen()), QStringLiteral("new 1"));
}

// MakeValue's third argument sets the register count.
TEST_F(ValueConversion, ShortDefinitionNeverReadsBeyondItsBytes)
{
    // A double declared with one register: the missing bytes count as zero.
    auto value = MakeValue(T_DOUBLE, QStringLiteral("%g"), 1);
    // The missing six bytes are zero, so only the first register's bytes shape the double, 3,125.
    EXPECT_EQ(Show(value.get(), Hex("4009")), QStringLiteral("3,125"));
    auto text = MakeValue(T_STRING8_12, QStringLiteral("%s"), 2);
    // Two registers limit the 12-byte string to its first four characters.
    EXPECT_EQ(Show(text.get(), Hex("41424344 45464748")), QStringLiteral("ABCD"));
}

// Raw bytes are taken as already in host order. Nothing is swapped, unlike the register paths.
TEST_F(ValueConversion, DisplayFromRawBytesInHostOrder)
{
    auto value = MakeValue(T_UINT32, QStringLiteral("%u"));
    // On the little-endian host this case expects, 78 56 34 12 read as a uint32 is 0x12345678 =
    // 305419896.
    EXPECT_EQ(DisplayTextFromRaw(device, value.get(), Hex("78563412"), sOutputForm::Screen()), QStringLiteral("305419896"));
    EXPECT_EQ(DisplayTextFromRaw(device, nullptr, Hex("78563412"), sOutputForm::Screen()), QStringLiteral("(macro)"));
    auto date = MakeValue(T_DATE8_6, QStringLiteral("%s"));
    // The date's raw form is six characters holding day, month and a two-digit year, which is
    // shown as 20xx.
    EXPECT_EQ(DisplayTextFromRaw(device, date.get(), QByteArray("241299"), sOutputForm::Screen()), QStringLiteral("24.12.2099"));
}

struct sNumberCase
{
    eValueType type;
    const char* wire;
    float factor;
    double expected;
};

// NumericValue treats uint32 and hex32 as signed, so FFFFFFFF gives -1 and 80000000 gives
// -2147483648. The 16-bit uint, code and hex types stay unsigned. Counters use the scaled value:
// factor 100 gives 12345600, while 1e9 falls back to the raw count as on display.
TEST_F(ValueConversion, NumericValueByType)
{
    const sNumberCase cases[] = {
        {T_UINT32, "FFFFFFFF", 1.0f, -1.0},
        {T_HEX32, "80000000", 1.0f, -2147483648.0},
        {T_INT32, "FFFFFFFE", 1.0f, -2.0},
        {T_UNIXTIME32, "6553F100", 1.0f, 1700000000.0},
        {T_UINT16, "FFFF", 1.0f, 65535.0},
        {T_CODE16, "FFFF", 1.0f, 65535.0},
        {T_HEX16, "8000", 1.0f, 32768.0},
        {T_MENU16, "0003", 1.0f, 3.0},
        {T_INT16, "FFFF", 1.0f, -1.0},
        {T_COUNTER32, "0001E240", 0.01f, 1234.56},
        {T_COUNTER32, "0001E240", 1e9f, 123456.0},
        {T_COUNTER32, "0001E240", 100.0f, 12345600.0},
        {T_FLOAT, "C0200000", 1.0f, -2.5},
        {T_DOUBLE, "400921FB54442D18", 1.0f, M_PI},
    };
    for (const sNumberCase& c : cases) {
        SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " " + c.wire);
        auto value = MakeValue(c.type);
        CTestRegisters registers;
        registers.SetWire(100, Hex(c.wire));
        device.counterFactor = c.factor;
        double number = 0;
        ASSERT_TRUE(NumericValue(device, value.get(), registers, number));
        EXPECT_DOUBLE_EQ(number, c.expected);
    }
}

// Types without a numeric meaning report success but leave the caller's number as it was. A caller
// needs a preset value to detect this case.
TEST_F(ValueConversion, NumericValueOfTypesWithoutNumberLeavesThePreset)
{
    for (eValueType type : {T_HEAD16, T_STRING8_8, T_DATE8_6, T_TIME8_6, T_COUNTERFACTOR8_10, T_COORDINATE16, T_MESSAGETYPE16, T_UNKNOWN}) {
        SCOPED_TRACE(kValueTypeNames[type]);
        auto value = MakeValue(type, QStringLiteral("%s"));
        CTestRegisters registers;
        // Enough '1' bytes for the type's full register count, so the read itself succeeds.
        registers.SetWire(100, QByteArray(2 * value->registerCount, '\x31'));
        double number = 7.5;
        EXPECT_TRUE(NumericValue(device, value.get(), registers, number));
        EXPECT_EQ(number, 7.5);
    }
}

// No stored registers or a mask without the device's bit make both functions fail, and a null
// definition fails NumericValue as well.
TEST_F(ValueConversion, NumericAndIntegerValueFailWithoutValue)
{
    auto value = MakeValue(T_UINT16);
    CTestRegisters registers;
    double number = 1;
    qint32 integer = 1;
    EXPECT_FALSE(NumericValue(device, value.get(), registers, number));
    EXPECT_FALSE(IntegerValue(device, value.get(), registers, integer));
    registers.SetWire(100, Hex("0001"));
    value->versionMask = 4;
    EXPECT_FALSE(NumericValue(device, value.get(), registers, number));
    EXPECT_FALSE(IntegerValue(device, value.get(), registers, integer));
    EXPECT_FALSE(NumericValue(device, nullptr, registers, number));
}

struct sIntegerCase
{
    eValueType type;
    const char* wire;
    float factor;
    bool ok;
    qint32 expected;
};

// IntegerValue keeps 16-bit patterns unsigned, so int16 FFFF gives 65535, while head and unknown
// types give their raw word. Fractions are dropped: the counter at 0.01 gives 1234 and -1234, and
// the float gives -2. Counter 123456 × 1e8 exceeds qint32 and fails. Text, date, coordinate and
// message types fail.
TEST_F(ValueConversion, IntegerValueByType)
{
    const sIntegerCase cases[] = {
        {T_INT16, "FFFF", 1.0f, true, 65535},
        {T_HEAD16, "1234", 1.0f, true, 0x1234},
        {T_UNKNOWN, "8001", 1.0f, true, 0x8001},
        {T_MENU16, "0002", 1.0f, true, 2},
        {T_UINT32, "FFFFFFFF", 1.0f, true, -1},
        {T_UNIXTIME32, "6553F100", 1.0f, true, 1700000000},
        {T_COUNTER32, "0001E240", 0.01f, true, 1234},
        {T_COUNTER32, "FFFE1DC0", 0.01f, true, -1234},
        {T_COUNTER32, "0001E240", 1e8f, false, 0},
        {T_FLOAT, "C02CCCCD", 1.0f, true, -2},
        {T_DOUBLE, "4202A05F20000000", 1.0f, false, 0},
        {T_FLOAT, "7FC00000", 1.0f, false, 0},
        {T_DATE8_6, "323431323939", 1.0f, false, 0},
        {T_STRING8_8, "4142434400000000", 1.0f, false, 0},
        {T_COORDINATE16, "430C", 1.0f, false, 0},
        {T_MESSAGETYPE16, "5701", 1.0f, false, 0},
    };
    for (const sIntegerCase& c : cases) {
        SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " " + c.wire);
        auto value = MakeValue(c.type);
        CTestRegisters registers;
        registers.SetWire(100, Hex(c.wire));
        device.counterFactor = c.factor;
        qint32 integer = 0;
        EXPECT_EQ(IntegerValue(device, value.get(), registers, integer), c.ok);
        if (c.ok) {
            EXPECT_EQ(integer, c.expected);
        }
    }
}

struct sWriteCase
{
    eValueType type;
    const char* format;
    int language;
    float factor;
    const char* text;
    const char* wire; // nullptr: refused
};

TEST_F(ValueConversion, TextToRawByType)
{
    // Ranges are checked per type: uint16 refuses 70000 and -1, and int16 refuses 32768, but
    // code16 wraps, 70000 - 65536 = 4464 = 0x1170. Hex text is read only under %x or %X, with an
    // optional 0x. Floats refuse nan and values beyond float range. Dates need a four-digit year
    // but keep only its last two digits, so 1999 and 2099 store alike, and are not checked against
    // the calendar. Times need two-digit seconds and accept 24:00:00. Strings are cut to their
    // byte length and zero-filled. Unix times may omit seconds and refuse a bare date or a year of
    // 2040.
    const sWriteCase cases[] = {
        {T_UINT16, "%d", LANG_GERMAN, 1, "70000", nullptr},
        {T_CODE16, "%d", LANG_GERMAN, 1, "70000", "1170"},
        {T_CODE16, "%d", LANG_GERMAN, 1, "-1", "FFFF"},
        {T_UINT16, "%d", LANG_GERMAN, 1, "65535", "FFFF"},
        {T_UINT16, "%d", LANG_GERMAN, 1, "-1", nullptr},
        {T_UINT16, "%d", LANG_GERMAN, 1, "  12  ", "000C"},
        {T_UINT16, "%d", LANG_GERMAN, 1, "12a", nullptr},
        {T_UINT16, "%d", LANG_GERMAN, 1, "", nullptr},
        {T_INT16, "%d", LANG_GERMAN, 1, "-32768", "8000"},
        {T_INT16, "%d", LANG_GERMAN, 1, "32768", nullptr},
        {T_HEX16, "%x", LANG_GERMAN, 1, "ff", "00FF"},
        {T_HEX16, "%X", LANG_GERMAN, 1, "0xA0B", "0A0B"},
        {T_HEX16, "%x", LANG_GERMAN, 1, "10000", nullptr},
        {T_HEX16, "%d", LANG_GERMAN, 1, "ff", nullptr},
        {T_UINT32, "%u", LANG_GERMAN, 1, "4294967295", "FFFFFFFF"},
        {T_UINT32, "%u", LANG_GERMAN, 1, "4294967296", nullptr},
        {T_INT32, "%d", LANG_GERMAN, 1, "-2", "FFFFFFFE"},
        {T_HEX32, "%08X", LANG_GERMAN, 1, "DEADBEEF", "DEADBEEF"},
        {T_COUNTER32, "%d", LANG_GERMAN, 0.01f, "1234.56", "0001E240"},
        {T_COUNTER32, "%d", LANG_GERMAN, 0.01f, "1234,567", "0001E240"},
        {T_COUNTER32, "%d", LANG_GERMAN, 0.01f, "-1.5", "FFFFFF6A"},
        {T_COUNTER32, "%d", LANG_GERMAN, 1000.0f, "123456789", "0001E240"},
        {T_COUNTER32, "%d", LANG_GERMAN, 1.0f, "12.9", "0000000C"},
        {T_COUNTER32, "%d", LANG_GERMAN, 0.01f, "1.2.3", nullptr},
        {T_COUNTER32, "%d", LANG_GERMAN, 0.01f, "99999999999", nullptr},
        {T_FLOAT, "%g", LANG_GERMAN, 1, "3,5", "40600000"},
        {T_FLOAT, "%g", LANG_ENGLISH, 1, "-2.5", "C0200000"},
        {T_FLOAT, "%g", LANG_GERMAN, 1, "1e39", nullptr},
        {T_FLOAT, "%g", LANG_GERMAN, 1, "3,5x", nullptr},
        {T_FLOAT, "%g", LANG_GERMAN, 1, "nan", nullptr},
        {T_DOUBLE, "%g", LANG_GERMAN, 1, "0.1", "3FB999999999999A"},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "1.2.2024", "303130323234"},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "24.12.2099", "323431323939"},
        {T_DATE8_6, "%s", LANG_ENGLISH, 1, "12.24.2099", "323431323939"},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "00.00.2000", "303030303030"},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "0.0.2000", "303030303030"},
        {T_DATE8_6, "%s", LANG_ENGLISH, 1, "02.31.2024", "333130323234"},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "24.12.1999", "323431323939"},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "1.2.24", nullptr},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "1.2", nullptr},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "1a.02.2024", nullptr},
        {T_DATE8_6, "%s", LANG_GERMAN, 1, "01.02.2024 ", "303130323234"},
        {T_TIME8_6, "%s", LANG_GERMAN, 1, "9:5:07", "303930353037"},
        {T_TIME8_6, "%s", LANG_GERMAN, 1, "23:59:59", "323335393539"},
        {T_TIME8_6, "%s", LANG_GERMAN, 1, "9:5:7", nullptr},
        {T_TIME8_6, "%s", LANG_GERMAN, 1, "00:00:00", "303030303030"},
        {T_TIME8_6, "%s", LANG_GERMAN, 1, "24:00:00", "323430303030"},
        {T_TIME8_6, "%s", LANG_GERMAN, 1, "12.00.00", nullptr},
        {T_STRING8_8, "%s", LANG_GERMAN, 1, "AB", "4142000000000000"},
        {T_STRING8_8, "%s", LANG_GERMAN, 1, "ABCDEFGHIJ", "4142434445464748"},
        {T_STRING8_8, "%s", LANG_GERMAN, 1, "\u00e4\u20ac\u00df", "843FE10000000000"},
        {T_COUNTERFACTOR8_10, "%s", LANG_GERMAN, 1, "0.01", "302E3031000000000000"},
        {T_UNIXTIME32, "", LANG_GERMAN, 1, "01.01.1970 00:01:40", "00000064"},
        {T_UNIXTIME32, "", LANG_GERMAN, 1, "14.11.2023 22:13", "6553F0EC"},
        {T_UNIXTIME32, "", LANG_ENGLISH, 1, "11/14/2023 10:13:20 PM", "6553F100"},
        {T_UNIXTIME32, "", LANG_GERMAN, 1, "14.11.2023", nullptr},
        {T_UNIXTIME32, "", LANG_GERMAN, 1, "01.01.2040 00:00:00", nullptr},
        {T_HEAD16, "", LANG_GERMAN, 1, "1", nullptr},
        {T_COORDINATE16, "", LANG_GERMAN, 1, "C-12", nullptr},
        {T_MESSAGETYPE16, "", LANG_GERMAN, 1, "+ Warnung", nullptr},
        {T_UNKNOWN, "", LANG_GERMAN, 1, "1", nullptr},
    };
    for (const sWriteCase& c : cases) {
        SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " \"" + c.text + "\"");
        // Language decides the date order and the float mark, yet counters accept both 1234.56 and
        // 1234,567 under German.
        CLanguage::Instance().Set(c.language);
        // Counter text is divided by this factor and the fraction is dropped: 1234.56 / 0.01 =
        // 123456 = 0x1E240, 1234,567 gives the same count, and 12.9 at factor 1 gives 12.
        device.counterFactor = c.factor;
        auto value = MakeValue(c.type, QString::fromLatin1(c.format));
        // The preset content lets a refused case prove that the output was left untouched.
        QByteArray host("unchanged");
        const bool ok = TextToRaw(device, value.get(), QString::fromUtf8(c.text), host);
        EXPECT_EQ(ok, c.wire != nullptr);
        if (c.wire) {
            // A success always fills the definition's whole register count, for example 8 bytes
            // for AB in the 8-byte string.
            EXPECT_EQ(host.size(), 2 * value->registerCount);
            // WireHex turns the host-order result back into wire-order hex for comparison with the
            // table.
            EXPECT_EQ(WireHex(c.type, host), QString::fromLatin1(c.wire));
        } else {
            EXPECT_EQ(host, QByteArray("unchanged"));
        }
    }
}

// A menu entry is matched against the lists of every language, whatever the current language is.
// Surrounding spaces are trimmed, but the match is case-sensitive, so ein is refused.
TEST_F(ValueConversion, TextToRawMenuAcceptsEveryLanguage)
{
    auto menu = MakeValue(T_MENU16, QString());
    menu->EditTexts().menuTexts[0] = QStringList{QStringLiteral("Aus"), QStringLiteral("Ein")};
    menu->EditTexts().menuTexts[1] = QStringList{QStringLiteral("Off"), QStringLiteral("On")};
    menu->EditTexts().menuTexts[2] = QStringList{QStringLiteral("\u0412\u044b\u043a\u043b"), QStringLiteral("\u0412\u043a\u043b")};
    QByteArray host;
    for (const char* text : {"Ein", "On", " \u0412\u043a\u043b "}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(TextToRaw(device, menu.get(), QString::fromUtf8(text), host));
        EXPECT_EQ(WireHex(T_MENU16, host), QStringLiteral("0001"));
    }
    EXPECT_FALSE(TextToRaw(device, menu.get(), QStringLiteral("ein"), host));
}

// The text @ writes the current wall-clock time.
TEST_F(ValueConversion, TextToRawCurrentTimeAndRefusals)
{
    auto time = MakeValue(T_UNIXTIME32, QString());
    QByteArray host;
    // Reading the clock before and after the call allows for the second changing during it.
    const qint64 before = CurrentWallClockSeconds();
    ASSERT_TRUE(TextToRaw(device, time.get(), QStringLiteral("@"), host));
    qint32 written = 0;
    std::memcpy(&written, host.constData(), 4);
    EXPECT_GE(written, before);
    EXPECT_LE(written, CurrentWallClockSeconds());

    // A mask without the device's bit and a null definition are refused for writing too.
    auto value = MakeValue(T_UINT16);
    value->versionMask = 2;
    EXPECT_FALSE(TextToRaw(device, value.get(), QStringLiteral("1"), host));
    EXPECT_FALSE(TextToRaw(device, nullptr, QStringLiteral("1"), host));
    // A float definition of a single register is refused for writing, although the display pads
    // missing bytes with zeros.
    auto tooShort = MakeValue(T_FLOAT, QStringLiteral("%g"), 1);
    EXPECT_FALSE(TextToRaw(device, tooShort.get(), QStringLiteral("1"), host));
}

// Text produced by DisplayText must be accepted by TextToRaw and give back the same wire, in each
// of the three languages. %.17g gives the double enough digits to come back bit for bit.
TEST_F(ValueConversion, DisplayAndWriteRoundTrip)
{
    struct sRoundTrip
    {
        eValueType type;
        const char* format;
        const char* wire;
    };
    const sRoundTrip cases[] = {
        {T_CODE16, "%d", "ABCD"},
        {T_UINT16, "%u", "FFFE"},
        {T_INT16, "%d", "8001"},
        {T_HEX16, "%04X", "0A0B"},
        {T_UINT32, "%u", "FFFFFFFF"},
        {T_HEX32, "%x", "DEADBEEF"},
        {T_INT32, "%d", "80000000"},
        {T_COUNTER32, "%d", "0001E240"},
        {T_UNIXTIME32, "", "6553F100"},
        {T_FLOAT, "%g", "40600000"},
        {T_DOUBLE, "%.17g", "3FB999999999999A"},
        {T_DATE8_6, "%s", "323431323939"},
        {T_TIME8_6, "%s", "313330353039"},
        {T_STRING8_12, "%s", "4D84DF2D9A2E31323334 3536"},
    };
    // At factor 0.001 the counter 123456 is shown as 123,456 or 123.456 and must be read back to
    // the same count.
    device.counterFactor = 0.001f;
    for (int language : {LANG_GERMAN, LANG_ENGLISH, LANG_RUSSIAN}) {
        CLanguage::Instance().Set(language);
        for (const sRoundTrip& c : cases) {
            SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " language " + std::to_string(language));
            auto value = MakeValue(c.type, QString::fromLatin1(c.format));
            const QString text = Show(value.get(), Hex(c.wire));
            QByteArray host;
            ASSERT_TRUE(TextToRaw(device, value.get(), text, host)) << text.toStdString();
            // The spaces in the wire literals only group bytes, so they are removed before
            // comparing.
            EXPECT_EQ(WireHex(c.type, host), QString::fromLatin1(c.wire).remove(u' '));
        }
    }
}

struct sNumberTextCase
{
    eValueType type;
    const char* format;
    double number;
    sOutputForm form;
    const char* expected;
};

TEST_F(ValueConversion, NumberToTextByType)
{
    const sOutputForm screen = sOutputForm::Screen();
    const sOutputForm quoted = sOutputForm::Export(u',', true);
    const sOutputForm plainExport = sOutputForm::Export(u',', false);
    const sNumberTextCase cases[] = {
        {T_UINT16, "%d", 12.9996, screen, "13"},
        {T_UINT16, "%d", 12.998, screen, "12"},
        {T_INT16, "%d", -12.9996, screen, "-13"},
        {T_UINT32, "%u", 4294967295.0, screen, "4294967295"},
        {T_UINT32, "%u", 5e9, screen, "???"},
        {T_HEX16, "%X", 255.0, quoted, "\"FF\""},
        {T_HEX16, "%X", 255.0, plainExport, "FF"},
        {T_INT32, "%d", 42.0, quoted, "42"},
        {T_COUNTER32, "%d", 1234.56, screen, "1234"},
        {T_COUNTER32, "%.2lf", 1234.56, screen, "1234"},
        {T_MENU16, "", 1.0, screen, "Ein"},
        {T_MENU16, "", 1.0, quoted, "\"Ein\""},
        {T_MENU16, "", 7.0, screen, "??7"},
        {T_UNIXTIME32, "", 100.0, quoted, "\"1970-01-01 00:01:40\""},
        {T_UNIXTIME32, "", 100.0, screen, "01.01.1970 00:01:40"},
        {T_FLOAT, "%.1f", 2.26, quoted, "2,3"},
        {T_DOUBLE, "%.1f", 2.26, sOutputForm::Export(u'.'), "2.3"},
        {T_DOUBLE, "%g", 0.5, screen, "0,5"},
        {T_CODE16, "%d", 3.0, screen, "???"},
        {T_STRING8_8, "%s", 3.0, screen, "???"},
        {T_DATE8_6, "%s", 3.0, quoted, "\"???\""},
        {T_UINT16, "%d", std::numeric_limits<double>::quiet_NaN(), screen, "???"},
    };
    for (const sNumberTextCase& c : cases) {
        SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " " + std::to_string(c.number));
        auto value = MakeValue(c.type, QString::fromLatin1(c.format));
        // Every case gets the German menu list, but only the menu rows read it.
        value->EditTexts().menuTexts[0] = QStringList{QStringLiteral("Aus"), QStringLiteral("Ein")};
        EXPECT_EQ(NumberToText(device, value.get(), c.number, c.form), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(NumberToText(device, nullptr, 1, screen), QStringLiteral("(macro)"));
}

struct sTextNumberCase
{
    eValueType type;
    const char* format;
    const char* text;
    sOutputForm form;
    bool ok;
    double expected;
};

// TextToNumber reads the forms NumberToText writes. Quotes are accepted only under the quoted
// form. Export times are year-month-day and may drop leading zeros, but an impossible date such as
// 02-30 or trailing text is refused. Leading spaces are allowed, while a trailing space after an
// int16 is refused. The hex32 type reads FF as 255 under %X. The plain export mark is a point, so
// -1.25e2 is read but 1,2,3 is not. String and date types are refused.
TEST_F(ValueConversion, TextToNumberReadsNumberToTextForms)
{
    const sOutputForm screen = sOutputForm::Screen();
    const sOutputForm quoted = sOutputForm::Export(u',', true);
    const sOutputForm plainExport = sOutputForm::Export(u'.', false);
    const sTextNumberCase cases[] = {
        {T_MENU16, "", "Ein", screen, true, 1},
        {T_MENU16, "", "\"Ein\"", quoted, true, 1},
        {T_MENU16, "", "\"Ein\"", screen, false, 0},
        {T_UNIXTIME32, "", "1970-01-01 00:01:40", plainExport, true, 100},
        {T_UNIXTIME32, "", "\"1970-01-01 00:01:40\"", quoted, true, 100},
        {T_UNIXTIME32, "", "1970-1-1 0:1:40", plainExport, true, 100},
        {T_UNIXTIME32, "", "1970-01-01 00:01:40 x", plainExport, false, 0},
        {T_UNIXTIME32, "", "1970-02-30 00:01:40", plainExport, false, 0},
        {T_UNIXTIME32, "", "01.01.1970 00:01:40", screen, true, 100},
        {T_FLOAT, "%g", "  2,5", screen, true, 2.5},
        {T_DOUBLE, "%g", "-1.25e2", plainExport, true, -125},
        {T_DOUBLE, "%g", "1,2,3", plainExport, false, 0},
        {T_HEX32, "%X", "FF", screen, true, 255},
        {T_HEX32, "%X", "\"FF\"", quoted, true, 255},
        {T_INT16, "%d", " -12", screen, true, -12},
        {T_INT16, "%d", "12 ", screen, false, 0},
        {T_COUNTER32, "%d", "1234", screen, true, 1234},
        {T_CODE16, "%d", "7", screen, true, 7},
        {T_STRING8_8, "%s", "7", screen, false, 0},
        {T_DATE8_6, "%s", "7", screen, false, 0},
    };
    for (const sTextNumberCase& c : cases) {
        SCOPED_TRACE(std::string(kValueTypeNames[c.type]) + " " + c.text);
        auto value = MakeValue(c.type, QString::fromLatin1(c.format));
        value->EditTexts().menuTexts[0] = QStringList{QStringLiteral("Aus"), QStringLiteral("Ein")};
        // Only successful rows compare the number, so the preset is never checked.
        double number = -99;
        EXPECT_EQ(TextToNumber(device, value.get(), QString::fromLatin1(c.text), c.form, number), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(number, c.expected);
        }
    }
}

// RawHexText ignores the format and writes 0x plus two uppercase digits per byte in wire order,
// for any type size. RawHexToBytes reverses this exactly.
TEST_F(ValueConversion, RawHexadecimalDisplayAndEntry)
{
    struct sHexCase
    {
        eValueType type;
        const char* wire;
        const char* text;
    };
    const sHexCase cases[] = {
        {T_UINT16, "1234", "0x1234"},
        {T_MESSAGETYPE16, "5701", "0x5701"},
        {T_UINT32, "12345678", "0x12345678"},
        {T_FLOAT, "40490FDB", "0x40490FDB"},
        {T_DATE8_6, "323431323939", "0x323431323939"},
        {T_DOUBLE, "400921FB54442D18", "0x400921FB54442D18"},
        {T_STRING8_8, "4142434445464748", "0x4142434445464748"},
        {T_COUNTERFACTOR8_10, "30313233343536373839", "0x30313233343536373839"},
        {T_STRING8_12, "303132333435363738394142", "0x303132333435363738394142"},
    };
    for (const sHexCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = MakeValue(c.type, QStringLiteral("%d"));
        // The expected host bytes come from swapping the wire. Byte-string types keep their order,
        // as WireOrderPerType shows.
        const QByteArray host = SwapWireOrder(c.type, Hex(c.wire));
        EXPECT_EQ(RawHexText(value.get(), host), QString::fromLatin1(c.text));
        QByteArray entered;
        ASSERT_TRUE(RawHexToBytes(device, value.get(), QString::fromLatin1(c.text), entered));
        EXPECT_EQ(entered, host);
    }
}

// Entry needs exactly the type's number of hex digits: six digits for a 4-byte uint32, a lowercase
// form and a non-hex digit are each refused. Surrounding spaces and anything after the eighth
// digit are ignored.
TEST_F(ValueConversion, RawHexadecimalEntryRefusals)
{
    auto value = MakeValue(T_UINT32, QStringLiteral("%u"));
    QByteArray host;
    EXPECT_FALSE(RawHexToBytes(device, value.get(), QStringLiteral("0x123456"), host));
    EXPECT_FALSE(RawHexToBytes(device, value.get(), QStringLiteral("0x1234abcd"), host));
    EXPECT_FALSE(RawHexToBytes(device, value.get(), QStringLiteral("0x1234G678"), host));
    // Characters after the eighth digit are dropped rather than refused.
    ASSERT_TRUE(RawHexToBytes(device, value.get(), QStringLiteral("  0x12345678ZZ  "), host));
    EXPECT_EQ(WireHex(T_UINT32, host), QStringLiteral("12345678"));
    value->versionMask = 2;
    EXPECT_FALSE(RawHexToBytes(device, value.get(), QStringLiteral("0x12345678"), host));
}

// Numeric types reverse the bytes of each element: 16 bits per register, and whole 32- or 64-bit
// values. Byte strings keep their order.
TEST_F(ValueConversion, WireOrderPerType)
{
    EXPECT_EQ(SwapWireOrder(T_UINT16, Hex("1234 5678")), Hex("3412 7856"));
    EXPECT_EQ(SwapWireOrder(T_INT32, Hex("12345678")), Hex("78563412"));
    EXPECT_EQ(SwapWireOrder(T_DOUBLE, Hex("0102030405060708")), Hex("0807060504030201"));
    EXPECT_EQ(SwapWireOrder(T_STRING8_8, Hex("0102030405060708")), Hex("0102030405060708"));
    // Bytes past the last whole element, here the final two, stay where they are.
    EXPECT_EQ(SwapWireOrder(T_FLOAT, Hex("01020304 0506")), Hex("04030201 0506"));
    EXPECT_EQ(TypeRegisterCount(T_MESSAGETYPE16), 1);
    EXPECT_EQ(TypeRegisterCount(T_COUNTER32), 2);
    EXPECT_EQ(TypeRegisterCount(T_DATE8_6), 3);
    EXPECT_EQ(TypeRegisterCount(T_DOUBLE), 4);
    EXPECT_EQ(TypeRegisterCount(T_COUNTERFACTOR8_10), 5);
    EXPECT_EQ(TypeRegisterCount(T_STRING8_12), 6);
    EXPECT_EQ(TypeRegisterCount(T_UNKNOWN), 0);
}

// The time zone is set to one far from UTC, yet the wire still shows the UTC time 22:13:20, and
// the entered text still converts to a fixed wire value.
TEST_F(ValueConversion, ScreenTimeDoesNotDependOnTheTimeZone)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Pacific/Auckland");
    tzset();
    auto time = MakeValue(T_UNIXTIME32, QString());
    EXPECT_EQ(Show(time.get(), Hex("6553F100")), QStringLiteral("14.11.2023 22:13:20"));
    QByteArray host;
    ASSERT_TRUE(TextToRaw(device, time.get(), QStringLiteral("31.03.2024 02:30:00"), host));
    EXPECT_EQ(WireHex(T_UNIXTIME32, host), QStringLiteral("6608CAA8"));
    // The previous TZ, or its absence, is restored and tzset is called again, so later tests see
    // the old zone.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
} // namespace
