/*
 * Writes a set of parameter values to a device through CParameterWriteSequence, showing a status
 * line, a progress bar and a question on each failed write. In file mode (RunFromFile), a csv or
 * cfg parameter file is read for a device chosen from the site, and a chosen value list can
 * exclude macros as a blacklist. In the other mode, a ready set is written as it is. A notifier
 * receiver watches DevicesChanged so that a device leaving the site drops its run and set. Closing
 * while a write runs cancels it first and closes once the sequence reports Ended.
 */
#include "protocols/DlgParWriter.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "protocols/ParameterFile.h"
#include "protocols/ProtocolsTexts.h"
#include "views/ValueListCatalog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The remembered folder of parameter files among the file dialogs' folders.
const QString kFolderKey = QStringLiteral("ParWriter");

// The two filter entries are separated by ";;", with csv files first and the application's cfg
// configuration files second.
QString FileFilter()
{
    return QStringLiteral("csv-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.csv);;") + LoadUiText(TXT_APP_NAME)
         + u'-' + LoadUiText(TXT_PROT_CONFIGURATION_FILES) + QStringLiteral(" (*.cfg)");
}

// The calibration switch (bit 2 of the status word) guards every write of parameters.
bool ConfirmCalibrationSwitchOpen(const CDevice& device)
{
    if (device.CalibrationSwitchOpen())
        return true;
    ShowMessage(LoadUiText(TXT_PROT_OPEN_CALIBRATION_SWITCH));
    return false;
}
} // namespace

// The set stays empty here until OpenFile reads it; RunFromFile shows the dialog only after that
// succeeded.
CDlgParWriter::CDlgParWriter(CDevice& device, QWidget* parent)
    : QDialog(parent)
    , m_site(device.Site())
    , m_device(&device)
    , m_fileMode(true)
{
    Build();
}

CDlgParWriter::CDlgParWriter(CDevice& device, ParameterSet set, const QString& title, QWidget* parent)
    : QDialog(parent)
    , m_site(device.Site())
    , m_device(&device)
    , m_set(std::move(set))
    , m_fileMode(false)
{
    Build();
    setWindowTitle(title.isEmpty() ? LoadUiText(TXT_PROT_PARAMETER_TRANSFER) : title);
    // At least 1, so an empty set still gives a real range: a 0..0 range makes a QProgressBar show
    // a busy indicator.
    m_progress->setRange(0, std::max<int>(1, int(m_set.size())));
}

CDlgParWriter::~CDlgParWriter()
{
    // The receiver captures this, so it must be removed before the dialog goes.
    CNotifier::Instance().RemoveReceiver(m_notifierId);
}

void CDlgParWriter::Build()
{
    setObjectName(QStringLiteral("dlgParWriter"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setMinimumWidth(360);
    m_progress = new QProgressBar(this);
    m_start = new QPushButton(LoadUiText(TXT_PROT_START), this);
    m_cancel = new QPushButton(LoadUiText(TXT_CANCEL), this);
    m_start->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    // The device and blacklist choices exist only in file mode; ResetRun uses them unguarded and
    // is reached only in this mode.
    if (m_fileMode) {
        m_deviceChoice = new QComboBox(this);
        m_deviceChoice->setObjectName(QStringLiteral("device"));
        FillDeviceChoice();
        m_blacklist = new QComboBox(this);
        // The empty first entry carries no data, so choosing it means no blacklist, which Start
        // has the user confirm.
        m_blacklist->addItem(QString());
        // The user's value lists by their titles; the choice keeps the list itself.
        for (const auto& list : CValueListCatalog::Instance().Lists())
            m_blacklist->addItem(list->DisplayTitle(), QVariant::fromValue(static_cast<const void*>(list.get())));
        auto* form = new QFormLayout;
        form->addRow(LoadUiText(TXT_DEVICE_NAME), m_deviceChoice);
        form->addRow(LoadUiText(TXT_PROT_BLACKLIST), m_blacklist);
        layout->addLayout(form);
        connect(m_deviceChoice, &QComboBox::currentIndexChanged, this, &CDlgParWriter::OnDeviceChosen);
    }
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, &CDlgParWriter::Start);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgParWriter::OnCancelClicked);
    // Directly, not through the window lists: the dialog may have no registered parent window.
    m_notifierId = CNotifier::Instance().AddReceiver([this](sNotification& notification) { OnNotification(notification); });
}

