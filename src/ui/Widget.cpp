/*
 * Implements event routing for the owner-drawn base widget and scroll-bar handling for its
 * scrollable variant. CWidget::event turns Enter and Leave into the hover flag plus
 * OnHoverChanged, answers tooltip requests from the registered areas, and hands notification
 * events to OnNotification. All other events go to QWidget. CScrollableWidget owns two child
 * scroll bars. It recomputes their visibility, geometry and ranges when the content size or widget
 * size changes, and repaints on every scroll value change.
 */
#include "ui/Widget.h"

#include "ui/WindowLists.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWheelEvent>

CWidget::CWidget(QWidget* parent)
    : QWidget(parent)
{
    // Mouse tracking delivers move events without a pressed button, which subclasses need for
    // hover highlights.
    setMouseTracking(true);
}

QString CWidget::ToolTipAt(const QPoint& point) const
{
    // Areas are searched in the order added, so where two overlap the earlier one wins.
    for (const sToolTipArea& area : m_toolTipAreas)
        if (area.area.contains(point))
            return area.text;
    return {};
}

void CWidget::OnHoverChanged(bool /*hovered*/)
{
    update();
}

void CWidget::OnNotification(sNotification& /*notification*/) {}

bool CWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_hovered = true;
        OnHoverChanged(true);
        break;
    case QEvent::Leave:
        m_hovered = false;
        OnHoverChanged(false);
        break;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // True even for an empty text, so QWidget does not show its own toolTip property; hideText
        // removes a tooltip left from another area.
        return true;
    }
    default:
        // The notification event type is not a constant, so it cannot be a case label.
        if (event->type() == CNotificationEvent::EventType()) {
            OnNotification(static_cast<CNotificationEvent*>(event)->Notification());
            return true;
        }
        break;
    }
    return QWidget::event(event);
}

CScrollableWidget::CScrollableWidget(QWidget* parent)
    : CWidget(parent)
    , m_horizontal(new QScrollBar(Qt::Horizontal, this))
    , m_vertical(new QScrollBar(Qt::Vertical, this))
{
    // qOverload picks the parameterless update among its overloads.
    connect(m_horizontal, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_vertical, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    UpdateScrollBars();
}

void CScrollableWidget::SetContentSize(const QSize& size)
{
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    UpdateScrollBars();
}

QRect CScrollableWidget::Viewport() const
{
    QRect area = rect();
    if (m_vertical->isVisible())
        area.setRight(area.right() - m_vertical->sizeHint().width());
    if (m_horizontal->isVisible())
        area.setBottom(area.bottom() - m_horizontal->sizeHint().height());
    return area;
}

void CScrollableWidget::SetScrollOffset(const QPoint& offset)
{
    m_horizontal->setValue(offset.x());
    m_vertical->setValue(offset.y());
}

bool CScrollableWidget::Scroll(Qt::Orientation orientation, QAbstractSlider::SliderAction action)
{
    QScrollBar* bar = orientation == Qt::Vertical ? m_vertical : m_horizontal;
    if (bar->isHidden())
        return false;
    bar->triggerAction(action);
    return true;
}

void CScrollableWidget::resizeEvent(QResizeEvent* event)
{
    CWidget::resizeEvent(event);
    UpdateScrollBars();
}

void CScrollableWidget::wheelEvent(QWheelEvent* event)
{
    // Ignored so a parent can scroll instead.
    if (m_vertical->isHidden()) {
        event->ignore();
        return;
    }
    // One wheel notch is 120; integer division drops smaller deltas (60 gives 0). Each notch moves
    // 3 single steps, 60 pixels, and positive deltas scroll up; setValue clamps to the range.
    const int steps = event->angleDelta().y() / 120;
    m_vertical->setValue(m_vertical->value() - steps * m_vertical->singleStep() * 3);
    event->accept();
}

void CScrollableWidget::UpdateScrollBars()
{
    const int barWidth = m_vertical->sizeHint().width();
    const int barHeight = m_horizontal->sizeHint().height();
    // Showing one bar narrows the other direction, so decide both from the full size first.
    bool needVertical = m_contentSize.height() > height();
    const bool needHorizontal = m_contentSize.width() > width() - (needVertical ? barWidth : 0);
    // Example: a 200x100 widget with 15-pixel bars and 190x110 content. The vertical bar is
    // needed, which leaves 185 pixels of width, so the horizontal bar is also needed (190 > 185),
    // and 110 > 85 confirms the vertical one.
    needVertical = m_contentSize.height() > height() - (needHorizontal ? barHeight : 0);
    const int viewWidth = width() - (needVertical ? barWidth : 0);
    const int viewHeight = height() - (needHorizontal ? barHeight : 0);

    m_vertical->setVisible(needVertical);
    m_horizontal->setVisible(needHorizontal);
    // Geometry is set even for hidden bars, and Viewport subtracts the same sizeHint sizes, so
    // both agree.
    m_vertical->setGeometry(width() - barWidth, 0, barWidth, viewHeight);
    m_horizontal->setGeometry(0, height() - barHeight, viewWidth, barHeight);
    // The range is the overflow beyond the view (never negative); a page step of at least 1 keeps
    // the bar valid for an empty view.
    m_vertical->setRange(0, std::max(0, m_contentSize.height() - viewHeight));
    m_vertical->setPageStep(std::max(1, viewHeight));
    m_vertical->setSingleStep(20);
    m_horizontal->setRange(0, std::max(0, m_contentSize.width() - viewWidth));
    m_horizontal->setPageStep(std::max(1, viewWidth));
    m_horizontal->setSingleStep(20);
}
