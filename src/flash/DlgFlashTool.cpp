/*
 * A modeless dialog that flashes firmware into a serial device of the site through a CFlashWorker.
 * The constructor builds the widgets, connects the worker's signals, registers the window so Open
 * can find it, stops the device's own communication and fills the device list. StartRun gathers
 * the checked steps and the loaded S-record image into an sFlashJob and hands it to the worker.
 * The worker's signals then drive the step pictures, result texts, progress bar and message line.
 * Closing stops the run first, and the destructor restarts every device the window held.
 */
#include "flash/DlgFlashTool.h"

#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "flash/FlashMessages.h"
#include "flash/FlashTexts.h"
#include "modbus/ComPorts.h"
#include "ui/Skin.h"
#include "ui/WindowDevice.h"
#include "ui/WindowLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Indexed by step number; entry 0 is only a placeholder because the connect step has no check box,
// and every loop over the rows starts at FLASH_ERASE.
constexpr int kStepTexts[] = {0, TXT_FLASH_STEP_ERASE, TXT_FLASH_STEP_PROGRAM, TXT_FLASH_STEP_VERIFY,
                              TXT_FLASH_STEP_VALID, TXT_FLASH_STEP_START};
constexpr int kPictureSize = 16;
constexpr int kMinimumWidth = 720; // room for a file path and the verify result text

// Appends a caption and an empty value label on the grid's next row and returns the value label
// for the DeviceInfo handler to fill; the value can be selected so the user can copy it.
QLabel* AddRow(QGridLayout* grid, int text)
{
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(LoadUiText(text)), row, 0);
    auto* value = new QLabel;
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, 1);
    return value;
}
} // namespace

// Devices are compared by address, so each device gets at most one window through this path;
// parent is used only when a new window is created.
CDlgFlashTool* CDlgFlashTool::Open(CDevice& device, QWidget* parent)
{
    for (QWidget* window : CWindowLists::Instance().Windows(CWindowLists::FIRMWARE_WINDOWS)) {
        // The firmware window list may hold other window types; the cast skips them.
        auto* tool = qobject_cast<CDlgFlashTool*>(window);
        if (tool && &tool->Device() == &device) {
            tool->show();
            tool->raise();
            tool->activateWindow();
            return tool;
        }
    }
    auto* tool = new CDlgFlashTool(device, parent);
    // Closing deletes the window, and the destructor then unregisters it and restarts the held
    // devices.
    tool->setAttribute(Qt::WA_DeleteOnClose);
    tool->show();
    return tool;
}

// The order matters: FillDevices calls OnDeviceChosen, which needs the widgets from BuildLayout.
// The device is held, and so stopped, before the list is first filled.
CDlgFlashTool::CDlgFlashTool(CDevice& device, QWidget* parent)
    : QDialog(parent)
    , m_device(&device)
{
    setObjectName(QStringLiteral("flashTool"));
    setWindowTitle(LoadUiText(TXT_FLASH_TITLE));
    setModal(false);
    setMinimumWidth(kMinimumWidth);
    BuildLayout();
    ConnectWorker();
    CWindowLists::Instance().Add(CWindowLists::FIRMWARE_WINDOWS, this);
    HoldDevice(m_device);
    FillDevices();
}

CDlgFlashTool::~CDlgFlashTool()
{
    // The worker thread is joined here before the held devices start again, so the device's
    // communication never competes with a run for the port.
    StopRun();
    CWindowLists::Instance().Remove(CWindowLists::FIRMWARE_WINDOWS, this);
    // Start resets the monitor too: the device is identified afresh with its new firmware.
    for (CDevice* device : m_heldDevices)
        device->Start();
}

// Null and repeated devices are ignored, so each device is stopped once and restarted once. The
// list only grows: a device chosen earlier stays held until the window closes, even after another
// is chosen.
void CDlgFlashTool::HoldDevice(CDevice* device)
{
    if (!device || m_heldDevices.contains(device))
        return;
    device->Stop();
    m_heldDevices.append(device);
}

