#pragma once

#include <QTimer>
#include <QTreeWidget>

// The folder and site tree of the site selector. Items are moved by dragging: onto a folder
// (last child) or before or after a site, by the half of its row under the pointer. A drop onto
// the item itself, its parent folder or its own subtree is ignored.
class CSiteTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CSiteTree(QWidget* parent = nullptr);

    static bool IsFolder(const QTreeWidgetItem* item);
    QTreeWidgetItem* NewItem(bool folder, const QString& name);

    // False for a drop onto the item itself, its parent folder or its own subtree.
    static bool CanDrop(const QTreeWidgetItem* item, const QTreeWidgetItem* target);
    // Moves item onto target (a folder: as its last child; a site: before it, or after it when
    // `after`); false, and nothing changes, for a drop that is ignored.
    bool MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* target, bool after);
    bool IsEditing() const { return state() == EditingState; }

signals:
    void ItemMoved(QTreeWidgetItem* item);
    // In-place editing ended with this text (also when unchanged); the receiver decides whether
    // the item takes it.
    void EditCommitted(QTreeWidgetItem* item, const QString& text);

protected:
    void commitData(QWidget* editor) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ScrollStep();

    QTreeWidgetItem* m_dragged = nullptr;
    QTimer m_scrollTimer;
    int m_scrollDirection = 0;
};
