/*
 * Runs the application object against a private D-Bus session bus and checks that its live-value
 * server setting claims or releases the server's bus name only when the setting changes, and that
 * Shutdown releases it. SetUp starts the bus, points the session bus address at it, removes saved
 * settings and app data, starts the application for one device and opens a site. A separate
 * observer connection asks the bus daemon whether the name is owned.
 */
#include "DeviceTestSupport.h"
#include "PrivateBus.h"

#include "app/KalmedaApp.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "dde/DdeServer.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace DeviceTest;

namespace {
// The application's switch of the live-value server on the session bus, here a private one.
class DdeApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_bus.Start(&error)) << error.toStdString();
        // Read by the first use of the session bus, which is this test's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().toLocal8Bit());
        // Settings file and app data are removed so the application starts with nothing left from
        // an earlier run.
        QFile::remove(CIni::DefaultFilePath());
        QDir(CFolders::DefaultAppDataFolder()).removeRecursively();
        const QStringList arguments{QStringLiteral("--ip"), QStringLiteral("127.0.0.5"), QStringLiteral("--devicename"),
                                    QStringLiteral("Meter 1")};
        // Startup and OpenSite return an optional error; a value means failure.
        ASSERT_FALSE(m_app.Startup(arguments, QStringLiteral("kalmeda"), TestEnv::BinaryPath(QStringLiteral("bin"))).has_value());
        ASSERT_FALSE(m_app.OpenSite({}).has_value());
        // The observer has its own named connection, so the name check does not go through the
        // application's connection.
        m_observer = QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("observer"));
    }

    void TearDown() override
    {
        // The handle is dropped first, because disconnectFromBus closes a named connection only
        // once no handle refers to it.
        m_observer = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
    }

    // The bus daemon reports whether any connection owns the server's name.
    bool NameOwned() { return m_observer.interface()->isServiceRegistered(QString::fromLatin1(CDdeServer::kBusName)); }

    CPrivateBus m_bus;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CKalmedaApp m_app;
    // Starts as an unconnected handle with an empty name until SetUp connects it.
    QDBusConnection m_observer{QString()};
};

TEST_F(DdeApp, TheSettingStartsAndStopsTheServerOnlyOnAChange)
{
    ASSERT_FALSE(NameOwned());
    m_app.EnableDdeServer(true);
    EXPECT_TRUE(m_app.DdeServerRunning());
    EXPECT_TRUE(NameOwned());
    // OK in the settings dialog with the box still checked: the running server stays.
    m_app.EnableDdeServer(true);
    EXPECT_TRUE(m_app.DdeServerRunning());
    // Turning the setting off stops the server and frees the bus name.
    m_app.EnableDdeServer(false);
    EXPECT_FALSE(m_app.DdeServerRunning());
    EXPECT_FALSE(NameOwned());

    m_app.EnableDdeServer(true);
    EXPECT_TRUE(NameOwned());
    // Shutdown must also stop a running server and free its name.
    m_app.Shutdown();
    EXPECT_FALSE(m_app.DdeServerRunning());
    EXPECT_FALSE(NameOwned());
}
} // namespace