void CDlgParWriter::RunFromFile(CDevice& device, QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, LoadUiText(TXT_PROT_CHOOSE_PARAMETER_PROTOCOL),
                                                      FileDialogStartFolder(kFolderKey), FileFilter());
    if (path.isEmpty())
        return;
    RememberFileDialogFolder(kFolderKey, path);
    CValueListCatalog::Instance().Load();
    CDlgParWriter dialog(device, parent);
    if (dialog.OpenFile(path))
        dialog.exec();
}

bool CDlgParWriter::OpenFile(const QString& path)
{
    m_path = path;
    setWindowTitle(LoadUiText(TXT_PROT_PARAMETRISE_DEVICE) + u' ' + QFileInfo(path).fileName());
    return m_device && ReadFileFor(*m_device);
}

bool CDlgParWriter::ReadFileFor(CDevice& device)
{
    // Checked before reading, so a refused device never has the current set replaced.
    if (!ConfirmCalibrationSwitchOpen(device))
        return false;
    // The file is read against this device's values and conversion device, so the set fits only
    // this device, and another device needs a fresh read.
    const sParameterFileDevice fileDevice{&m_site.Catalog(), device.Werte(), device.ConversionDevice()};
    sParameterFileRead read = ReadParameterFile(m_path, fileDevice, false);
    if (read.outcome == eParFileOutcome::Stopped) {
        ShowMessage(read.message);
        return false;
    }
    if (read.outcome == eParFileOutcome::LineErrors) {
        // Bad lines are written to a separate error file whose path is shown; answering No keeps
        // the previous set untouched.
        const QString errorFile = WriteParameterErrorFile(m_path, read.errorLines);
        if (ShowMessage(FormatText(LoadUiText(TXT_PROT_FILE_HAS_INVALID_LINES), m_path, errorFile), eMsgButtons::YesNo)
            != eMsgAnswer::Yes)
            return false;
    }
    m_set = std::move(read.set);
    m_progress->setRange(0, std::max<int>(1, int(m_set.size())));
    m_progress->setValue(0);
    return true;
}

void CDlgParWriter::FillDeviceChoice()
{
    const QSignalBlocker blocker(m_deviceChoice);
    m_deviceChoice->clear();
    for (int index = 0; index < m_site.DeviceCount(); ++index)
        m_deviceChoice->addItem(m_site.Device(index)->Name());
    // IndexOf may give -1 for a device not on the site, which leaves the box with no current item.
    m_deviceChoice->setCurrentIndex(m_site.IndexOf(m_device));
}

void CDlgParWriter::OnDeviceChosen(int index)
{
    CDevice* chosen = m_site.Device(index);
    // Choosing the device already in use changes nothing.
    if (!chosen || chosen == m_device)
        return;
    if (!ReadFileFor(*chosen)) {
        // Refused: the choice stays with the device the set was read for.
        const QSignalBlocker blocker(m_deviceChoice);
        m_deviceChoice->setCurrentIndex(m_site.IndexOf(m_device));
        return;
    }
    m_device = chosen;
    // The previous device's finished run is dropped, and Start is enabled again for the new
    // device.
    ResetRun();
}

void CDlgParWriter::ResetRun()
{
    m_sequence.reset();
    m_status->clear();
    m_progress->setValue(0);
    m_start->setEnabled(m_device != nullptr);
    m_blacklist->setEnabled(true);
    m_deviceChoice->setEnabled(true);
    m_cancel->setText(LoadUiText(TXT_CANCEL));
}

void CDlgParWriter::OnNotification(const sNotification& notification)
{
    if (notification.kind != eNotification::DevicesChanged)
        return;
    if (m_device && m_site.IndexOf(m_device) < 0)
        DeviceLeftSite();
    else if (m_deviceChoice)
        FillDeviceChoice();
}

void CDlgParWriter::DeviceLeftSite()
{
    // The device goes after this broadcast: its run (with the write it may have outstanding) and
    // the set read for its matrix go now.
    const bool wasWriting = m_sequence && m_sequence->IsRunning();
    if (m_asking) {
        // The run is on the stack below its error question: it is let go when the question returns.
        m_leftSequence = std::move(m_sequence);
        // Disconnected so that its Progress and Ended signals no longer reach this dialog, whose
        // device is gone.
        m_leftSequence->disconnect();
    }
    m_sequence.reset();
    m_device = nullptr;
    m_set.clear();
    // In set mode there is no other device to choose, and a pending close is carried out now, so
    // the dialog closes.
    if (!m_fileMode || m_closeWhenEnded) {
        QDialog::reject();
        return;
    }
    FillDeviceChoice();
    ResetRun();
    // Only a write that was under way is reported as aborted; an idle dialog keeps its cleared
    // status.
    if (wasWriting)
        m_status->setText(LoadUiText(TXT_PROT_ABORTED));
}

