/*
 * Builds the plain-text definition tooltip of a value grid row by appending label-value lines made
 * by Line. Fixed properties come first, then the unit, then either the menu texts and default or
 * the format, range and default, and last the text and description in languages 0 to 2. The
 * language number indexes kLanguageNames, so the loops only pass 0, 1 or 2.
 */
#include "views/ValueToolTip.h"

#include "base/UiText.h"
#include "matrix/DeviceValue.h"
#include "matrix/ValueConversion.h"
#include "views/ViewsTexts.h"

#include <array>

namespace {
constexpr int kLabelWidth = 25;
constexpr std::array<int, 3> kLanguageNames = {TXT_VIEW_LANGUAGE_GERMAN, TXT_VIEW_LANGUAGE_ENGLISH,
                                               TXT_VIEW_LANGUAGE_RUSSIAN};

// "%-25s: %s\n", padded in characters rather than bytes so that umlauts and Cyrillic labels
// line up too.
QString Line(const QString& label, const QString& value)
{
    // leftJustified pads with spaces up to 25 characters and keeps a longer label whole, so its
    // colon moves right; "Makro" becomes "Makro", 20 spaces, ": ", the value and a newline.
    return label.leftJustified(kLabelWidth) + QStringLiteral(": ") + value + u'\n';
}

QString Line(int labelText, const QString& value)
{
    return Line(LoadUiText(labelText), value);
}

// "Text (deutsch)" and the like.
QString LanguageLabel(int baseText, int language)
{
    // For example, LanguageLabel(TXT_VIEW_UNIT, 2) gives the unit label, a blank and the name of
    // language 2 in parentheses; language must be 0..2.
    return LoadUiText(baseText) + QStringLiteral(" (") + LoadUiText(kLanguageNames[size_t(language)]) + u')';
}

// Relies on the enum order: T_CODE16 and every type from T_COUNTERFACTOR8_10 through T_STRING8_12
// get no minimum and maximum lines.
bool HasRange(eValueType type)
{
    return type != T_CODE16 && !(type >= T_COUNTERFACTOR8_10 && type <= T_STRING8_12);
}
} // namespace

QString ValueToolTipText(const sConversionDevice& device, const CDeviceValue& resolved, const QString& shownUnit)
{
    QString text = Line(TXT_VIEW_MODBUS_ADDRESS, QString::number(resolved.registerNumber));
    text += Line(TXT_VIEW_COORDINATE, resolved.CoordinateText());
    text += Line(TXT_VIEW_MACRO, resolved.macro);
    text += Line(TXT_VIEW_REGISTER_COUNT, QString::number(resolved.registerCount));
    text += Line(TXT_VIEW_TYPE, ValueTypeName(resolved.type));
    text += Line(TXT_VIEW_ACCESS, AccessCategoryText(resolved.access));

    // Only a variable-unit value with a unit definition has one, and ForVersion picks the
    // definition for the device's version bit; a null result falls back to the fixed unit lines.
    const CDeviceValue* unitValue = resolved.IsVariableUnit() && resolved.variableUnit
                                        ? resolved.variableUnit->ForVersion(device.versionBit)
                                        : nullptr;
    if (unitValue) {
        // Shows the unit the grid shows plus the register number of the unit value.
        text += Line(TXT_VIEW_UNIT, QStringLiteral("%1 (%2)").arg(shownUnit).arg(unitValue->registerNumber));
    } else {
        text += Line(TXT_VIEW_UNIT, resolved.Unit(0));
        text += Line(LanguageLabel(TXT_VIEW_UNIT, 2), resolved.Unit(2));
    }

    if (resolved.type == T_MENU16) {
        for (int language = 0; language < 3; ++language)
            text += Line(LanguageLabel(TXT_VIEW_MENU, language), resolved.MenuTexts(language).join(QStringLiteral(", ")));
        bool isIndex = false;
        // The default is read as a menu index after trimming, so " 3" gives index 3; a non-number
        // leaves the menu text empty and the line ends in "()".
        const int index = resolved.defaultValue.trimmed().toInt(&isIndex);
        const QString menuText = isIndex ? NumberToText(device, &resolved, index, sOutputForm::Screen()) : QString();
        text += Line(TXT_VIEW_DEFAULT_VALUE, QStringLiteral("%1 (%2)").arg(resolved.defaultValue, menuText));
    } else {
        text += Line(TXT_VIEW_FORMAT, resolved.format);
        if (HasRange(resolved.type)) {
            text += Line(TXT_VIEW_MINIMUM, resolved.minimum);
            text += Line(TXT_VIEW_MAXIMUM, resolved.maximum);
        }
        // T_CODE16 gets neither range nor default line.
        if (resolved.type != T_CODE16)
            text += Line(TXT_VIEW_DEFAULT_VALUE, resolved.defaultValue);
    }

    for (int language = 0; language < 3; ++language)
        text += Line(LanguageLabel(TXT_VIEW_TEXT, language), resolved.Text(language));
    for (int language = 0; language < 3; ++language)
        text += Line(LanguageLabel(TXT_VIEW_DESCRIPTION, language), resolved.Description(language));
    return text;
}
