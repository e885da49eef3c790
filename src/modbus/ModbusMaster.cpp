#include "modbus/ModbusMaster.h"

#include "base/UiText.h"
#include "modbus/ModbusDevice.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTexts.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {
// The identification block starts here; its readers ask for different lengths.
constexpr int kIdentificationRegister = 10;
} // namespace

// ---- sMbBuffer ----

CModbusMaster::sMbBuffer* CModbusMaster::sMbBuffer::Create(bool withEvent)
{
    return new sMbBuffer(withEvent);
}

CModbusMaster::sMbBuffer::sMbBuffer(bool withEvent)
    : m_event(withEvent ? std::make_unique<CStopEvent>() : nullptr)
{
}

bool CModbusMaster::sMbBuffer::WaitDone(int timeoutMs)
{
    if (IsDone() || !m_event)
        return IsDone();
    m_event->Wait(timeoutMs);
    return IsDone();
}

void CModbusMaster::sMbBuffer::AddReference()
{
    m_references.fetch_add(1);
}

void CModbusMaster::sMbBuffer::Release()
{
    if (m_references.fetch_sub(1) == 1)
        delete this;
}

void CModbusMaster::sMbBuffer::Finish(int result)
{
    m_result.store(result);
    m_done.store(true);
    if (m_event)
        m_event->Set();
}

// ---- master ----

CModbusMaster::CModbusMaster(IModbusDevice& owner, QString portMapFile, CBackgroundMessages* background)
    : m_owner(owner)
    , m_reporter(QString(), nullptr, background)
    , m_serial(m_reporter, std::move(portMapFile))
    , m_tcp(m_reporter, m_stop)
{
    m_serial.WatchStop(m_stop);
}

CModbusMaster::~CModbusMaster()
{
    Stop();
    for (std::unique_ptr<sMbQueue>& job : m_queue)
        job->buffer->Release();
}

void CModbusMaster::UpdateDeviceName()
{
    m_reporter.SetDeviceName(m_owner.Name());
}

void CModbusMaster::SetSettings(const sModbusSettings& settings)
{
    std::lock_guard guard(m_settingsLock);
    m_settings = settings;
}

sModbusSettings CModbusMaster::Settings() const
{
    std::lock_guard guard(m_settingsLock);
    return m_settings;
}

bool CModbusMaster::ApplySettings()
{
    const sModbusSettings settings = Settings();
    if (settings.useTcp) {
        m_tcp.ApplySettings(settings.ipAddress, settings.ipPort);
        m_serial.CancelRequests();
    } else if (!m_serial.ApplySettings(settings.serial)) {
        return false;
    }
    m_address = settings.address;
    m_tcpMode = settings.useTcp;
    return true;
}

bool CModbusMaster::Start()
{
    if (m_worker.joinable())
        return true;
    if (!m_stop.IsValid())
        return false;
    UpdateDeviceName();
    ApplySettings();
    {
        std::lock_guard guard(m_settingsLock);
        m_settings.serial.timeoutMs = CSerialTransport::ValidTimeout(m_settings.serial.timeoutMs);
    }
    // A signal left from the last Stop must not end the new worker's first wait.
    m_stop.Reset();
    // The figures count from the start.
    m_reporter.Statistics().Reset();
    m_everConnected = false;
    m_run = true;
    try {
        m_worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_run = false;
        return false;
    }
    return true;
}

void CModbusMaster::RequestStop()
{
    // The run flag goes first: a wait that takes the signal leaves the loop all the same.
    m_run = false;
    if (m_worker.joinable())
        m_stop.Set();
}

void CModbusMaster::Stop()
{
    RequestStop();
    if (m_worker.joinable())
        m_worker.join();
    // A job left queued would go out after the next start, perhaps to another firmware: it fails
    // now, as do the jobs queued while stopped.
    FailQueuedJobs();
}

void CModbusMaster::RequestReopen()
{
    m_reopenRequested = true;
}

