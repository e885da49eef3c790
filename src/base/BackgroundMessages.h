#pragma once

#include <QDateTime>
#include <QString>

#include <deque>
#include <mutex>
#include <vector>

// Messages for the user posted from any thread (Modbus workers); the application timer shows
// them on the UI thread, oldest first. At most four wait: a new one keeps the three newest.
class CBackgroundMessages
{
public:
    struct sMessage
    {
        QDateTime time;
        QString deviceName;
        QString text;
    };

    static constexpr size_t kMaxWaiting = 4;

    void Post(const QString& deviceName, const QString& text);
    // Takes every waiting message, oldest first.
    std::vector<sMessage> TakeAll();
    void Clear();

    // The text shown for a message: "%s %s:\n%s" with text 756, the device name and the text.
    static QString DisplayText(const sMessage& message);

private:
    std::mutex m_lock;
    std::deque<sMessage> m_waiting;
};
