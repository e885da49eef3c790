/*
 * Runs a device's parameter check: a worker thread reads the reference configuration, asks the UI
 * thread to read the device into a temporary configuration file, reads that file back and compares
 * the two sets. Start fixes the catalogue, value table, conversion, form and reference path before
 * it launches the worker, so the worker works from these fixed copies. The worker and the UI
 * thread meet through m_lock and m_wake: ReadCurrentConfiguration queues BeginRead and then sleeps
 * until EndRead or a stop request sets the shared flags. Each step is published through SetStatus,
 * which emits StatusChanged from whichever thread calls it.
 */
#include "protocols/ParameterCheck.h"

#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "devices/SiteFile.h"
#include "matrix/DeviceWerte.h"
#include "protocols/ConfigComparison.h"
#include "protocols/ParameterFile.h"
#include "protocols/ParameterReader.h"
#include "protocols/ProtocolsTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>

namespace {
// Result texts of this length or more are replaced by a click hint in ShortText; for example, a
// 99-character result shows whole and a 100-character one does not.
constexpr int kShortTextLimit = 100;
} // namespace

CParameterCheck& CParameterCheck::For(CDevice& device)
{
    // An existing parameter job that is a parameter check is reused; otherwise a new check is made
    // and handed to the device with SetParameterJob.
    if (auto* check = dynamic_cast<CParameterCheck*>(device.ParameterJob()))
        return *check;
    auto check = std::make_unique<CParameterCheck>(device);
    // The reference is taken before the move, because the unique_ptr is empty afterwards.
    CParameterCheck& attached = *check;
    device.SetParameterJob(std::move(check));
    return attached;
}

QString CParameterCheck::ReferencePath(const CDevice& device)
{
    // The device name passes through ReplaceFileNameCharacters before it becomes a file name in
    // the matrix folder.
    return device.Site().Environment().matrixFolder + u'/' + ReplaceFileNameCharacters(device.Name())
         + QStringLiteral(".par.cfg");
}

QString CParameterCheck::ShortText(const sParCheckStatus& status)
{
    // While the check runs, the step text is shown whatever its length; afterwards only texts
    // under kShortTextLimit characters are shown in full.
    if (status.state == eParCheckState::Running || status.text.size() < kShortTextLimit)
        return status.text;
    return LoadUiText(TXT_PROT_CLICK_FOR_DETAILS);
}

CParameterCheck::CParameterCheck(CDevice& device)
    : m_device(device)
    , m_stallMs(CParameterReader::kDefaultStallMs)
    , m_offlineMs(CParameterReader::kDefaultOfflineMs)
{
    // A check of the old version's definitions means nothing for the new one.
    m_notifierId = CNotifier::Instance().AddReceiver([this](sNotification& notification) {
        // Only a version change of this check's own device resets it; notifications about other
        // devices are ignored.
        if (notification.kind == eNotification::MatrixVersionChanged && notification.subject == &m_device)
            Reset();
    });
}

CParameterCheck::~CParameterCheck()
{
    // The receiver is removed first so that no notification can call Reset on an object being
    // destroyed; then the worker is stopped and joined, because it uses this.
    CNotifier::Instance().RemoveReceiver(m_notifierId);
    RequestStop();
    Wait();
}

void CParameterCheck::SetReadLimits(int stallMs, int offlineMs)
{
    // The reader picks these up in BeginRead, so a change takes effect at the next read.
    m_stallMs = stallMs;
    m_offlineMs = offlineMs;
}

bool CParameterCheck::Start()
{
    if (IsRunning())
        return false;
    // Assigning to a std::thread that is still joinable calls std::terminate, so the old thread
    // must be joined before m_worker is assigned below.
    Wait(); // a finished worker still needs its join
    // These copies are taken on the UI thread, so the worker only reads values that stay fixed for
    // the whole check.
    m_catalog = &m_device.Site().Catalog();
    m_werte = m_device.Werte();
    m_conversion = m_device.ConversionDevice();
    m_form = UserConfigFileForm();
    m_referencePath = ReferencePath(m_device);
    {
        // Running is set before the thread exists, so IsRunning is already true when Start returns
        // and a second Start is refused.
        std::lock_guard lock(m_lock);
        m_stop = false;
        m_readDone = false;
        m_status = {eParCheckState::Running, QString()};
    }
    m_worker = std::thread([this] { Run(); });
    return true;
}