// ---- jobs ----

void CModbusMaster::QueueWriteRegisters(int startRegister, int count, sMbBuffer* buffer, QObject* window, qintptr cookie)
{
    Queue(sMbQueue::WriteRegisters, startRegister, count, 0, buffer, window, cookie);
}

void CModbusMaster::QueueReadFileRecord(int fileNumber, int recordNumber, int recordLength, sMbBuffer* buffer, QObject* window,
                                        qintptr cookie)
{
    Queue(sMbQueue::ReadFileRecord, recordNumber, recordLength, fileNumber, buffer, window, cookie);
}

void CModbusMaster::Queue(int kind, int first, int second, int third, sMbBuffer* buffer, QObject* window, qintptr cookie)
{
    auto job = std::make_unique<sMbQueue>();
    job->kind = kind;
    job->first = first;
    job->second = second;
    job->third = third;
    job->buffer = buffer;
    job->window = window;
    job->hasWindow = window != nullptr;
    job->cookie = cookie;
    buffer->AddReference();
    // The buffer holds at most 100 registers, and no frame carries more.
    if (second < 1 || second > kMaxBlockRegisters) {
        Complete(std::move(job), MB_JOB_FAILED);
        return;
    }
    {
        // Checked under the queue lock: Stop clears the run flag before it fails what is queued.
        std::lock_guard guard(m_queueLock);
        if (m_run) {
            m_queue.push_back(std::move(job));
            return;
        }
    }
    Complete(std::move(job), MB_JOB_FAILED);
}

std::unique_ptr<CModbusMaster::sMbQueue> CModbusMaster::TakeJob()
{
    std::lock_guard guard(m_queueLock);
    if (m_queue.empty())
        return nullptr;
    std::unique_ptr<sMbQueue> job = std::move(m_queue.front());
    m_queue.pop_front();
    return job;
}

void CModbusMaster::Complete(std::unique_ptr<sMbQueue> job, int status)
{
    job->buffer->Finish(status == MB_JOB_OK ? 0 : 1);
    // The window is resolved on the UI thread only: a window deleted meanwhile is skipped.
    QCoreApplication* application = QCoreApplication::instance();
    if (job->hasWindow && application) {
        QMetaObject::invokeMethod(
            application,
            [window = job->window, status, cookie = job->cookie] {
                if (window) {
                    CModbusResultEvent event(status, cookie);
                    QCoreApplication::sendEvent(window.data(), &event);
                }
            },
            Qt::QueuedConnection);
    }
    job->buffer->Release();
}

void CModbusMaster::FailQueuedJobs()
{
    while (std::unique_ptr<sMbQueue> job = TakeJob())
        Complete(std::move(job), MB_JOB_FAILED);
}

bool CModbusMaster::ProcessQueuedJob(IModbusTransport& transport)
{
    std::unique_ptr<sMbQueue> job = TakeJob();
    if (!job)
        return true;
    const int status = job->kind == sMbQueue::WriteRegisters ? RunWrite(transport, *job) : RunReadFileRecord(transport, *job);
    Complete(std::move(job), status);
    // A write the device refused is no communication failure.
    return status != MB_JOB_FAILED;
}

int CModbusMaster::RunWrite(IModbusTransport& transport, const sMbQueue& job)
{
    uint8_t request[kModbusRequestSize];
    const uint8_t address = m_address;
    const int length = BuildWriteRegistersRequest(request, address, job.first, job.second, job.buffer->data);
    uint8_t response[kModbusResponseSize];
    int received = 0;
    if (!Exchange(transport, request, length, response, &received))
        return MB_JOB_FAILED;
    // Without a window to tell, a refused value reaches the user as a background message.
    switch (CheckWriteRegistersResponse(response, received, address, job.first, job.second, !job.hasWindow, m_reporter)) {
    case eWriteResponse::Ok:
        return MB_JOB_OK;
    case eWriteResponse::Rejected:
        return MB_JOB_REJECTED;
    case eWriteResponse::Failed:
        break;
    }
    return MB_JOB_FAILED;
}

