#pragma once

#include "devices/DeviceJob.h"
#include "matrix/ValueConversion.h"
#include "protocols/ConfigFile.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class CDevice;
class CDeviceWerte;
class CMatrixCatalog;
class CParameterReader;

enum class eParCheckState { Idle, Running, Ok, Deviations, Error };

struct sParCheckStatus
{
    eParCheckState state = eParCheckState::Idle;
    // While running the current step, afterwards the whole result text.
    QString text;
};

// The parameter check of one device: compares the device with its reference configuration
// "<device>.par.cfg" in the matrix folder. The check runs on a worker thread of its own (one per
// device at a time) and never blocks the window: the worker reads and compares the files, while
// the device's values are read through the device's polling and formatted on the UI thread,
// which hands the worker a temporary configuration file. A stop request ends the check between
// two steps and also ends a read in progress. The device owns its check (its parameter job).
class CParameterCheck final : public QObject, public IDeviceJob
{
    Q_OBJECT
public:
    // The device's check, attached to the device on first use. UI thread.
    static CParameterCheck& For(CDevice& device);
    // The device's reference configuration.
    static QString ReferencePath(const CDevice& device);
    // What a display shows of a status: the step while running; afterwards the success text,
    // a result text below 100 characters, or the hint to click for the whole text.
    static QString ShortText(const sParCheckStatus& status);

    explicit CParameterCheck(CDevice& device);
    ~CParameterCheck() override;

    // Starts a check; false while one runs.
    bool Start();
    bool IsRunning() const;
    sParCheckStatus Status() const;
    // Back to no result (the device's matrix version changed).
    void Reset();
    // How long reading the device may go without progress or offline (tests).
    void SetReadLimits(int stallMs, int offlineMs);

    // IDeviceJob
    void RequestStop() override;
    void Wait() override;

signals:
    // The state or the text changed; emitted on the worker's thread as well, so receivers on the
    // UI thread get it queued.
    void StatusChanged();

private:
    void Run(); // worker
    void SetStatus(eParCheckState state, const QString& text);
    bool StopRequested() const;
    // Worker: lets the UI thread read the device into a temporary file; false when it could not.
    bool ReadCurrentConfiguration(QString& tempPath, QString& failure);
    // UI thread: the read the worker asked for, and its end.
    void BeginRead();
    void EndRead(bool written, const QString& path, const QString& failure);

    CDevice& m_device;
    int m_notifierId = 0;
    // Fixed when a check starts; the worker reads files with them.
    const CMatrixCatalog* m_catalog = nullptr;
    const CDeviceWerte* m_werte = nullptr;
    sConversionDevice m_conversion;
    sConfigFileForm m_form;
    QString m_referencePath;
    int m_stallMs;
    int m_offlineMs;

    std::thread m_worker;
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    sParCheckStatus m_status;
    bool m_stop = false;
    bool m_readDone = false;
    bool m_readWritten = false;
    QString m_readPath;
    QString m_readFailure;
    std::unique_ptr<CParameterReader> m_reader; // UI thread only
};
