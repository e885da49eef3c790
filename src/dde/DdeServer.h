#pragma once

#include "dde/DdeItems.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTimer>

class CSite;
class QDBusServiceWatcher;

// The live-value server: serves device values to other programs as a D-Bus session service,
// the service "orbisk" with the topic "value":
//
//   bus name   com.veltran.orbisk
//   object     /orbisk/value
//   interface  com.veltran.orbisk.value
//     Request(s item) -> s text     the item's text, "<item> not found" unless advised
//     Advise(s item)                register the item for the calling client
//     Unadvise(s item)              take the client's advise back
//     signal Changed(s item, s text)
//
// Once a second, when every registered range has been read at least once, Changed is
// broadcast for every advised item; until then nothing is sent, so one device that never
// answers holds up every item. Advises belong to the caller's unique bus name and are
// released when that name leaves the bus. Nothing writes to a device. UI thread only.
class CDdeServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.veltran.orbisk.value")

public:
    static constexpr const char* kBusName = "com.veltran.orbisk";
    static constexpr const char* kObjectPath = "/orbisk/value";
    static constexpr const char* kInterface = "com.veltran.orbisk.value";

    CDdeServer(CSite& site, const QDBusConnection& connection);
    ~CDdeServer() override;

    // Registers the object and the bus name and starts the one-second timer. False, silent
    // and without effect, when there is no bus or another program holds the name.
    bool Start();
    // Stops the timer, releases the name and every item.
    void Stop();
    bool IsRunning() const { return m_running; }

    // The one-second work: Changed for every item once all registered ranges have been read.
    void Tick();

    const CDdeItems& Items() const { return m_items; }

public slots:
    Q_SCRIPTABLE QString Request(const QString& item);
    Q_SCRIPTABLE void Advise(const QString& item);
    Q_SCRIPTABLE void Unadvise(const QString& item);

signals:
    Q_SCRIPTABLE void Changed(const QString& item, const QString& text);

private:
    // The unique bus name of the client whose call is being served.
    QString Caller() const;
    void ReleaseClient(const QString& client);

    QDBusConnection m_connection;
    CDdeItems m_items;
    QTimer m_timer;
    QDBusServiceWatcher* m_clients = nullptr;
    int m_notifierId = 0;
    bool m_running = false;
};
