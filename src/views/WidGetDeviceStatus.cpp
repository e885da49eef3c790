/*
 * Builds and paints a one-line status strip for one device. ItemsOf turns the device into a list
 * of icon, text and tooltip items. Refresh stores that list in m_items and schedules a repaint,
 * and paintEvent lays the items out left to right on a grey band. Refresh runs from the one-second
 * timer and from SetDevice, which showEvent and device-follow notifications call. paintEvent only
 * reads m_items, so what is painted is always the list from the last Refresh.
 */
#include "views/WidGetDeviceStatus.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "recording/DlgLogPlayer.h"
#include "ui/SiteState.h"
#include "ui/Skin.h"
#include "ui/WindowDevice.h"
#include "views/ViewsTexts.h"

#include <QPainter>

namespace {
// Height of the grey band. sizeHint adds kGap above and below it, so the preferred height is 30 +
// 2 * 6 = 42 pixels.
constexpr int kBandHeight = 30;
constexpr int kIconSize = 18;
constexpr int kGap = 6;
constexpr int kItemGap = 24;
const QColor kBand(0xD4, 0xD4, 0xD4);
const QColor kText(0x33, 0x3F, 0x48);

// The flow as the device shows it, or as the log has it at the play position.
QString FlowText(const CDevice& device)
{
    // While the log player feeds the device, the flow comes from the log's latest sample at the
    // play position, with two decimals: 12.345 becomes "12.35", followed by the log's unit.
    // Without a sample the text is empty.
    if (const CDlgLogPlayer* player = CDlgLogPlayer::Of(device)) {
        const std::optional<double> flow = player->Data().LatestSample(CDeviceMonitor::SV_QB);
        return flow ? FormatText(QStringLiteral("%s %s"), QString::number(*flow, 'f', 2),
                                 player->Data().UnitText(CDeviceMonitor::SV_QB))
                    : QString();
    }
    // Live case: without a monitor, or without a latest sample of SV_QB, the text is empty.
    // ItemsOf still shows an empty flow item with the flow_positive icon.
    const CDeviceMonitor* monitor = device.Monitor();
    if (!monitor || !monitor->LatestSample(CDeviceMonitor::SV_QB))
        return {};
    // The number is the monitor's own display text, not a local formatting, so it matches what the
    // device's other views show.
    return FormatText(QStringLiteral("%s %s"), monitor->DisplayText(CDeviceMonitor::SV_QB),
                      monitor->UnitText(CDeviceMonitor::SV_QB));
}
} // namespace

CWidGetDeviceStatus::CWidGetDeviceStatus(QWidget* parent)
    : CWidget(parent)
{
    // paintEvent fills the whole rectangle white first, so Qt need not erase the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The band keeps its height when the widgets below it fill the dashboard.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The strip polls every kRefreshMs (1000 ms), so changes in the device's values show without
    // any notification.
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CWidGetDeviceStatus::Refresh);
    m_timer.start();
}

// A null device gives an empty list, and the strip shows only the band. Without a connection there
// is a single item whose text doubles as its tooltip. Otherwise there are four items in fixed
// order: state, flow, calibration switch and code word.
QList<CWidGetDeviceStatus::sItem> CWidGetDeviceStatus::ItemsOf(CDevice* device)
{
    if (!device)
        return {};
    const eSiteState state = DeviceState(*device);
    if (state == eSiteState::NoConnection) {
        const QString text = LoadUiText(TXT_VIEW_NO_CONNECTION);
        return {{QStringLiteral("state_noconnection"), text, text}};
    }
    // Any state other than NoConnection and Error counts as OK.
    const bool error = state == eSiteState::Error;
    const QString stateText = error ? LoadUiText(TXT_VIEW_STATE_ERROR) : QStringLiteral("OK");
    const QString flow = FlowText(*device);
    const QString flowName = LoadUiText(TXT_VIEW_FLOW);
    // The flow icon depends on the text's leading '-': "-3.20 l/h" gets flow_negative, while an
    // empty text gets flow_positive. Only the flow's tooltip is prefixed with the flow's name.
    return {
        {error ? QStringLiteral("state_error") : QStringLiteral("state_ok"), stateText, stateText},
        {flow.startsWith(u'-') ? QStringLiteral("flow_negative") : QStringLiteral("flow_positive"), flow,
         FormatText(QStringLiteral("%s: %s"), flowName, flow)},
        {device->CalibrationSwitchOpen() ? QStringLiteral("switch_open") : QStringLiteral("switch_closed"),
         device->CalibrationSwitchText(), device->CalibrationSwitchText()},
        {device->CodeWordFree() ? QStringLiteral("codeword_free") : QStringLiteral("codeword_locked"),
         device->CodeWordText(), device->CodeWordText()},
    };
}

void CWidGetDeviceStatus::SetDevice(CDevice* device)
{
    // The pointer is only stored, not owned. Refreshing at once keeps the next paint from showing
    // the previous device's items.
    m_device = device;
    Refresh();
}

void CWidGetDeviceStatus::Refresh()
{
    // The whole list is rebuilt on every call. update() only schedules the repaint.
    m_items = ItemsOf(m_device);
    update();
}

void CWidGetDeviceStatus::showEvent(QShowEvent* event)
{
    CWidget::showEvent(event);
    // Only a strip without a device takes the window's device. If it still has none, the next show
    // tries again.
    if (!m_device)
        SetDevice(WindowDevice(this));
}

void CWidGetDeviceStatus::OnNotification(sNotification& notification)
{
    // A device is returned only when the notification means a switch. An engaged nullptr clears
    // the strip.
    if (const std::optional<CDevice*> device = FollowedDevice(this, m_device, notification))
        SetDevice(*device);
}

QSize CWidGetDeviceStatus::sizeHint() const
{
    // The width of 720 is only a preference. The fixed vertical size policy makes the height of 42
    // binding.
    return {720, kBandHeight + 2 * kGap};
}

void CWidGetDeviceStatus::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect band(0, kGap, width(), kBandHeight);
    painter.fillRect(band, kBand);
    painter.setPen(kText);
    // Tooltip areas are dropped and added again on every paint, so they always match the current
    // layout.
    ClearToolTipAreas();
    int left = kGap;
    for (const sItem& item : m_items) {
        // Worked layout: the first icon spans x 6 to 23, because QRect::right() is left + width -
        // 1. Its text starts at 29. Text 40 pixels wide ends at 68, so the next item starts at 92.
        const QRect icon(left, band.center().y() - kIconSize / 2, kIconSize, kIconSize);
        Skin::Icon(item.icon).paint(&painter, icon);
        const int textWidth = painter.fontMetrics().horizontalAdvance(item.text);
        const QRect text(icon.right() + kGap, band.top(), textWidth, band.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, item.text);
        AddToolTipArea(icon.united(text), item.toolTip);
        left = text.right() + kItemGap;
    }
}
