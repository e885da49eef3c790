#pragma once

#include "modbus/SimulatorRun.h"

#include "base/Folders.h"
#include "base/Settings.h"
#include "devices/DeviceSettings.h"
#include "devices/Site.h"
#include "ui/MainFrame.h"
#include "matrix/MatrixCatalog.h"
#include "ui/WindowLists.h"
#include "views/ValueListCatalog.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

// What the window tests need before a window can show a simulated device: the installed
// catalogue, the simulator and a site whose devices reach it.
namespace WindowTest {
// Loads the installed matrix catalogue and hands it to the window and value lists, as the
// application does at start.
inline bool InstallCatalog(CMatrixCatalog& catalog, sSettings& settings)
{
    if (!CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")))
        return false;
    const QString matrixFolder = QStringLiteral(KALMEDA_BINARY_DIR "/share/kalmeda/dmx");
    if (!catalog.LoadAll(matrixFolder, CFolders::Instance().AppDataFolder()))
        return false;
    CWindowLists::Instance().Install();
    CValueListCatalog::Instance().SetEnvironment({&catalog, matrixFolder, CFolders::Instance().AppDataFolder(), &settings});
    return true;
}

// Starts the built varlix-sim with one simulated device per entry of devices.
inline bool StartSimulator(ModbusTest::CSimulatorRun& simulator, const QStringList& devices, const QString& folder,
                           QString* error)
{
    return simulator.Start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/varlix-sim"), devices, folder, {}, error);
}

// A site environment on the installed folders that writes nothing back.
inline sSiteEnvironment SiteEnvironment(CMatrixCatalog& catalog)
{
    sSiteEnvironment environment;
    environment.catalog = &catalog;
    environment.matrixFolder = CFolders::Instance().MatrixFolder();
    environment.appDataFolder = CFolders::Instance().AppDataFolder();
    environment.persistent = false;
    return environment;
}

// Adds "EVC 1" .. "EVC <count>", reaching the simulator's devices 1 .. count over TCP.
inline void AddSimulatedDevices(CSite& site, const ModbusTest::CSimulatorRun& simulator, int count)
{
    for (int device = 1; device <= count; ++device) {
        sDeviceSettings settings;
        settings.isTcp = true;
        settings.ipAddress = QStringLiteral("127.0.0.1");
        settings.ipPort = simulator.TcpPort(device);
        site.AddDevice(settings, QStringLiteral("EVC %1").arg(device), 2, 0, 0, false);
    }
}
// Makes the test's site with count simulated devices (named when a name is given), waits for their
// first contact and hands it to the windows; tick stands in for the application's device timer
// and ticks the site until CloseSite. Null when a device did not answer.
inline std::unique_ptr<CSite> OpenSite(const sSiteEnvironment& environment, const ModbusTest::CSimulatorRun& simulator,
                                       int count, QTimer& tick, const QString& name = {})
{
    auto site = std::make_unique<CSite>(environment);
    if (!name.isEmpty())
        site->SetName(name);
    AddSimulatedDevices(*site, simulator, count);
    if (!site->WaitForFirstContact(50))
        return nullptr;
    CMainFrame::SetSite(site.get());
    QObject::connect(&tick, &QTimer::timeout, [shown = site.get()] { shown->Tick(); });
    tick.start(200);
    return site;
}

// Stops the tick and deletes every main window, letting windows closed earlier go first: like the
// program, windows go before their devices (their grids hold polling subscriptions). Then drops
// the site.
inline void CloseSite(std::unique_ptr<CSite>& site, QTimer& tick)
{
    tick.stop();
    QObject::disconnect(&tick, &QTimer::timeout, nullptr, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (CMainFrame* frame : CMainFrame::MainWindows())
        delete frame;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMainFrame::SetSite(nullptr);
    site.reset();
}

} // namespace WindowTest
