/*
 * Builds a main window's content and switches between its screens. The constructor creates the
 * site screen and then one screen per kind from dashboard to status, adding each to the list and
 * the stacked widget in the same order, so a screen kind serves as both its list position and its
 * stack index. SelectScreen keeps the stack, the tab bar, the device bar's visibility and
 * m_current in step, then announces the change. Tab clicks arrive through SelectScreen, and device
 * choices are passed on as DeviceChosen.
 */
#include "ui/MainForm.h"

#include "base/Settings.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "ui/Screen.h"
#include "views/ScreenCustomLists.h"
#include "views/ScreenDashboard.h"
#include "views/ScreenLogs.h"
#include "views/ScreenPlots.h"
#include "views/ScreenSite.h"
#include "views/ScreenStatus.h"
#include "views/WidGetDeviceCombo.h"
#include "views/WidGetDeviceStatus.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

CMainForm::CMainForm(CSite* site, int startScreen, QWidget* parent)
    : QWidget(parent)
    , m_tab(new CWidgetTab(this))
    , m_deviceBar(new QWidget(this))
    , m_deviceChoice(new CWidGetDeviceCombo(m_deviceBar))
    , m_stack(new QStackedWidget(this))
{
    // The device bar: the device choice, and to its right the device's status strip.
    auto* barLayout = new QHBoxLayout(m_deviceBar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addWidget(m_deviceChoice, 0, Qt::AlignVCenter);
    barLayout->addWidget(new CWidGetDeviceStatus(m_deviceBar), 1);

    // The screens whose content comes with their own views exist here with their frame and
    // title; the dashboard is the scrollable one.
    m_screens.append(new CScreenSite(site, m_stack));
    m_stack->addWidget(m_screens.first());
    for (int kind = SCREEN_DASHBOARD; kind <= SCREEN_STATUS; ++kind) {
        CScreen* screen = kind == SCREEN_DASHBOARD ? new CScreenDashboard(m_stack)
                        : kind == SCREEN_VALUES    ? new CScreenDeviceValues(site, m_stack)
                        : kind == SCREEN_LISTS     ? new CScreenCustomLists(site, m_stack)
                        : kind == SCREEN_LOGS && site ? new CScreenLogs(site, site->Catalog(), m_stack)
                        : kind == SCREEN_PLOTS     ? new CScreenPlots(site, m_stack)
                        : kind == SCREEN_ERRORS    ? new CScreenErrors(site, m_stack)
                        : kind == SCREEN_STATUS    ? new CScreenStatus(site, m_stack)
                                                   : new CScreen(kind, m_stack);
        m_screens.append(screen);
        m_stack->addWidget(screen);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tab);
    layout->addWidget(m_deviceBar);
    layout->addWidget(m_stack, 1);

    connect(m_tab, &CWidgetTab::TabClicked, this, &CMainForm::SelectScreen);
    connect(m_deviceChoice, &CWidGetDeviceCombo::DeviceChosen, this, &CMainForm::DeviceChosen);
    // Any start screen outside site..status opens the dashboard; because m_current starts at -1,
    // this first call never returns early.
    SelectScreen(startScreen < SCREEN_SITE || startScreen > SCREEN_STATUS ? SCREEN_DASHBOARD : startScreen);
}

CScreen* CMainForm::Screen(int kind) const
{
    // QList::value gives nullptr for a kind outside the list, which lets SelectScreen refuse
    // unknown kinds and makes CurrentScreen nullptr before the first selection.
    return m_screens.value(kind);
}

CScreenSite* CMainForm::SiteScreen() const
{
    return static_cast<CScreenSite*>(m_screens.first());
}

CScreen* CMainForm::CurrentScreen() const
{
    return Screen(m_current);
}

bool CMainForm::DeviceBarVisible() const
{
    return !m_deviceBar->isHidden();
}

void CMainForm::SelectScreen(int kind)
{
    // Reselecting the shown screen does nothing, so Activate and ScreenSelected run only on a real
    // change.
    if (kind == m_current || !Screen(kind))
        return;
    m_current = kind;
    m_stack->setCurrentIndex(kind);
    m_tab->SetCurrent(kind);
    m_deviceBar->setVisible(kind != SCREEN_SITE);
    Screen(kind)->Activate();
    emit ScreenSelected(kind);
}

void CMainForm::SetDeviceChoice(const QList<CDevice*>& devices, bool allDevicesMode, const CDevice* selected)
{
    m_deviceChoice->Fill(devices, allDevicesMode, selected);
}

QComboBox* CMainForm::DeviceChoice() const
{
    return m_deviceChoice->Choice();
}