bool CParameterCheck::IsRunning() const
{
    std::lock_guard lock(m_lock);
    return m_status.state == eParCheckState::Running;
}

sParCheckStatus CParameterCheck::Status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

void CParameterCheck::Reset()
{
    // Stop, join, then clear: the worker's last SetStatus happens before the join, so Idle is the
    // final state.
    RequestStop();
    Wait();
    SetStatus(eParCheckState::Idle, QString());
}

void CParameterCheck::RequestStop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    // This wakes a worker waiting in ReadCurrentConfiguration; m_stop was set under the lock
    // first, so the wait predicate sees it.
    m_wake.notify_all();
    // Cancel ends a read in progress; the reader then emits Ended with Cancelled, and that reaches
    // EndRead.
    if (m_reader)
        m_reader->Cancel();
}

void CParameterCheck::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
    // The reader is dropped only after the join; a reader already handed to deleteLater in EndRead
    // is no longer held here.
    m_reader.reset();
}

// The lock covers only the assignment; the signal is emitted outside it, so a receiver that calls
// Status on the same thread does not lock the mutex twice.
void CParameterCheck::SetStatus(eParCheckState state, const QString& text)
{
    {
        std::lock_guard lock(m_lock);
        m_status = {state, text};
    }
    emit StatusChanged();
}

bool CParameterCheck::StopRequested() const
{
    std::lock_guard lock(m_lock);
    return m_stop;
}

void CParameterCheck::Run()
{
    // A check that is stopped leaves no result behind.
    const auto stopped = [this] {
        if (!StopRequested())
            return false;
        SetStatus(eParCheckState::Idle, QString());
        return true;
    };
    // A missing reference ends the check before any device read, with the path in the message.
    if (!QFileInfo::exists(m_referencePath)) {
        SetStatus(eParCheckState::Error, FormatText(LoadUiText(TXT_PROT_REFERENCE_MISSING), m_referencePath));
        return;
    }
    const sParameterFileDevice fileDevice{m_catalog, m_werte, m_conversion};
    SetStatus(eParCheckState::Running, LoadUiText(TXT_PROT_ANALYSING_REFERENCE));
    // The true argument makes the reader refuse a configuration file of another matrix version.
    const sParameterFileRead reference = ReadParameterFile(m_referencePath, fileDevice, true);
    if (reference.outcome != eParFileOutcome::Clean) {
        // The stop message takes precedence over the collected error lines, and with neither a
        // general error text is used; line errors also end the check, because only a clean read is
        // compared.
        const QString message = !reference.message.isEmpty() ? reference.message : reference.errorLines;
        SetStatus(eParCheckState::Error, message.isEmpty() ? LoadUiText(TXT_PROT_ERROR) : message);
        return;
    }
    if (stopped())
        return;
    SetStatus(eParCheckState::Running, LoadUiText(TXT_PROT_READING_CURRENT));
    QString tempPath;
    QString failure;
    // This blocks the worker until the UI thread has read the device or a stop was requested.
    const bool read = ReadCurrentConfiguration(tempPath, failure);
    // The guard removes the temporary file on every return below, including a stop and a failed
    // analysis.
    const auto removeTemp = qScopeGuard([&tempPath] {
        if (!tempPath.isEmpty())
            QFile::remove(tempPath);
    });
    // Stop is checked before the read result, so a cancelled read ends as Idle rather than as an
    // error.
    if (stopped())
        return;
    if (!read) {
        // An empty failure text comes from a reader that did not finish and is shown as a timeout;
        // a non-empty one comes from creating or writing the temporary file.
        SetStatus(eParCheckState::Error, failure.isEmpty() ? LoadUiText(TXT_PROT_TIMEOUT) : failure);
        return;
    }
    SetStatus(eParCheckState::Running, LoadUiText(TXT_PROT_ANALYSING_CURRENT));
    const sParameterFileRead current = ReadParameterFile(tempPath, fileDevice, true);
    if (current.outcome != eParFileOutcome::Clean) {
        const QString message = !current.message.isEmpty() ? current.message : current.errorLines;
        SetStatus(eParCheckState::Error, message.isEmpty() ? LoadUiText(TXT_PROT_ERROR) : message);
        return;
    }
    if (stopped())
        return;
    SetStatus(eParCheckState::Running, LoadUiText(TXT_PROT_COMPARING));
    // An empty text means the sets agree; any other text is the deviation report kept as the
    // result.
    const QString differences = CompareConfigurations(current.set, reference.set, true);
    if (differences.isEmpty())
        SetStatus(eParCheckState::Ok, LoadUiText(TXT_PROT_CHECK_PASSED));
    else
        SetStatus(eParCheckState::Deviations, differences);
}

