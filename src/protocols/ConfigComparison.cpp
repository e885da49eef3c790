/*
 * Compares two parameter sets record by record. A hash maps each macro to its first record in
 * reference; then the current records are walked in order and each difference appends a block of
 * CR LF lines. The "missing" line comes before the settableOnly and time filters, so a display
 * value or a T_UNIXTIME32 value that the reference lacks is still reported. Values are equal when
 * hexText matches; exactText is only shown.
 */
#include "protocols/ConfigComparison.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "matrix/DeviceValue.h"
#include "protocols/ProtocolsTexts.h"

#include <QHash>

QString CompareConfigurations(const ParameterSet& current, const ParameterSet& reference, bool settableOnly)
{
    // Holds pointers into reference, which outlive the hash since both end with this call. For a
    // duplicate macro the first record wins.
    QHash<QString, const sParWert*> byMacro;
    for (const sParWert& parameter : reference) {
        if (parameter.value && !byMacro.contains(parameter.value->macro))
            byMacro.insert(parameter.value->macro, &parameter);
    }
    QString text;
    for (const sParWert& parameter : current) {
        const CDeviceValue* value = parameter.value;
        if (!value)
            continue;
        const sParWert* stored = byMacro.value(value->macro);
        if (!stored) {
            text += FormatText(LoadUiText(TXT_PROT_MISSING_IN_CONFIGURATION), value->macro) + QStringLiteral("\r\n");
            continue;
        }
        if (settableOnly && value->access == ACCESS_ANZEIGEWERT)
            continue;
        // The device's running clock differs from any stored configuration by design.
        if (value->type == T_UNIXTIME32)
            continue;
        // Exact text equality: two records with equal numbers but different raw bytes count as
        // different.
        if (stored->hexText == parameter.hexText)
            continue;
        const QString what = FormatText(QStringLiteral("%s %s (%s) :"), value->CoordinateText(), value->Text(), value->macro);
        text += FormatText(LoadUiText(TXT_PROT_DIFFERENT_VALUES), what) + QStringLiteral("\r\n");
        text += FormatText(QStringLiteral("  %s\t\t: %s\r\n"), LoadUiText(TXT_PROT_CURRENT), parameter.exactText);
        text += FormatText(QStringLiteral("  \t\t: %s\r\n"), parameter.hexText);
        text += FormatText(QStringLiteral("  %s\t: %s\r\n"), LoadUiText(TXT_PROT_CONFIGURATION_FILE), stored->exactText);
        text += FormatText(QStringLiteral("  \t\t: %s\r\n"), stored->hexText);
    }
    return text;
}
