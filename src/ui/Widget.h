#pragma once

#include "base/Notifications.h"

#include <QList>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QWidget>

// The base of the program's owner-drawn controls: tooltip areas (parts of the widget with
// their texts) and hover tracking (on when the pointer enters, off when it leaves).
class CWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CWidget(QWidget* parent = nullptr);

    bool IsHovered() const { return m_hovered; }
    // The tooltip text of the area that contains the point (empty outside every area).
    QString ToolTipAt(const QPoint& point) const;

protected:
    void ClearToolTipAreas() { m_toolTipAreas.clear(); }
    void AddToolTipArea(const QRect& area, const QString& text) { m_toolTipAreas.append({area, text}); }

    virtual void OnHoverChanged(bool hovered);
    virtual void OnNotification(sNotification& notification);
    bool event(QEvent* event) override;

private:
    struct sToolTipArea
    {
        QRect area;
        QString text;
    };
    QList<sToolTipArea> m_toolTipAreas;
    bool m_hovered = false;
};

// A widget whose content may be larger than the widget: scroll bars appear where needed and
// the wheel scrolls vertically.
class CScrollableWidget : public CWidget
{
    Q_OBJECT
public:
    explicit CScrollableWidget(QWidget* parent = nullptr);

    // The size of the whole content; the scroll bars follow it.
    void SetContentSize(const QSize& size);
    QPoint ScrollOffset() const { return {m_horizontal->value(), m_vertical->value()}; }
    // Scrolls so that the content point is at the top left (within the scroll ranges).
    void SetScrollOffset(const QPoint& offset);
    // One scroll command (line or page step); false when there is no scroll bar that way.
    bool Scroll(Qt::Orientation orientation, QAbstractSlider::SliderAction action);
    // The part of the widget that shows the content (without the scroll bars).
    QRect Viewport() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollBars();

    QScrollBar* m_horizontal;
    QScrollBar* m_vertical;
    QSize m_contentSize;
};
