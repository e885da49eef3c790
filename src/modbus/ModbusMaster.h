#pragma once

#include "modbus/ComPorts.h"
#include "modbus/ModbusReporter.h"
#include "modbus/SerialTransport.h"
#include "modbus/StopEvent.h"
#include "modbus/TcpTransport.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class CMbId;
class IModbusDevice;

// The end of a queued Modbus job, sent to the window that queued it on the UI thread.
constexpr QEvent::Type UM_MODBUS_RESULT = static_cast<QEvent::Type>(QEvent::User + 22);

// How a queued job ended.
enum eModbusJobStatus : int {
    MB_JOB_OK = 0,
    MB_JOB_FAILED = 1,
    MB_JOB_REJECTED = 2, // a write refused by the device with the illegal-data exception
};

class CModbusResultEvent : public QEvent
{
public:
    CModbusResultEvent(int status, qintptr cookie)
        : QEvent(UM_MODBUS_RESULT)
        , m_status(status)
        , m_cookie(cookie)
    {
    }
    int Status() const { return m_status; }
    qintptr Cookie() const { return m_cookie; }

private:
    int m_status;
    qintptr m_cookie;
};

// Connection settings of a device's master, as configured.
struct sModbusSettings
{
    uint8_t address = 1;   // RTU slave address, TCP unit identifier
    bool useTcp = false;
    QString ipAddress;     // dotted IPv4 address or host name
    int ipPort = 502;
    sSerialSettings serial;
};

// The communication engine of one device. Its worker thread opens the connection, polls the
// registered ranges merged into function 3 reads of at most 100 registers, runs one queued
// job (function 16 write or function 20 file-record read) between two polling blocks, logs
// every failure with the device and keeps the error state.
//
// Threads: the window thread configures, starts and stops; consumers register ranges through
// CMbId and queue jobs from any thread; only the worker does port or socket I/O. The polling
// lock and the queue lock are each held for one list operation, never together and never
// across I/O.
class CModbusMaster
{
public:
    static constexpr int kMaxBlockRegisters = 100;
    static constexpr int kBufferBytes = 2 * kMaxBlockRegisters;
    static constexpr int kIdleSleepMs = 100;
    static constexpr int kSendFailurePauseMs = 500;

    // One polled range, shared by every registration of its start register.
    struct sWert
    {
        int startRegister = 0;        // 1-based; the key of the polling list
        int count = 0;                // fixed by the first registration (the identification block grows)
        std::vector<uint8_t> buffer;  // count registers in wire byte order
        int references = 0;
        std::atomic<bool> valid{false}; // read successfully at least once; cleared when the block grows
        IModbusDevice* device = nullptr;
    };

    // The data of a one-shot job, shared by its creator and the worker. Created with one
    // reference for the creator; the queued job takes a second one. Whoever releases the last
    // reference frees it, on whichever thread that happens.
    class sMbBuffer
    {
    public:
        // withEvent: the buffer gets an event that is signalled when the job ends.
        static sMbBuffer* Create(bool withEvent = false);
        sMbBuffer(const sMbBuffer&) = delete;
        sMbBuffer& operator=(const sMbBuffer&) = delete;

        // Register data in wire order: the data to write, or room for the record read.
        uint8_t data[kBufferBytes] = {};

        // 0 after success, 1 after a failure or a rejection; 0 before the end.
        int Result() const { return m_result.load(); }
        // True once the job has ended; the data are complete from then on.
        bool IsDone() const { return m_done.load(); }
        // The end-of-job event (auto-reset; pollable through its descriptor), or nullptr.
        CStopEvent* Event() const { return m_event.get(); }
        // Waits up to timeoutMs (-1: no limit) for the end; false when it has not ended
        // (a buffer without event only reports whether it has ended).
        bool WaitDone(int timeoutMs);

        void AddReference();
        void Release();

    private:
        friend class CModbusMaster;
        explicit sMbBuffer(bool withEvent);
        ~sMbBuffer() = default;
        void Finish(int result);

        std::atomic<int> m_result{0};
        std::atomic<bool> m_done{false};
        std::unique_ptr<CStopEvent> m_event;
        std::atomic<int> m_references{1};
    };

    // One queued job.
    struct sMbQueue
    {
        enum eKind : int { WriteRegisters = 0, ReadFileRecord = 2 };
        int kind = WriteRegisters;
        int first = 0;   // start register, or record number
        int second = 0;  // register count, or record length in registers
        int third = 0;   // file number
        sMbBuffer* buffer = nullptr; // the job's reference
        QPointer<QObject> window;    // receives UM_MODBUS_RESULT; only touched on its thread
        bool hasWindow = false;      // a window was named when the job was queued
        qintptr cookie = 0;
    };

    // The function 3 read the worker builds from the polling list. resume is where the next
    // block starts looking.
    struct sReadBlock
    {
        int start = 0;
        int count = 0;
        int resume = 0;
        uint8_t data[kBufferBytes] = {};
    };

    // portMapFile: where COM port names are resolved (the user's map by default).
    CModbusMaster(IModbusDevice& owner, QString portMapFile = CComPortMap::DefaultFile(),
                  CBackgroundMessages* background = nullptr);
    // Stops a running worker; frees every polling range and releases the buffers of jobs
    // still queued without notifying anybody. Handles must have dropped their ranges before.
    virtual ~CModbusMaster();
    CModbusMaster(const CModbusMaster&) = delete;
    CModbusMaster& operator=(const CModbusMaster&) = delete;

