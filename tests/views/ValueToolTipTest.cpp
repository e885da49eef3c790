/*
 * Checks the German tooltip text built for catalogue definitions of version 5 by comparing it line
 * by line: a menu value, a value with a variable unit and a code value. Each test resolves the
 * macro's head for that version, builds the text and splits it into lines.
 */
#include "ValueListTestSupport.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueConversion.h"
#include "views/ValueToolTip.h"

#include <gtest/gtest.h>

namespace {
// The tooltip of a version-5 definition, as lines.
QStringList ToolTipLines(const char* macro, const QString& shownUnit)
{
    const CDeviceWerte* version = DeviceTest::Catalogue().FindVersion(5);
    // Resolves the head definition to the one valid for version 5; the tooltip is built from that
    // definition.
    const CDeviceValue* resolved = CMatrixCatalog::Resolve(ListTest::Value(macro), version);
    EXPECT_NE(resolved, nullptr) << macro;
    const QString text = ValueToolTipText({version->VersionBit(), 1.0f, nullptr}, *resolved, shownUnit);
    EXPECT_TRUE(text.endsWith(u'\n'));
    // The text ends each line with a newline, so the last one is chopped first to keep split from
    // adding an empty line.
    return text.chopped(1).split(u'\n');
}

// Each label is padded to 25 characters, umlauts counting as one.
TEST(ValueToolTip, MenuValueListsItsMenusAndTheDefaultsText)
{
    const QStringList lines = ToolTipLines("PressureMode", QString());
    // Labels line up because each one is padded to 25 characters, counting an umlaut as one.
    EXPECT_EQ(lines.mid(0, 13), (QStringList{
                                    "Modbusadresse            : 401",
                                    "Koordinate               : C-2",
                                    "Makro                    : PressureMode",
                                    "Anzahl Register          : 1",
                                    "Typ                      : menu16_t",
                                    "Zugriff                  : Eichschalter",
                                    "Einheit                  : ",
                                    "Einheit (russisch)       : ",
                                    "Menü (deutsch)           : Messung, Ersatzwert bei Fehler, Festwert",
                                    "Menü (englisch)          : Measured, Substitute on error, Fixed value",
                                    "Menü (russisch)          : Измерение, Подстановка при ошибке, Константа",
                                    "Vorgabewert              : 1 (Ersatzwert bei Fehler)",
                                    "Text (deutsch)           : Druck Betriebsart",
                                }));
    EXPECT_EQ(lines.size(), 18);
    // Eighteen lines: the thirteen compared above plus the remaining text lines, ending with the
    // Russian description.
    EXPECT_EQ(lines.last(), QStringLiteral("Beschreibung (russisch)  : Источник давления для пересчёта."));
}

TEST(ValueToolTip, VariableUnitNamesTheUnitValuesAddress)
{
    const QStringList lines = ToolTipLines("Qm", QStringLiteral("m3/h"));
    // The unit passed in is shown with the address in brackets, and the Russian unit line is left
    // out, unlike for the other two values.
    EXPECT_EQ(lines.mid(5, 3), (QStringList{
                                   "Zugriff                  : Anzeigewert",
                                   "Einheit                  : m3/h (327)",
                                   "Format                   : %.2f",
                               }));
    // An empty minimum is still shown as a line with nothing after the colon.
    EXPECT_EQ(lines.at(8), QStringLiteral("Minimum                  : "));
    EXPECT_EQ(lines.size(), 17); // one unit line, format, range, default and the six texts
}

TEST(ValueToolTip, CodeValueHasNoRangeAndNoDefault)
{
    const QStringList lines = ToolTipLines("CodeWord", QString());
    EXPECT_EQ(lines.mid(6, 4), (QStringList{
                                   "Einheit                  : ",
                                   "Einheit (russisch)       : ",
                                   "Format                   : %d",
                                   "Text (deutsch)           : Codewort",
                               }));
    // Without range and default lines the code value's text is two lines shorter than the menu
    // value's, after allowing for its missing menu lines.
    EXPECT_EQ(lines.size(), 15);
}
} // namespace