int CModbusMaster::RunReadFileRecord(IModbusTransport& transport, const sMbQueue& job)
{
    uint8_t request[kModbusRequestSize];
    const uint8_t address = m_address;
    const int length = BuildReadFileRecordRequest(request, address, job.third, job.first, job.second);
    uint8_t response[kModbusResponseSize];
    int received = 0;
    if (!Exchange(transport, request, length, response, &received)
        || !CheckReadFileRecordResponse(response, received, address, job.second, m_reporter))
        return MB_JOB_FAILED;
    std::memcpy(job.buffer->data, response + 5, static_cast<size_t>(2 * job.second));
    return MB_JOB_OK;
}

// ---- polling list ----

CModbusMaster::sWert* CModbusMaster::AddRange(IModbusDevice& device, int startRegister, int count)
{
    std::lock_guard guard(m_pollingLock);
    sWert& node = m_polling[startRegister];
    if (node.references == 0) {
        node.startRegister = startRegister;
        node.count = count;
        node.buffer.assign(static_cast<size_t>(2 * count), 0);
        node.device = &device;
    } else if (startRegister == kIdentificationRegister && count > node.count) {
        // A value at the identification register (the serial number) may have registered the
        // start of the block first; the block grows, so that identification gets every
        // register it reads rather than zeros for the type code.
        node.count = count;
        node.buffer.assign(static_cast<size_t>(2 * count), 0);
        node.valid = false;
    }
    ++node.references;
    return &node;
}

bool CModbusMaster::CopyRange(int startRegister, int count, uint8_t* destination, bool* valid) const
{
    // The identification block is read with different lengths by different callers; it
    // hands out what the registered range holds.
    if (count < 1)
        return false;
    std::lock_guard guard(m_pollingLock);
    const auto found = m_polling.find(startRegister);
    if (found == m_polling.end())
        return false;
    const sWert& node = found->second;
    if (node.count != count && startRegister != kIdentificationRegister)
        return false;
    std::memcpy(destination, node.buffer.data(), static_cast<size_t>(2 * std::min(count, node.count)));
    *valid = node.valid;
    return true;
}

void CModbusMaster::ReleaseRanges(std::span<sWert* const> ranges)
{
    std::lock_guard guard(m_pollingLock);
    for (sWert* node : ranges) {
        if (--node->references == 0)
            m_polling.erase(node->startRegister);
    }
}

int CModbusMaster::RangeCount() const
{
    std::lock_guard guard(m_pollingLock);
    return static_cast<int>(m_polling.size());
}

void CModbusMaster::BuildNextBlock(sReadBlock& block) const
{
    std::lock_guard guard(m_pollingLock);
    if (block.count == 0) {
        block.start = 0;
        block.resume = 0;
    }
    block.count = 0;
    int blockEnd = 0;
    int nextResume = -1;
    for (auto it = m_polling.lower_bound(block.resume); it != m_polling.end(); ++it) {
        const sWert& node = it->second;
        const int start = node.startRegister;
        if (block.count == 0) {
            block.start = start;
            blockEnd = m_owner.BlockEndRegister(start);
        } else if (start > block.start + block.count && start + node.count - 1 > blockEnd) {
            // Across a gap the read may reach the block end register of the block's first value,
            // not beyond.
            break;
        }
        const int length = std::max(block.count, start + node.count - block.start);
        if (length > kMaxBlockRegisters) {
            // A range that overlaps the block but does not fit is where the next block
            // starts, so that it is read as well.
            nextResume = start;
            break;
        }
        block.count = length;
    }
    block.resume = block.start + block.count;
    if (nextResume >= 0 && nextResume < block.resume)
        block.resume = nextResume;
}