// Creates every widget pointer member; the other methods use them without null checks, so this
// must run before any of them.
void CDlgFlashTool::BuildLayout()
{
    auto* top = new QGridLayout;
    m_deviceChoice = new QComboBox;
    m_deviceChoice->setObjectName(QStringLiteral("device"));
    top->addWidget(new QLabel(LoadUiText(TXT_FLASH_LABEL_DEVICE)), 0, 0);
    top->addWidget(m_deviceChoice, 0, 1, 1, 2);
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setReadOnly(true);
    top->addWidget(new QLabel(LoadUiText(TXT_FLASH_LABEL_PORT)), 1, 0);
    top->addWidget(m_port, 1, 1, 1, 2);
    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("file"));
    auto* choose = new QToolButton;
    choose->setText(QStringLiteral("..."));
    connect(choose, &QToolButton::clicked, this, &CDlgFlashTool::ChooseFile);
    top->addWidget(new QLabel(LoadUiText(TXT_FLASH_LABEL_FILE)), 2, 0);
    top->addWidget(m_file, 2, 1);
    top->addWidget(choose, 2, 2);
    top->setColumnStretch(1, 1);

    auto* target = new QGroupBox(LoadUiText(TXT_FLASH_GROUP_TARGET));
    auto* targetGrid = new QGridLayout(target);
    m_application = AddRow(targetGrid, TXT_FLASH_LABEL_APPLICATION);
    m_memory = AddRow(targetGrid, TXT_FLASH_LABEL_MEMORY);
    m_processor = AddRow(targetGrid, TXT_FLASH_LABEL_PROCESSOR);
    m_version = AddRow(targetGrid, TXT_FLASH_LABEL_VERSION);
    m_application->setObjectName(QStringLiteral("application"));
    m_version->setObjectName(QStringLiteral("version"));
    targetGrid->setColumnStretch(1, 1);

    auto* steps = new QGridLayout;
    // Step rows use the step number as their grid row, which leaves row 0 empty. All boxes start
    // checked and all pictures idle.
    for (int step = FLASH_ERASE; step < FLASH_FINISHED; ++step) {
        m_stepBoxes[step] = new QCheckBox(LoadUiText(kStepTexts[step]));
        m_stepBoxes[step]->setObjectName(QStringLiteral("step%1").arg(step));
        m_stepBoxes[step]->setChecked(true);
        m_stepPictures[step] = new QLabel;
        m_stepPictures[step]->setObjectName(QStringLiteral("picture%1").arg(step));
        m_stepResults[step] = new QLabel;
        m_stepResults[step]->setObjectName(QStringLiteral("result%1").arg(step));
        steps->addWidget(m_stepBoxes[step], step, 0);
        steps->addWidget(m_stepPictures[step], step, 1);
        steps->addWidget(m_stepResults[step], step, 2);
        SetStepState(step, STATE_IDLE);
    }
    steps->setColumnStretch(2, 1);
    // The step grid goes below the device rows and spans both columns.
    targetGrid->addLayout(steps, targetGrid->rowCount(), 0, 1, 2);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* messageRow = new QHBoxLayout;
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    messageRow->addWidget(new QLabel(LoadUiText(TXT_FLASH_LABEL_MESSAGE)));
    messageRow->addWidget(m_message, 1);

    auto* buttons = new QHBoxLayout;
    m_startStop = new QPushButton(LoadUiText(TXT_FLASH_START));
    m_startStop->setObjectName(QStringLiteral("startStop"));
    m_startStop->setDefault(true);
    m_cancel = new QPushButton(LoadUiText(TXT_CANCEL));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_startStop, &QPushButton::clicked, this, &CDlgFlashTool::StartOrStop);
    // Cancel goes through reject to done, which stops a run before closing.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(m_startStop);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(target);
    layout->addWidget(m_progress);
    layout->addLayout(messageRow);
    layout->addLayout(buttons);
    // Connected last, after m_port, m_startStop and m_message exist, because OnDeviceChosen
    // touches all three.
    connect(m_deviceChoice, &QComboBox::currentIndexChanged, this, &CDlgFlashTool::OnDeviceChosen);
}

// Keeps the current choice across a refill. The chosen device pointer is remembered, the list is
// rebuilt from the site, and the device is selected again by its index. On the first call the list
// is empty, so the window's own device is chosen.
void CDlgFlashTool::FillDevices()
{
    CDevice* chosen = ChosenDevice();
    if (!chosen)
        chosen = m_device;
    // Signals stay blocked while the list changes, so OnDeviceChosen runs exactly once, at the
    // end.
    const QSignalBlocker blocker(m_deviceChoice);
    m_deviceChoice->clear();
    CSite& site = m_device->Site();
    for (int index = 0; index < site.DeviceCount(); ++index)
        m_deviceChoice->addItem(site.Device(index)->Name());
    // If IndexOf is negative (the device is no longer in the site), the choice falls back to entry
    // 0.
    m_deviceChoice->setCurrentIndex(std::max(0, site.IndexOf(chosen)));
    OnDeviceChosen(m_deviceChoice->currentIndex());
}

CDevice* CDlgFlashTool::ChosenDevice() const
{
    const int index = m_deviceChoice->currentIndex();
    // List entries are added in site order, so the list index is the site index; -1 means an empty
    // list.
    return index < 0 ? nullptr : m_device->Site().Device(index);
}

