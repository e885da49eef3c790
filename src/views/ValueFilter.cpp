/*
 * Implements the value filter in two steps. First a value is resolved to the device's matrix
 * version and checked against the device's visibility word. Then its display text, or its macro,
 * is searched for the search text with case folded for ASCII letters only. Passes chains both
 * steps and ListPasses applies it to each entry of a list. BuildValueGroups cuts a version's
 * values into one list per run of equal coordinate letters.
 */
#include "views/ValueFilter.h"

#include "base/Language.h"
#include "base/LoginLevel.h"
#include "devices/Device.h"
#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"

#include <algorithm>

namespace {
// Only ASCII letters fold: other characters compare exactly, as the device's own texts do.
QString FoldAsciiCase(QString text)
{
    // Only 'A' to 'Z' are shifted, by the distance from 'A' to 'a', so "TEMP" becomes "temp" while
    // an accented capital keeps its case.
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}
} // namespace

bool ContainsIgnoringAsciiCase(const QString& text, const QString& part)
{
    // An empty part is found in any text.
    return FoldAsciiCase(text).contains(FoldAsciiCase(part));
}

sValueFilter sValueFilter::Current(const QString& searchText, bool useMacro, int loginLevel)
{
    // Expert is set only for exactly LEVEL_EXPERT; every other level filters as a non-expert.
    return {searchText, useMacro, loginLevel == LEVEL_EXPERT, CLanguage::Instance().Current()};
}

CDeviceValue* sValueFilter::Visible(CDeviceValue* value, const CDevice& device, bool expert)
{
    CDeviceValue* resolved = CMatrixCatalog::Resolve(value, device.Werte());
    // A value that the device's version lacks resolves to nullptr and fails here before any
    // visibility test.
    return resolved && IsVisible(resolved->visibilityMask, device.Visibility(), expert) ? resolved : nullptr;
}

bool sValueFilter::TextMatches(const CDeviceValue& resolved) const
{
    if (searchText.isEmpty())
        return true;
    // In macro mode the language is not used at all.
    const QString& searched = useMacro ? resolved.macro : resolved.Text(language);
    return ContainsIgnoringAsciiCase(searched, searchText);
}

bool sValueFilter::Passes(CDeviceValue* value, const CDevice& device) const
{
    const CDeviceValue* resolved = Visible(value, device, expert);
    return resolved && TextMatches(*resolved);
}

bool sValueFilter::ListPasses(const sValueList& list, const CDevice& device) const
{
    // A list with no entries, or only entries without a value, never passes.
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [&](const sValueListEntry& entry) { return entry.value && Passes(entry.value, device); });
}

std::vector<sValueGroup> BuildValueGroups(const CDeviceWerte& version)
{
    std::vector<sValueGroup> groups;
    for (CDeviceValue* value : version.Values()) {
        // A new group starts only when the letters differ from the previous value's. Letters C, C,
        // D, C therefore give three groups, C, D and C, two of them with the same key.
        if (groups.empty() || groups.back().key != value->coordLetters) {
            const int column = CDeviceWerte::ColumnNumber(value->coordLetters);
            sValueGroup group;
            group.key = value->coordLetters;
            group.list.origin = LIST_GROUP;
            group.list.kind = KIND_SELECTED_DEVICE;
            group.list.title = version.Heading(column, LANG_ENGLISH);
            group.list.titleDe = version.Heading(column, LANG_GERMAN);
            group.list.titleRu = version.Heading(column, LANG_RUSSIAN);
            groups.push_back(std::move(group));
        }
        groups.back().list.entries.push_back(sValueListEntry::Selected(value));
    }
    return groups;
}
