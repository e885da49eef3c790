/*
 * Runs the single log player. Open asks for a file, and OpenFile loads it into a CLogData checked
 * against the device's active standard values, then creates the window that s_player tracks, so a
 * second open is refused. While the window lives, the device is marked replayed and its error and
 * status bits are fed from the log. Each timer tick moves the play position by m_step; the buttons
 * only change step and mode, except REW, which jumps at once. A notifier receiver lets go of a
 * device about to be deleted. The destructor ends replay and broadcasts DevicesChanged so the
 * widgets return to live data.
 */
#include "recording/DlgLogPlayer.h"

#include "base/Folders.h"
#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/BitState.h"
#include "recording/RecordingTexts.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A QPointer becomes null once the player is deleted through WA_DeleteOnClose, so Instance, Of and
// the "already open" checks see no stale window.
QPointer<CDlgLogPlayer> s_player;

// One flag per standard value. All flags stay false when the device has no monitor, and then Load
// requires no column.
CLogData::ActiveValues ActiveValues(const CDevice& device)
{
    CLogData::ActiveValues active{};
    if (const CDeviceMonitor* monitor = device.Monitor()) {
        for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
            active[size_t(index)] = monitor->Value(index).active;
    }
    return active;
}
} // namespace

CDlgLogPlayer* CDlgLogPlayer::Instance()
{
    return s_player.data();
}

CDlgLogPlayer* CDlgLogPlayer::Of(const CDevice& device)
{
    return s_player && s_player->m_device == &device ? s_player.data() : nullptr;
}

void CDlgLogPlayer::Open(CDevice& device, QWidget* parent)
{
    if (s_player)
        return;
    const QString path = QFileDialog::getOpenFileName(parent, LoadUiText(TXT_REC_CHOOSE_LOG_FILE),
                                                      CFolders::Instance().UserDataFolder(),
                                                      LoadUiText(TXT_REC_LOG_FILES) + QStringLiteral(" (*.log.csv)"));
    if (!path.isEmpty())
        OpenFile(device, path, parent);
}

CDlgLogPlayer* CDlgLogPlayer::OpenFile(CDevice& device, const QString& path, QWidget* parent)
{
    if (s_player)
        return nullptr;
    CLogData data;
    QString message;
    // ActiveValues decides which continuous values the file must contain. Load fills the message
    // that is shown on failure.
    if (!data.Load(path, ActiveValues(device), &message)) {
        ShowMessage(message);
        return nullptr;
    }
    s_player = new CDlgLogPlayer(device, std::move(data));
    // When the parent is destroyed the player closes, and closing deletes it, so its destructor
    // still restores live data.
    if (parent)
        connect(parent, &QObject::destroyed, s_player.data(), &QWidget::close);
    s_player->show();
    return s_player.data();
}

