/*
 * Tests the D-Bus live-value server and its item table against two simulated devices on a private
 * bus. SetUp starts the bus and a simulator process with two TCP devices, adds both to a site
 * whose monitor clocks count 100 ms steps, and then starts the server on its own named connection.
 * Clients get further named connections, and TearDown disconnects them after the server is
 * destroyed. Client calls are asynchronous, and the tests keep ticking the site until replies
 * arrive because the server answers on the test's thread. Cases cover item syntax, device choice,
 * periodic Changed signals, Request, unadvising, clients leaving, deleted devices and refused
 * starts.
 */
#include "DeviceTestSupport.h"
#include "PrivateBus.h"
#include "SimulatorRun.h"

#include "dde/DdeServer.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Built once from the server's constant; it is used as the destination of calls and as the name
// passed to gdbus.
const QString kBusName = QString::fromLatin1(CDdeServer::kBusName);

// Records the Changed signals a client receives, with the time each arrived.
class CChangedRecorder : public QObject
{
    Q_OBJECT
public:
    // One received signal: item name, text, and milliseconds on the recorder's clock.
    struct sChange
    {
        QString item;
        QString text;
        qint64 ms;
    };
    std::vector<sChange> changes;
    // The test starts it when timing begins; only the gaps between recorded entries are checked.
    QElapsedTimer clock;

    // Number of recorded changes whose item equals the given name.
    int Count(const QString& item) const
    {
        return int(std::count_if(changes.begin(), changes.end(), [&](const sChange& change) { return change.item == item; }));
    }

public slots:
    // The signature matches the SLOT(Changed(QString, QString)) the test connects.
    void Changed(const QString& item, const QString& text) { changes.push_back({item, text, clock.elapsed()}); }
};

// Two simulated devices (numbers 11111111 and 22222222) in a site, a private bus with the
// server on it and clients of their own connections.
class DdeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_bus.Start(&error)) << error.toStdString();
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                      {QStringLiteral("tcp=0,addr=1,version=5,number=11111111"),
                                       QStringLiteral("tcp=0,addr=2,version=5,number=22222222")},
                                      m_folders.root, {}, &error))
            << error.toStdString();
        for (int i = 1; i <= 2; ++i) {
            CDevice* device = m_site.AddDevice(TcpSettings(m_simulator.TcpPort(i), i), QStringLiteral("EVC %1").arg(i), 1,
                                               0, 0, false);
            // The device monitor counts time in 100 ms steps taken from the wall clock.
            device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        }
        // The server gets a connection named "server", which TearDown disconnects.
        m_server = std::make_unique<CDdeServer>(m_site, QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("server")));
        ASSERT_TRUE(m_server->Start());
    }

    void TearDown() override
    {
        // The server is destroyed before any connection closes.
        m_server.reset();
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

    // The name is kept so TearDown can disconnect it.
    QDBusConnection Client(const QString& name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_bus.Address(), name);
    }

    // Calls a method of the server as a client would and waits for the answer while the
    // server's thread goes on.
    QDBusMessage Call(QDBusConnection& client, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kBusName, QString::fromLatin1(CDdeServer::kObjectPath),
                                                              QString::fromLatin1(CDdeServer::kInterface), method);
        message.setArguments(arguments);
        QDBusPendingCall call = client.asyncCall(message);
        // A timed-out wait is reported, but the reply is still returned to the caller.
        EXPECT_TRUE(TickUntil(m_site, [&] { return call.isFinished(); }, 10s)) << method.toStdString();
        return call.reply();
    }

    QString Request(QDBusConnection& client, const QString& item)
    {
        const QDBusMessage reply = Call(client, QStringLiteral("Request"), {item});
        // The first reply argument as text; a reply without arguments gives an empty string.
        return reply.arguments().value(0).toString();
    }

    // The predicate is never true, so this ticks the site for the full time.
    void Wait(std::chrono::milliseconds time) { TickUntil(m_site, [] { return false; }, time); }

    // True once every advised item holds a valid value, within 15 s.
    bool WaitAllValid() { return TickUntil(m_site, [&] { return m_server->Items().AllValid(); }, 15s); }

    CPrivateBus m_bus;
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("dde"));
    ModbusTest::CSimulatorRun m_simulator;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CSite m_site{Environment(m_folders)};
    std::unique_ptr<CDdeServer> m_server;
    QStringList m_connections;
};

