/*
 * Shows the catalogue's stored lists that pass the filter for the device, universal lists first
 * and site-specific ones second, each section under a heading. Refill builds the rows and the
 * row-to-list vector that CListValues keeps beside them, then chooses a row again. ListChanging
 * keeps that vector pointing at live objects when a list is replaced. BuildContextMenu offers edit
 * and delete for editable lists through signals.
 */
#include "views/ListCustomLists.h"

#include "base/UiText.h"
#include "devices/Device.h"
#include "views/ValueListCatalog.h"
#include "views/ViewsTexts.h"

#include <QMenu>

CListCustomLists::CListCustomLists(QWidget* parent)
    : CListValues(parent)
{
    CValueListCatalog::Instance().Load();
}

QString CListCustomLists::SelectedKey() const
{
    const sValueList* selected = SelectedList();
    return selected ? selected->title : QString();
}

void CListCustomLists::Refill(bool full)
{
    CValueListCatalog& catalog = CValueListCatalog::Instance();
    const QString restored = TakeRestoredKey();
    // A restored key wins over the current choice: no object is kept, and only its title is
    // searched.
    const sValueList* kept = restored.isEmpty() ? SelectedList() : nullptr;
    const QString title = restored.isEmpty() ? SelectedKey() : restored;
    const CDevice* device = Device();
    if (full && device)
        catalog.RebuildVariableUnitLists(*device);

    std::vector<const sValueList*> universal;
    std::vector<const sValueList*> siteSpecific;
    for (const auto& list : catalog.Lists()) {
        // Without a device no list passes, so the panel ends up empty.
        if (!device || !Filter().ListPasses(*list, *device))
            continue;
        (list->kind == KIND_SITE_SPECIFIC ? siteSpecific : universal).push_back(list.get());
    }
    QList<sRow> rows;
    std::vector<const sValueList*> lists;
    const auto addSection = [&](int heading, const std::vector<const sValueList*>& section) {
        if (section.empty())
            return;
        // A blank row separates sections only when one is already filled. For example, two
        // universal lists and one site list give header, item, item, blank, header, item, with
        // nullptr lists at rows 0, 3 and 4.
        if (!rows.isEmpty()) {
            rows.append({QString(), ROW_EMPTY, {}});
            lists.push_back(nullptr);
        }
        rows.append({LoadUiText(heading), ROW_HEADER, {}});
        lists.push_back(nullptr);
        for (const sValueList* list : section) {
            rows.append({list->DisplayTitle(Filter().language), ROW_ITEM, {}});
            lists.push_back(list);
        }
    };
    addSection(TXT_VIEW_UNIVERSAL, universal);
    addSection(TXT_VIEW_SITE_SPECIFIC, siteSpecific);
    SetListRows(rows, std::move(lists));

    // The object first: with equal titles the title alone would jump to the first of them.
    if (SelectList(kept))
        return;
    for (int row = 0; row < RowCount(); ++row) {
        if (ListAt(row) && !title.isEmpty() && ListAt(row)->title == title) {
            SetCurrentRow(row);
            return;
        }
    }
    // A search refill stops here and does not fall back to the default or the first list.
    if (!full || SelectList(catalog.DefaultList(false)))
        return;
    for (int row = 0; row < RowCount(); ++row) {
        if (ListAt(row)) {
            SetCurrentRow(row);
            return;
        }
    }
}

void CListCustomLists::ListChanging(const sListChange& change)
{
    ReplaceRowList(change.oldList, change.newList);
}

QMenu* CListCustomLists::BuildContextMenu(int row, bool editCommandsEnabled)
{
    const sValueList* list = ListAt(row);
    if (!list || !list->IsEditable())
        return nullptr;
    auto* menu = new QMenu(this);
    QAction* edit = menu->addAction(LoadUiText(TXT_VIEW_EDIT));
    // Variable-unit lists can be deleted but not edited.
    edit->setEnabled(editCommandsEnabled && list->kind != KIND_VARIABLE_UNITS);
    connect(edit, &QAction::triggered, this, [this, list] { emit EditRequested(list); });
    QAction* remove = menu->addAction(LoadUiText(TXT_VIEW_DELETE));
    remove->setEnabled(editCommandsEnabled);
    connect(remove, &QAction::triggered, this, [this, list] { emit DeleteRequested(list); });
    return menu;
}
