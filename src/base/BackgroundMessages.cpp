/*
 * Holds a mutex-guarded queue of user messages: Post appends from any thread, dropping the oldest
 * when full, and TakeAll empties the queue in one locked step, so each message is handed out once.
 */
#include "base/BackgroundMessages.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"

void CBackgroundMessages::Post(const QString& deviceName, const QString& text)
{
    // Time-stamped before taking the lock, which keeps the locked part short.
    sMessage message{QDateTime::currentDateTime(), deviceName, text};
    std::lock_guard guard(m_lock);
    // With four waiting, the fifth post drops the oldest and leaves four.
    while (m_waiting.size() >= kMaxWaiting)
        m_waiting.pop_front();
    m_waiting.push_back(std::move(message));
}

std::vector<CBackgroundMessages::sMessage> CBackgroundMessages::TakeAll()
{
    std::lock_guard guard(m_lock);
    std::vector<sMessage> taken(std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
    m_waiting.clear();
    return taken;
}

void CBackgroundMessages::Clear()
{
    std::lock_guard guard(m_lock);
    m_waiting.clear();
}

QString CBackgroundMessages::DisplayText(const sMessage& message)
{
    return FormatText(QStringLiteral("%s %s:\n%s"), LoadUiText(TXT_DEVICE_NAME), message.deviceName, message.text);
}
