/*
 * Draws the site overview as a self-painted table: a fixed header row, then one row per device of
 * the site with name, Messwerk number, state icon, flow and two switch icons. CWidgetSiteContent
 * recomputes the column widths from header texts and device values on every refresh and paint, and
 * sets its scrollable content size from them. A one-second timer repeats the refresh so flow
 * values and states stay current. Mouse moves map a position to a device row for hover shading,
 * and a left click emits DeviceClicked, which CScreenSite forwards. CScreenSite places the table
 * under the client and location labels and rebuilds that heading on activation and on language,
 * site-info or device changes.
 */
#include "views/ScreenSite.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "ui/SiteState.h"
#include "ui/Skin.h"
#include "ui/UiTexts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <numeric>

namespace {

// COL_COUNT is the number of columns and bounds every column loop. HeaderText's default branch
// serves COL_SWITCHES.
enum eColumn : int { COL_NAME, COL_MESSWERK, COL_STATUS, COL_FLOW, COL_SWITCHES, COL_COUNT };
constexpr int kIconSize = 18;
constexpr int kCellPadding = 8;

// Ok, like any state not listed, falls through to the literal "OK".
QString StateText(eSiteState state)
{
    switch (state) {
    case eSiteState::NoConnection:
        return LoadUiText(TXT_UI_NO_CONNECTION);
    case eSiteState::Error:
        return LoadUiText(TXT_UI_STATE_ERROR);
    case eSiteState::Ok:
        break;
    }
    return QStringLiteral("OK");
}

QString StateIcon(eSiteState state)
{
    switch (state) {
    case eSiteState::NoConnection:
        return QStringLiteral("state_noconnection");
    case eSiteState::Error:
        return QStringLiteral("state_error");
    case eSiteState::Ok:
        break;
    }
    return QStringLiteral("state_ok");
}

QString HeaderText(int column)
{
    switch (column) {
    case COL_NAME:
        return LoadUiText(TXT_DEVICE_NAME);
    case COL_MESSWERK:
        return LoadUiText(TXT_UI_COLUMN_MESSWERK_NR);
    case COL_STATUS:
        return LoadUiText(TXT_UI_SCREEN_STATUS);
    case COL_FLOW:
        return LoadUiText(TXT_UI_COLUMN_FLOW);
    default:
        return LoadUiText(TXT_UI_COLUMN_SWITCHES);
    }
}

// The result is empty when the device has no monitor or no latest QB sample. The painter then
// leaves the flow cell blank, and ColumnWidths measures the empty text.
QString FlowText(const CDevice& device)
{
    const CDeviceMonitor* monitor = device.Monitor();
    if (!monitor || !monitor->LatestSample(CDeviceMonitor::SV_QB))
        return {};
    return FormatText(QStringLiteral("%s %s"), monitor->DisplayText(CDeviceMonitor::SV_QB),
                      monitor->UnitText(CDeviceMonitor::SV_QB));
}

} // namespace

CWidgetSiteContent::CWidgetSiteContent(QWidget* parent)
    : CScrollableWidget(parent)
{
    // The minimum height leaves room for the header plus one device row.
    setMinimumHeight(2 * kRowHeight);
    connect(&m_timer, &QTimer::timeout, this, &CWidgetSiteContent::Refresh);
    // The timer refreshes sizes and repaints once per second for as long as the widget exists.
    m_timer.start(1000);
}

void CWidgetSiteContent::SetSite(CSite* site)
{
    m_site = site;
    Refresh();
}

QString CWidgetSiteContent::MesswerkText(const CDevice& device)
{
    if (device.MesswerkNr() == 0)
        return QStringLiteral("  ???");
    return FormatText(QStringLiteral("%5u"), device.MesswerkNr());
}

bool CWidgetSiteContent::MesswerkDeviates(const CDevice& device)
{
    return device.MesswerkState() == CDevice::MESSWERK_MISMATCH;
}

QFont CWidgetSiteContent::HeaderFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

