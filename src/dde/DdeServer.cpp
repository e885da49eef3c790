/*
 * Publishes the live-value items on the D-Bus session bus. Start registers this object and the bus
 * name, watches clients for disconnection and subscribes to device changes; Stop undoes each of
 * these steps. Clients call Request, Advise and Unadvise, which forward to CDdeItems under the
 * caller's bus name. A one-second timer emits Changed for every item once all their registers have
 * been read. Clients are watched and updates sent only after Start has succeeded.
 */
#include "dde/DdeServer.h"

#include "base/Notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QLocale>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDde, "kalmeda.dde")
constexpr int kTickMs = 1000;
} // namespace

CDdeServer::CDdeServer(CSite& site, const QDBusConnection& connection)
    : m_connection(connection)
    , m_items(site, QLocale::system().decimalPoint())
{
    // kTickMs sets the interval between rounds of Changed signals.
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CDdeServer::Tick);
}

CDdeServer::~CDdeServer()
{
    Stop();
}

bool CDdeServer::Start()
{
    // A second Start only reports success and registers nothing again.
    if (m_running)
        return true;
    if (!m_connection.isConnected()) {
        qCInfo(lcDde) << "no D-Bus session bus: live-value server not started";
        return false;
    }
    if (!m_connection.registerObject(QString::fromLatin1(kObjectPath), this,
                                     QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        qCWarning(lcDde) << "cannot register" << kObjectPath << m_connection.lastError().message();
        return false;
    }
    // Only one instance can own the name; a second one (another site) stays silent.
    if (!m_connection.registerService(QString::fromLatin1(kBusName))) {
        qCWarning(lcDde) << "cannot own" << kBusName << "(another instance has it): live-value server not started";
        // The object was already registered, so it is taken back, leaving the bus as it was before
        // Start.
        m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_clients = new QDBusServiceWatcher(this);
    m_clients->setConnection(m_connection);
    // Only unregistration is watched: a client whose bus name vanishes is handed to ReleaseClient.
    m_clients->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_clients, &QDBusServiceWatcher::serviceUnregistered, this, &CDdeServer::ReleaseClient);
    // Items of a device leaving the site go before the device does.
    m_notifierId = CNotifier::Instance().AddReceiver([this](sNotification& notification) {
        if (notification.kind == eNotification::DevicesChanged)
            m_items.DropMissingDevices();
    });
    m_timer.start();
    m_running = true;
    return true;
}

void CDdeServer::Stop()
{
    // Stop on a server that is not running does nothing, so the destructor can call it
    // unconditionally.
    if (!m_running)
        return;
    m_timer.stop();
    m_running = false;
    // The teardown undoes Start's steps. The items are cleared last, which also drops their
    // register handles.
    CNotifier::Instance().RemoveReceiver(m_notifierId);
    delete m_clients;
    m_clients = nullptr;
    m_connection.unregisterService(QString::fromLatin1(kBusName));
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    m_items.Clear();
}

void CDdeServer::Tick()
{
    // No updates are sent until every item's registers have been read at least once. With no items
    // AllValid is true, but the loop has nothing to send.
    if (!m_items.AllValid())
        return;
    for (const QString& item : m_items.Names())
        emit Changed(item, m_items.Text(item));
}

QString CDdeServer::Request(const QString& item)
{
    return m_items.Text(item);
}

void CDdeServer::Advise(const QString& item)
{
    // The sender's bus name identifies the client; outside a D-Bus call it is empty.
    const QString client = Caller();
    // Answered alike whether the item could be registered or not: a request tells.
    if (m_items.Advise(client, item) && m_clients && !m_clients->watchedServices().contains(client))
        m_clients->addWatchedService(client);
}

void CDdeServer::Unadvise(const QString& item)
{
    const QString client = Caller();
    m_items.Unadvise(client, item);
    // The watch is removed once the client holds no more advises, so a later disconnect does not
    // reach ReleaseClient.
    if (m_clients && !m_items.HoldsClient(client))
        m_clients->removeWatchedService(client);
}

QString CDdeServer::Caller() const
{
    return calledFromDBus() ? message().service() : QString();
}

void CDdeServer::ReleaseClient(const QString& client)
{
    m_items.ReleaseClient(client);
    // m_clients exists here because this slot is only connected to the watcher that Start created.
    m_clients->removeWatchedService(client);
}
