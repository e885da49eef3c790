/*
 * Builds the framed panels and the screen base classes of the main window. CScreenPanel stacks a
 * title row with an optional icon, a separator, the content widget, and a bottom line with a
 * button row; the last two appear only once the first icon button is added. CScreen places its
 * right panel and an optional left panel by hand in Relayout and leaves a kSplitterWidth gap
 * between them, which the mouse handlers use as a splitter. The left width is clamped and stored
 * as "splitterpos". CScreenScrollable puts a scroll area into the right panel's content and
 * scrolls it only through ScrollCommand, swallowing the navigation keys at the area.
 */
#include "ui/Screen.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "ui/Skin.h"
#include "ui/UiTexts.h"
#include "ui/WindowLists.h"

#include <QBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace {

QFrame* SeparatorLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain QFrame line is drawn in the foreground colour, so the style sheet's color sets the
    // line colour.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Skin::kFrame.name()));
    return line;
}

} // namespace

CScreenPanel::CScreenPanel(QWidget* parent)
    : QFrame(parent)
    , m_titleIcon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_content(new QWidget(this))
    , m_bottomLine(SeparatorLine(this))
    , m_buttonRow(new QWidget(this))
{
    setObjectName(QStringLiteral("screenPanel"));
    setFrameShape(QFrame::Box);
    // The object-name selectors limit these rules to this panel and its two title labels, so
    // widgets put into the content keep their own look. The icon label shares the title background
    // so that icon and title read as one bar.
    setStyleSheet(QStringLiteral("QFrame#screenPanel { border: 1px solid %1; background: %2; }"
                                 "QLabel#panelTitle { background: %3; color: %4; font-weight: bold; padding: 4px 6px; }"
                                 "QLabel#panelTitleIcon { background: %3; padding: 0px 0px 0px 6px; }")
                      .arg(Skin::kFrame.name(), Skin::kPanelBackground.name(), Skin::kTitleBackground.name(),
                           Skin::kTitleText.name()));
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_titleIcon->setObjectName(QStringLiteral("panelTitleIcon"));
    // Hidden until SetTitleIcon receives a non-null icon.
    m_titleIcon->hide();
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title, 1);
    m_content->setLayout(new QVBoxLayout);
    m_content->layout()->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout = new QHBoxLayout(m_buttonRow);
    m_buttonLayout->setContentsMargins(4, 2, 4, 2);
    // The stretch stays last; AddIconButton inserts each button before it, so the buttons stay
    // left-aligned in the order they were added.
    m_buttonLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addLayout(titleRow);
    layout->addWidget(SeparatorLine(this));
    layout->addWidget(m_content, 1);
    layout->addWidget(m_bottomLine);
    layout->addWidget(m_buttonRow);
    // Both are shown by the first AddIconButton call, so a panel without buttons has no empty row
    // at the bottom.
    m_bottomLine->hide();
    m_buttonRow->hide();
}

void CScreenPanel::SetTitle(const QString& title)
{
    m_title->setText(title);
}

QString CScreenPanel::Title() const
{
    return m_title->text();
}

void CScreenPanel::SetTitleIcon(const QIcon& icon, const QString& toolTip)
{
    // The icon follows the title font: a font height of 16 gives an 18 by 18 pixmap, rendered at
    // the device pixel ratio so it stays sharp on high-DPI screens.
    const int size = m_title->fontMetrics().height() + 2;
    m_titleIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(size, size), devicePixelRatioF()));
    m_titleIcon->setToolTip(toolTip);
    m_titleIcon->setVisible(!icon.isNull());
}

bool CScreenPanel::HasTitleIcon() const
{
    // isHidden reads the label's own flag, so the answer is right even while the panel itself is
    // not shown.
    return !m_titleIcon->isHidden();
}

void CScreenPanel::AddIconButton(int id, const QIcon& icon, const QString& toolTip)
{
    auto* button = new QToolButton(m_buttonRow);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true); // drawn raised only under the pointer: the hover highlight
    button->setToolTip(toolTip);
    connect(button, &QToolButton::clicked, this, [this, id] { emit IconButtonClicked(id); });
    // count() - 1 is the index of the stretch, so each new button goes just before it.
    m_buttonLayout->insertWidget(m_buttonLayout->count() - 1, button);
    // QMap::insert replaces the entry of an id that is already present; the earlier button then
    // stays in the row but can no longer be reached by its id.
    m_buttons.insert(id, button);
    m_bottomLine->show();
    m_buttonRow->show();
}

void CScreenPanel::SetIconButtonEnabled(int id, bool enabled)
{
    // value() gives nullptr for an unknown id, so unknown ids are ignored.
    if (QToolButton* button = m_buttons.value(id))
        button->setEnabled(enabled);
}

