// The chart's redraw and the live plot's one-second update.
//
//   plot_chart_bench
//
// First a chart of 8 series with 14,400 points each (four hours at one point a second, with
// gaps) on a date-time axis: the time of one full redraw (goal under 30 ms). Then a live plot of
// 8 curves (two values of four simulated devices): the time of one sampling tick, the samples
// read and scaled into the chart (goal under 5 ms), and of the tick with the redraw it causes.
#include "../support/SimulatedSite.h"

#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "views/Chart.h"
#include "views/PlotList.h"
#include "views/WidgetPEPlot.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace {
// Eight series, as the live plot later gets from four devices with two values each.
constexpr int kSeries = 8;
// 14,400 points: four hours at one point a second.
constexpr int kPoints = 14400;
// Each timing is taken 30 times; Report prints the median and the maximum.
constexpr int kRounds = 30;
constexpr int kLiveDevices = 4;

// The goal is only printed, never checked, so the program does not fail when a goal is missed.
void Report(const QString& what, const std::vector<double>& samples, double goal)
{
    const sStats stats = Stats(samples);
    Out() << QStringLiteral("%1: median %2 ms, max %3 ms (goal under %4 ms)\n")
                 .arg(what)
                 .arg(stats.median, 0, 'f', 2)
                 .arg(stats.max, 0, 'f', 2)
                 .arg(goal);
    Out().flush();
}

void LongSeriesRedraw()
{
    QWidget window;
    // The window is the parent, so the chart is deleted with the window when the function returns.
    auto* chart = new CChart(&window);
    (new QVBoxLayout(&window))->addWidget(chart);
    window.resize(1200, 700);
    window.show();
    chart->SetDateTimeAxis(true);
    chart->SetSeriesCount(kSeries);
    // The series end at the current second and start kPoints seconds earlier.
    const double start = double(QDateTime::currentSecsSinceEpoch() - kPoints);
    QVector<double> x(kPoints);
    for (int i = 0; i < kPoints; ++i)
        x[i] = start + i;
    for (int series = 0; series < kSeries; ++series) {
        QVector<double> y(kPoints);
        for (int i = 0; i < kPoints; ++i)
            y[i] = (i / 600) % 7 == 3 ? std::nan("") : 50 + 40 * std::sin(i / (200.0 + 30 * series)) + series;
        chart->SetSeriesStyle(series, QColor::fromRgb(PlotPalette()[size_t(series)]), 1 + series % 3, QStringLiteral("Series %1").arg(series));
        chart->SetSeriesData(series, x, y);
    }
    chart->SetXRange(start, start + kPoints);
    chart->SetYAutoscale(true);
    // A first redraw outside the timed loop, so it is not among the samples.
    chart->Redraw(true);
    std::vector<double> samples;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        chart->Redraw(true);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    Report(QStringLiteral("redraw of %1 series x %2 points").arg(kSeries).arg(kPoints), samples, 30);
}

void LiveUpdate(CSimulatedSite& simulated)
{
    CMatrixCatalog& catalog = simulated.Catalog();
    sPlotList plot;
    plot.name = QStringLiteral("Bench");
    plot.autoscale = true;
    // Each entry targets one value head on all devices; with four devices the two heads give eight
    // curves.
    for (const char* macro : {"Qb", "Pressure"}) {
        CPlotEntry entry;
        entry.target = sValueListEntry::All(catalog.FindHead(QString::fromLatin1(macro)));
        plot.entries.push_back(entry);
    }
    QWidget window;
    auto* live = new CWidgetPEPlot(&simulated.Site(), &window);
    (new QVBoxLayout(&window))->addWidget(live);
    window.resize(1200, 700);
    window.show();
    live->SetPlot(&plot, simulated.Site().Device(0));
    // The condition is never true, so this just runs the event loop for 3 s and lets the site poll
    // before the timing.
    RunUntil([] { return false; }, 3000);
    std::vector<double> tick;
    std::vector<double> tickAndRedraw;
    for (int round = 0; round < kRounds; ++round) {
        // Each round stands for a later second, as the live plot's one-second ticks would.
        const QDateTime now = QDateTime::currentDateTime().addSecs(round);
        QElapsedTimer timer;
        timer.start();
        live->Sample(now);
        tick.push_back(timer.nsecsElapsed() / 1e6);
        live->Chart()->Redraw(true);
        // The timer is not restarted, so this sample covers the tick plus the redraw.
        tickAndRedraw.push_back(timer.nsecsElapsed() / 1e6);
    }
    Out() << QStringLiteral("live plot: %1 curves, %2 in percent of their ranges\n")
                 .arg(live->Series().size())
                 .arg(live->Normalised() ? QStringLiteral("drawn") : QStringLiteral("not drawn"));
    Report(QStringLiteral("one-second update (sample and scale)"), tick, 5);
    Report(QStringLiteral("one-second update with its redraw"), tickAndRedraw, 30);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Runs before the QApplication exists, since the platform variable is read when the
    // application is constructed.
    if (!PrepareBenchmark(home, true))
        return 2;
    QApplication application(argc, argv);
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;

    LongSeriesRedraw();

    QString error;
    CSimulatedSite simulated;
    if (!simulated.Start(binFolder, home.path(), kLiveDevices, &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    LiveUpdate(simulated);
    simulated.Close();
    return 0;
}
