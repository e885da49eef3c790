/*
 * A QTreeWidget of folders and sites; a true boolean in the Qt::UserRole data of column 0 marks an
 * item as a folder. The tree handles drag and drop itself. startDrag runs a move drag that carries
 * only mime data, the drag events accept only drags that started in this tree, and dropEvent moves
 * the item with MoveItem. The built-in auto-scroll is replaced by a timer that scrolls while the
 * pointer is near the top or bottom edge. In-place edits are passed on later as EditCommitted
 * instead of being written into the item.
 */
#include "ui/SiteTree.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>

namespace {
constexpr int kFolderRole = Qt::UserRole;
// Within this distance of the top or bottom edge a drag scrolls one line per interval.
constexpr int kScrollMargin = 20;
constexpr int kScrollIntervalMs = 100;

bool IsInSubtree(const QTreeWidgetItem* item, const QTreeWidgetItem* root)
{
    // Walks up from item through its parents; this is also true when item is root itself.
    for (const QTreeWidgetItem* walk = item; walk; walk = walk->parent())
        if (walk == root)
            return true;
    return false;
}
} // namespace

CSiteTree::CSiteTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setSelectionMode(SingleSelection);
    // Editing starts only with the platform's edit key, not by clicking or double-clicking.
    setEditTriggers(EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(DragDrop);
    // The built-in auto-scroll is off; ScrollStep does the scrolling during a drag instead.
    setAutoScroll(false);
    m_scrollTimer.setInterval(kScrollIntervalMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CSiteTree::ScrollStep);
}

bool CSiteTree::IsFolder(const QTreeWidgetItem* item)
{
    // A null item, or an item without the role data, counts as a site.
    return item && item->data(0, kFolderRole).toBool();
}

QTreeWidgetItem* CSiteTree::NewItem(bool folder, const QString& name)
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kFolderRole, folder);
    item->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    // Only folders carry the drop-enabled flag; sites get no children.
    if (folder)
        flags |= Qt::ItemIsDropEnabled;
    item->setFlags(flags);
    return item;
}

bool CSiteTree::CanDrop(const QTreeWidgetItem* item, const QTreeWidgetItem* target)
{
    // The first test refuses target being item or lying inside its subtree. A top-level item has a
    // null parent, so the last test never refuses a target for it. Siblings pass, because they are
    // compared with the parent and not with each other.
    return item && target && !IsInSubtree(target, item) && target != item->parent();
}

bool CSiteTree::MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* target, bool after)
{
    if (!CanDrop(item, target))
        return false;
    QTreeWidgetItem* oldParent = item->parent();
    // The item is taken out together with its children. Indexes below are read after the removal,
    // so they are the final positions.
    QTreeWidgetItem* moved = oldParent ? oldParent->takeChild(oldParent->indexOfChild(item))
                                       : takeTopLevelItem(indexOfTopLevelItem(item));
    if (IsFolder(target)) {
        target->addChild(moved);
        target->setExpanded(true);
    } else if (QTreeWidgetItem* parent = target->parent()) {
        // Example: siblings A, B, C; moving A after C takes A out, which leaves C at index 1, so A
        // goes to index 2: B, C, A.
        parent->insertChild(parent->indexOfChild(target) + (after ? 1 : 0), moved);
    } else {
        insertTopLevelItem(indexOfTopLevelItem(target) + (after ? 1 : 0), moved);
    }
    setCurrentItem(moved);
    emit ItemMoved(moved);
    return true;
}

void CSiteTree::commitData(QWidget* editor)
{
    // Editors other than a line edit are ignored. The base commitData is never called, so the
    // item's text changes only if the receiver of EditCommitted sets it.
    auto* line = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = currentItem();
    if (!line || !item)
        return;
    // The check may show a message box. It comes once the editor is closed: a box that takes
    // the focus from a living editor would end the editing a second time, inside the first.
    const QPersistentModelIndex index(indexFromItem(item));
    // A persistent index follows the item through row changes before the queued call runs.
    // itemFromIndex gives null if the item has been deleted by then, and then nothing is emitted.
    const QString text = line->text();
    QMetaObject::invokeMethod(
        this,
        [this, index, text] {
            if (QTreeWidgetItem* edited = itemFromIndex(index))
                emit EditCommitted(edited, text);
        },
        Qt::QueuedConnection);
}

void CSiteTree::startDrag(Qt::DropActions)
{
    // The drop moves the item itself; the drag only carries the pointer, so nothing is removed
    // when it ends.
    m_dragged = currentItem();
    if (!m_dragged)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData({currentIndex()}));
    drag->setPixmap(m_dragged->icon(0).pixmap(style()->pixelMetric(QStyle::PM_SmallIconSize)));
    // exec blocks, with events still running, until the drop ends; dropEvent does the move in the
    // meantime.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // Clearing m_dragged makes the drag events refuse anything until the next drag from this tree.
    m_dragged = nullptr;
    m_scrollTimer.stop();
}

void CSiteTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that started in this tree are accepted; drags from other widgets or programs are
    // refused.
    if (event->source() == this && m_dragged)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSiteTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this || !m_dragged) {
        event->ignore();
        return;
    }
    const int y = event->position().toPoint().y();
    // Example: in a viewport 300 high, y = 10 scrolls up (-1), y = 290 scrolls down (1), and
    // anything between stops the scrolling.
    m_scrollDirection = y < kScrollMargin ? -1 : (y > viewport()->height() - kScrollMargin ? 1 : 0);
    // The timer is started only once and not restarted on every move, so the ticks keep a regular
    // interval.
    if (m_scrollDirection != 0 && !m_scrollTimer.isActive())
        m_scrollTimer.start();
    else if (m_scrollDirection == 0)
        m_scrollTimer.stop();
    // Over empty space itemAt gives null, so CanDrop refuses the drop.
    if (CanDrop(m_dragged, itemAt(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSiteTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_scrollTimer.stop();
    QTreeWidget::dragLeaveEvent(event);
}

void CSiteTree::dropEvent(QDropEvent* event)
{
    m_scrollTimer.stop();
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* target = itemAt(pos);
    // A drop in the lower half of a site's row places the item after that site.
    const bool after = target && pos.y() >= visualItemRect(target).center().y();
    // A drop onto empty space or a refused target is ignored, and nothing moves.
    if (event->source() == this && MoveItem(m_dragged, target, after))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSiteTree::ScrollStep()
{
    // Each tick moves one single step in the current direction; the scroll bar stops at its range
    // ends.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + m_scrollDirection * verticalScrollBar()->singleStep());
}
