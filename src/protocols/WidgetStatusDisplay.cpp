/*
 * Shows the state of the current device's parameter check as a small panel with a title, an icon
 * and the check's short text. The shown device follows the window's device, device-selection
 * notifications and changes to the device list. The check itself belongs to the device and is
 * reached through CParameterCheck::For. Refresh runs on a timer and, once connected, on each
 * StatusChanged of the check; it starts the check once per device, rebuilds the tool tip and
 * repaints. Clicking the icon shows the full check text (left button) or a menu to create a
 * reference file and rerun the check (right button).
 */
#include "protocols/WidgetStatusDisplay.h"

#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceWerte.h"
#include "protocols/DlgParReaderProgress.h"
#include "protocols/ParameterCheck.h"
#include "protocols/ParameterReader.h"
#include "protocols/ParameterTexts.h"
#include "protocols/ProtocolsTexts.h"
#include "ui/WindowDevice.h"
#include "views/ViewsTexts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 8;
constexpr int kIconSize = 32;

// Maps check states to standard style icons; Idle and any state not listed get the information
// icon.
QIcon StateIcon(eParCheckState state)
{
    QStyle* style = QApplication::style();
    switch (state) {
    case eParCheckState::Ok: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case eParCheckState::Deviations: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case eParCheckState::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}
} // namespace

CWidgetStatusDisplay::CWidgetStatusDisplay(QWidget* parent)
    : CWidget(parent)
{
    setObjectName(QStringLiteral("statusDisplay"));
    setMinimumSize(320, 110);
    // The timer runs from construction, with or without a device, so the automatic start is
    // retried until the device comes online.
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CWidgetStatusDisplay::Refresh);
    m_refresh.start();
}

QSize CWidgetStatusDisplay::sizeHint() const
{
    return {420, 110};
}

void CWidgetStatusDisplay::SetDevice(CDevice* device)
{
    // For the same device nothing is reset, so an earlier automatic start stays counted.
    if (device == m_device)
        return;
    m_device = device;
    // A new device gets its own automatic first check.
    m_autoStarted = false;
    // Drops the link to the old device's StatusChanged, so its changes no longer refresh this
    // panel.
    disconnect(m_checkConnection);
    Refresh();
}

void CWidgetStatusDisplay::showEvent(QShowEvent* event)
{
    CWidget::showEvent(event);
    // A device set before showing is kept; only an empty panel takes the window's device.
    if (!m_device)
        SetDevice(WindowDevice(this));
}

void CWidgetStatusDisplay::OnNotification(sNotification& notification)
{
    CWidget::OnNotification(notification);
    switch (notification.kind) {
    case eNotification::DeviceSelected:
        if (CDevice* device = NotifiedDevice(notification))
            SetDevice(device);
        break;
    case eNotification::DevicesChanged:
        // The device may be gone.
        if (m_device && m_device->Site().IndexOf(m_device) < 0)
            m_device = nullptr;
        SetDevice(m_device ? m_device : WindowDevice(this));
        break;
    default:
        break;
    }
}

QString CWidgetStatusDisplay::ShownText() const
{
    // A device without a parameter job has no check to report, so the text is empty.
    if (!m_device || !m_device->ParameterJob())
        return {};
    return CParameterCheck::ShortText(CParameterCheck::For(*m_device).Status());
}

void CWidgetStatusDisplay::Refresh()
{
    // Starts at most once per device: m_autoStarted is set even when the check was not idle, so
    // later refreshes never restart a running or finished check.
    if (m_device && !m_autoStarted && m_device->IsOnline()) {
        CParameterCheck& check = CParameterCheck::For(*m_device);
        if (check.Status().state == eParCheckState::Idle)
            check.Start();
        m_autoStarted = true;
    }
    // Each step shows at once, not only at the next refresh.
    if (m_device && m_device->ParameterJob() && !m_checkConnection)
        m_checkConnection = connect(&CParameterCheck::For(*m_device), &CParameterCheck::StatusChanged, this,
                                    &CWidgetStatusDisplay::Refresh);
    const QString text = ShownText();
    // The tool tip area is rebuilt on each refresh and covers the whole panel, so a resize is
    // taken up at the next refresh.
    ClearToolTipAreas();
    AddToolTipArea(rect(), text.isEmpty() ? LoadUiText(TXT_VIEW_MORE_ON_RIGHT_CLICK)
                                          : text + u'\n' + LoadUiText(TXT_VIEW_MORE_ON_RIGHT_CLICK));
    update();
}

QRect CWidgetStatusDisplay::IconRect() const
{
    // The icon sits below the two text lines; with a 16-pixel font its rectangle is 8, 48, 32 by
    // 32.
    const int top = kMargin + 2 * fontMetrics().height() + kMargin;
    return {kMargin, top, kIconSize, kIconSize};
}

void CWidgetStatusDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().text().color());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const int line = fontMetrics().height();
    painter.drawText(QRect(kMargin, kMargin, width() - 2 * kMargin, line), Qt::AlignLeft | Qt::AlignVCenter,
                     LoadUiText(TXT_VIEW_STATUS_DISPLAY));
    painter.setFont(font());
    painter.drawText(QRect(kMargin, kMargin + line, width() - 2 * kMargin, line), Qt::AlignLeft | Qt::AlignVCenter,
                     LoadUiText(TXT_VIEW_CONFIGURATION));
    // This is the same condition as ShownText, so without a parameter job the icon shows Idle.
    const eParCheckState state = m_device && m_device->ParameterJob() ? CParameterCheck::For(*m_device).Status().state
                                                                      : eParCheckState::Idle;
    const QRect icon = IconRect();
    StateIcon(state).paint(&painter, icon);
    // The text fills the area right of the icon down to the bottom margin, word-wrapped.
    const QRect textArea(icon.right() + kMargin, icon.top(), width() - icon.right() - 2 * kMargin, height() - icon.top() - kMargin);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ShownText());
}

void CWidgetStatusDisplay::mousePressEvent(QMouseEvent* event)
{
    // Only clicks on the icon are handled here; all others go to the base widget.
    if (!IconRect().contains(event->position().toPoint())) {
        CWidget::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        ShowWholeText();
    else if (event->button() == Qt::RightButton)
        ShowMenu(event->globalPosition().toPoint());
}

void CWidgetStatusDisplay::ShowWholeText()
{
    if (!m_device || !m_device->ParameterJob())
        return;
    const QString text = CParameterCheck::For(*m_device).Status().text;
    if (text.isEmpty())
        return;
    QDialog window(this);
    window.setObjectName(QStringLiteral("checkTextWindow"));
    window.setWindowTitle(LoadUiText(TXT_PAR_CHECK_TITLE));
    // CR LF line ends are turned into LF before the text is shown.
    auto* view = new QPlainTextEdit(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), &window);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &window);
    connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    layout->addWidget(buttons);
    window.resize(560, 320);
    window.exec();
}

void CWidgetStatusDisplay::ShowMenu(const QPoint& globalPosition)
{
    if (!m_device)
        return;
    QMenu menu(this);
    QAction* create = menu.addAction(LoadUiText(TXT_PROT_CREATE_REFERENCE));
    CKalmedaApp* app = CKalmedaApp::Instance();
    // Creating a reference needs a login above monitor level; without an application instance the
    // entry is disabled too.
    create->setEnabled(app && app->Login().Level() > LEVEL_MONITOR);
    connect(create, &QAction::triggered, this, &CWidgetStatusDisplay::CreateReference);
    connect(menu.addAction(LoadUiText(TXT_PROT_NEW_CHECK)), &QAction::triggered, this, &CWidgetStatusDisplay::NewCheck);
    menu.exec(globalPosition);
    // Refreshes once the menu closes, whichever action ran.
    Refresh();
}

void CWidgetStatusDisplay::CreateReference()
{
    if (!m_device)
        return;
    CParameterCheck& check = CParameterCheck::For(*m_device);
    // The old status is reset before reading, so a failed or cancelled read leaves the check
    // reset.
    check.Reset();
    CParameterReader reader(*m_device, true);
    CDlgParReaderProgress progress(reader, this);
    if (progress.exec() != QDialog::Accepted) {
        // Only a failed read is reported; cancelling is silent.
        if (reader.State() == CParameterReader::eState::Failed)
            ShowMessage(LoadUiText(TXT_PROT_CANNOT_READ_PARAMETERS));
        return;
    }
    const sConfigFileForm form = UserConfigFileForm();
    const QString path = CParameterCheck::ReferencePath(*m_device);
    QString message;
    // The reference is written in the user's configuration file form, the same form the values
    // were read for.
    if (!WriteConfigFile(path, m_device->ConversionDevice(), reader.Result(form), m_device->Werte()->VersionNumber(), form,
                         &message)) {
        ShowMessage(message);
        return;
    }
    ShowInformation(FormatText(LoadUiText(TXT_PAR_REFERENCE_CREATED), path));
    // A new reference is followed at once by a check against it.
    NewCheck();
}

void CWidgetStatusDisplay::NewCheck()
{
    if (!m_device)
        return;
    CParameterCheck::For(*m_device).Start();
    // Marks the check as started so Refresh does not start it a second time.
    m_autoStarted = true;
    Refresh();
}
