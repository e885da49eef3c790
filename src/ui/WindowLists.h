#pragma once

#include "base/Notifications.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

// A notification delivered to a window as a custom event; receivers handle it in event() and
// may set the veto flag of the two questions.
class CNotificationEvent : public QEvent
{
public:
    explicit CNotificationEvent(sNotification& notification)
        : QEvent(EventType())
        , m_notification(notification)
    {
    }
    static QEvent::Type EventType();
    sNotification& Notification() const { return m_notification; }

private:
    sNotification& m_notification;
};

// The application's four lists of open top-level windows and the bridge that passes every
// broadcast notification to each of them and to all their children, list by list.
class CWindowLists
{
public:
    enum eList : int { MAIN_WINDOWS, CURVE_CORRECTION_WINDOWS, WORKFLOW_WINDOWS, FIRMWARE_WINDOWS, LIST_COUNT };

    static CWindowLists& Instance();

    // Registers the bridge with the application's notifier (once per process).
    void Install();

    void Add(eList list, QWidget* window);
    void Remove(eList list, QWidget* window);
    QList<QWidget*> Windows(eList list) const;

    // Sends the notification to the window and all its children; stops at the first veto.
    static void DeliverTo(QWidget* window, sNotification& notification);
    // Sends it to every window of every list.
    void DeliverToAll(sNotification& notification);

private:
    CWindowLists() = default;
    QList<QPointer<QWidget>> m_lists[LIST_COUNT];
    int m_receiverId = 0;
};