bool CParameterCheck::ReadCurrentConfiguration(QString& tempPath, QString& failure)
{
    {
        // The fields are cleared before BeginRead is queued, so no value from an earlier read can
        // satisfy the wait.
        std::lock_guard lock(m_lock);
        m_readDone = false;
        m_readWritten = false;
        m_readPath.clear();
        m_readFailure.clear();
    }
    // The read is queued to the thread this object lives on, which runs the reader's timer and
    // checks.
    QMetaObject::invokeMethod(this, [this] { BeginRead(); }, Qt::QueuedConnection);
    std::unique_lock lock(m_lock);
    // The predicate guards against spurious wakeups, and it also returns when a stop was requested
    // before or during the read.
    m_wake.wait(lock, [this] { return m_readDone || m_stop; });
    tempPath = m_readPath;
    failure = m_readFailure;
    // Success needs both a finished read and a written file; a stop on its own returns false.
    return m_readDone && m_readWritten;
}

void CParameterCheck::BeginRead()
{
    // If a stop arrived while this call waited in the queue, no reader is created and EndRead is
    // not called; the worker leaves its wait through m_stop.
    if (StopRequested())
        return;
    // true selects parameters only, through the reader's parameter selection.
    m_reader = std::make_unique<CParameterReader>(m_device, true);
    m_reader->SetLimits(m_stallMs, m_offlineMs);
    connect(m_reader.get(), &CParameterReader::Ended, this, [this](CParameterReader::eState state) {
        if (state != CParameterReader::eState::Finished) {
            EndRead(false, QString(), QString());
            return;
        }
        // A unique file per run: checks of several devices run at the same time.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kalmeda-check-XXXXXX.par.cfg"));
        // The file must outlive this QTemporaryFile; the worker reads it and the guard in Run
        // removes it.
        file.setAutoRemove(false);
        if (!file.open()) {
            EndRead(false, QString(), file.errorString());
            return;
        }
        const QString path = file.fileName();
        // Only the unique name is needed; the file is closed so the writer can write to that path
        // itself.
        file.close();
        QString message;
        // Result is taken before EndRead, which gives the reader up for deletion.
        const ParameterSet set = m_reader->Result(m_form);
        // The version written is the one fixed at Start, so the read-back file passes the matrix
        // version check in Run.
        const bool written = WriteConfigFile(path, m_conversion, set, m_werte->VersionNumber(), m_form, &message);
        EndRead(written, path, message);
    });
    m_reader->Start();
}

void CParameterCheck::EndRead(bool written, const QString& path, const QString& failure)
{
    // The reader's ranges go now; the reader itself after its signal has returned.
    if (m_reader)
        m_reader.release()->deleteLater();
    bool stopped = false;
    {
        std::lock_guard lock(m_lock);
        stopped = m_stop;
        // m_readDone is set even on failure, so the waiting worker always wakes.
        m_readDone = true;
        m_readWritten = written;
        m_readPath = path;
        m_readFailure = failure;
    }
    // A worker that was stopped no longer waits for the file.
    if (stopped && !path.isEmpty())
        QFile::remove(path);
    // The notification comes after the unlock; the worker rechecks its predicate under the lock.
    m_wake.notify_all();
}
