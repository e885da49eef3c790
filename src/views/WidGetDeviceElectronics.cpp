/*
 * Draws the dashboard's device picture and keeps its path values and caption current. Refresh is
 * the central step, run by the one-second timer, on resize, show and notifications: it chooses
 * paths and values again only when the device's sChoiceKey changed, then formats the values, reads
 * the caption and rebuilds the tooltip areas. Poll adds the values' register ranges to the device
 * under m_handle while shown and removes them on hide, device change or a new choice; m_polling
 * keeps adding and removing paired.
 */
#include "views/WidGetDeviceElectronics.h"

#include "base/Language.h"
#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/PolledRegisters.h"
#include "devices/Site.h"
#include "devices/ValueUnits.h"
#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "recording/DlgLogPlayer.h"
#include "ui/Skin.h"
#include "ui/WindowDevice.h"
#include "views/DashboardTexts.h"
#include "views/ScreenSite.h"
#include "views/ViewsTexts.h"

#include <QCursor>
#include <QPainter>
#include <QToolTip>

#include <optional>

namespace {
const QColor kText(0x33, 0x3F, 0x48);
const QColor kLampOk(0x2e, 0x9e, 0x44);
const QColor kLampError(0xd0, 0x20, 0x20);
const QColor kLampNoConnection(0x9a, 0xa3, 0xab);

// The Ok state returns the untranslated literal "OK".
QString StateText(eSiteState state)
{
    switch (state) {
    case eSiteState::NoConnection:
        return LoadUiText(TXT_VIEW_NO_CONNECTION);
    case eSiteState::Error:
        return LoadUiText(TXT_VIEW_STATE_ERROR);
    case eSiteState::Ok:
        break;
    }
    return QStringLiteral("OK");
}

QColor LampColour(eSiteState state)
{
    // Any state other than NoConnection and Error gets the ok colour.
    return state == eSiteState::NoConnection ? kLampNoConnection : state == eSiteState::Error ? kLampError : kLampOk;
}

// The device number as the log has it at the play position, or as last sampled.
std::optional<double> DeviceNumberSample(const CDevice& device)
{
    if (const CDlgLogPlayer* player = CDlgLogPlayer::Of(device))
        return player->Data().LatestSample(CDeviceMonitor::SV_DEVICE_NUMBER);
    const CDeviceMonitor* monitor = device.Monitor();
    return monitor ? monitor->LatestSample(CDeviceMonitor::SV_DEVICE_NUMBER) : std::nullopt;
}
} // namespace

CWidGetDeviceElectronics::CWidGetDeviceElectronics(QWidget* parent)
    : CWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CWidGetDeviceElectronics::Refresh);
    ReadCaption();
    PlacePicture();
}

QSize CWidGetDeviceElectronics::sizeHint() const
{
    return {380, 260};
}

void CWidGetDeviceElectronics::SetDevice(CDevice* device)
{
    if (device != m_device) {
        // The ranges belong to the device being left.
        Poll(false);
        m_device = device;
    }
    // A new device, or new texts: the paths are chosen anew.
    m_key = {};
    Refresh();
}

CWidGetDeviceElectronics::sChoiceKey CWidGetDeviceElectronics::KeyOf(const CDevice& device) const
{
    return {device.Werte(), device.Visibility(), device.Site().LoginLevel() == LEVEL_EXPERT};
}

void CWidGetDeviceElectronics::ChoosePathValues()
{
    // The old values' ranges go first because Poll(true) adds ranges for whatever m_values holds.
    Poll(false);
    m_paths.clear();
    m_values.clear();
    const CDeviceWerte* werte = m_device ? m_device->Werte() : nullptr;
    if (werte) {
        const int language = CLanguage::Instance().Current();
        for (int column = 0; column < werte->ColumnCount(); ++column)
            if (const int path = werte->PathNumber(column); path > 0)
                m_paths.push_back({path, werte->Heading(column, language)});
        for (CDeviceValue* value : werte->Values()) {
            // A value belongs to the path of the column its coordinate letters name.
            const int path = werte->PathNumber(CDeviceWerte::ColumnNumber(value->coordLetters));
            // Settable parameters of a path (its curve correction, say) are not live values.
            if (path == 0 || value->IsHeading() || value->access != ACCESS_ANZEIGEWERT
                || !IsVisible(value->visibilityMask, m_key.visibility, m_key.expert))
                continue;
            m_values.push_back({path, value, QString()});
        }
    }
    PlacePicture();
    // Polling resumes only while visible; hideEvent and showEvent switch it otherwise.
    Poll(isVisible());
}

void CWidGetDeviceElectronics::Poll(bool on)
{
    // Repeated calls with the same state do nothing, and switching on without a device leaves
    // m_polling false.
    if (on == m_polling || (on && !m_device))
        return;
    if (on) {
        for (const sPfadWert& value : m_values)
            m_device->AddValueRanges(m_handle, value.value);
    } else {
        // All values share m_handle, so one RemoveAll drops every range added above.
        m_handle.RemoveAll();
    }
    m_polling = on;
}

void CWidGetDeviceElectronics::ReadValues()
{
    if (!m_device)
        return;
    const sConversionDevice conversion = m_device->ConversionDevice();
    const CPolledRegisters source(*m_device, m_handle);
    for (sPfadWert& value : m_values) {
        // Produces "text: value", then a blank and the unit when DisplayUnit gives one, read from
        // the registers polled under m_handle.
        QString text = FormatText(QStringLiteral("%s: %s"), value.value->Text(),
                                  DisplayText(conversion, value.value, source, sOutputForm::Screen()));
        if (const QString unit = DisplayUnit(conversion, value.value, source); !unit.isEmpty())
            text += u' ' + unit;
        value.text = text;
    }
}

