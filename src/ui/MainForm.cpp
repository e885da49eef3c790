#include "ui/MainForm.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "protocols/WidgetStatusDisplay.h"
#include "ui/Screen.h"
#include "ui/UiTexts.h"
#include "views/ScreenCustomLists.h"
#include "views/ScreenLogs.h"
#include "views/ScreenPlots.h"
#include "views/ScreenSite.h"
#include "views/ScreenStatus.h"
#include "views/WidGetDeviceStatus.h"
#include "views/WidgetTrend.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

CMainForm::CMainForm(CSite* site, int startScreen, QWidget* parent)
    : QWidget(parent)
    , m_tab(new CWidgetTab(this))
    , m_deviceBar(new QWidget(this))
    , m_deviceChoice(new QComboBox(m_deviceBar))
    , m_stack(new QStackedWidget(this))
{
    m_deviceChoice->setMinimumContentsLength(20);
    m_deviceChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* barLayout = new QHBoxLayout(m_deviceBar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addWidget(m_deviceChoice);
    barLayout->addStretch();

    // The screens whose content comes with their own views exist here with their frame and
    // title; the dashboard is the scrollable one.
    m_screens.append(new CScreenSite(site, m_stack));
    m_stack->addWidget(m_screens.first());
    for (int kind = SCREEN_DASHBOARD; kind <= SCREEN_STATUS; ++kind) {
        CScreen* screen = kind == SCREEN_DASHBOARD ? new CScreenScrollable(kind, m_stack)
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
    // The dashboard shows the device's status strip and the status display of its parameter check.
    QWidget* dashboard = static_cast<CScreenScrollable*>(m_screens[SCREEN_DASHBOARD])->ScrolledContent();
    auto* dashboardLayout = new QVBoxLayout(dashboard);
    dashboardLayout->addWidget(new CWidGetDeviceStatus(dashboard));
    dashboardLayout->addWidget(new CWidgetStatusDisplay(dashboard), 0, Qt::AlignLeft | Qt::AlignTop);
    // Below them the four trend areas, two by two, starting with the first four trend sets.
    auto* trends = new QGridLayout;
    for (int area = 0; area < CWidgetTrend::kDashboardAreaCount; ++area)
        trends->addWidget(new CWidgetTrend(area, dashboard), area / 2, area % 2);
    dashboardLayout->addLayout(trends);
    dashboardLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tab);
    layout->addWidget(m_deviceBar);
    layout->addWidget(m_stack, 1);

    connect(m_tab, &CWidgetTab::TabClicked, this, &CMainForm::SelectScreen);
    connect(m_deviceChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            emit DeviceChosen(static_cast<CDevice*>(m_deviceChoice->itemData(index).value<void*>()));
    });
    SelectScreen(startScreen < SCREEN_SITE || startScreen > SCREEN_STATUS ? SCREEN_DASHBOARD : startScreen);
}

CScreen* CMainForm::Screen(int kind) const
{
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
    m_filling = true;
    m_deviceChoice->clear();
    if (allDevicesMode)
        m_deviceChoice->addItem(LoadUiText(TXT_UI_ALL_DEVICES), QVariant::fromValue<void*>(nullptr));
    int selectedIndex = 0;
    for (CDevice* device : devices) {
        if (device == selected)
            selectedIndex = m_deviceChoice->count();
        m_deviceChoice->addItem(device->Name(), QVariant::fromValue<void*>(device));
    }
    m_deviceChoice->setCurrentIndex(m_deviceChoice->count() > 0 ? selectedIndex : -1);
    m_filling = false;
}
