/*
 * A painted list of header and item rows on CScrollableWidget, with marker icons in front of item
 * texts. SetRows replaces the rows, works out the content size and resets the current and hover
 * rows. paintEvent draws only the rows inside the viewport. The mouse handlers track the hovered
 * row and choose item rows through ChooseRow, where an optional guard can refuse a change of the
 * current row.
 */
#include "ui/SparkHoverList.h"

#include "ui/Skin.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTextPadding = 6;
constexpr int kMarkerSize = 16;
constexpr int kMarkerStep = kMarkerSize + 2;
}

CSparkHoverList::CSparkHoverList(QWidget* parent)
    : CScrollableWidget(parent)
{
    // At least two rows stay visible.
    setMinimumHeight(2 * kRowHeight);
}

void CSparkHoverList::SetRows(QList<sRow> rows)
{
    m_rows = std::move(rows);
    // Old row indexes mean nothing in the new list, so the current and hover rows are cleared.
    m_current = -1;
    m_hoverRow = -1;
    const QFontMetrics metrics(font());
    m_markerColumns = 0;
    for (const sRow& row : m_rows)
        m_markerColumns = std::max(m_markerColumns, int(row.markers.size()));
    int width = 0;
    for (const sRow& row : m_rows)
        width = std::max(width, metrics.horizontalAdvance(row.text) + 2 * kTextPadding + m_markerColumns * kMarkerStep);
    SetContentSize(QSize(width, int(m_rows.size()) * kRowHeight));
    update();
}

bool CSparkHoverList::IsChoosable(int row) const
{
    // Only item rows can be current; header rows and out-of-range indexes cannot.
    return row >= 0 && row < m_rows.size() && m_rows[row].kind == ROW_ITEM;
}

void CSparkHoverList::SetCurrentRow(int row)
{
    // Any row that cannot be chosen clears the current row.
    m_current = IsChoosable(row) ? row : -1;
    if (m_current >= 0) {
        const int top = m_current * kRowHeight;
        const QPoint offset = ScrollOffset();
        const int viewHeight = Viewport().height();
        // Scrolls as little as needed: a row above the view becomes its top row, and a row below
        // it becomes its bottom row. Example: if kRowHeight were 20, row 10 in a 100-high view at
        // offset 0 would move the offset to 120.
        if (top < offset.y())
            SetScrollOffset({offset.x(), top});
        else if (top + kRowHeight > offset.y() + viewHeight)
            SetScrollOffset({offset.x(), top + kRowHeight - viewHeight});
    }
    update();
}

bool CSparkHoverList::ChooseRow(int row)
{
    if (!IsChoosable(row))
        return false;
    // The guard is asked only when the current row would change. Choosing the current row again
    // emits RowChosen without asking. A refusal leaves everything unchanged.
    if (row != m_current && m_guard && !m_guard(row))
        return false;
    SetCurrentRow(row);
    emit RowChosen(row);
    return true;
}

int CSparkHoverList::RowAt(const QPoint& point) const
{
    if (!Viewport().contains(point))
        return -1;
    // The content row is the point's y plus the vertical scroll offset, divided by the row height.
    // Points below the last row give -1.
    const int row = (point.y() + ScrollOffset().y()) / kRowHeight;
    return row < m_rows.size() ? row : -1;
}

void CSparkHoverList::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect view = Viewport();
    // The clip keeps partly visible rows from painting outside the viewport.
    painter.setClipRect(view);
    painter.fillRect(view, Skin::kPanelBackground);
    const QPoint offset = ScrollOffset();
    QFont bold = font();
    bold.setBold(true);
    // Painting starts at the first row that is at least partly visible, and the loop stops at the
    // first row that starts below the viewport.
    const int first = offset.y() / kRowHeight;
    for (int row = first; row < m_rows.size(); ++row) {
        const QRect line(view.left(), row * kRowHeight - offset.y(), view.width(), kRowHeight);
        if (line.top() > view.bottom())
            break;
        const sRow& entry = m_rows[row];
        QColor text = Skin::kTabText;
        // Header rows are always shaded; they never get the current or hover colour.
        if (entry.kind == ROW_HEADER) {
            painter.fillRect(line, Skin::kRowAlternate);
        } else if (row == m_current) {
            painter.fillRect(line, Skin::kTitleBackground);
            text = Skin::kTitleText;
        } else if (row == m_hoverRow && entry.kind == ROW_ITEM) {
            painter.fillRect(line, Skin::kRowHover);
        }
        // The text and markers move left with the horizontal scroll.
        int left = kTextPadding - offset.x();
        if (entry.kind == ROW_ITEM) {
            for (qsizetype marker = 0; marker < entry.markers.size(); ++marker) {
                const QRect place(line.left() + left + int(marker) * kMarkerStep, line.center().y() - kMarkerSize / 2,
                                  kMarkerSize, kMarkerSize);
                entry.markers[marker].paint(&painter, place);
            }
            // Every item skips the full marker width, even with fewer markers, so all texts start
            // in the same column.
            left += m_markerColumns * kMarkerStep;
        }
        painter.setFont(entry.kind == ROW_HEADER ? bold : font());
        painter.setPen(text);
        painter.drawText(line.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    }
}

void CSparkHoverList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint());
    if (row != m_hoverRow) {
        m_hoverRow = row;
        update();
    }
    CScrollableWidget::mouseMoveEvent(event);
}

void CSparkHoverList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ChooseRow(RowAt(event->position().toPoint()));
    CScrollableWidget::mousePressEvent(event);
}

void CSparkHoverList::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = RowAt(event->pos());
    // The context menu is offered only for item rows, and it does not change the current row.
    if (IsChoosable(row))
        emit ContextMenuRequested(row, event->globalPos());
}

void CSparkHoverList::OnHoverChanged(bool hovered)
{
    // When the pointer leaves the list, the hover row is cleared so that no row stays highlighted.
    if (!hovered)
        m_hoverRow = -1;
    CScrollableWidget::OnHoverChanged(hovered);
}