TEST_F(DdeServerTest, RegistersOnlyWellFormedItems)
{
    struct sCase
    {
        const char* item;
        bool registered;
    };
    // Items read macro:kind with an optional device, given as a zero-based #index (only #0 and #1
    // exist here) or as a name, with surrounding spaces trimmed ("Qm:E: EVC 2 "). An unknown kind
    // letter, an extra field, an empty or missing kind, or an unknown macro or device is refused.
    const sCase cases[] = {
        {"Qm:W", true},           {"Qm:w:#1", true},    {"Qm:E: EVC 2 ", true}, {"Qm:n:EVC 1", true},
        {"Qm:K:#0", true},        {"Qm:W:#2", false},   {"Qm:W:#-1", false},    {"Qm:W:EVC 9", false},
        {"Qm:X", false},          {"Qm:WN", false},     {"Qm:", false},         {"NoSuchMacro:W", false},
        {"Qm", false},            {"Qm:W:#0:x", false},
    };
    CDdeItems items(m_site, QStringLiteral("."));
    for (const sCase& test : cases) {
        const QString item = QString::fromLatin1(test.item);
        EXPECT_EQ(items.Advise(QStringLiteral(":1.1"), item), test.registered) << test.item;
        // Any item that is not registered gives its own name plus " not found" as its text.
        EXPECT_EQ(items.Text(item) == item + QStringLiteral(" not found"), !test.registered) << test.item;
    }
}

TEST_F(DdeServerTest, ServesTheKindsOfTheChosenDevice)
{
    CDdeItems items(m_site, QStringLiteral("."));
    // Its name text and coordinate text are what the N and K kinds must return.
    const CDeviceValue* number = m_site.Catalog().FindHead(QStringLiteral("DeviceNumber"));
    ASSERT_NE(number, nullptr);
    // W without a device selects device 0 (11111111); #1 and the name "EVC 2" select the second
    // device.
    for (const char* item : {"DeviceNumber:W", "DeviceNumber:w:#1", "DeviceNumber:W:EVC 2", "DeviceNumber:N", "DeviceNumber:K"})
        ASSERT_TRUE(items.Advise(QStringLiteral(":1.1"), QString::fromLatin1(item))) << item;
    ASSERT_TRUE(TickUntil(m_site, [&] { return items.AllValid() && items.Text(QStringLiteral("DeviceNumber:W")) != u"???"; }, 15s));
    EXPECT_EQ(items.Text(QStringLiteral("DeviceNumber:W")), QStringLiteral("11111111"));
    EXPECT_EQ(items.Text(QStringLiteral("DeviceNumber:w:#1")), QStringLiteral("22222222"));
    EXPECT_EQ(items.Text(QStringLiteral("DeviceNumber:W:EVC 2")), QStringLiteral("22222222"));
    EXPECT_EQ(items.Text(QStringLiteral("DeviceNumber:N")), number->Text());
    EXPECT_EQ(items.Text(QStringLiteral("DeviceNumber:K")), number->CoordinateText());
}

