#pragma once

#include "ui/WidgetTab.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>
#include <QTimer>

class CDevice;
class CMainForm;
class CSite;
class QMenu;

// A main window: menu bar, tab bar, device bar and the shown screen. Several may be open; the
// oldest open one is the application's main window and the program ends with the last one.
class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    // currentDevice: the device shown; allDevicesSelection: a device or nullptr for all devices.
    CMainFrame(CDevice* currentDevice, CDevice* allDevicesSelection, int startScreen);
    ~CMainFrame() override;

    // Opens a main window (placed 10 pixels right and down of the stored placement when others
    // are open). Returns nullptr when the user declines the outdated-firmware question.
    static CMainFrame* Open(CDevice* currentDevice, CDevice* allDevicesSelection, int startScreen);
    // The application's main window: the oldest open main window.
    static CMainFrame* MainWindow();
    static QList<CMainFrame*> MainWindows();
    // Closes every main window (each may refuse); true when all closed.
    static bool CloseAll();
    // The site the windows show (the application's current site).
    static void SetSite(CSite* site);
    static CSite* Site();

    CMainForm* Form() const { return m_form; }
    CDevice* CurrentDevice() const { return m_currentDevice; }
    CDevice* AllDevicesSelection() const { return m_allDevicesSelection; }
    bool AllDevicesMode() const;
    // The device text of the title: the shown device, or "Alle <DEVICES_NAME>".
    QString DeviceText() const;
    // The placement this window started with.
    const sWindowPlacement& StartPlacement() const { return m_placement; }

    // Selects a device (nullptr: all devices, in all-devices mode only).
    void SelectDevice(CDevice* device);
    void Retitle();
    // A COM port disappeared from the system: every serial device on it is logged, marked for
    // reopening and reported to the user.
    void ComPortRemoved(const QString& port);
    // The menu bar's menus, built from scratch each time one opens.
    QList<QMenu*> Menus() const { return m_menus; }

    // "%s - %s - %s - %s" (screen, device, site, program), without the site when it is empty.
    static QString Title(const QString& screen, const QString& device, const QString& site, const QString& program);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool AskOutdatedFirmware();
    // The device the screens show: the all-devices selection (none for "Alle") on a screen of
    // all devices, else the current device.
    CDevice* ShownDevice() const;
    void TellDeviceSelected(CDevice* device);
    void BuildMenuBar();
    void FillMenu(int index, QMenu* menu);
    void OnScreenSelected(int kind);
    void RefreshDeviceChoice();
    void RefreshSiteState();
    void RefreshLogin();
    void StorePlacement();
    void ShowAbout();

    CMainForm* m_form = nullptr;
    CDevice* m_currentDevice;
    CDevice* m_allDevicesSelection;
    sWindowPlacement m_placement;
    bool m_created = false;
    bool m_shownOnce = false;
    QList<QMenu*> m_menus;
    QTimer m_stateTimer;
};
