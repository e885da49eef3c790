#pragma once

#include "ui/SiteState.h"
#include "ui/Widget.h"

#include <QIcon>
#include <QList>
#include <QRect>

#include <memory>

class QMenu;


// The main window's tab bar: one tab per screen (icon and text, the shown one highlighted), the
// login button at the right end and, when the bar is too narrow, the overflow button "Mehr..."
// with a drop-down of what does not fit.
class CWidgetTab : public CWidget
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 8;

    explicit CWidgetTab(QWidget* parent = nullptr);

    void SetCurrent(int screen);
    int Current() const { return m_current; }
    // Redraws only when the state changes.
    void SetSiteState(eSiteState state);
    eSiteState SiteState() const { return m_siteState; }
    // The login button: level text, user name as tooltip, and whether a click can log in.
    void SetLogin(const QString& levelText, const QString& userName, bool enabled);

    // The layout of the current width.
    bool OverflowVisible() const { return m_overflowVisible; }
    QList<int> HiddenTabs() const;
    bool LoginHidden() const { return m_loginHidden; }
    QRect TabRect(int screen) const { return m_tabRects[screen]; }
    QRect OverflowRect() const { return m_overflowRect; }
    // Empty while the login button is hidden in the overflow drop-down.
    QRect LoginRect() const { return m_loginRect; }
    // The drop-down of the overflow button: the hidden tabs, then the login entry if hidden.
    std::unique_ptr<QMenu> BuildOverflowMenu();

    QSize sizeHint() const override;

signals:
    void TabClicked(int screen);
    void OpenInNewWindow(int screen);
    void LoginClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void OnHoverChanged(bool hovered) override;
    void OnNotification(sNotification& notification) override;

private:
    QIcon TabIcon(int screen) const;
    int TabWidth(int screen) const;
    int LoginWidth() const;
    void Relayout();
    int TabAt(const QPoint& point) const;
    void ActivateLogin();

    int m_current = 0;
    eSiteState m_siteState = eSiteState::Ok;
    QString m_levelText;
    QString m_userName;
    bool m_loginEnabled = false;
    QRect m_tabRects[kTabCount];
    QRect m_loginRect;
    QRect m_overflowRect;
    bool m_overflowVisible = false;
    bool m_loginHidden = false;
    QPoint m_mouse{-1, -1};
};
