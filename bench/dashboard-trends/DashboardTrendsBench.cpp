// The dashboard trends' one-second update.
//
//   dashboard_trends_bench
//
// The dashboard's four trend areas on one simulated device, each in turn with every trend set
// and the 10-minute and 4-hour windows: the time of one timer tick of all four (the newest
// seconds read into the points, goal under 10 ms), of the tick with the redraws it causes, and of
// a full rebuild (a new set or window); and the one-second update of the device picture (its
// measuring paths' values read and converted, goal under 2 ms).
#include "../support/SimulatedSite.h"

#include "devices/Site.h"
#include "views/Chart.h"
#include "views/WidGetDeviceElectronics.h"
#include "views/WidgetTrend.h"

#include <QApplication>
#include <QTimer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QTemporaryDir>

#include <vector>

namespace {
constexpr int kRounds = 20;

void Report(const QString& what, const std::vector<double>& samples, double goal)
{
    const sStats stats = Stats(samples);
    Out() << QStringLiteral("%1: median %2 ms, max %3 ms").arg(what).arg(stats.median, 0, 'f', 2).arg(stats.max, 0, 'f', 2)
          << (goal > 0 ? QStringLiteral(" (goal under %1 ms)\n").arg(goal) : QStringLiteral("\n"));
    Out().flush();
}

void MeasureWindow(const std::vector<CWidgetTrend*>& trends, int seconds)
{
    std::vector<double> rebuild;
    std::vector<double> tick;
    std::vector<double> tickAndRedraw;
    const int sets = int(CTrendSet::All().size());
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (size_t area = 0; area < trends.size(); ++area) {
            trends[area]->SelectSet((round + int(area)) % sets);
            trends[area]->SelectWindow(seconds);
        }
        rebuild.push_back(timer.nsecsElapsed() / 1e6);
        // A second of the monitors, then the trends' tick.
        RunUntil([] { return false; }, 1000);
        timer.restart();
        for (CWidgetTrend* trend : trends)
            trend->Refresh();
        tick.push_back(timer.nsecsElapsed() / 1e6);
        for (CWidgetTrend* trend : trends)
            trend->Chart()->Redraw(true);
        tickAndRedraw.push_back(timer.nsecsElapsed() / 1e6);
    }
    const QString window = TrendWindowLabel(seconds);
    Report(QStringLiteral("%1, rebuild of all four trends").arg(window), rebuild, 0);
    Report(QStringLiteral("%1, one-second update of all four trends").arg(window), tick, 10);
    Report(QStringLiteral("%1, one-second update with the redraws").arg(window), tickAndRedraw, 0);
}
void MeasurePicture(CWidGetDeviceElectronics& picture)
{
    std::vector<double> tick;
    for (int round = 0; round < kRounds / 2; ++round) {
        RunUntil([] { return false; }, 1000);
        QElapsedTimer timer;
        timer.start();
        picture.Refresh();
        tick.push_back(timer.nsecsElapsed() / 1e6);
    }
    Report(QStringLiteral("device picture, one-second update (%1 path values)").arg(picture.PathValues().size()), tick,
           2);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!PrepareBenchmark(home, true))
        return 2;
    QApplication application(argc, argv);
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;
    QString error;
    CSimulatedSite simulated;
    if (!simulated.Start(binFolder, home.path(), 1, &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    {
        QWidget window;
        auto* layout = new QGridLayout(&window);
        std::vector<CWidgetTrend*> trends;
        for (int area = 0; area < CWidgetTrend::kDashboardAreaCount; ++area) {
            trends.push_back(new CWidgetTrend(area, &window));
            layout->addWidget(trends.back(), area / 2, area % 2);
        }
        auto* picture = new CWidGetDeviceElectronics(&window);
        layout->addWidget(picture, 2, 0);
        window.resize(1400, 900);
        window.show();
        for (CWidgetTrend* trend : trends) {
            trend->SetDevice(simulated.Site().Device(0));
            // The trends' own one-second timers would read each new second before the measured
            // refresh does; the bench drives the refresh itself.
            for (QTimer* timer : trend->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
                timer->stop();
        }
        picture->SetDevice(simulated.Site().Device(0));
        RunUntil([] { return false; }, 3000);
        MeasureWindow(trends, 600);
        MeasureWindow(trends, 14400);
        MeasurePicture(*picture);
    }
    simulated.Close();
    return 0;
}
