#pragma once

#include "ui/Widget.h"

#include <QList>
#include <QString>
#include <QTimer>

class CDevice;

// The device status strip of a main window's device bar: on a light grey band the device's
// state ("keine Verbindung", "Fehler" or "OK"), and while it is connected its flow, calibration
// switch and code-word access, each with an icon and a tooltip. It follows the window's device
// and redraws every second; a device fed by the log player shows the log.
class CWidGetDeviceStatus final : public CWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    struct sItem
    {
        QString icon; // name in the program's icon set
        QString text;
        QString toolTip;
    };

    explicit CWidGetDeviceStatus(QWidget* parent = nullptr);

    void SetDevice(CDevice* device);
    CDevice* Device() const { return m_device; }
    // What the strip shows now, left to right.
    const QList<sItem>& Items() const { return m_items; }
    static QList<sItem> ItemsOf(CDevice* device);
    // Takes the device's current state.
    void Refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnNotification(sNotification& notification) override;
    void showEvent(QShowEvent* event) override;

private:
    CDevice* m_device = nullptr;
    QList<sItem> m_items;
    QTimer m_timer;
};
