#pragma once

#include "flash/BootLoaderFrame.h"
#include "flash/FlashStep.h"
#include "flash/SRecord.h"
#include "modbus/SerialPort.h"
#include "modbus/StopEvent.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

// What one flashing run does: the port's device path, the image (empty when no file was
// chosen) and the requested steps (bits of eFlashStep; connect is always done).
struct sFlashJob
{
    QString portPath;
    sFirmwareImage image;
    unsigned steps = 0;

    // Programming, verifying and making valid need an image; without one a run would make
    // erased flash valid.
    bool NeedsImage() const;
};

// Runs one flashing run on a thread of its own: the boot loader's steps connect, erase,
// program, verify, make valid and start application, each repeated until it succeeds or the
// run is stopped. Every event is a signal; receivers on other threads get them queued, in
// order, and the worker never waits for them, so Stop cannot dead-lock with a receiver.
//
// A failed program or verify answer never leaves a block behind: programming sends the same
// block again and advances only after its acknowledge; verifying starts again from its first
// request, because the device's CRC runs from the memory start and would never match again
// after a missed block.
class CFlashWorker : public QObject
{
    Q_OBJECT

public:
    // The line of the boot loader: 38400 baud, 8 data bits, odd parity, 1 stop bit.
    static constexpr int kBaudRate = 38400;
    // A read ends 80 ms after the last byte; each answer has its own total time.
    static constexpr int kReadIntervalMs = 80;
    static constexpr int kConnectAnswerMs = 250;
    static constexpr int kLongAnswerMs = 25000; // erasing takes seconds on a real device
    static constexpr int kRequestPauseMs = 1000;
    static constexpr int kConnectPauseMs = 200;

    explicit CFlashWorker(QObject* parent = nullptr);
    // Stops a run that is still going.
    ~CFlashWorker() override;
    CFlashWorker(const CFlashWorker&) = delete;
    CFlashWorker& operator=(const CFlashWorker&) = delete;

    static sLineSettings LineSettings();
    // The next block to program at or after offset `from` of the image: erased bytes (0xFF) in
    // front are skipped, the block holds up to 240 bytes and never runs past the image end.
    // Returns the block's offset; *length is 0 when only erased bytes are left.
    static uint32_t ProgramBlockAt(const sFirmwareImage& image, uint32_t from, uint32_t* length);

    // Starts a run; false when one is already running or the job needs an image it lacks.
    bool Start(sFlashJob job);
    // Stops the run at once (every wait of the worker ends) and waits for its end; the port is
    // closed afterwards. Does nothing when no run is going.
    void Stop();
    bool IsRunning() const { return m_thread.joinable() && !m_ended.load(); }

signals:
    // Step 0 at the start of a run, then every change of step; never FLASH_FINISHED.
    void StepStarted(int step);
    void RequestFailed(int step, int count);
    void AnswerFailed(int step, int count);
    void DeviceInfo(const sBootDeviceInfo& info);
    void Erased();
    void Programmed(int percent);
    void Verified(int percent, int deviceCrc, int computedCrc);
    void MadeValid();
    void ApplicationStarted();
    // The image lies outside the memory the device reported: the run ends before erasing.
    void OutsideMemory(const sBootDeviceInfo& info, quint32 imageStart, quint64 imageEnd);
    // The last signal of a run; the port is closed by then.
    void Finished(eFlashOutcome outcome);

private:
    void Run();
    // Runs step s once (p: the step before) and returns the step to go on with.
    int RunStep(int step, int previous);
    int NextStep(int from) const;
    void MarkDone(int step) { m_done |= FlashStepBit(step); }

    bool Send(const QByteArray& request);
    // One byte within timeoutMs that must be the acknowledge.
    bool ReadAck(int timeoutMs);
    // An answer frame within timeoutMs; false when none arrived or it did not check.
    bool ReadFrame(int timeoutMs, uint8_t& command, QByteArray& data);
    // Waits, ending early when the run is stopped.
    void Pause(int milliseconds);
    bool Stopping() const { return m_stopRequested.load(); }

    int Connect();
    int Erase();
    int Program(int previous);
    int Verify(int previous);
    int Acknowledged(int step, uint8_t command);
    int RequestFailure(int step);
    int AnswerFailure(int step);

    // Set at Start, read by the worker only.
    sFlashJob m_job;
    unsigned m_done = 0;
    sBootDeviceInfo m_info;
    int m_requestFailures = 0;  // consecutive failures of the current step
    int m_answerFailures = 0;
    int m_failureStep = -1;     // the step the counters belong to
    uint32_t m_programOffset = 0; // image offset where the next block is looked for
    bool m_verifyFromStart = true;
    uint32_t m_verifyOffset = 0;  // image offset up to which the device's CRC matched
    uint16_t m_verifyCrc = 0;     // our CRC from the memory start up to that offset

    CSerialPort m_port;
    CStopEvent m_stopEvent;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

Q_DECLARE_METATYPE(sBootDeviceInfo)
Q_DECLARE_METATYPE(eFlashOutcome)
