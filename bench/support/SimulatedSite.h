#pragma once

#include "../../tests/modbus/SimulatorRun.h"

#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"

#include <QString>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Points the program's XDG folders into a folder of the benchmark's own, so that it leaves the
// user's settings and data alone; false when the folder is not there.
bool UsePrivateHome(const QString& folder);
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