TEST_F(DdeServerTest, AdvisedItemsChangeEverySecondUntilUnadvised)
{
    QDBusConnection client = Client(QStringLiteral("client"));
    CChangedRecorder recorder;
    ASSERT_TRUE(client.connect(QString(), QString::fromLatin1(CDdeServer::kObjectPath), QString::fromLatin1(CDdeServer::kInterface),
                               QStringLiteral("Changed"), &recorder, SLOT(Changed(QString, QString))));
    const QString item = QStringLiteral("DeviceNumber:W:#1");
    const QString bad = QStringLiteral("NoSuchMacro:W");
    // Request answers only for advised items.
    EXPECT_EQ(Request(client, item), item + QStringLiteral(" not found")); // not advised yet
    EXPECT_EQ(Call(client, QStringLiteral("Advise"), {item}).type(), QDBusMessage::ReplyMessage);
    // Advising an unknown item still returns a normal reply, not a D-Bus error, and that item
    // never sends Changed.
    EXPECT_EQ(Call(client, QStringLiteral("Advise"), {bad}).type(), QDBusMessage::ReplyMessage);
    // Ranges read, the text follows once the device has been identified.
    ASSERT_TRUE(TickUntil(m_site, [&] { return m_server->Items().Text(item) != u"???"; }, 15s));
    EXPECT_EQ(Request(client, item), QStringLiteral("22222222"));
    EXPECT_EQ(Request(client, bad), bad + QStringLiteral(" not found"));

    // Timing starts only once the text is real, so every recorded change carries the device
    // number.
    recorder.clock.start();
    Wait(3500ms);
    // About one signal per second over 3.5 s allows 3 or 4.
    ASSERT_GE(recorder.Count(item), 3);
    EXPECT_LE(recorder.Count(item), 4);
    EXPECT_EQ(recorder.Count(bad), 0);
    // Each gap to the previous signal must be 1000 ms within 300 ms.
    for (size_t i = 1; i < recorder.changes.size(); ++i) {
        EXPECT_EQ(recorder.changes[i].text, QStringLiteral("22222222"));
        EXPECT_NEAR(double(recorder.changes[i].ms - recorder.changes[i - 1].ms), 1000.0, 300.0);
    }

    EXPECT_EQ(Call(client, QStringLiteral("Unadvise"), {item}).type(), QDBusMessage::ReplyMessage);
    // Signals already on their way arrive during the short wait and are cleared before silence is
    // measured.
    Wait(200ms);
    recorder.changes.clear();
    Wait(2200ms);
    EXPECT_EQ(recorder.changes.size(), 0u);
    EXPECT_EQ(Request(client, item), item + QStringLiteral(" not found"));
}

TEST_F(DdeServerTest, GdbusReadsWhatAnotherClientAdvisedAndItsOwnAdviseEndsWithIt)
{
    QDBusConnection holder = Client(QStringLiteral("holder"));
    const QString item = QStringLiteral("DeviceNumber:W:#1");
    Call(holder, QStringLiteral("Advise"), {item});
    ASSERT_TRUE(TickUntil(m_site, [&] { return m_server->Items().Text(item) == u"22222222"; }, 15s));

    // gdbus, the command-line D-Bus tool, runs as its own process and bus client. Its output is
    // GVariant tuple text such as ('22222222',).
    const auto gdbus = [&](const QString& method, const QString& argument) {
        QProcess process;
        process.start(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--address"), m_bus.Address(),
                                                QStringLiteral("--dest"), kBusName, QStringLiteral("--object-path"),
                                                QString::fromLatin1(CDdeServer::kObjectPath), QStringLiteral("--method"),
                                                QString::fromLatin1(CDdeServer::kInterface) + u'.' + method, argument});
        // The server answers on this thread: keep its events going while gdbus waits.
        EXPECT_TRUE(TickUntil(m_site, [&] { return process.state() == QProcess::NotRunning; }, 10s));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    };
    // A client can Request an item that only another client advised.
    EXPECT_EQ(gdbus(QStringLiteral("Request"), item), QStringLiteral("('22222222',)"));
    EXPECT_EQ(gdbus(QStringLiteral("Advise"), QStringLiteral("Qm:W")), QStringLiteral("()"));
    // gdbus's connection ends with its process, so its Qm:W advise goes away while the holder's
    // item stays.
    EXPECT_TRUE(TickUntil(m_site, [&] { return m_server->Items().Names() == QStringList{item}; }, 5s))
        << m_server->Items().Names().join(u',').toStdString();
}