CDlgLogPlayer::CDlgLogPlayer(CDevice& device, CLogData data)
    // A window of its own, not a child: it must never die in the middle of its window's
    // destruction while it tells everyone that the device is live again.
    : QDialog(nullptr)
    , m_device(&device)
    , m_data(std::move(data))
    , m_progress(new QProgressBar(this))
    , m_deviceLine(new QLabel(device.Name(), this))
    , m_fileLine(new QLabel(QFileInfo(m_data.FileName()).fileName(), this))
    , m_positionLine(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(FormatText(QStringLiteral("%s - %s - %s"), LoadUiText(TXT_REC_LOG_PLAYER), device.Name(),
                              LoadUiText(TXT_APP_NAME)));
    m_fileLine->setToolTip(m_data.FileName());

    auto* buttons = new QHBoxLayout;
    const char* const names[BUTTON_COUNT] = {"REW", "FR", "PAUSE", "PLAY", "FF"};
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        m_buttons[size_t(button)] = new QPushButton(QString::fromLatin1(names[button]), this);
        m_buttons[size_t(button)]->setAutoDefault(false);
        buttons->addWidget(m_buttons[size_t(button)]);
        connect(m_buttons[size_t(button)], &QPushButton::clicked, this, [this, button] { Press(button); });
    }
    // The range is the offset from First, as ShowPosition sets it. A span of 3600 gives 0..3599,
    // and a span of 0 gives 0..0.
    m_progress->setRange(0, std::max(0, m_data.Span() - 1));
    m_progress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addWidget(m_deviceLine);
    layout->addWidget(m_fileLine);
    layout->addWidget(m_positionLine);

    // The device is marked replayed before the bits are fed and before the broadcast, so widgets
    // reacting to DevicesChanged find it replayed.
    m_device->SetReplayed(true);
    FeedBits();
    ShowPosition();
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgLogPlayer::Advance);
    m_timer.start();
    // The id is kept so the destructor can remove this receiver before the player is gone.
    m_notifierId = CNotifier::Instance().AddReceiver([this](sNotification& notification) {
        // The player must not outlive its device.
        if (notification.kind == eNotification::QueryDeleteDevice && m_device && notification.subject == m_device)
            LetGoOfDevice();
    });
    // The device's widgets switch to the log.
    CNotifier::Instance().Broadcast(eNotification::DevicesChanged, m_device);
}

CDlgLogPlayer::~CDlgLogPlayer()
{
    CNotifier::Instance().RemoveReceiver(m_notifierId);
    // After LetGoOfDevice, m_device is null and replay has already ended, so no broadcast is sent
    // for a device that is being deleted.
    if (!m_device)
        return;
    m_device->SetReplayed(false);
    // Back to live data: the widgets are told with the device and no player.
    CNotifier::Instance().Broadcast(eNotification::DevicesChanged, m_device);
}

QString CDlgLogPlayer::PositionText() const
{
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(m_data.Position()), QLocale::ShortFormat);
}

void CDlgLogPlayer::Press(int button)
{
    switch (button) {
    case BUTTON_REW:
        // REW jumps to the first second and feeds bits and display at once, instead of waiting for
        // the next tick, then plays forward.
        m_data.SetPosition(m_data.First());
        m_step = 1;
        m_mode = MODE_PLAYING;
        FeedBits();
        ShowPosition();
        break;
    case BUTTON_FR:
        m_step = -kFastStep;
        m_mode = MODE_FAST_BACKWARD;
        break;
    case BUTTON_PAUSE:
        m_step = 0;
        m_mode = MODE_PAUSED;
        break;
    case BUTTON_PLAY:
        m_step = 1;
        m_mode = MODE_PLAYING;
        break;
    case BUTTON_FF:
        m_step = kFastStep;
        m_mode = MODE_PLAYING;
        break;
    default:
        break;
    }
}

void CDlgLogPlayer::Advance()
{
    if (!m_device)
        return;
    // SetPosition clamps to the span, so at either end the position stays put while the timer
    // keeps ticking. A step of 0 while paused re-feeds the same second.
    m_data.SetPosition(m_data.Position() + m_step);
    FeedBits();
    ShowPosition();
}

void CDlgLogPlayer::ShowPosition()
{
    // The progress value is the number of seconds since the first one, matching the range set in
    // the constructor.
    m_progress->setValue(int(m_data.Position() - m_data.First()));
    m_positionLine->setText(PositionText());
}

void CDlgLogPlayer::FeedBits()
{
    const auto latest = [this](int index) { return m_data.LatestSample(index); };
    // Either bit state may be absent. Each present one refreshes from the log's latest sample per
    // standard value.
    if (CBitState* bits = m_device->ErrorBits())
        bits->Refresh(true, latest);
    if (CBitState* bits = m_device->StatusBits())
        bits->Refresh(true, latest);
}

void CDlgLogPlayer::LetGoOfDevice()
{
    // The timer stops first. Advance also returns once m_device is null, so no tick touches the
    // released device before the window is deleted.
    m_timer.stop();
    m_device->SetReplayed(false);
    m_device = nullptr;
    close();
}
