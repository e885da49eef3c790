/*
 * Compares and titles value lists, and builds the entries of the generated kinds 3 and 4 from
 * matrix versions.
 */
#include "views/ValueList.h"

#include "base/Language.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"

bool sValueListEntry::operator==(const sValueListEntry& other) const
{
    // Two entries with no value are equal, while an entry with a value never equals one without.
    if (key != other.key || device != other.device)
        return false;
    if (value == other.value)
        return true;
    return value && other.value && value->macro == other.value->macro;
}

QString sValueList::DisplayTitle(int language) const
{
    // Any language other than German or Russian reads title, which is also the fallback for an
    // empty German or Russian title.
    const QString& own = language == LANG_GERMAN ? titleDe : language == LANG_RUSSIAN ? titleRu : title;
    return own.isEmpty() ? title : own;
}

QString sValueList::DisplayTitle() const
{
    return DisplayTitle(CLanguage::Instance().Current());
}

bool sValueList::ShowsSeveralDevices() const
{
    const CDevice* named = nullptr;
    // Entries of the selected device are ignored. Two entries for device A give false, entries for
    // A and B give true, and one all-devices entry gives true at once.
    for (const sValueListEntry& entry : entries) {
        if (entry.key == sValueListEntry::ALL_DEVICES)
            return true;
        if (entry.key != sValueListEntry::PARTICULAR_DEVICE)
            continue;
        if (named && named != entry.device)
            return true;
        named = entry.device;
    }
    return false;
}

std::vector<sValueListEntry> VariableUnitEntries(const CDeviceWerte& version)
{
    std::vector<sValueListEntry> entries;
    for (CDeviceValue* value : version.Values()) {
        if (value->IsVariableUnit() && value->access != ACCESS_ANZEIGEWERT)
            entries.push_back(sValueListEntry::Selected(value));
    }
    return entries;
}

std::vector<sValueListEntry> NewParameterEntries(const CDeviceWerte& older, const CDeviceWerte& newer)
{
    std::vector<sValueListEntry> entries;
    for (CDeviceValue* value : newer.Values()) {
        if (value->access == ACCESS_ANZEIGEWERT)
            continue;
        const CDeviceValue* before = older.Find(value->macro);
        // A value counts as changed only through its German menu texts; other differences between
        // the two definitions leave it out.
        if (!before || before->MenuTexts(LANG_GERMAN) != value->MenuTexts(LANG_GERMAN))
            entries.push_back(sValueListEntry::Selected(value));
    }
    return entries;
}