QString CDlgParWriter::StatusText() const
{
    return m_status->text();
}

void CDlgParWriter::Start()
{
    if (!m_device)
        return;
    QSet<QString> blacklist;
    if (m_fileMode) {
        // The list pointer stored in the item is cast back here; the empty entry gives null.
        const auto* list = static_cast<const sValueList*>(m_blacklist->currentData().value<const void*>());
        if (list)
            blacklist = CParameterWriteSequence::MacrosOf(*list);
        else if (ShowMessage(LoadUiText(TXT_PROT_NO_BLACKLIST), eMsgButtons::OkCancel) != eMsgAnswer::Ok)
            return;
        // Checked again at the start, since the switch may have been closed after the file was
        // read.
        if (!ConfirmCalibrationSwitchOpen(*m_device))
            return;
    }
    CParameterWriteSequence::sHooks hooks;
    // Both hooks run for each parameter: the status shows the one being written, and a failed
    // write asks the user what to do.
    hooks.writing = [this](const sParWert& parameter) { m_status->setText(parameter.value->Text()); };
    hooks.askOnError = [this](const sParWert& parameter, bool dataError) { return AskOnError(parameter, dataError); };
    CKalmedaApp* app = CKalmedaApp::Instance();
    m_sequence = std::make_unique<CParameterWriteSequence>(*m_device, m_set, blacklist, m_site.Environment().history,
                                                           app ? app->Login().DisplayName() : QString(), hooks);
    connect(m_sequence.get(), &CParameterWriteSequence::Progress, m_progress, &QProgressBar::setValue);
    connect(m_sequence.get(), &CParameterWriteSequence::Ended, this, &CDlgParWriter::OnEnded);
    // Device and blacklist are locked for the run; OnEnded reopens only the device choice, while
    // Start and the blacklist wait for ResetRun.
    m_start->setEnabled(false);
    if (m_fileMode) {
        m_blacklist->setEnabled(false);
        m_deviceChoice->setEnabled(false);
    }
    m_sequence->Start();
}

eWriteErrorChoice CDlgParWriter::AskOnError(const sParWert& parameter, bool dataError)
{
    QString text = FormatText(LoadUiText(TXT_PROT_MODBUS_ERROR_AT), parameter.value->Text());
    if (dataError)
        text += u'\n' + LoadUiText(TXT_PROT_MODBUS_INVALID_DATA);
    // Marks that the sequence is on the stack below this modal question, so DeviceLeftSite keeps
    // it alive in m_leftSequence instead of destroying it.
    m_asking = true;
    const eMsgAnswer answer = ShowMessage(text, eMsgButtons::AbortRetryIgnore);
    m_asking = false;
    if (m_leftSequence) {
        // The device left the site during the question: its run ends here, and goes once its
        // answer has been handled.
        QTimer::singleShot(0, this, [this] { m_leftSequence.reset(); });
        return eWriteErrorChoice::Abort;
    }
    // Any other answer, Abort or closing the box, ends the run.
    switch (answer) {
    case eMsgAnswer::Retry: return eWriteErrorChoice::Retry;
    case eMsgAnswer::Ignore: return eWriteErrorChoice::Ignore;
    default: return eWriteErrorChoice::Abort;
    }
}

void CDlgParWriter::OnEnded(CParameterWriteSequence::eEnd end)
{
    m_status->setText(LoadUiText(end == CParameterWriteSequence::eEnd::Finished ? TXT_PROT_FINISHED : TXT_PROT_ABORTED));
    m_cancel->setText(LoadUiText(TXT_PROT_CLOSE));
    // Another device may be chosen now, and written to afresh.
    if (m_deviceChoice)
        m_deviceChoice->setEnabled(true);
    // Set by reject during a run: the close postponed until the cancelled write ended happens now.
    if (m_closeWhenEnded)
        QDialog::reject();
}

void CDlgParWriter::OnCancelClicked()
{
    if (m_sequence && m_sequence->IsRunning()) {
        // The dialog stays open; OnEnded shows the result, and the button then closes it.
        m_cancel->setText(LoadUiText(TXT_PROT_CLOSE));
        m_sequence->Cancel();
        return;
    }
    QDialog::reject();
}

void CDlgParWriter::reject()
{
    // Closing while a write is outstanding: the write ends first, and its completion must still
    // find the dialog.
    if (m_sequence && m_sequence->IsRunning()) {
        m_closeWhenEnded = true;
        m_sequence->Cancel();
        return;
    }
    QDialog::reject();
}