TEST_F(DdeServerTest, RefusesWrites)
{
    QDBusConnection client = Client(QStringLiteral("client"));
    // Poke, a write with item and value, must come back as a D-Bus error.
    const QDBusMessage reply = Call(client, QStringLiteral("Poke"), {QStringLiteral("Qm:W"), QStringLiteral("1")});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
}

TEST_F(DdeServerTest, AClientLeavingTheBusReleasesOnlyItsOwnAdvises)
{
    QDBusConnection stays = Client(QStringLiteral("stays"));
    Call(stays, QStringLiteral("Advise"), {QStringLiteral("Qm:W")});
    {
        // The connection closes only when its last handle is gone.
        QDBusConnection leaves = Client(QStringLiteral("leaves"));
        Call(leaves, QStringLiteral("Advise"), {QStringLiteral("Qm:W")});
        Call(leaves, QStringLiteral("Advise"), {QStringLiteral("DeviceNumber:W:#1")});
        // Qm:W, advised by both clients, counts as one name.
        ASSERT_EQ(m_server->Items().Names().size(), 2);
    }
    // Once the leaving client is off the bus, only the items it alone held are dropped. Qm:W stays
    // because the other client still advises it.
    QDBusConnection::disconnectFromBus(QStringLiteral("leaves"));
    EXPECT_TRUE(TickUntil(m_site, [&] { return m_server->Items().Names() == QStringList{QStringLiteral("Qm:W")}; }, 5s))
        << m_server->Items().Names().join(u',').toStdString();
    // Clients are tracked by their unique bus name.
    EXPECT_TRUE(m_server->Items().HoldsClient(stays.baseService()));
}

TEST_F(DdeServerTest, SendsNothingUntilEveryRangeWasRead)
{
    // A third device nobody answers for.
    m_site.AddDevice(TcpSettings(1), QStringLiteral("EVC 3"), 1, 0, 0, false);
    // Records the server's Changed signals emitted directly, without going over the bus.
    QSignalSpy changed(m_server.get(), &CDdeServer::Changed);
    m_server->Advise(QStringLiteral("Qm:W:#0"));
    m_server->Advise(QStringLiteral("Qm:W:EVC 3"));
    // Even after 2.5 s and an extra Tick, one item whose device never answers holds back the
    // Changed signal of every item.
    Wait(2500ms);
    m_server->Tick();
    EXPECT_EQ(changed.count(), 0);

    // Dropping the unreadable item lets the rest become valid, and then a single Tick emits
    // exactly one Changed for the remaining item.
    m_server->Unadvise(QStringLiteral("Qm:W:EVC 3"));
    ASSERT_TRUE(WaitAllValid());
    changed.clear();
    m_server->Tick();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("Qm:W:#0"));
}

TEST_F(DdeServerTest, ADeletedDeviceLeavesNoItem)
{
    m_server->Advise(QStringLiteral("Qm:W:#1"));
    m_server->Advise(QStringLiteral("Qm:W:#0"));
    CDevice* second = m_site.Device(1);
    ASSERT_TRUE(m_server->Items().UsesDevice(second));
    // Deleting the device removes its item at once, without ticking, and the remaining item still
    // becomes valid.
    m_site.DeleteDevice(*second);
    EXPECT_EQ(m_server->Items().Names(), QStringList{QStringLiteral("Qm:W:#0")});
    EXPECT_TRUE(WaitAllValid());
}

TEST_F(DdeServerTest, StaysSilentWithoutTheBusOrTheName)
{
    // A connection handle that was never connected makes Start fail and leaves the server stopped.
    CDdeServer noBus(m_site, QDBusConnection(QStringLiteral("no bus")));
    EXPECT_FALSE(noBus.Start());
    EXPECT_FALSE(noBus.IsRunning());

    // Another instance holds the name.
    CDdeServer second(m_site, QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("second")));
    // Registered so TearDown disconnects it.
    m_connections.append(QStringLiteral("second"));
    // The fixture's server already owns the name, so a second start fails and the first keeps
    // running.
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(m_server->IsRunning());
}
} // namespace

#include "DdeServerTest.moc"
