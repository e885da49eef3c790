/*
 * Fills a tree of device values for the list editor. Each value node stores its CDeviceValue
 * pointer in column 0's user-role data, and ValueOf reads it back for selection, double-click and
 * lookup by macro. Fill remembers the chosen value's macro, rebuilds the tree and finds that macro
 * again to re-select it.
 */
#include "views/TreeValues.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"

CTreeValues::CTreeValues(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (CDeviceValue* value = ValueOf(item))
            emit ValueActivated(value);
    });
}

CDeviceValue* CTreeValues::ValueOf(const QTreeWidgetItem* item)
{
    // Headings carry no user data, so they yield nullptr.
    return item ? static_cast<CDeviceValue*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

CDeviceValue* CTreeValues::SelectedValue() const
{
    return ValueOf(currentItem());
}

QTreeWidgetItem* CTreeValues::ItemOf(const QString& macro) const
{
    for (int group = 0; group < topLevelItemCount(); ++group) {
        QTreeWidgetItem* heading = topLevelItem(group);
        for (int child = 0; child < heading->childCount(); ++child) {
            if (ValueOf(heading->child(child))->macro == macro)
                return heading->child(child);
        }
    }
    return nullptr;
}

void CTreeValues::Fill(const CDeviceWerte* version, const sValueFilter& filter)
{
    const CDeviceValue* selected = SelectedValue();
    const QString selectedMacro = selected ? selected->macro : QString();
    clear();
    if (!version)
        return;
    for (const sValueGroup& group : BuildValueGroups(*version)) {
        QTreeWidgetItem* heading = nullptr;
        for (const sValueListEntry& entry : group.list.entries) {
            // Headings inside a group and values failing the search are skipped; the group heading
            // is created on the first passing value, so empty groups never appear.
            if (entry.value->IsHeading() || !filter.TextMatches(*entry.value))
                continue;
            if (!heading) {
                heading = new QTreeWidgetItem(this, {group.list.DisplayTitle(filter.language)});
                heading->setFlags(Qt::ItemIsEnabled);
            }
            auto* node = new QTreeWidgetItem(heading, {entry.value->Text(filter.language)});
            node->setData(0, Qt::UserRole, QVariant::fromValue<void*>(entry.value));
        }
    }
    // Searching shows every match at once; the full tree starts folded.
    if (!filter.searchText.isEmpty())
        expandAll();
    if (QTreeWidgetItem* item = selectedMacro.isEmpty() ? nullptr : ItemOf(selectedMacro)) {
        // The parent is expanded so the re-selected value is visible even in the folded full tree.
        item->parent()->setExpanded(true);
        setCurrentItem(item);
        scrollToItem(item);
    }
}