// Each column starts at its bold header width plus padding on both sides (8 + 8) and is raised to
// a minimum. Status needs at least 18 + 16 = 34 and the two switch icons 2 × 18 + 3 × 8 = 60. Name
// and flow then grow to the widest device value, and flow adds room for its icon.
QList<int> CWidgetSiteContent::ColumnWidths() const
{
    const QFontMetrics metrics = fontMetrics();
    // The header is drawn in bold and must fit as drawn.
    const QFontMetrics headerMetrics(HeaderFont());
    QList<int> widths;
    for (int column = 0; column < COL_COUNT; ++column)
        widths.append(headerMetrics.horizontalAdvance(HeaderText(column)) + 2 * kCellPadding);
    widths[COL_NAME] = std::max(widths[COL_NAME], 160);
    // Six digits in the regular font are the reference, which covers the five-character field and
    // a sixth digit.
    widths[COL_MESSWERK] = std::max(widths[COL_MESSWERK], metrics.horizontalAdvance(QStringLiteral("888888")) + 2 * kCellPadding);
    widths[COL_STATUS] = std::max(widths[COL_STATUS], kIconSize + 2 * kCellPadding);
    widths[COL_FLOW] = std::max(widths[COL_FLOW], 180);
    widths[COL_SWITCHES] = std::max(widths[COL_SWITCHES], 2 * kIconSize + 3 * kCellPadding);
    if (m_site)
        for (int row = 0; row < m_site->DeviceCount(); ++row) {
            const CDevice& device = *m_site->Device(row);
            widths[COL_NAME] = std::max(widths[COL_NAME], metrics.horizontalAdvance(device.Name()) + 2 * kCellPadding);
            widths[COL_FLOW] = std::max(widths[COL_FLOW], metrics.horizontalAdvance(FlowText(device)) + kIconSize +
                                                                  3 * kCellPadding);
        }
    return widths;
}

void CWidgetSiteContent::Refresh()
{
    // The content height counts the header as a row, so three devices need 4 × kRowHeight.
    const int rows = m_site ? m_site->DeviceCount() : 0;
    int width = 0;
    for (int columnWidth : ColumnWidths())
        width += columnWidth;
    SetContentSize(QSize(width, (rows + 1) * kRowHeight));
    update();
}

// RowAt returns -1 without a site, outside the viewport and in the header band.
int CWidgetSiteContent::RowAt(const QPoint& point) const
{
    // The header stays in place over the scrolled rows.
    if (!m_site || !Viewport().contains(point) || point.y() < kRowHeight)
        return -1;
    // The scroll offset is added before the integer division, and the header row is subtracted. A
    // point with y between 2 × kRowHeight and 3 × kRowHeight, with no scrolling, lands in row 1,
    // the second device.
    const int row = (point.y() + ScrollOffset().y()) / kRowHeight - 1;
    return row >= 0 && row < m_site->DeviceCount() ? row : -1;
}

CDevice* CWidgetSiteContent::DeviceAt(const QPoint& point) const
{
    const int row = RowAt(point);
    // m_site is non-null here, because RowAt already returns -1 without a site.
    return row >= 0 ? m_site->Device(row) : nullptr;
}

QStringList CWidgetSiteContent::RowTexts(int row) const
{
    // The row must be valid. Six texts come back for five columns, because the switch column
    // carries both the calibration-switch text and the code-word text.
    CDevice& device = *m_site->Device(row);
    return {device.Name(), MesswerkText(device), StateText(DeviceState(device)), FlowText(device),
            device.CalibrationSwitchText(), device.CodeWordText()};
}

