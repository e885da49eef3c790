#pragma once

#include "../../tests/modbus/SimulatorRun.h"

#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"

#include <QString>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Points the program's XDG folders into a folder of the benchmark's own, so that it leaves the
// user's settings and data alone; false when the folder is not there.
bool UsePrivateHome(const QString& folder);
// What a benchmark does before its application object: its private home (see UsePrivateHome)
// and, with windows, the screenless platform unless one is chosen. False when the home folder is
// not there.
bool PrepareBenchmark(const QTemporaryDir& home, bool windows);
// What it does after: sets up the program's folders next to the benchmark binary. The folder, or
// an empty string when they cannot be set up.
QString SetUpProgramFolders();
// Standard output of a benchmark.
QTextStream& Out();
// Runs the event loop until the condition holds or the time is up; false then.
bool RunUntil(const std::function<bool()>& condition, int milliseconds);

struct sStats
{
    double median = 0;
    double max = 0;
};
sStats Stats(std::vector<double> samples);

// What the benchmarks measure against: the installed matrix and a transient site of devices,
// each on a simulated EVC of its own over loopback TCP, identified, with the monitors ticking
// once a second as the application timer does. The program's folders must be set up first.
class CSimulatedSite
{
public:
    // False with *error when the matrix cannot be loaded or the simulator does not start.
    bool Start(const QString& binFolder, const QString& home, int devices, QString* error);
    // The same with one simulator device option per device ("tcp=0,..." or "rtu=LINK,..."); a
    // serial device is reached as COM<its number> through a port map in the home folder.
    bool StartDevices(const QString& binFolder, const QString& home, const QStringList& specs, QString* error);
    // Device 0 over loopback TCP and device 1 on a serial line at baud with its line speed
    // emulated; options ("" for none) go to both devices' simulator options.
    bool StartTcpAndRtu(const QString& binFolder, const QString& home, int baud, const QString& options, QString* error);
    CMatrixCatalog& Catalog() { return m_catalog; }
    CSite& Site() { return *m_site; }
    // Stops and deletes the devices before the simulator goes.
    void Close();

private:
    CMatrixCatalog m_catalog;
    ModbusTest::CSimulatorRun m_simulator;
    std::unique_ptr<CSite> m_site;
    QTimer m_tick;
};