    IModbusDevice& Owner() const { return m_owner; }
    // The device's reports: the Modbus message log under its name and its background messages.
    CModbusReporter& Reporter() { return m_reporter; }
    // Takes the owner's name again as the key of its log entries (after a rename).
    void UpdateDeviceName();

    // Window thread. The configured settings; ApplySettings hands them to the connection.
    void SetSettings(const sModbusSettings& settings);
    sModbusSettings Settings() const;
    // Checks and adopts the configured settings: TCP always succeeds and makes a fresh
    // connection; serial settings are checked (a refused baud rate or line format is shown
    // to the user) and reopen or reconfigure the port.
    bool ApplySettings();

    // Applies the settings (a refusal leaves the master without connection: every job
    // fails and the error state stays set) and starts the worker. False when no worker could
    // be started. Starting a running master does nothing.
    bool Start();
    // Ends the worker and waits for it; every wait of the worker (a connect, a host-name
    // look-up, a read or write on the line) ends at once. Never from the worker itself. Jobs
    // still queued stay queued for the next Start.
    void Stop();
    // Tells the worker to end without waiting for it: several masters stop together, each
    // Stop then only waits for its own worker.
    void RequestStop();
    bool IsRunning() const { return m_worker.joinable(); }

    // Closes and opens the COM port again on the worker's next pass (a removed USB adapter);
    // a TCP master only sets its error state.
    void RequestReopen();
    static bool IsTimeoutValid(int milliseconds) { return CSerialTransport::IsTimeoutValid(milliseconds); }

    // Queue a one-shot job; the job takes a reference on the buffer, so the caller normally
    // releases its own right after the call. window (a QObject of the UI thread, or nullptr)
    // receives a CModbusResultEvent with the status and the cookie when the job ends; a window
    // deleted before is skipped. A job the protocol cannot carry (count or record length
    // outside 1 ... 100), or queued while the master is stopped, ends at once with status 1;
    // Stop ends the jobs still queued the same way.
    // count registers of buffer->data in wire order, written from startRegister (function 16).
    void QueueWriteRegisters(int startRegister, int count, sMbBuffer* buffer, QObject* window, qintptr cookie);
    // A record of recordLength registers, read into buffer->data (function 20).
    void QueueReadFileRecord(int fileNumber, int recordNumber, int recordLength, sMbBuffer* buffer, QObject* window,
                             qintptr cookie);

    // True while communication is not confirmed: from construction, on every (re)opening,
    // reconfiguration or loss of the connection, after any failure within a polling cycle
    // and once the worker has stopped; false after a polling cycle without failure.
    bool ErrorState() const { return m_error.load(); }
    // Polling cycles completed since construction, with or without failure (diagnostics and
    // measurements: cycle time = elapsed time / cycles).
    uint64_t CompletedCycles() const { return m_cycles.load(); }

    // Polling list, worker steps. BuildNextBlock turns the next stretch of registered ranges
    // into one read (count 0: the cycle is complete); StoreBlock hands a read block's data to
    // the ranges that lie wholly inside it.
    void BuildNextBlock(sReadBlock& block) const;
    void StoreBlock(const sReadBlock& block);
    // Number of distinct registered ranges.
    int RangeCount() const;

private:
    friend class CMbId;

    // CMbId's list operations, each under the polling lock.
    sWert* AddRange(IModbusDevice& device, int startRegister, int count);
    // Copies the range's registers (at most count; see CMbId::Read) into destination; false
    // when nothing was copied. *valid: the range has been read.
    bool CopyRange(int startRegister, int count, uint8_t* destination, bool* valid) const;
    // Drops one reference per listed range; a range without references is freed.
    void ReleaseRanges(std::span<sWert* const> ranges);

    void Run();
    // An interruptible sleep: Stop ends it.
    void Pause(int milliseconds);
    IModbusTransport& Transport(bool tcp);
    // Sends a request (a failed send pauses the worker) and receives the answer's unit frame
    // into a buffer of kModbusResponseSize bytes; false when either failed.
    bool Exchange(IModbusTransport& transport, const uint8_t* request, int length, uint8_t* response, int* received);
    bool Poll(IModbusTransport& transport, sReadBlock& block);
    void Queue(int kind, int first, int second, int third, sMbBuffer* buffer, QObject* window, qintptr cookie);
    std::unique_ptr<sMbQueue> TakeJob();
    // Runs at most one job; false when a job failed.
    bool ProcessQueuedJob(IModbusTransport& transport);
    int RunWrite(IModbusTransport& transport, const sMbQueue& job);
    int RunReadFileRecord(IModbusTransport& transport, const sMbQueue& job);
    void FailQueuedJobs();
    static void Complete(std::unique_ptr<sMbQueue> job, int status);

    IModbusDevice& m_owner;
    CModbusReporter m_reporter;
    CStopEvent m_stop;
    CSerialTransport m_serial;
    CTcpTransport m_tcp;

    mutable std::mutex m_settingsLock; // guards m_settings
    sModbusSettings m_settings;
    std::atomic<uint8_t> m_address{1};
    std::atomic<bool> m_tcpMode{false};
    bool m_everConnected = false; // worker only, after Start: a later connect is a reconnect
    std::atomic<bool> m_reopenRequested{false};
    std::atomic<bool> m_error{true};
    std::atomic<bool> m_run{false};
    std::atomic<uint64_t> m_cycles{0};
    std::thread m_worker;

    mutable std::mutex m_pollingLock;
    std::map<int, sWert> m_polling; // by start register

    std::mutex m_queueLock;
    std::deque<std::unique_ptr<sMbQueue>> m_queue;
};