void CModbusMaster::StoreBlock(const sReadBlock& block)
{
    std::lock_guard guard(m_pollingLock);
    const int end = block.start + block.count;
    for (auto it = m_polling.lower_bound(block.start); it != m_polling.end() && it->first < end; ++it) {
        sWert& node = it->second;
        if (node.startRegister + node.count > end)
            continue;
        std::memcpy(node.buffer.data(), block.data + 2 * (node.startRegister - block.start), node.buffer.size());
        node.valid = true;
    }
}

// ---- worker ----

void CModbusMaster::Pause(int milliseconds)
{
    // Stop clears the run flag before it signals, so a signal taken by an earlier wait (a
    // pending connect) never lets this pause run its full length.
    if (m_run)
        m_stop.Wait(milliseconds);
}

IModbusTransport& CModbusMaster::Transport(bool tcp)
{
    if (tcp)
        return m_tcp;
    return m_serial;
}

bool CModbusMaster::Exchange(IModbusTransport& transport, const uint8_t* request, int length, uint8_t* response, int* received)
{
    CModbusStatistics& statistics = m_reporter.Statistics();
    const auto sent = std::chrono::steady_clock::now();
    if (!transport.SendFrame(request, length)) {
        Pause(kSendFailurePauseMs);
        return false;
    }
    statistics.CountRequest();
    if (!transport.ReceiveFrame(response, kModbusResponseSize, received, request[1]))
        return false;
    statistics.CountAnswer(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent));
    if (*received >= 2 && (response[1] & 0x80))
        statistics.CountException();
    return true;
}

bool CModbusMaster::Poll(IModbusTransport& transport, sReadBlock& block)
{
    uint8_t request[kModbusRequestSize];
    const uint8_t address = m_address;
    const int length = BuildReadRegistersRequest(request, address, block.start, block.count);
    uint8_t response[kModbusResponseSize];
    int received = 0;
    if (!Exchange(transport, request, length, response, &received)
        || !CheckReadRegistersResponse(response, received, address, block.count, m_reporter))
        return false;
    std::memcpy(block.data, response + 3, static_cast<size_t>(2 * block.count));
    StoreBlock(block);
    return true;
}

void CModbusMaster::Run()
{
    // POSIX sockets need no per-thread start-up.
    m_error = true;
    bool cycleFailed = true;
    sReadBlock block;
    while (m_run) {
        const bool tcp = m_tcpMode;
        IModbusTransport& transport = Transport(tcp);
        IModbusTransport& other = Transport(!tcp);

        if (m_reopenRequested.exchange(false)) {
            m_error = true;
            if (!tcp) {
                m_serial.Close();
                m_serial.RequestReopen();
            }
        }
        if (transport.ConnectPending()) {
            m_error = true;
            other.Close();
            if (transport.Connect()) {
                if (m_everConnected)
                    m_reporter.Statistics().CountReconnect();
                m_everConnected = true;
            }
        }
        // In TCP mode the flag is left alone: switching to TCP has dropped it already, and a
        // switch back to serial that is under way may just have set it.
        if (!tcp && m_serial.ReconfigurePending()) {
            m_error = true;
            m_serial.ApplyLineSettings();
        }
        if (!transport.IsConnected()) {
            FailQueuedJobs();
            m_error = true;
            cycleFailed = true;
            Pause(kIdleSleepMs);
            continue;
        }

        if (!ProcessQueuedJob(transport))
            cycleFailed = true;
        if (!m_run)
            break;
        BuildNextBlock(block);
        if (block.count == 0) {
            if (block.start == 0)
                Pause(kIdleSleepMs);
            if (!cycleFailed && m_error)
                m_reporter.Log(LoadUiText(TXT_MB_MODBUS_OK));
            m_error = cycleFailed;
            cycleFailed = false;
            ++m_cycles;
        } else if (!Poll(transport, block)) {
            cycleFailed = true;
        }
    }
    m_serial.CloseSilently();
    m_tcp.Close();
    // Without a connection nothing is confirmed any more.
    m_error = true;
}
