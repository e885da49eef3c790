/*
 * Lays out, paints and handles clicks for the screen tab bar. Tabs run from the left. At the right
 * sit a login item and, when not all tabs fit, an overflow button whose menu offers the cut-off
 * tabs and, if hidden too, the login item. Relayout computes every rectangle and tooltip area and
 * must run after width, login or language changes; resizeEvent, SetLogin and OnNotification call
 * it. Painting, hit tests and the menus only read those rectangles, where a null rectangle means
 * not shown. Clicks only emit signals; the highlight changes only through SetCurrent.
 */
#include "ui/WidgetTab.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "ui/Skin.h"
#include "ui/UiTexts.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int kIconSize = 20;
constexpr int kPadding = 8;
constexpr int kGap = 5;
constexpr int kHeight = 34;
// The overflow button has an icon but no text: 20 + 2 x 8 = 36 pixels.
constexpr int kOverflowWidth = kIconSize + 2 * kPadding;

// Indexed by screen. The entry without a name is at the errors screen's position, whose icon
// TabIcon chooses from the site state instead.
const char* const kTabIcons[CWidgetTab::kTabCount] = {"site", "dashboard", "values", "lists",
                                                      "plots", "logs", nullptr, "status"};

} // namespace

CWidgetTab::CWidgetTab(QWidget* parent)
    : CWidget(parent)
{
    // The ignored horizontal policy lets the layout give less than sizeHint, which is what brings
    // the overflow button into play.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

void CWidgetTab::SetCurrent(int screen)
{
    // Not range-checked: a value matching no screen simply highlights no tab.
    m_current = screen;
    update();
}

void CWidgetTab::SetSiteState(eSiteState state)
{
    if (state == m_siteState)
        return;
    m_siteState = state;
    update();
}

void CWidgetTab::SetLogin(const QString& levelText, const QString& userName, bool enabled)
{
    m_levelText = levelText;
    m_userName = userName;
    m_loginEnabled = enabled;
    Relayout();
}

QIcon CWidgetTab::TabIcon(int screen) const
{
    // Every state not listed, Ok included, falls through to the ok icon.
    if (screen != SCREEN_ERRORS)
        return Skin::Icon(QString::fromLatin1(kTabIcons[screen]));
    switch (m_siteState) {
    case eSiteState::NoConnection:
        return Skin::Icon(QStringLiteral("state_noconnection"));
    case eSiteState::Error:
        return Skin::Icon(QStringLiteral("state_error"));
    case eSiteState::Ok:
        break;
    }
    return Skin::Icon(QStringLiteral("state_ok"));
}

int CWidgetTab::TabWidth(int screen) const
{
    // The text number is TXT_UI_SCREEN_SITE plus the screen, so the screen texts must stay
    // consecutive; the width is 41 pixels plus the text width.
    return kPadding + kIconSize + kGap + fontMetrics().horizontalAdvance(LoadUiText(TXT_UI_SCREEN_SITE + screen)) +
           kPadding;
}

int CWidgetTab::LoginWidth() const
{
    return kPadding + kIconSize + kGap + fontMetrics().horizontalAdvance(m_levelText) + kPadding;
}

QSize CWidgetTab::sizeHint() const
{
    // The preferred width fits every tab and the login item, with no overflow button.
    int width = LoginWidth();
    for (int screen = 0; screen < kTabCount; ++screen)
        width += TabWidth(screen);
    return {width, kHeight};
}

void CWidgetTab::Relayout()
{
    const int loginWidth = LoginWidth();
    int needed = loginWidth;
    for (int screen = 0; screen < kTabCount; ++screen)
        needed += TabWidth(screen);
    // The overflow button appears only when tabs and login together exceed the width. The login
    // item hides only when even the overflow button plus login no longer fit.
    m_overflowVisible = needed > width();
    m_loginHidden = m_overflowVisible && width() < kOverflowWidth + loginWidth;

    int right = width();
    if (!m_loginHidden) {
        m_loginRect = QRect(right - loginWidth, 0, loginWidth, kHeight);
        right -= loginWidth;
    } else {
        m_loginRect = QRect();
    }
    if (m_overflowVisible) {
        m_overflowRect = QRect(right - kOverflowWidth, 0, kOverflowWidth, kHeight);
        right -= kOverflowWidth;
    } else {
        m_overflowRect = QRect();
    }
    int left = 0;
    bool fits = true;
    // Once one tab fails to fit, every later tab is hidden as well. Example: with 200 pixels free
    // and tabs 90, 90, 60 wide, the third would end at 240 and goes to the overflow menu, so the
    // bar and menu keep screen order.
    for (int screen = 0; screen < kTabCount; ++screen) {
        const int tabWidth = TabWidth(screen);
        fits = fits && left + tabWidth <= right;
        m_tabRects[screen] = fits ? QRect(left, 0, tabWidth, kHeight) : QRect();
        left += tabWidth;
    }

    // Rebuilt on each layout so no tooltip stays on a rectangle that moved or vanished.
    ClearToolTipAreas();
    if (!m_loginRect.isNull() && !m_userName.isEmpty())
        AddToolTipArea(m_loginRect, m_userName);
    if (m_overflowVisible)
        AddToolTipArea(m_overflowRect, LoadUiText(TXT_UI_MORE) + QStringLiteral("..."));
    update();
}

QList<int> CWidgetTab::HiddenTabs() const
{
    QList<int> hidden;
    for (int screen = 0; screen < kTabCount; ++screen)
        if (m_tabRects[screen].isNull())
            hidden.append(screen);
    return hidden;
}

std::unique_ptr<QMenu> CWidgetTab::BuildOverflowMenu()
{
    // Parented to the bar; the caller's unique_ptr deletes it after exec returns.
    auto menu = std::make_unique<QMenu>(this);
    for (int screen : HiddenTabs()) {
        QAction* action = menu->addAction(TabIcon(screen), LoadUiText(TXT_UI_SCREEN_SITE + screen));
        connect(action, &QAction::triggered, this, [this, screen] { emit TabClicked(screen); });
    }
    if (m_loginHidden) {
        QAction* action = menu->addAction(Skin::Icon(QStringLiteral("login")), m_levelText);
        // Shown disabled while login is off; ActivateLogin checks the flag again.
        action->setEnabled(m_loginEnabled);
        action->setToolTip(m_userName);
        connect(action, &QAction::triggered, this, &CWidgetTab::ActivateLogin);
    }
    return menu;
}

void CWidgetTab::ActivateLogin()
{
    if (m_loginEnabled)
        emit LoginClicked();
}

int CWidgetTab::TabAt(const QPoint& point) const
{
    // Hidden tabs have null rectangles, which contain no point, so they are never hit.
    for (int screen = 0; screen < kTabCount; ++screen)
        if (m_tabRects[screen].contains(point))
            return screen;
    return -1;
}

void CWidgetTab::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Skin::kTabBarBackground);
    const auto drawItem = [&](const QRect& area, const QIcon& icon, const QString& text, bool highlighted, bool enabled) {
        // The current tab's highlight wins over hover, and hover shows only on enabled items while
        // the pointer is inside the widget.
        if (highlighted)
            painter.fillRect(area, Skin::kTabHighlight);
        else if (enabled && IsHovered() && area.contains(m_mouse))
            painter.fillRect(area, Skin::kTabHover);
        const QRect iconRect(area.left() + kPadding, area.center().y() - kIconSize / 2, kIconSize, kIconSize);
        icon.paint(&painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        painter.setPen(enabled ? Skin::kTabText : Skin::kMenuDisabledText);
        painter.drawText(area.adjusted(kPadding + kIconSize + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    for (int screen = 0; screen < kTabCount; ++screen)
        if (!m_tabRects[screen].isNull())
            drawItem(m_tabRects[screen], TabIcon(screen), LoadUiText(TXT_UI_SCREEN_SITE + screen), screen == m_current,
                     true);
    if (m_overflowVisible)
        drawItem(m_overflowRect, Skin::Icon(QStringLiteral("more")), QString(), false, true);
    if (!m_loginRect.isNull())
        drawItem(m_loginRect, Skin::Icon(QStringLiteral("login")), m_levelText, false, m_loginEnabled);
}

void CWidgetTab::resizeEvent(QResizeEvent* event)
{
    CWidget::resizeEvent(event);
    Relayout();
}

void CWidgetTab::mouseMoveEvent(QMouseEvent* event)
{
    // The whole bar repaints so the previously hovered item loses its highlight.
    m_mouse = event->position().toPoint();
    update();
    CWidget::mouseMoveEvent(event);
}

void CWidgetTab::OnHoverChanged(bool hovered)
{
    // Parks the pointer outside every item so nothing stays hovered after leaving.
    if (!hovered)
        m_mouse = QPoint(-1, -1);
    update();
}

void CWidgetTab::mousePressEvent(QMouseEvent* event)
{
    // Only the left button acts here; right clicks reach contextMenuEvent.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    if (const int screen = TabAt(point); screen >= 0)
        emit TabClicked(screen);
    else if (m_loginRect.contains(point))
        ActivateLogin();
    else if (m_overflowRect.contains(point)) {
        const std::unique_ptr<QMenu> menu = BuildOverflowMenu();
        // exec blocks until the menu closes, and it opens at the overflow button's lower left
        // corner.
        menu->exec(mapToGlobal(m_overflowRect.bottomLeft()));
    }
}

void CWidgetTab::contextMenuEvent(QContextMenuEvent* event)
{
    const int screen = TabAt(event->pos());
    // Only visible tabs offer the menu; the login item, the overflow button and empty space do
    // not.
    if (screen < 0)
        return;
    QMenu menu(this);
    QAction* open = menu.addAction(LoadUiText(TXT_UI_OPEN_IN_NEW_WINDOW));
    if (menu.exec(event->globalPos()) == open)
        emit OpenInNewWindow(screen);
}

void CWidgetTab::OnNotification(sNotification& notification)
{
    // A language change alters the text widths, and a login change may alter the level text; both
    // need a new layout.
    if (notification.kind == eNotification::LanguageChanged || notification.kind == eNotification::LoginChanged)
        Relayout();
}
