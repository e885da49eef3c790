#include "base/Notifications.h"

#include <algorithm>

CNotifier& CNotifier::Instance()
{
    static CNotifier instance;
    return instance;
}

int CNotifier::AddReceiver(Receiver receiver)
{
    m_receivers.push_back({m_nextId, std::move(receiver)});
    return m_nextId++;
}

void CNotifier::RemoveReceiver(int id)
{
    std::erase_if(m_receivers, [id](const sEntry& e) { return e.id == id; });
}

bool CNotifier::Broadcast(eNotification kind, const void* subject)
{
    sNotification notification{kind, subject, false};
    // A receiver may add or remove receivers while it runs: deliver to a snapshot.
    const std::vector<sEntry> receivers = m_receivers;
    for (const sEntry& entry : receivers)
        entry.receiver(notification);
    return !notification.veto;
}
