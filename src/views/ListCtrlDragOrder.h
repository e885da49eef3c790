#pragma once

#include <QList>
#include <QTreeWidget>

// A list of rows with columns that the user orders: the move commands move every selected row
// to the top, one place up, one place down or to the end, keeping their order; dragging rows
// onto a row inserts them before it (at the end when dropped below the last row); the Delete key
// removes the selected rows; Ctrl+A selects all.
class CListCtrlDragOrder : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CListCtrlDragOrder(QWidget* parent = nullptr);

    void MoveSelectedToTop();
    void MoveSelectedUp();
    void MoveSelectedDown();
    void MoveSelectedToEnd();
    void RemoveSelected();
    // Moves rows (in their present order) before the row `before`, or to the end for -1.
    void MoveRows(QList<int> rows, int before);
    QList<int> SelectedRows() const;

signals:
    // Rows were moved or removed by the user.
    void RowsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Reorders(const QDropEvent* event) const;
    // Puts the rows in a new order (indices of the present rows) and keeps the selection.
    void Reorder(const QList<int>& order);
};
