#pragma once

#include "ui/Screen.h"
#include "views/ValueFilter.h"

#include <QTimer>

class CDevice;
class CGridValues;
class CListValues;
class CSite;
class QLabel;
class QLineEdit;

// The "Werte" and "Listen" screens: the search field "Filter" and the list panel on the left,
// the value grid on the right. The panel is refilled for the window's device, its login level
// and the search text (500 ms after the last key); the chosen list goes into the grid. The
// header shows the grid's title (a marker instead of the device when the list shows several
// devices) and the recording button with the elapsed time.
class CScreenValues : public CScreen
{
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 500;

    // Icon buttons of the screen header.
    enum eButton : int {
        BUTTON_DELETE_LIST, // left panel ("Listen")
        BUTTON_NEW_LIST,
        BUTTON_DEFAULT_LIST,
        BUTTON_EDIT_LIST, // right area ("Listen")
        BUTTON_RECORD,
    };

    CDevice* Device() const { return m_device; }
    CListValues* Panel() const { return m_panel; }
    CGridValues* Grid() const { return m_grid; }
    QLineEdit* SearchField() const { return m_search; }
    QLabel* SearchLabel() const { return m_searchLabel; }

    // The first activation fills the panel for the window's current device.
    void Activate() override;
    // "filter" (the search text) and, with a chosen list or group, "selectedlist" (its title or
    // key); restored, the list is chosen at the next fill that shows it.
    void SaveState(xmlNodePtr element) const override;
    void RestoreState(xmlNodePtr element) override;

    // Shows another device: a full refill and the list set into the grid again.
    void SetDevice(CDevice* device);
    // The filter of the search text, the "UseMacroForFiltering" setting and the login level.
    sValueFilter CurrentFilter() const;

protected:
    CScreenValues(int kind, CSite* site, CListValues* panel, int panelTitle, QWidget* parent);

    void OnNotification(sNotification& notification) override;
    // Enabled states, texts and icons of the header.
    virtual void UpdateCommands();
    // Fills the panel again (nothing before the first activation).
    void RefillPanel(bool full);
    // A full refill whose chosen list is set into the grid again (new device, login, ...).
    void RefillAndShow();
    // A refill for a new search text or setting: the grid changes only when another list is
    // chosen now.
    void RefillForSearch();
    // Shows a list in the grid (nullptr: none).
    void ShowList(const sValueList* list);
    bool Recording() const;
    CSite* Site() const { return m_site; }
    void UpdateTexts();

private:
    // The device the main window shows, else the site's first device.
    void OnRecordClicked();

    CSite* m_site;
    CDevice* m_device = nullptr;
    CListValues* m_panel;
    CGridValues* m_grid;
    QLabel* m_searchLabel;
    QLineEdit* m_search;
    int m_panelTitle;
    QTimer m_searchTimer;
    QTimer m_durationTimer;
    bool m_filled = false; // the screen was shown once: from then on it keeps its content current
};

// "Werte": every value of the device, grouped by the columns of its menu.
class CScreenDeviceValues final : public CScreenValues
{
    Q_OBJECT
public:
    explicit CScreenDeviceValues(CSite* site, QWidget* parent = nullptr);
};
