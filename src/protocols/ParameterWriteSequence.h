#pragma once

#include "protocols/ParameterSet.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class CDevice;
class CDeviceHistory;
struct sValueList;

// What the user decides after a write failed.
enum class eWriteErrorChoice { Abort, Retry, Ignore };

// Writes a parameter set into a device strictly one value after another, in set order: each
// write is one queued request, and its completion drives the next, so never more than one
// write is outstanding. Values whose macro is on the blacklist are skipped. Every successful
// write is entered in the device history. UI thread.
class CParameterWriteSequence : public QObject
{
    Q_OBJECT
public:
    enum class eEnd { Running, Finished, Aborted };

    struct sHooks
    {
        // A write failed: the parameter and whether the device refused the data.
        std::function<eWriteErrorChoice(const sParWert& parameter, bool dataError)> askOnError;
        // The parameter being written now.
        std::function<void(const sParWert& parameter)> writing;
    };

    // history: where successful writes are entered (none: not entered); operatorName goes into
    // each entry.
    CParameterWriteSequence(CDevice& device, ParameterSet set, QSet<QString> blacklist, const CDeviceHistory* history,
                            QString operatorName, sHooks hooks, QObject* parent = nullptr);

    void Start();
    // Stops after the write that is outstanding (at once when none is).
    void Cancel();

    eEnd End() const { return m_end; }
    bool IsRunning() const { return m_running; }
    int Position() const { return m_index; }
    int Count() const { return int(m_set.size()); }
    int Written() const { return m_written; }
    int Skipped() const { return m_skipped; }
    int Failed() const { return m_failed; }

    // The macros of a value list used as blacklist.
    static QSet<QString> MacrosOf(const sValueList& list);

    // The history entry of a written parameter.
    static QString HistoryText(const sParWert& parameter, const QString& operatorName);

signals:
    void Progress(int position, int count);
    void Ended(CParameterWriteSequence::eEnd end);

protected:
    void customEvent(QEvent* event) override;

private:
    // Skips blacklisted parameters and queues the next write, or ends.
    void WriteNext();
    void QueueCurrent();
    void Finish(eEnd end);

    CDevice& m_device;
    ParameterSet m_set;
    QSet<QString> m_blacklist;
    const CDeviceHistory* m_history;
    QString m_operatorName;
    sHooks m_hooks;
    int m_index = 0;
    qintptr m_cookie = 0; // of the outstanding write; others are stale
    bool m_running = false;
    bool m_cancelRequested = false;
    int m_written = 0;
    int m_skipped = 0;
    int m_failed = 0;
    eEnd m_end = eEnd::Running;
};