// Only devices that are not on TCP, and so have a COM port, can be flashed. While a run is active
// the button stays enabled so it can stop the run, and the run's message is not cleared.
void CDlgFlashTool::OnDeviceChosen(int)
{
    const CDevice* device = ChosenDevice();
    const bool serial = device && !device->IsTcp();
    m_port->setText(serial ? device->Settings().comPort : QString());
    m_startStop->setEnabled(serial || IsRunActive());
    if (!serial)
        ShowMessage(LoadUiText(TXT_FLASH_NO_COM_PORT));
    else if (!IsRunActive())
        ShowMessage(QString());
}

void CDlgFlashTool::SetFileName(const QString& path)
{
    m_file->setText(path);
}

void CDlgFlashTool::ChooseFile()
{
    const QString filter = LoadUiText(TXT_FLASH_FILE_TYPE) + QStringLiteral(" (*.srec)");
    // The chooser opens in the folder of the current file field. Cancelling returns an empty path,
    // which leaves the field unchanged.
    const QString path = QFileDialog::getOpenFileName(this, LoadUiText(TXT_FLASH_CHOOSE_FILE),
                                                      QFileInfo(m_file->text()).absolutePath(), filter);
    if (!path.isEmpty())
        m_file->setText(path);
}

void CDlgFlashTool::StartOrStop()
{
    if (IsRunActive())
        StopRun();
    else
        StartRun();
}

void CDlgFlashTool::StartRun()
{
    CDevice* device = ChosenDevice();
    // Repeats OnDeviceChosen's test, so a TCP device never starts a run.
    if (!device || device->IsTcp())
        return;
    sFlashJob job;
    // Collects the checked steps into the job's bit mask and clears every row; the connect bit is
    // added by the worker.
    for (int step = FLASH_ERASE; step < FLASH_FINISHED; ++step) {
        if (m_stepBoxes[step]->isChecked())
            job.steps |= FlashStepBit(step);
        SetResult(step, QString());
        SetStepState(step, STATE_IDLE);
    }
    // Resets the bar, which an earlier run may have left busy at range 0..0.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    const QString fileName = m_file->text().trimmed();
    // A named file is always loaded, even when no checked step needs it, and a load error ends
    // here before the device is held. Without a file, only a job that needs no image, such as
    // erase or start alone, goes on.
    if (!fileName.isEmpty()) {
        if (const eSRecordError error = SRecord::LoadFile(fileName, job.image); error != eSRecordError::None) {
            ShowMessage(FlashMessages::FileLoadingFailed(error));
            return;
        }
    } else if (job.NeedsImage()) {
        ShowMessage(LoadUiText(TXT_FLASH_NO_IMAGE));
        return;
    }
    // The device's own communication is stopped before the worker opens the port. portPath is the
    // device path found for the COM port name in the site's port map file.
    HoldDevice(device);
    job.portPath = CComPortMap::Load(device->Site().Environment().portMapFile).DevicePath(device->Settings().comPort);
    // Start refuses a job while a run is active, or when an image is needed but empty; the view
    // then stays idle.
    if (m_worker.Start(std::move(job)))
        ShowRunning(true);
}

// Also called when no run is active, from done and the destructor.
void CDlgFlashTool::StopRun()
{
    // The worker's waits end at once; its last signals still arrive, queued.
    m_worker.Stop();
    ShowRunning(false);
}

// Locks the inputs that make up a job while a run is active; the port field is always read-only.
void CDlgFlashTool::ShowRunning(bool running)
{
    m_startStop->setText(LoadUiText(running ? TXT_FLASH_STOP : TXT_FLASH_START));
    m_deviceChoice->setEnabled(!running);
    m_file->setEnabled(!running);
    for (int step = FLASH_ERASE; step < FLASH_FINISHED; ++step)
        m_stepBoxes[step]->setEnabled(!running);
}

void CDlgFlashTool::SetStepState(int step, eState state)
{
    // Ordered like eState: idle, OK, error.
    static const QString kIcons[] = {QStringLiteral("state_noconnection"), QStringLiteral("state_ok"),
                                     QStringLiteral("state_error")};
    m_stepPictures[step]->setPixmap(Skin::Icon(kIcons[state]).pixmap(kPictureSize, kPictureSize));
    // The state number is also stored as a dynamic property, so it can be read back without the
    // picture.
    m_stepPictures[step]->setProperty("state", int(state));
}

void CDlgFlashTool::SetResult(int step, const QString& text)
{
    m_stepResults[step]->setText(text);
}

void CDlgFlashTool::ShowMessage(const QString& text)
{
    m_message->setText(text);
}

