/*
 * A flat list whose rows the user reorders by dragging within the list or with the move methods,
 * and removes with Delete. Every move computes a new order of row indices and hands it to Reorder.
 * Reorder takes all items out, puts them back in that order, and restores the selection and the
 * current item. Each change emits RowsChanged. Drags coming from other widgets are refused.
 */
#include "views/ListCtrlDragOrder.h"

#include <QDropEvent>
#include <QKeyEvent>

#include <algorithm>

CListCtrlDragOrder::CListCtrlDragOrder(QWidget* parent)
    : QTreeWidget(parent)
{
    // No tree decoration or expanding, several rows selectable, and a drag defaults to moving.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QList<int> CListCtrlDragOrder::SelectedRows() const
{
    // Ascending row numbers, which MoveRows and the move methods rely on.
    QList<int> rows;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected())
            rows.append(row);
    }
    return rows;
}

void CListCtrlDragOrder::Reorder(const QList<int>& order)
{
    // Items are resolved before any is taken out, since taking items renumbers the rows; order
    // must name each row exactly once.
    QList<QTreeWidgetItem*> items;
    for (int row : order)
        items.append(topLevelItem(row));
    const QTreeWidgetItem* current = currentItem();
    // Selection is saved per item and set again after the items are put back.
    QList<bool> selected;
    for (QTreeWidgetItem* item : items)
        selected.append(item->isSelected());
    while (topLevelItemCount() > 0)
        takeTopLevelItem(0);
    addTopLevelItems(items);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setSelected(selected[i]);
    if (current)
        setCurrentItem(const_cast<QTreeWidgetItem*>(current), 0, QItemSelectionModel::NoUpdate);
    emit RowsChanged();
}

void CListCtrlDragOrder::MoveRows(QList<int> rows, int before)
{
    // Sorting keeps the moved rows in their old relative order. Example: five rows, rows {3,1}
    // before 0 gives 1,3,0,2,4.
    std::sort(rows.begin(), rows.end());
    QList<int> order;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (row == before)
            order.append(rows);
        if (!rows.contains(row))
            order.append(row);
    }
    // A before of -1 or past the end appends the block: row {1} with -1 gives 0,2,3,4,1.
    if (before < 0 || before >= topLevelItemCount())
        order.append(rows);
    Reorder(order);
}

void CListCtrlDragOrder::MoveSelectedToTop()
{
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty())
        MoveRows(rows, 0);
}

void CListCtrlDragOrder::MoveSelectedToEnd()
{
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty())
        MoveRows(rows, -1);
}

void CListCtrlDragOrder::MoveSelectedUp()
{
    // Each selected row swaps with the unselected row above it; a block at the top stays.
    QList<int> order;
    for (int row = 0; row < topLevelItemCount(); ++row)
        order.append(row);
    // Example: rows 0..3 with 1 and 2 selected gives 1,0,2,3 and then 1,2,0,3, so the block moves
    // up by one.
    for (int i = 1; i < order.size(); ++i) {
        if (topLevelItem(order[i])->isSelected() && !topLevelItem(order[i - 1])->isSelected())
            std::swap(order[i], order[i - 1]);
    }
    Reorder(order);
}

void CListCtrlDragOrder::MoveSelectedDown()
{
    QList<int> order;
    for (int row = 0; row < topLevelItemCount(); ++row)
        order.append(row);
    // Walks from the bottom so a selected block moves down by one as a whole; a block at the end
    // stays.
    for (int i = int(order.size()) - 2; i >= 0; --i) {
        if (topLevelItem(order[i])->isSelected() && !topLevelItem(order[i + 1])->isSelected())
            std::swap(order[i], order[i + 1]);
    }
    Reorder(order);
}

void CListCtrlDragOrder::RemoveSelected()
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    // Deleting an item also removes it from the tree.
    qDeleteAll(items);
    emit RowsChanged();
}

void CListCtrlDragOrder::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Delete removes rows; Delete with any modifier goes to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        RemoveSelected();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool CListCtrlDragOrder::Reorders(const QDropEvent* event) const
{
    // Only this list's own rows are dropped here (a drop from outside the program names no
    // source; it moves the chosen rows and takes none of the dragged data).
    return !event->source() || event->source() == this;
}

void CListCtrlDragOrder::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first for the drop indicator; a drag from another widget is then
    // refused.
    QTreeWidget::dragMoveEvent(event);
    if (!Reorders(event))
        event->ignore();
}

void CListCtrlDragOrder::dropEvent(QDropEvent* event)
{
    if (!Reorders(event)) {
        event->ignore();
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    // The rows move before the row under the pointer, or to the end when the pointer is below the
    // last row.
    MoveRows(SelectedRows(), target.isValid() ? target.row() : -1);
    // The rows moved here already; a move action would let the view remove them again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
