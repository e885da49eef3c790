// The value grid's one-second refresh and the memory of grids and recordings, against varlix-sim.
//
//   value_grid_bench [recorded ticks, default 86400]
//
// Three windows, each with a value grid showing a 500-row list of its own live simulated device:
// the time of one refresh tick (the visible rows converted and painted; goal under 20 ms), the
// same for a hidden grid, the cost a tick would have if it converted all 500 rows, and the
// memory one such window takes. Then a recording of 200 values of one device at one line per
// tick, driven as fast as it goes (86400 ticks are 24 hours at one line per second): the
// resident memory every tenth of the run must stay flat.
#include "../support/SimulatedSite.h"

#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "recording/CsvRecorder.h"
#include "views/GridValues.h"
#include "views/ValueFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kListRows = 500;
constexpr int kRecordedValues = 200;
constexpr int kGrids = 3;
constexpr int kTickRounds = 30;

// Resident memory of the process in kB.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void RunFor(int milliseconds)
{
    RunUntil([] { return false; }, milliseconds);
}



// A list of n rows of the device's visible values (the version has fewer: they repeat).
std::unique_ptr<sValueList> LongList(CDevice& device, int rows)
{
    std::vector<CDeviceValue*> visible;
    for (CDeviceValue* value : device.Werte()->Values())
        if (!value->IsHeading() && sValueFilter::Visible(value, device, false))
            visible.push_back(value);
    auto list = std::make_unique<sValueList>();
    list->title = QStringLiteral("Bench");
    for (int row = 0; row < rows; ++row)
        list->entries.push_back(sValueListEntry::Selected(visible[size_t(row) % visible.size()]));
    return list;
}

int UnreadableCells(const CGridValues& grid)
{
    int unreadable = 0;
    const int top = grid.rowAt(0);
    const int bottom = std::max(top, grid.rowAt(grid.viewport()->height() - 1));
    for (int row = top; row >= 0 && row <= bottom; ++row)
        unreadable += grid.model()->index(row, CGridValues::COLUMN_VALUE).data().toString() == QStringLiteral("???");
    return unreadable;
}

struct sWindow
{
    std::unique_ptr<QWidget> window;
    CGridValues* grid = nullptr;
};

sWindow OpenWindow(CDevice& device, const sValueList& list)
{
    sWindow opened;
    opened.window = std::make_unique<QWidget>();
    opened.grid = new CGridValues(opened.window.get());
    (new QVBoxLayout(opened.window.get()))->addWidget(opened.grid);
    opened.window->resize(1200, 800);
    opened.window->show();
    opened.grid->SetList(&device, &list);
    return opened;
}