void CWidgetSiteContent::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect view = Viewport();
    painter.setClipRect(view);
    painter.fillRect(view, Skin::kSiteBackground);
    const QList<int> widths = ColumnWidths();
    const QPoint offset = ScrollOffset();
    // The table is at least as wide as the view, so the row shading fills the visible area even
    // when the columns are narrower.
    const int tableWidth = std::max(view.width(), int(std::accumulate(widths.begin(), widths.end(), 0)));
    // Tool-tip areas are rebuilt on every paint so that they follow the current scroll position.
    ClearToolTipAreas();

    // A cell's left edge is the sum of the earlier columns' widths, shifted by the horizontal
    // scroll. Row 0, the header, ignores the vertical scroll so it stays at the top.
    const auto cell = [&](int row, int column) {
        int left = -offset.x();
        for (int c = 0; c < column; ++c)
            left += widths[c];
        return QRect(left, row * kRowHeight - (row > 0 ? offset.y() : 0), widths[column], kRowHeight);
    };
    // Slot 0 sits one padding in from the cell's left edge, and slot 1 sits one icon plus one
    // padding further, vertically centred. For a cell at x = 100, that is x = 108 and x = 134.
    const auto iconRect = [](const QRect& area, int slot) {
        return QRect(area.left() + kCellPadding + slot * (kIconSize + kCellPadding),
                     area.center().y() - kIconSize / 2, kIconSize, kIconSize);
    };
    const auto drawIcon = [&](const QRect& area, const QString& icon, const QString& toolTip) {
        Skin::Icon(icon).paint(&painter, area);
        // The tip area is clipped to the view, so a part of an icon scrolled out of view gives no
        // tip.
        AddToolTipArea(area.intersected(view), toolTip);
    };

    const int rows = m_site ? m_site->DeviceCount() : 0;
    for (int row = 0; row < rows; ++row) {
        CDevice& device = *m_site->Device(row);
        const QRect line(-offset.x(), (row + 1) * kRowHeight - offset.y(), tableWidth, kRowHeight);
        // Hover shading takes precedence over the odd-row alternate colour.
        painter.fillRect(line, row == m_hoverRow ? Skin::kRowHover : row % 2 ? Skin::kRowAlternate : Skin::kPanelBackground);
        painter.setPen(Skin::kTabText);
        painter.drawText(cell(row + 1, COL_NAME).adjusted(kCellPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         device.Name());
        painter.setPen(MesswerkDeviates(device) ? Skin::kDeviationText : Skin::kTabText);
        QFont fixed = painter.font();
        fixed.setFamily(QStringLiteral("monospace"));
        // The monospace font lines up the digits, and save/restore confines it (and the deviation
        // pen) to this cell.
        painter.save();
        painter.setFont(fixed);
        painter.drawText(cell(row + 1, COL_MESSWERK).adjusted(kCellPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         MesswerkText(device));
        painter.restore();
        const eSiteState state = DeviceState(device);
        drawIcon(iconRect(cell(row + 1, COL_STATUS), 0), StateIcon(state), StateText(state));
        if (const QString flow = FlowText(device); !flow.isEmpty()) {
            // A non-empty flow text implies that a sample exists, so value_or only satisfies the
            // optional. The sign of the sample picks the icon.
            const double sample = device.Monitor()->LatestSample(CDeviceMonitor::SV_QB).value_or(0.0);
            const QRect flowCell = cell(row + 1, COL_FLOW);
            Skin::Icon(sample < 0 ? QStringLiteral("flow_negative") : QStringLiteral("flow_positive"))
                .paint(&painter, iconRect(flowCell, 0));
            painter.setPen(Skin::kTabText);
            painter.drawText(flowCell.adjusted(2 * kCellPadding + kIconSize, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             flow);
        }
        // Devices without a connection get no calibration-switch or code-word icons.
        if (state != eSiteState::NoConnection) {
            const QRect switches = cell(row + 1, COL_SWITCHES);
            drawIcon(iconRect(switches, 0),
                     device.CalibrationSwitchOpen() ? QStringLiteral("switch_open") : QStringLiteral("switch_closed"),
                     device.CalibrationSwitchText());
            drawIcon(iconRect(switches, 1),
                     device.CodeWordFree() ? QStringLiteral("codeword_free") : QStringLiteral("codeword_locked"),
                     device.CodeWordText());
        }
    }

    // The header stays at the top while the rows scroll.
    painter.fillRect(QRect(view.left(), 0, view.width(), kRowHeight), Skin::kHeaderBackground);
    // The header is painted last so that it covers rows scrolled up beneath it.
    painter.setFont(HeaderFont());
    painter.setPen(Skin::kHeaderText);
    for (int column = 0; column < COL_COUNT; ++column)
        painter.drawText(cell(0, column).adjusted(kCellPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         HeaderText(column));
}

void CWidgetSiteContent::mouseMoveEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint());
    // A repaint happens only when the hovered row actually changes.
    if (row != m_hoverRow) {
        m_hoverRow = row;
        update();
    }
    CScrollableWidget::mouseMoveEvent(event);
}

void CWidgetSiteContent::OnHoverChanged(bool hovered)
{
    // Leaving the widget clears the hover shading.
    if (!hovered)
        m_hoverRow = -1;
    update();
}

void CWidgetSiteContent::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (CDevice* device = DeviceAt(event->position().toPoint()))
            emit DeviceClicked(device);
}