CScreen::CScreen(int kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_right(new CScreenPanel(this))
{
    // With mouse tracking, moves without a pressed button reach mouseMoveEvent, so the cursor can
    // change over the splitter.
    setMouseTracking(true);
    m_right->SetTitle(TabText());
}

QString CScreen::TabText() const
{
    // The text id is TXT_UI_SCREEN_SITE plus the kind, so the screen kinds and the screen text ids
    // must keep the same order.
    return LoadUiText(TXT_UI_SCREEN_SITE + m_kind);
}

bool CScreen::ShowsAllDevices() const
{
    return m_kind == SCREEN_ERRORS || m_kind == SCREEN_STATUS;
}

void CScreen::Activate()
{
    Relayout();
}

void CScreen::SaveState(xmlNodePtr element) const
{
    if (m_left)
        AddXmlChild(element, "splitterpos", QString::number(m_panelWidth));
}

void CScreen::RestoreState(xmlNodePtr element)
{
    if (!m_left)
        return;
    // A missing or non-numeric value leaves the width unchanged. A stored value goes through
    // SetPanelWidth, so an out-of-range width is clamped.
    if (const std::optional<int> width = ParseXmlInt(XmlValue(element, "splitterpos").value_or(QString())))
        SetPanelWidth(*width);
}

void CScreen::Relayout()
{
    const QRect area = rect();
    if (m_left) {
        m_left->setGeometry(area.left(), area.top(), m_panelWidth, area.height());
        // Example: an 800-pixel-wide screen with a 200-pixel panel gives the left panel x 0..199,
        // the splitter 200..204, and a right panel from x 205 that is 595 wide. On a screen
        // narrower than that, the right width is clamped to 0.
        const int rightLeft = area.left() + m_panelWidth + kSplitterWidth;
        m_right->setGeometry(rightLeft, area.top(), std::max(0, area.right() + 1 - rightLeft), area.height());
    } else {
        m_right->setGeometry(area);
    }
}

bool CScreen::ScrollCommand(Qt::Orientation /*orientation*/, QAbstractSlider::SliderAction /*action*/)
{
    // The base screen has no scroll bars, so the caller must look for another target.
    return false;
}

void CScreen::EnableLeftPanel(const QString& title)
{
    // A second call only retitles the existing left panel.
    if (!m_left)
        m_left = new CScreenPanel(this);
    m_left->SetTitle(title);
    Relayout();
}

void CScreen::SetPanelWidth(int width)
{
    // Example: 300 becomes 250 and 0 becomes 2.
    m_panelWidth = std::clamp(width, kMinimumPanelWidth, kMaximumPanelWidth);
    Relayout();
}

bool CScreen::event(QEvent* event)
{
    // Notifications arrive as custom events and are consumed here; every other event goes to
    // QWidget.
    if (event->type() == CNotificationEvent::EventType()) {
        OnNotification(static_cast<CNotificationEvent*>(event)->Notification());
        return true;
    }
    return QWidget::event(event);
}

void CScreen::OnNotification(sNotification& notification)
{
    // The base screen reacts only to a language change, by taking the title again from TabText.
    if (notification.kind == eNotification::LanguageChanged)
        m_right->SetTitle(TabText());
}

void CScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

bool CScreen::InSplitter(const QPoint& point) const
{
    // The splitter is the band from x = panel width up to, but not including, panel width +
    // kSplitterWidth. rect() always starts at 0, so these widget coordinates match Relayout.
    return m_left && point.x() >= m_panelWidth && point.x() < m_panelWidth + kSplitterWidth;
}

void CScreen::mousePressEvent(QMouseEvent* event)
{
    // A drag starts only on a left-button press inside the splitter band.
    m_dragging = event->button() == Qt::LeftButton && InSplitter(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void CScreen::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragging)
        SetPanelWidth(point.x() - kSplitterWidth / 2);
    // While dragging, the resize cursor stays even when the clamp leaves the pointer outside the
    // band.
    setCursor(m_dragging || InSplitter(point) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CScreen::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends a drag.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

CScreenScrollable::CScreenScrollable(int kind, QWidget* parent)
    : CScreen(kind, parent)
    , m_area(new QScrollArea(RightPanel()->Content()))
{
    // With a resizable widget, the inner widget fills the viewport and grows beyond it only by its
    // minimum size, which is when the as-needed scroll bars appear.
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setWidget(new QWidget);
    m_area->installEventFilter(this);
    RightPanel()->Content()->layout()->addWidget(m_area);
}

bool CScreenScrollable::eventFilter(QObject* watched, QEvent* event)
{
    // The screen scrolls by keys only through the program's redirection, so a key that a text
    // field leaves unused does not reach the scroll area and scroll it after all.
    if (watched == m_area && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Returning true consumes the key, so QScrollArea never acts on it. All other keys go
            // on to the base filter.
            return true;
        default:
            break;
        }
    }
    return CScreen::eventFilter(watched, event);
}

QWidget* CScreenScrollable::ScrolledContent() const
{
    return m_area->widget();
}

bool CScreenScrollable::ScrollCommand(Qt::Orientation orientation, QAbstractSlider::SliderAction action)
{
    QScrollBar* bar = orientation == Qt::Vertical ? m_area->verticalScrollBar() : m_area->horizontalScrollBar();
    // An invisible bar means there is nothing to scroll that way, and false lets the caller try
    // another target.
    if (!bar->isVisible())
        return false;
    // triggerAction moves the bar by its own steps, e.g. a page step for SliderPageStepAdd, and
    // stops at the range ends.
    bar->triggerAction(action);
    return true;
}
