/*
 * Writes the records of a set one at a time: Start resets the run and calls WriteNext, which skips
 * records without a definition or with a blacklisted macro and then has QueueCurrent hand the
 * current record's bytes to the device under a fresh cookie. The answer arrives as a result event
 * in customEvent, which counts it, asks the error hook on failure and advances through WriteNext,
 * so each completion queues the next write. Every end goes through Finish, which clears the cookie
 * so late answers are ignored and emits Ended.
 */
#include "protocols/ParameterWriteSequence.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "matrix/DeviceValue.h"
#include "modbus/ModbusMaster.h"
#include "protocols/ProtocolsTexts.h"
#include "views/ValueList.h"

#include <QCoreApplication>

CParameterWriteSequence::CParameterWriteSequence(CDevice& device, ParameterSet set, QSet<QString> blacklist,
                                                 const CDeviceHistory* history, QString operatorName, sHooks hooks,
                                                 QObject* parent)
    : QObject(parent)
    , m_device(device)
    , m_set(std::move(set))
    , m_blacklist(std::move(blacklist))
    , m_history(history)
    , m_operatorName(std::move(operatorName))
    , m_hooks(std::move(hooks))
{
}

QString CParameterWriteSequence::HistoryText(const sParWert& parameter, const QString& operatorName)
{
    // Only reached for written records, whose definition is never null because WriteNext skips
    // those.
    return FormatText(QStringLiteral("%s (%s) %s %s: %s"), parameter.value->Text(), parameter.value->macro, operatorName,
                      LoadUiText(TXT_PROT_NEW_VALUE), parameter.valueText);
}

QSet<QString> CParameterWriteSequence::MacrosOf(const sValueList& list)
{
    // A blacklist protects a value by its macro alone, whatever device its entry names: writing
    // less than asked is the safe side.
    QSet<QString> macros;
    for (const sValueListEntry& entry : list.entries) {
        // Entries without a value add nothing.
        if (entry.value)
            macros.insert(entry.value->macro);
    }
    return macros;
}

void CParameterWriteSequence::Start()
{
    m_index = 0;
    m_running = true;
    m_cancelRequested = false;
    m_end = eEnd::Running;
    WriteNext();
}

void CParameterWriteSequence::Cancel()
{
    // Outside a run a cancel does nothing.
    if (!m_running)
        return;
    m_cancelRequested = true;
    // A zero cookie means no write is outstanding; otherwise the flag is acted on when the answer
    // arrives.
    if (m_cookie == 0)
        Finish(eEnd::Aborted);
}

void CParameterWriteSequence::WriteNext()
{
    while (m_index < Count() && (!m_set[m_index].value || m_blacklist.contains(m_set[m_index].value->macro))) {
        ++m_skipped;
        ++m_index;
        // Progress moves for skipped records too, so the position always reaches Count.
        emit Progress(m_index, Count());
    }
    if (m_cancelRequested) {
        Finish(eEnd::Aborted);
        return;
    }
    // The end of the set is Finished even when some writes failed and were ignored.
    if (m_index >= Count()) {
        Finish(eEnd::Finished);
        return;
    }
    QueueCurrent();
}

void CParameterWriteSequence::QueueCurrent()
{
    const sParWert& parameter = m_set[m_index];
    if (m_hooks.writing)
        m_hooks.writing(parameter);
    // Shared by every sequence and pre-incremented, so no cookie is ever 0 (which means none
    // outstanding) and no answer meant for another write matches.
    static qintptr s_nextCookie = 0;
    m_cookie = ++s_nextCookie;
    // The refusal is posted rather than handled here, so it reaches customEvent like a device
    // answer and the hook is asked with dataError true.
    if (!m_device.WriteRaw(parameter.value, parameter.raw, this, m_cookie)) {
        // The device's version cannot take these bytes: the same question as a refused write.
        QCoreApplication::postEvent(this, new CModbusResultEvent(MB_JOB_REJECTED, m_cookie));
    }
}

void CParameterWriteSequence::customEvent(QEvent* event)
{
    // Answers arriving after Finish are dropped.
    if (event->type() != UM_MODBUS_RESULT || !m_running)
        return;
    const auto* result = static_cast<CModbusResultEvent*>(event);
    if (result->Cookie() != m_cookie)
        return;
    m_cookie = 0;
    const sParWert& parameter = m_set[m_index];
    if (result->Status() == MB_JOB_OK) {
        ++m_written;
        if (m_history)
            m_history->Append(m_device.Name(), HistoryText(parameter, m_operatorName));
    } else if (m_cancelRequested) {
        ++m_failed;
    } else {
        // Without a hook every failure aborts.
        const eWriteErrorChoice choice = m_hooks.askOnError ? m_hooks.askOnError(parameter, result->Status() == MB_JOB_REJECTED)
                                                            : eWriteErrorChoice::Abort;
        if (choice == eWriteErrorChoice::Retry) {
            // Same record, new cookie; no counter changes.
            QueueCurrent();
            return;
        }
        ++m_failed;
        // Ignore falls through and moves to the next record.
        if (choice == eWriteErrorChoice::Abort) {
            Finish(eEnd::Aborted);
            return;
        }
    }
    ++m_index;
    emit Progress(m_index, Count());
    WriteNext();
}

void CParameterWriteSequence::Finish(eEnd end)
{
    m_running = false;
    m_end = end;
    m_cookie = 0;
    emit Ended(end);
}
