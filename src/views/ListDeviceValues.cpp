/*
 * Shows the value groups of the device's matrix version that pass the filter, and names the chosen
 * group by its key. The groups are rebuilt only when that version object changes.
 */
#include "views/ListDeviceValues.h"

#include "devices/Device.h"

CListDeviceValues::CListDeviceValues(QWidget* parent)
    : CListValues(parent)
{
}

QString CListDeviceValues::SelectedKey() const
{
    const sValueList* selected = SelectedList();
    for (const sValueGroup& group : m_groups) {
        if (&group.list == selected)
            return group.key;
    }
    return {};
}

void CListDeviceValues::Refill(bool /*full*/)
{
    const QString restored = TakeRestoredKey();
    const QString previous = restored.isEmpty() ? SelectedKey() : restored;
    const CDevice* device = Device();
    const CDeviceWerte* version = device ? device->Werte() : nullptr;
    // With the same version object, the groups and the list addresses the rows point at stay as
    // they are.
    if (version != m_version) {
        m_version = version;
        m_groups = version ? BuildValueGroups(*version) : std::vector<sValueGroup>{};
    }
    QList<sRow> rows;
    std::vector<const sValueList*> lists;
    int choose = -1;
    for (const sValueGroup& group : m_groups) {
        if (!device || !Filter().ListPasses(group.list, *device))
            continue;
        // The first shown row is the default, and a later key match overrides it. With no rows,
        // choose stays -1.
        if (rows.isEmpty() || group.key == previous)
            choose = int(rows.size());
        rows.append({group.list.DisplayTitle(Filter().language), ROW_ITEM, {}});
        lists.push_back(&group.list);
    }
    SetListRows(rows, std::move(lists));
    SetCurrentRow(choose);
}
