#pragma once

#include "base/Notifications.h"
#include "base/XmlFile.h"

#include <QAbstractSlider>
#include <QFrame>
#include <QMap>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

// A framed area of a screen: its title at the top with a separator line below it, the content,
// and optionally a row of icon buttons above the bottom edge.
class CScreenPanel : public QFrame
{
    Q_OBJECT
public:
    explicit CScreenPanel(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    QString Title() const;
    // An icon in front of the title (a null icon hides it).
    void SetTitleIcon(const QIcon& icon, const QString& toolTip = {});
    bool HasTitleIcon() const;
    // The area below the title (and above the button row); screens put their controls here.
    QWidget* Content() const { return m_content; }

    // Icon buttons: a number, an icon, a tooltip text and an enabled state.
    void AddIconButton(int id, const QIcon& icon, const QString& toolTip);
    void SetIconButtonEnabled(int id, bool enabled);
    QToolButton* IconButton(int id) const { return m_buttons.value(id); }

signals:
    void IconButtonClicked(int id);

private:
    QLabel* m_titleIcon;
    QLabel* m_title;
    QWidget* m_content;
    QFrame* m_bottomLine;
    QWidget* m_buttonRow;
    QBoxLayout* m_buttonLayout;
    QMap<int, QToolButton*> m_buttons;
};

// A screen of the main window: the framed right area with its title and, for screens that have
// one, a left panel whose width is dragged at the splitter between the two.
class CScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumPanelWidth = 2;
    static constexpr int kMaximumPanelWidth = 250;
    static constexpr int kDefaultPanelWidth = 200;
    static constexpr int kSplitterWidth = 5;

    CScreen(int kind, QWidget* parent = nullptr);

    int Kind() const { return m_kind; }
    // The screen's tab text ("Übersicht Anlage", "Werte", ...).
    QString TabText() const;
    // The errors and status screens can show all devices at once.
    bool ShowsAllDevices() const;

    // Called when the screen is shown.
    virtual void Activate();
    // The screen's part of a window configuration: written as child elements of its element,
    // read back from child elements or attributes. A screen with a left panel keeps the
    // panel width as "splitterpos".
    virtual void SaveState(xmlNodePtr element) const;
    virtual void RestoreState(xmlNodePtr element);
    virtual void Relayout();
    // One redirected scroll command; false when the screen has no scroll bar that way.
    virtual bool ScrollCommand(Qt::Orientation orientation, QAbstractSlider::SliderAction action);

    void EnableLeftPanel(const QString& title);
    bool HasLeftPanel() const { return m_left != nullptr; }
    CScreenPanel* LeftPanel() const { return m_left; }
    CScreenPanel* RightPanel() const { return m_right; }
    // The left panel's width ("splitterpos"), 2..250 pixels.
    int PanelWidth() const { return m_panelWidth; }
    void SetPanelWidth(int width);

protected:
    bool event(QEvent* event) override;
    virtual void OnNotification(sNotification& notification);
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool InSplitter(const QPoint& point) const;

    int m_kind;
    CScreenPanel* m_left = nullptr;
    CScreenPanel* m_right;
    int m_panelWidth = kDefaultPanelWidth;
    bool m_dragging = false;
};

// A screen whose right area scrolls horizontally and vertically, with the wheel and with the
// redirected keys.
class CScreenScrollable : public CScreen
{
    Q_OBJECT
public:
    CScreenScrollable(int kind, QWidget* parent = nullptr);

    // The widget inside the scroll area that holds the screen's content.
    QWidget* ScrolledContent() const;
    bool ScrollCommand(Qt::Orientation orientation, QAbstractSlider::SliderAction action) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_area;
};
