#pragma once

#include "matrix/ArchiveData.h"
#include "modbus/ModbusMaster.h"

#include <QList>
#include <QObject>
#include <QString>

class CArchiveCfg;
class CDeviceWerte;

// How a read ended.
enum class eArchiveReadEnd : int {
    Complete,   // every request was answered
    Partial,    // some requests failed; what was read is there
    NoAnswer,   // no header answer, or the device stopped answering in the middle
    Unreadable, // the archive cannot be read for this device (see Reason)
    Cancelled,
};

// Reads one archive from a device through its master's function 20 jobs, one request at a time:
// first every header record, then the data records of the current header's window (the ring
// from the oldest to the newest index, in at most two runs). Each request is completed by a
// UM_MODBUS_RESULT to this object, which accepts only the cookie of the request in flight. The
// answers land in the job's reference-counted buffer, never in memory of this object, so a job
// that ends after a cancel or after this object is gone harms nothing.
class CArchiveReader : public QObject
{
    Q_OBJECT
public:
    // After this many failed requests in a row the device counts as no longer answering: waiting
    // for the master's timeout on every remaining request would hold the screen for minutes.
    static constexpr int kMaxFailuresInRow = 3;

    explicit CArchiveReader(QObject* parent = nullptr);
    ~CArchiveReader() override;

    // Starts reading; false (and Finished is not sent) when a read is running or the archive
    // cannot be read for the device (Reason tells why; Data is then empty).
    bool Start(CModbusMaster& master, const CArchiveCfg& archive, const CDeviceWerte* version);
    // Ends a running read; its jobs still queued end without effect.
    void Cancel();
    bool IsRunning() const { return m_phase != ePhase::Idle; }
    bool ReadingData() const { return m_phase == ePhase::Data; }

    CArchiveData& Data() { return m_data; }
    const CArchiveData& Data() const { return m_data; }
    QString Reason() const { return m_reason; }
    int Requests() const { return m_requests; }
    int FailedRequests() const { return m_failed; }
    // Data records the current header named (what the data phase read).
    int RecordsToRead() const { return m_total; }

signals:
    // Percent of the current phase.
    void Progress(int percent);
    void Finished(eArchiveReadEnd end);

protected:
    void customEvent(QEvent* event) override;

private:
    enum class ePhase { Idle, Header, Data };
    struct sRun
    {
        int first = 0;
        int count = 0;
    };

    void RequestNext();
    void StartDataPhase();
    void Finish(eArchiveReadEnd end);
    void ReleaseBuffer();

    CModbusMaster* m_master = nullptr;
    CArchiveData m_data;
    QString m_reason;
    ePhase m_phase = ePhase::Idle;
    QList<sRun> m_runs;     // record ranges of the current phase
    int m_run = 0;
    int m_offset = 0;       // within the current run
    int m_done = 0;         // records requested so far in this phase
    int m_total = 0;        // records of this phase
    int m_inFlight = 0;     // records of the request in flight
    int m_inFlightFirst = 0;
    int m_requests = 0;
    int m_failed = 0;
    int m_failedInRow = 0;
    int m_answered = 0;     // successful requests of this phase
    qintptr m_cookie = 0;
    CModbusMaster::sMbBuffer* m_buffer = nullptr;
};