void CDlgFlashTool::ConnectWorker()
{
    connect(&m_worker, &CFlashWorker::StepStarted, this, [this](int step) {
        ShowMessage(FlashMessages::StepStarted(step));
        // The connect step (0) has no row, so only the message line changes.
        if (step < FLASH_ERASE)
            return;
        SetResult(step, FlashMessages::StepResultStarted(step));
        if (step > FLASH_VERIFY)
            return; // the bar keeps showing the verification
        // Erasing tells no progress: the bar runs busy until it ends.
        m_progress->setRange(0, step == FLASH_ERASE ? 0 : 100);
        m_progress->setValue(0);
    });
    connect(&m_worker, &CFlashWorker::RequestFailed, this, [this](int step, int count) {
        ShowMessage(FlashMessages::RequestFailed(step, count));
        // Step 0 has no picture label, so connect failures show only on the message line.
        if (step >= FLASH_ERASE)
            SetStepState(step, STATE_ERROR);
    });
    connect(&m_worker, &CFlashWorker::AnswerFailed, this, [this](int step, int count) {
        ShowMessage(FlashMessages::AnswerFailed(step, count));
        if (step >= FLASH_ERASE)
            SetStepState(step, STATE_ERROR);
    });
    connect(&m_worker, &CFlashWorker::DeviceInfo, this, [this](const sBootDeviceInfo& info) {
        m_application->setText(info.application);
        m_memory->setText(FlashMessages::MemoryRange(info));
        m_processor->setText(info.processor);
        m_version->setText(FlashMessages::Version(info.version));
    });
    connect(&m_worker, &CFlashWorker::Erased, this, [this] {
        ShowMessage(FlashMessages::Erased());
        SetResult(FLASH_ERASE, FlashMessages::Erased());
        SetStepState(FLASH_ERASE, STATE_OK);
        // Leaves the busy range of the erase step with a full bar.
        m_progress->setRange(0, 100);
        m_progress->setValue(100);
    });
    connect(&m_worker, &CFlashWorker::Programmed, this, [this](int percent) {
        const QString text = FlashMessages::Programming(percent);
        ShowMessage(text);
        m_progress->setValue(percent);
        // Only the final 100 also fills the row and marks it OK; lower values move just the bar
        // and the message.
        if (percent == 100) {
            SetResult(FLASH_PROGRAM, text);
            SetStepState(FLASH_PROGRAM, STATE_OK);
        }
    });
    connect(&m_worker, &CFlashWorker::Verified, this, [this](int percent, int deviceCrc, int computedCrc) {
        const QString text = FlashMessages::Verifying(percent, deviceCrc, computedCrc);
        ShowMessage(text);
        m_progress->setValue(percent);
        // Same as programming; the texts also carry the device CRC and the computed CRC.
        if (percent == 100) {
            SetResult(FLASH_VERIFY, text);
            SetStepState(FLASH_VERIFY, STATE_OK);
        }
    });
    connect(&m_worker, &CFlashWorker::MadeValid, this, [this] {
        ShowMessage(FlashMessages::MadeValid());
        SetResult(FLASH_MAKE_VALID, FlashMessages::MadeValid());
        SetStepState(FLASH_MAKE_VALID, STATE_OK);
    });
    connect(&m_worker, &CFlashWorker::ApplicationStarted, this, [this] {
        ShowMessage(FlashMessages::ApplicationStarted());
        SetResult(FLASH_START, FlashMessages::ApplicationStarted());
        SetStepState(FLASH_START, STATE_OK);
    });
    connect(&m_worker, &CFlashWorker::OutsideMemory, this,
            [this](const sBootDeviceInfo& info, quint32 imageStart, quint64 imageEnd) {
        // Only the message shows the mismatch; the worker then ends the run with Refused.
        ShowMessage(FlashMessages::OutsideMemory(imageStart, imageEnd, info));
    });
    connect(&m_worker, &CFlashWorker::Finished, this, [this](eFlashOutcome outcome) {
        // A refused run keeps its reason on the message line.
        if (outcome != eFlashOutcome::Refused)
            ShowMessage(FlashMessages::Finished(outcome));
        // A run stopped during erase would otherwise leave the bar busy.
        if (m_progress->maximum() == 0)
            m_progress->setRange(0, 100);
        // Finished arrives queued. If a new run has started by then, the running view is left
        // alone.
        if (!IsRunActive())
            ShowRunning(false);
    });
}

void CDlgFlashTool::done(int result)
{
    // Every way of closing (the button, Escape, the window's frame) ends here: the run stops first.
    StopRun();
    // The worker is stopped before the dialog closes.
    QDialog::done(result);
}

bool CDlgFlashTool::event(QEvent* event)
{
    // Notification events are consumed whatever their kind. Deleting a held device is vetoed. The
    // list is refilled only when idle, because it is locked during a run.
    if (event->type() == CNotificationEvent::EventType()) {
        sNotification& notification = static_cast<CNotificationEvent*>(event)->Notification();
        if (notification.kind == eNotification::QueryDeleteDevice
            && m_heldDevices.contains(NotifiedDevice(notification)))
            notification.veto = true; // its communication is ours until this window closes
        else if (notification.kind == eNotification::DevicesChanged && !IsRunActive())
            FillDevices();
        return true;
    }
    return QDialog::event(event);
}