void CWidgetSiteContent::OnNotification(sNotification& notification)
{
    // The language changes the header widths and the device set changes the rows, so both resize
    // and repaint the table.
    if (notification.kind == eNotification::LanguageChanged || notification.kind == eNotification::DevicesChanged)
        Refresh();
}

CScreenSite::CScreenSite(CSite* site, QWidget* parent)
    : CScreen(SCREEN_SITE, parent)
    , m_site(site)
    , m_client(new QLabel(this))
    , m_location(new QLabel(this))
    , m_content(new CWidgetSiteContent(this))
{
    QWidget* area = RightPanel()->Content();
    area->setAutoFillBackground(true);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, Skin::kSiteBackground);
    area->setPalette(palette);
    m_client->setAlignment(Qt::AlignRight);
    m_location->setAlignment(Qt::AlignRight);
    auto* layout = static_cast<QVBoxLayout*>(area->layout());
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(2);
    layout->addWidget(m_client);
    layout->addWidget(m_location);
    layout->addSpacing(6);
    layout->addWidget(m_content, 1);
    m_content->SetSite(site);
    connect(m_content, &CWidgetSiteContent::DeviceClicked, this, &CScreenSite::DeviceClicked);
    UpdateHeading();
}

void CScreenSite::UpdateHeading()
{
    // Without a site, default info leaves client, location and country empty, and both labels are
    // hidden.
    const sSiteInfo info = m_site ? m_site->Info() : sSiteInfo();
    RightPanel()->SetTitle(FormatText(QStringLiteral("%s - %s"), m_site ? m_site->Name() : QString(), TabText()));
    m_client->setVisible(!info.client.isEmpty());
    m_client->setText(FormatText(QStringLiteral("%s: %s"), LoadUiText(TXT_UI_CLIENT), info.client));
    // The comma appears only when location and country are both present, e.g. location "Zurich"
    // and country "CH" give "Zurich, CH" after the label.
    const bool both = !info.location.isEmpty() && !info.country.isEmpty();
    m_location->setVisible(!info.location.isEmpty() || !info.country.isEmpty());
    m_location->setText(FormatText(QStringLiteral("%s: %s%s %s"), LoadUiText(TXT_UI_LOCATION), info.location,
                                   both ? QStringLiteral(",") : QString(), info.country));
}

void CScreenSite::Activate()
{
    // The heading is rebuilt before the base activation.
    UpdateHeading();
    CScreen::Activate();
}

bool CScreenSite::ScrollCommand(Qt::Orientation orientation, QAbstractSlider::SliderAction action)
{
    // Scroll commands move the table's scroll position; the heading labels above it stay fixed.
    return m_content->Scroll(orientation, action);
}

void CScreenSite::OnNotification(sNotification& notification)
{
    // The base class handles the notification first; the heading follows whenever language, site
    // info or devices change.
    CScreen::OnNotification(notification);
    if (notification.kind == eNotification::LanguageChanged || notification.kind == eNotification::SiteInfoChanged ||
        notification.kind == eNotification::DevicesChanged)
        UpdateHeading();
}
