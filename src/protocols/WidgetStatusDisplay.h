#pragma once

#include "ui/Widget.h"

#include <QPointer>
#include <QTimer>

class CDevice;

// The dashboard's status display of the device's parameter check: title "Statusanzeige",
// heading "Konfiguration", an icon by the check's state and the check's text. A left click on the
// icon shows the whole text, a right click offers "neue cfg-Datei erzeugen" (Configurator and
// above) and "neue Prüfung". A device's check starts by itself the first time the display shows
// the device online.
class CWidgetStatusDisplay : public CWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    explicit CWidgetStatusDisplay(QWidget* parent = nullptr);

    void SetDevice(CDevice* device);
    CDevice* Device() const { return m_device; }
    // The text the display shows now.
    QString ShownText() const;
    // The icon's area, where the clicks go.
    QRect IconRect() const;

    // The context menu's commands.
    void CreateReference();
    void NewCheck();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void OnNotification(sNotification& notification) override;
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void ShowWholeText();
    void ShowMenu(const QPoint& globalPosition);
    // The device of the main window around the display, when it has one.

    CDevice* m_device = nullptr;
    bool m_autoStarted = false;
    QMetaObject::Connection m_checkConnection; // to the shown device's check
    QTimer m_refresh;
};
