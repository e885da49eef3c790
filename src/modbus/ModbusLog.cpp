/*
 * Keeps a bounded, thread-shared list of Modbus messages tagged by device, reached through one
 * function-local instance. Log flattens the text to one line, trims the oldest entries, drops a
 * repeat of the device's last text and raises the new-messages flag, all under the mutex that the
 * readers take as well.
 */
#include "modbus/ModbusLog.h"

#include <QDateTime>

CModbusLog& CModbusLog::Instance()
{
    static CModbusLog log;
    return log;
}

QString CModbusLog::SingleLine(QString text)
{
    // CRLF is replaced first, so it becomes one blank rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

void CModbusLog::Log(const QString& device, const QString& text)
{
    const QString line = SingleLine(text);
    // Flattening and the timestamp happen before the lock, so the locked section only touches the
    // containers.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::lock_guard guard(m_lock);
    // Trimming runs even when the text turns out to be a repeat and is dropped.
    while (m_entries.size() > kMaxEntries)
        m_entries.pop_front();
    const auto last = m_lastText.constFind(device);
    if (last != m_lastText.cend() && *last == line)
        return;
    m_lastText.insert(device, line);
    m_entries.push_back(sEntry{device, now, line});
    m_newMessages = true;
}

std::vector<CModbusLog::sEntry> CModbusLog::Entries() const
{
    std::lock_guard guard(m_lock);
    return {m_entries.begin(), m_entries.end()};
}

bool CModbusLog::TakeNewMessagesFlag()
{
    std::lock_guard guard(m_lock);
    // Read and cleared under one lock, so a message logged in between cannot be lost from the
    // flag.
    const bool flag = m_newMessages;
    m_newMessages = false;
    return flag;
}

bool CModbusLog::HasNewMessages() const
{
    std::lock_guard guard(m_lock);
    return m_newMessages;
}

void CModbusLog::Clear()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
    m_lastText.clear();
    m_newMessages = false;
}
