#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <mutex>
#include <vector>

// The application-wide Modbus message log: what every device's communication reported, oldest
// first. It lives for the whole program run and is not stored. Any thread may log; one lock
// guards the entries, the last text of each device and the new-messages flag.
class CModbusLog
{
public:
    struct sEntry
    {
        QString device;   // the device key: the device's name
        qint64 time = 0;  // seconds since 1970
        QString text;
    };

    // Before each append the log is cut back to this many entries, so it never holds more
    // than one entry beyond it.
    static constexpr size_t kMaxEntries = 100;

    static CModbusLog& Instance();

    // Adds a text for a device, with every line break turned into a blank. A text equal to
    // the last one logged for the same device is dropped, so a failure repeated on every
    // pass of a worker appears once until another text of that device comes in between.
    void Log(const QString& device, const QString& text);

    // A copy of the entries, oldest first.
    std::vector<sEntry> Entries() const;
    // True when texts were added since the flag was last taken; clears the flag.
    bool TakeNewMessagesFlag();
    bool HasNewMessages() const;
    // Empties the log, the per-device last texts and the flag (shut-down).
    void Clear();

    static QString SingleLine(QString text);

private:
    mutable std::mutex m_lock;
    std::deque<sEntry> m_entries;
    QHash<QString, QString> m_lastText;
    bool m_newMessages = false;
};
