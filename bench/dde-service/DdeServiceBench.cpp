// The live-value server's one-second work on the window thread, against varlix-sim.
//
//   dde_service_bench
//
// Three simulated devices, 100 advised value items spread over them, the server on a private
// D-Bus daemon: the time of one tick (every item's text built and its Changed signal sent;
// goal under 5 ms), and of building the texts alone.
#include "../../tests/dde/PrivateBus.h"
#include "../support/SimulatedSite.h"

#include "dde/DdeServer.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
// The items are spread round-robin over the three devices, 100 items in all and 30 timed rounds.
constexpr int kDevices = 3;
constexpr int kItems = 100;
constexpr int kRounds = 30;

// Measured values of the device's version: what a spreadsheet typically follows.
QStringList ValueMacros(const CDevice& device, int count)
{
    QStringList macros;
    // Only the values of the given device are scanned, and main takes them from device 0 and uses
    // them for every device; the loop walks the whole list even after the count is reached, and
    // only non-heading values of ACCESS_ANZEIGEWERT access are kept.
    for (const CDeviceValue* value : device.Werte()->Values())
        if (!value->IsHeading() && value->access == ACCESS_ANZEIGEWERT && macros.size() < count)
            macros.append(value->macro);
    return macros;
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!PrepareBenchmark(home, false))
        return 2;
    QCoreApplication application(argc, argv);
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;
    QString error;
    CPrivateBus bus;
    if (!bus.Start(&error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    CSimulatedSite simulated;
    if (!simulated.Start(binFolder, home.path(), kDevices, &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    CSite& site = simulated.Site();

    // The server gets its own connection, named "bench", to the private daemon's address and not
    // to the session bus.
    CDdeServer server(site, QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bench")));
    if (!server.Start()) {
        Out() << "the server did not start on the private bus" << Qt::endl;
        return 1;
    }
    // The count is a rounded-up division, (100 + 3 - 1) / 3 = 34. Item i takes macros[i / 3 %
    // size] on device i % 3, so items 0, 1 and 2 share macro 0 on devices 0, 1 and 2, and item 99
    // gets macro 33 on device 0. With fewer macros, the index wraps.
    const QStringList macros = ValueMacros(*site.Device(0), (kItems + kDevices - 1) / kDevices);
    QStringList items;
    for (int i = 0; i < kItems; ++i)
        items.append(QStringLiteral("%1:W:#%2").arg(macros[i / kDevices % macros.size()]).arg(i % kDevices));
    for (const QString& item : items)
        server.Advise(item);
    // Waiting until every advised item holds a valid value keeps the devices' first reads out of
    // the timed ticks.
    if (!RunUntil([&] { return server.Items().AllValid(); }, 20000)) {
        Out() << "the advised values were not all read within 20 s" << Qt::endl;
        return 1;
    }
    Out() << QStringLiteral("%1 items on %2 devices, sample: %3 = %4\n")
                 .arg(server.Items().Names().size())
                 .arg(kDevices)
                 .arg(items.front(), server.Items().Text(items.front()));

    std::vector<double> ticks;
    std::vector<double> texts;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        server.Tick();
        ticks.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The same texts are then built without sending anything, so the gap between the two
        // medians is roughly the cost of the signals.
        timer.restart();
        for (const QString& item : items)
            server.Items().Text(item);
        texts.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The event loop runs for 100 ms with a condition that never holds, so monitor updates and
        // queued bus traffic are handled between rounds and stay out of the timings.
        RunUntil([] { return false; }, 100);
    }
    const sStats tick = Stats(ticks);
    const sStats text = Stats(texts);
    Out() << QStringLiteral("one-second tick: median %1 ms, max %2 ms (goal < 5 ms); texts alone: median %3 ms, max %4 ms\n")
                 .arg(tick.median, 0, 'f', 2)
                 .arg(tick.max, 0, 'f', 2)
                 .arg(text.median, 0, 'f', 2)
                 .arg(text.max, 0, 'f', 2);
    return 0;
}
