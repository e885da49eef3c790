/*
 * Keeps one list per kind of top-level window and turns broadcast notifications into custom
 * events. Install hooks DeliverToAll into the notifier once. Add and Remove maintain the lists.
 * Delivery goes list by list in enum order, window by window in the order added, each window
 * before its descendants, and stops at the first veto.
 */
#include "ui/WindowLists.h"

#include <QCoreApplication>

QEvent::Type CNotificationEvent::EventType()
{
    // Registered on the first call only, so every notification event shares one type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CWindowLists& CWindowLists::Instance()
{
    static CWindowLists lists;
    return lists;
}

void CWindowLists::Install()
{
    // A zero id marks the bridge as not yet registered, which keeps repeated calls from adding a
    // second receiver.
    if (m_receiverId == 0)
        m_receiverId = CNotifier::Instance().AddReceiver([this](sNotification& n) { DeliverToAll(n); });
}

void CWindowLists::Add(eList list, QWidget* window)
{
    // Nothing stops a window from being added twice; removeAll in Remove drops every copy.
    m_lists[list].append(QPointer<QWidget>(window));
}

void CWindowLists::Remove(eList list, QWidget* window)
{
    m_lists[list].removeAll(QPointer<QWidget>(window));
}

QList<QWidget*> CWindowLists::Windows(eList list) const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : m_lists[list])
        if (window)
            windows.append(window.data());
    return windows;
}

void CWindowLists::DeliverTo(QWidget* window, sNotification& notification)
{
    // The children are collected first: a receiver may create or delete widgets.
    QList<QPointer<QWidget>> receivers{QPointer<QWidget>(window)};
    for (QWidget* child : window->findChildren<QWidget*>())
        receivers.append(QPointer<QWidget>(child));
    for (const QPointer<QWidget>& receiver : receivers) {
        // A receiver deleted by an earlier receiver's handling is skipped.
        if (!receiver)
            continue;
        // Each receiver gets its own event wrapping the same notification, so a veto set by any
        // one of them is seen here.
        CNotificationEvent event(notification);
        QCoreApplication::sendEvent(receiver.data(), &event);
        if (notification.veto)
            return;
    }
}

void CWindowLists::DeliverToAll(sNotification& notification)
{
    for (int list = 0; list < LIST_COUNT && !notification.veto; ++list)
        for (QWidget* window : Windows(static_cast<eList>(list))) {
            DeliverTo(window, notification);
            if (notification.veto)
                return;
        }
}
