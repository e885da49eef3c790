#pragma once

#include "ui/Screen.h"
#include "ui/Widget.h"

#include <QTimer>

class CDevice;
class CSite;
class QLabel;

// The site overview table: a header row and one row per device in site order with name,
// Messwerk-Nr, state, flow and switch icons; rows alternate white and light grey and the row
// under the pointer is highlighted. Redrawn every second; a click chooses the row's device.
class CWidgetSiteContent : public CScrollableWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;

    explicit CWidgetSiteContent(QWidget* parent = nullptr);

    void SetSite(CSite* site);
    // The device of the row at a point (nullptr on the header or below the last row).
    CDevice* DeviceAt(const QPoint& point) const;
    // The row's texts as drawn: name, Messwerk-Nr, state tooltip, flow, switch tooltips.
    QStringList RowTexts(int row) const;
    // "%5u" of the number, or "  ???" when there is none.
    static QString MesswerkText(const CDevice& device);
    static bool MesswerkDeviates(const CDevice& device);

signals:
    void DeviceClicked(CDevice* device);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void OnHoverChanged(bool hovered) override;
    void OnNotification(sNotification& notification) override;

private:
    void Refresh();
    int RowAt(const QPoint& point) const;
    QList<int> ColumnWidths() const;
    QFont HeaderFont() const;

    CSite* m_site = nullptr;
    int m_hoverRow = -1;
    QTimer m_timer;
};

// The site overview screen: the title with the site name, the client and location lines
// right-aligned under it, and the table.
class CScreenSite : public CScreen
{
    Q_OBJECT
public:
    explicit CScreenSite(CSite* site, QWidget* parent = nullptr);

    CWidgetSiteContent* Content() const { return m_content; }
    void Activate() override;
    bool ScrollCommand(Qt::Orientation orientation, QAbstractSlider::SliderAction action) override;

signals:
    void DeviceClicked(CDevice* device);

protected:
    void OnNotification(sNotification& notification) override;

private:
    void UpdateHeading();

    CSite* m_site;
    QLabel* m_client;
    QLabel* m_location;
    CWidgetSiteContent* m_content;
};
