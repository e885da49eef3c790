/*
 * Builds the error and status screens on one base. The constructor puts the given grid into the
 * right panel and titles it from the stored text number. Activation refreshes the grid, and
 * notifications of language, device choice, login or visibility redraw it. The two derived screens
 * differ only in kind, title text and the grid class they create for the site.
 */
#include "views/ScreenStatus.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "views/GridBits.h"
#include "views/ViewsTexts.h"

#include <QLayout>

CScreenBits::CScreenBits(int kind, int titleText, CGridBits* grid, QWidget* parent)
    : CScreen(kind, parent)
    , m_titleText(titleText)
    , m_grid(grid)
{
    RightPanel()->Content()->layout()->addWidget(m_grid);
    SetTitle();
}

void CScreenBits::Activate()
{
    CScreen::Activate();
    m_grid->Refresh();
}

void CScreenBits::SetTitle()
{
    RightPanel()->SetTitle(LoadUiText(m_titleText));
}

void CScreenBits::OnNotification(sNotification& notification)
{
    CScreen::OnNotification(notification);
    switch (notification.kind) {
    case eNotification::LanguageChanged:
        SetTitle();
        // Header texts are set before the refresh, so the redrawn grid shows the new language
        // throughout.
        m_grid->SetHeaderTexts();
        m_grid->Refresh();
        break;
    case eNotification::DeviceSelected:
    case eNotification::LoginChanged:
    case eNotification::VisibilityChanged:
        // A deleted device leaves at the next tick, once the window has chosen another.
        m_grid->Refresh();
        break;
    default:
        break;
    }
}

CScreenErrors::CScreenErrors(CSite* site, QWidget* parent)
    : CScreenBits(SCREEN_ERRORS, TXT_VIEW_ERRORS_AND_WARNINGS, new CGridErrors(site), parent)
{
}

CScreenStatus::CScreenStatus(CSite* site, QWidget* parent)
    : CScreenBits(SCREEN_STATUS, TXT_VIEW_STATUS, new CGridStatus(site), parent)
{
}
