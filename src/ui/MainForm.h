#pragma once

#include "ui/WidgetTab.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QStackedWidget;
class CDevice;
class CScreen;
class CScreenSite;
class CWidGetDeviceCombo;
class CSite;

// The content of a main window: the tab bar across the top, the device bar below it (hidden
// while the site overview is shown) and the shown screen filling the rest. All eight screens
// are created with the form and hidden, not destroyed, when another tab is chosen.
class CMainForm : public QWidget
{
    Q_OBJECT
public:
    CMainForm(CSite* site, int startScreen, QWidget* parent = nullptr);

    CWidgetTab* Tab() const { return m_tab; }
    CScreen* Screen(int kind) const;
    CScreen* CurrentScreen() const;
    CScreenSite* SiteScreen() const;
    int CurrentKind() const { return m_current; }
    bool DeviceBarVisible() const;
    CWidGetDeviceCombo* DeviceCombo() const { return m_deviceChoice; }
    QComboBox* DeviceChoice() const;

    void SelectScreen(int kind);
    // Fills the device choice: "Alle <DEVICES_NAME>" first in all-devices mode, then the
    // devices; selected is the chosen entry (nullptr: all devices).
    void SetDeviceChoice(const QList<CDevice*>& devices, bool allDevicesMode, const CDevice* selected);

signals:
    void ScreenSelected(int kind);
    // A device was chosen in the device choice; nullptr for "Alle <DEVICES_NAME>".
    void DeviceChosen(CDevice* device);

private:
    CWidgetTab* m_tab;
    QWidget* m_deviceBar;
    CWidGetDeviceCombo* m_deviceChoice;
    QStackedWidget* m_stack;
    QList<CScreen*> m_screens;
    int m_current = -1;
};