void CWidGetDeviceElectronics::ReadCaption()
{
    const std::optional<double> number = m_device ? DeviceNumberSample(*m_device) : std::nullopt;
    // The sample is truncated to an integer, so 1234.0 shows as "1234".
    m_number = number ? QString::number(qulonglong(*number)) : QStringLiteral("???");
    // The deviation colour is used only when a number exists and the device's Messwerk deviates.
    m_numberColour = number && CWidgetSiteContent::MesswerkDeviates(*m_device) ? Skin::kDeviationText : kText;
    m_state = m_device ? DeviceState(*m_device) : eSiteState::NoConnection;
}

void CWidGetDeviceElectronics::Refresh()
{
    if (m_device) {
        // KeyOf compares the value table, visibility mask and expert login, so a changed matrix
        // version, visibility or login level leads to a new choice.
        if (const sChoiceKey key = KeyOf(*m_device); key != m_key) {
            m_key = key;
            ChoosePathValues();
        }
    } else {
        // Without a device everything is emptied and the picture laid out for zero paths.
        Poll(false);
        m_paths.clear();
        m_values.clear();
        PlacePicture();
    }
    ReadValues();
    ReadCaption();

    // Areas are rebuilt each time because the number of paths and the layout can change.
    ClearToolTipAreas();
    AddToolTipArea(m_picture.lamp, StateText(m_state));
    for (int position = 0; position < int(m_paths.size()); ++position)
        AddToolTipArea(PathArea(position), PathToolTip(position));
    // An open path tooltip follows the values.
    if (QToolTip::isVisible() && underMouse()) {
        const QString text = ToolTipAt(mapFromGlobal(QCursor::pos()));
        if (!text.isEmpty())
            QToolTip::showText(QCursor::pos(), text, this);
    }
    update();
}

QRect CWidGetDeviceElectronics::PathArea(int position) const
{
    // QList::value gives an empty QRect for a position out of range.
    return m_picture.pathAreas.value(position);
}

QString CWidGetDeviceElectronics::PathToolTip(int position) const
{
    if (position < 0 || position >= int(m_paths.size()))
        return {};
    const sPfad& path = m_paths[size_t(position)];
    QString lines = QStringLiteral("<b>") + path.heading.toHtmlEscaped() + QStringLiteral("</b>");
    // A device fed by the log player lists no values, only the note that the log has none.
    if (m_device && CDlgLogPlayer::Of(*m_device)) {
        lines += QStringLiteral("<br>") + LoadUiText(TXT_DASH_LOG_HAS_NO_PATH_VALUES).toHtmlEscaped();
    } else {
        for (const sPfadWert& value : m_values)
            if (value.path == path.number)
                lines += QStringLiteral("<br>") + value.text.toHtmlEscaped();
    }
    // The text colour is written as #RRGGBB from kText with the alpha bits masked off.
    return QStringLiteral("<div style='font-size: 10pt; font-family:\"Arial\"; color:")
         + QString::asprintf("#%6.6X;", unsigned(kText.rgb() & 0xFFFFFF)) + QStringLiteral("'>") + lines
         + QStringLiteral("</div>");
}

void CWidGetDeviceElectronics::PlacePicture()
{
    // Depends on the current size and path count, so it is redone after a resize and after paths
    // are chosen.
    m_picture = sDevicePicture::Layout(rect(), int(m_paths.size()));
}

void CWidGetDeviceElectronics::resizeEvent(QResizeEvent* event)
{
    CWidget::resizeEvent(event);
    PlacePicture();
    // Refresh after laying out again so the tooltip areas match the new geometry.
    Refresh();
}

void CWidGetDeviceElectronics::showEvent(QShowEvent* event)
{
    CWidget::showEvent(event);
    // The window's device is taken only when none was set before the first show.
    if (!m_device)
        m_device = WindowDevice(this);
    Poll(true);
    m_timer.start();
    Refresh();
}

void CWidGetDeviceElectronics::hideEvent(QHideEvent* event)
{
    CWidget::hideEvent(event);
    // A hidden dashboard has its path values polled no more.
    m_timer.stop();
    Poll(false);
}

void CWidGetDeviceElectronics::OnNotification(sNotification& notification)
{
    // A result means the followed device changed, and SetDevice both switches and refreshes.
    if (const std::optional<CDevice*> device = FollowedDevice(this, m_device, notification)) {
        SetDevice(*device);
        return;
    }
    switch (notification.kind) {
    case eNotification::LoginChanged:
    case eNotification::VisibilityChanged:
    case eNotification::MatrixVersionChanged:
        // The paths' values are chosen anew when the version or the visibility test changed.
        Refresh();
        break;
    default:
        break;
    }
}

void CWidGetDeviceElectronics::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QStringList pathLabels;
    for (const sPfad& path : m_paths)
        pathLabels.append(QString::number(path.number));
    // The caption joins the device-name text, a blank and the number text; the path labels are the
    // path numbers in Paths() order.
    PaintDevicePicture(painter, m_picture,
                       {LoadUiText(TXT_DEVICE_NAME) + u' ' + m_number, m_numberColour, LoadUiText(TXT_VIEW_ELECTRONICS),
                        LampColour(m_state), pathLabels});
}