void MeasureRecording(CDevice& device, const sValueList& list, int ticks, const QString& folder)
{
    CMbId handle;
    std::vector<CCsvRecorder::sColumn> columns;
    for (int row = 0; row < kRecordedValues; ++row) {
        CDeviceValue* value = list.entries[size_t(row)].value;
        device.AddValueRanges(handle, value);
        columns.push_back({&device, value, &handle});
    }
    RunUntil([&] { return handle.AllValid(); }, 10000);
    const QString path = folder + QStringLiteral("/recording.csv");
    CCsvRecorder recorder;
    if (!recorder.Start(path, 1, std::move(columns), {})) {
        Out() << "recording: cannot open " << path << Qt::endl;
        return;
    }
    Out() << "\nrecording " << kRecordedValues << " values, " << ticks << " ticks of one line each (the ticks "
          << "as fast as they go; 86400 are 24 hours at one line per second)\n";
    Out() << "  tick      resident kB   file MB\n";
    const QDateTime start = QDateTime::currentDateTime();
    const long before = ResidentKb();
    long highest = before;
    QElapsedTimer timer;
    timer.start();
    for (int tick = 1; tick <= ticks; ++tick) {
        recorder.Tick(start.addSecs(tick));
        if (tick % std::max(1, ticks / 10) == 0 || tick == ticks) {
            const long resident = ResidentKb();
            highest = std::max(highest, resident);
            Out() << QStringLiteral("  %1  %2  %3\n").arg(tick, 8).arg(resident, 12).arg(QFileInfo(path).size() / 1e6, 8, 'f', 1);
            Out().flush();
        }
    }
    const double seconds = double(timer.elapsed()) / 1000;
    recorder.Stop();
    Out() << QStringLiteral("  one tick: %1 ms (200 values converted and written); resident memory %2 kB at the "
                            "start, highest %3 kB (+%4 kB)\n")
                 .arg(1000 * seconds / ticks, 0, 'f', 3)
                 .arg(before)
                 .arg(highest)
                 .arg(highest - before);
    QFile::remove(path);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!PrepareBenchmark(home, true))
        return 2;
    QApplication application(argc, argv);
    const int recordedTicks = argc > 1 ? std::max(1, atoi(argv[1])) : 86400;
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;
    QString error;
    CSimulatedSite simulated;
    if (!simulated.Start(binFolder, home.path(), kGrids, &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    CSite* site = &simulated.Site();

    std::vector<std::unique_ptr<sValueList>> lists;
    for (int device = 0; device < kGrids; ++device)
        lists.push_back(LongList(*site->Device(device), kListRows));

    std::vector<sWindow> windows;
    {
        RunFor(500);
        const long before = ResidentKb();
        windows.push_back(OpenWindow(*site->Device(0), *lists[0]));
        RunUntil([&] { return UnreadableCells(*windows[0].grid) == 0; }, 15000);
        Out() << QStringLiteral("one window with a %1-row list: +%2 kB resident (%3 rows visible)\n")
                     .arg(kListRows)
                     .arg(ResidentKb() - before)
                     .arg(windows[0].grid->rowAt(windows[0].grid->viewport()->height() - 1) - windows[0].grid->rowAt(0) + 1);
    }
    for (int device = 1; device < kGrids; ++device)
        windows.push_back(OpenWindow(*site->Device(device), *lists[size_t(device)]));
    for (const sWindow& window : windows)
        RunUntil([&] { return UnreadableCells(*window.grid) == 0; }, 15000);

    // One tick of every grid: the refresh and the paint it causes, as the timer's second does.
    std::vector<double> single;
    std::vector<double> all;
    for (int round = 0; round < kTickRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const sWindow& window : windows) {
            QElapsedTimer one;
            one.start();
            window.grid->RefreshValues();
            QCoreApplication::sendPostedEvents(window.window.get(), QEvent::UpdateRequest); // the paint it asks for
            single.push_back(double(one.nsecsElapsed()) / 1e6);
        }
        all.push_back(double(timer.nsecsElapsed()) / 1e6);
        RunFor(100);
    }
    const sStats one = Stats(single);
    const sStats three = Stats(all);
    Out() << QStringLiteral("refresh tick of one grid: median %1 ms, max %2 ms; of all three: median %3 ms, max %4 ms (goal < 20 ms)\n")
                 .arg(one.median, 0, 'f', 2)
                 .arg(one.max, 0, 'f', 2)
                 .arg(three.median, 0, 'f', 2)
                 .arg(three.max, 0, 'f', 2);

    // What converting every row would cost instead of the visible ones.
    {
        CGridValues& grid = *windows[0].grid;
        std::vector<double> full;
        for (int round = 0; round < 10; ++round) {
            grid.RefreshValues();
            QElapsedTimer timer;
            timer.start();
            for (int row = 0; row < grid.RowCount(); ++row)
                grid.model()->index(row, CGridValues::COLUMN_VALUE).data();
            full.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        Out() << QStringLiteral("converting all %1 rows of a grid would take: median %2 ms\n").arg(grid.RowCount()).arg(Stats(full).median, 0, 'f', 2);
    }
    {
        windows[0].window->hide();
        std::vector<double> hidden;
        for (int round = 0; round < 10; ++round) {
            QElapsedTimer timer;
            timer.start();
            windows[0].grid->RefreshValues();
            hidden.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        Out() << QStringLiteral("refresh tick of a hidden grid: median %1 ms\n").arg(Stats(hidden).median, 0, 'f', 3);
    }
    windows.clear();

    MeasureRecording(*site->Device(0), *lists[0], recordedTicks, home.path());
    simulated.Close();
    return 0;
}
