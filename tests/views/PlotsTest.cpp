/*
 * Runs the plot views against three simulated TCP devices: live sampling, percent scaling,
 * read-outs, zoom and outputs, the editor's rules, the JPEG and print dialogs, the old-file report
 * and the plots screen. initTestCase starts the simulator once. init builds a fresh site, ticks it
 * every 100 ms and waits for identification; cleanup tears window, tick and site down and deletes
 * the user plot files. Plot and Entry build plots in memory, and ShowChart keeps the chart's
 * window in m_window.
 */
#include "QtScreenshot.h"
#include "QtTestMain.h"
#include "ScriptedPrompt.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "ui/WindowLists.h"
#include "views/Chart.h"
#include "views/DlgAddPlot.h"
#include "views/DlgEditPlot.h"
#include "views/DlgPlotExportJpg.h"
#include "views/GridEditPlot.h"
#include "views/ListPlots.h"
#include "views/PEPrint.h"
#include "views/PlotCatalog.h"
#include "views/ScreenPlots.h"
#include "views/WidgetPEPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {
// Points a device at the simulator on the local host at the given port.
sDeviceSettings TcpSettings(int port)
{
    sDeviceSettings settings;
    settings.isTcp = true;
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    return settings;
}

// Reads a file as Latin-1 lines split at CRLF. The empty piece after the final CRLF is dropped,
// and a file that can't be opened gives no lines.
QStringList FileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

// Plots against three simulated devices: the live chart, its outputs, the editor's rules and
// the plots screen.
class PlotsTest : public QObject
{
    Q_OBJECT

private:
    CMatrixCatalog m_catalog;
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_folder;
    sSettings m_settings;
    // Returned to the site through its login-level callback, so a test can change the level after
    // the site exists and before it builds a screen.
    int m_level = LEVEL_MONITOR;
    std::unique_ptr<CSite> m_site;
    QTimer m_siteTick;
    // The window of the chart or screen under test; it is listed as a main window while it exists.
    std::unique_ptr<QWidget> m_window;

    CDevice* Device(int index) const { return m_site->Device(index); }
    CDeviceValue* Value(const char* macro) { return m_catalog.FindHead(QString::fromLatin1(macro)); }

    // Every entry gets palette colour 3, which leaves palette colour 0 free for values added in
    // the editor.
    CPlotEntry Entry(sValueListEntry target, double minimum = 0.0, double maximum = 1.0)
    {
        CPlotEntry entry;
        entry.target = target;
        entry.colour = PlotPalette()[3];
        entry.minimum = minimum;
        entry.maximum = maximum;
        return entry;
    }

    // Any entry for a particular device makes the plot site-specific; otherwise any all-device
    // entry makes it an all-devices plot, else the default mode stays. Only site-specific plots
    // get the site origin.
    std::unique_ptr<sPlotList> Plot(const QString& name, std::vector<CPlotEntry> entries, bool autoscale = false)
    {
        auto plot = std::make_unique<sPlotList>();
        plot->name = name;
        plot->entries = std::move(entries);
        plot->autoscale = autoscale;
        for (const CPlotEntry& entry : plot->entries) {
            if (entry.target.key == sValueListEntry::PARTICULAR_DEVICE)
                plot->deviceMode = PLOT_SITE_SPECIFIC;
            else if (entry.target.key == sValueListEntry::ALL_DEVICES && plot->deviceMode != PLOT_SITE_SPECIFIC)
                plot->deviceMode = PLOT_ALL_DEVICES;
        }
        plot->origin = plot->deviceMode == PLOT_SITE_SPECIFIC ? LIST_SITE : LIST_USER;
        return plot;
    }

    // A chart on a window of its own.
    CWidgetPEPlot* ShowChart()
    {
        m_window = std::make_unique<QWidget>();
        // Parented to the window, which owns it and deletes it when m_window is reset.
        auto* chart = new CWidgetPEPlot(m_site.get(), m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(chart);
        m_window->resize(800, 500);
        m_window->show();
        CWindowLists::Instance().Add(CWindowLists::MAIN_WINDOWS, m_window.get());
        return chart;
    }

    // Counts the non-null points of one series, that is, the seconds at which a value arrived.
    static int Sampled(const CWidgetPEPlot& chart, int series)
    {
        int count = 0;
        for (double value : chart.Data().Values(series))
            count += std::isnan(value) ? 0 : 1;
        return count;
    }

    // The chart library's widget inside a chart, where mouse events go.
    static QWidget* MouseTarget(CChart* chart) { return chart->childAt(chart->GraphArea().center()); }

private slots:
    void initTestCase()
    {
        QVERIFY(CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        CFolders::Instance().SetUserDataFolder(m_folder.path());
        QVERIFY(m_catalog.LoadAll(QStringLiteral(KALMEDA_BINARY_DIR "/share/kalmeda/dmx"), CFolders::Instance().AppDataFolder()));
        CWindowLists::Instance().Install();
        QDir().mkpath(m_folder.path() + QStringLiteral("/dmx"));
        QDir().mkpath(m_folder.path() + QStringLiteral("/appdata"));
        QString error;
        // One simulator process with three TCP devices, each set to a different flow.
        QVERIFY2(m_simulator.Start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/varlix-sim"),
                                   {QStringLiteral("tcp=0,addr=1,flow=250"), QStringLiteral("tcp=0,addr=1,flow=120"),
                                    QStringLiteral("tcp=0,addr=1,flow=80")},
                                   m_folder.path(), {}, &error),
                 qPrintable(error));
    }

    void init()
    {
        // Settings and login level start afresh, so no test sees another test's default plot or
        // level.
        m_settings = sSettings();
        m_level = LEVEL_MONITOR;
        CPlotCatalog& plots = CPlotCatalog::Instance();
        // The plot catalog keeps user plots in the temporary dmx and appdata folders and its
        // default plot in m_settings.
        plots.SetEnvironment({&m_catalog, m_folder.path() + QStringLiteral("/dmx"), m_folder.path() + QStringLiteral("/appdata"), &m_settings});
        sSiteEnvironment environment;
        environment.catalog = &m_catalog;
        environment.matrixFolder = CFolders::Instance().MatrixFolder();
        environment.appDataFolder = CFolders::Instance().AppDataFolder();
        environment.persistent = false;
        environment.sitePlots = &plots;
        environment.loginLevel = [this] { return m_level; };
        m_site = std::make_unique<CSite>(environment);
        m_site->SetName(QStringLiteral("Demo"));
        for (int device = 1; device <= 3; ++device)
            m_site->AddDevice(TcpSettings(m_simulator.TcpPort(device)), QStringLiteral("EVC %1").arg(device), 0x1E, 0, 0, false);
        // Each init connects anew. Cleanup disconnects, so Tick never runs twice per timeout or on
        // a deleted site.
        connect(&m_siteTick, &QTimer::timeout, this, [this] { m_site->Tick(); });
        m_siteTick.start(100);
        // Tests start only after devices 0 and 2 have finished their first identification, waiting
        // up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(Device(0)->Monitor()->FirstIdentificationDone() && Device(2)->Monitor()->FirstIdentificationDone(), 10000);
    }

    void cleanup()
    {
        // The window leaves the window list before it is destroyed, so the list never points at a
        // deleted widget.
        if (m_window)
            CWindowLists::Instance().Remove(CWindowLists::MAIN_WINDOWS, m_window.get());
        m_window.reset();
        // The timer stops before the site goes, since its slot calls m_site->Tick().
        m_siteTick.stop();
        m_siteTick.disconnect();
        m_site.reset();
        // The user plots of one test are not the next one's.
        QFile::remove(m_folder.path() + QStringLiteral("/appdata/usrplot.xml"));
        QFile::remove(m_folder.path() + QStringLiteral("/dmx/usrplot.ini"));
    }

    void aLivePlotGetsAPointEverySecondInPercentOfEachRange()
    {
        CWidgetPEPlot* chart = ShowChart();
        // With two curves of different ranges the chart is expected to draw both in percent of
        // their own range, 0 to 100.
        const auto plot = Plot(QStringLiteral("Flow and pressure"),
                               {Entry(sValueListEntry::Selected(Value("Qb")), 0, 500), Entry(sValueListEntry::Selected(Value("Temp")), -20, 60)});
        chart->SetPlot(plot.get(), Device(0));
        QCOMPARE(int(chart->Series().size()), 2);
        QVERIFY(chart->Normalised());
        QCOMPARE(chart->Chart()->YTitle(), QStringLiteral("Prozent"));
        QCOMPARE(chart->Chart()->ShownYRange(), QPointF(0, 100));

        QTRY_VERIFY_WITH_TIMEOUT(Sampled(*chart, 0) >= 1, 5000);
        const int first = Sampled(*chart, 0);
        // 3.2 s at one point per second should add about three points; 2 to 4 allows for where
        // within a second the wait begins.
        QTest::qWait(3200);
        const int later = Sampled(*chart, 0);
        QVERIFY2(later - first >= 2 && later - first <= 4, qPrintable(QStringLiteral("%1 -> %2").arg(first).arg(later)));
        // Points follow each other second by second, without gaps while the device answers.
        const CPlotData& data = chart->Data();
        for (int index = data.FirstSampled() + 1; index <= data.LastSampled(); ++index)
            QVERIFY2(!std::isnan(data.Value(0, index)), qPrintable(QString::number(index)));

        // Drawn in percent of the range, read back in the value's own scale.
        const int last = data.LastSampled();
        const double raw = data.Value(0, last);
        QVERIFY2(raw > 0, qPrintable(QString::number(raw)));
        // The chart's x is seconds since the epoch. At the last point it shows raw in percent of
        // 0..500, so a flow of 250 would show as 50.
        QCOMPARE(chart->Chart()->SeriesValueAt(0, double(data.TimeAt(last).toSecsSinceEpoch())), ToPercent(raw, 0, 500));
        QCOMPARE(chart->Chart()->SeriesValueAt(1, double(data.TimeAt(last).toSecsSinceEpoch())),
                 ToPercent(data.Value(1, last), -20, 60));
        // ReadBack turns the drawn percent back into the value, matching raw up to rounding.
        QVERIFY(std::abs(chart->ReadBack(0, last) - raw) < 1e-9);

        // A click into the graph shows both values at that time.
        chart->Chart()->Redraw(true);
        const QRect area = chart->Chart()->GraphArea();
        const double x = double(data.TimeAt(last).toSecsSinceEpoch());
        const QPointF left = chart->Chart()->ToGraph(area.topLeft());
        const QPointF right = chart->Chart()->ToGraph(area.topRight());
        // Interpolates x between the graph times at the area's left and right edges. With edges at
        // 0 s and 600 s, a 600-pixel area and x at 300 s, the click lands 300 pixels right of
        // area.left().
        const int pixel = area.left() + int(std::lround((x - left.x()) / (right.x() - left.x()) * area.width()));
        QWidget* target = MouseTarget(chart->Chart());
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(chart->Chart(), QPoint(pixel, area.center().y())));
        const QString shown = chart->ShownReadOut();
        // The read-out must name the device and hold exactly two line breaks.
        QVERIFY2(shown.contains(QStringLiteral("EVC 1: ")) && shown.count(u'\n') == 2, qPrintable(shown));
        TestEnvQt::SaveScreenshot(m_window.get(), QStringLiteral("plot-live"));
    }

    void withAutoscaleEveryPercentCurveFillsItsOwnRange()
    {
        CWidgetPEPlot* chart = ShowChart();
        const auto plot = Plot(QStringLiteral("Flows"), {Entry(sValueListEntry::Selected(Value("Qb"))), Entry(sValueListEntry::Selected(Value("Qm")))},
                               true);
        chart->SetPlot(plot.get(), Device(0));
        QVERIFY(chart->Normalised());
        // True once a series has two different values. Before that its range has no spread, and
        // the shown percents could not reach both 0 and 100.
        const auto spread = [chart](int series) {
            double minimum = 0;
            double maximum = 0;
            return chart->Data().Range(series, minimum, maximum) && maximum > minimum;
        };
        QTRY_VERIFY_WITH_TIMEOUT(spread(0) && spread(1), 8000);
        const CPlotData& data = chart->Data();
        for (int series = 0; series < 2; ++series) {
            double lowest = 1e9;
            double highest = -1e9;
            for (int index = data.FirstSampled(); index <= data.LastSampled(); ++index) {
                const double shown = chart->Chart()->SeriesValueAt(series, double(data.TimeAt(index).toSecsSinceEpoch()));
                if (std::isnan(shown))
                    continue;
                lowest = std::min(lowest, shown);
                highest = std::max(highest, shown);
                QVERIFY(std::abs(chart->ReadBack(series, index) - data.Value(series, index)) < 1e-9);
            }
            // Autoscale makes each series' own lowest and highest sample its range, so those
            // points show as 0 % and 100 %.
            QCOMPARE(lowest, 0.0);
            QCOMPARE(highest, 100.0);
        }
    }

    void theOutputsAreAJpegOfTheChosenSizeAndTheCsvOfTheSamples()
    {
        CWidgetPEPlot* chart = ShowChart();
        const auto plot = Plot(QStringLiteral("Flow"), {Entry(sValueListEntry::Selected(Value("Qb")), 0, 500)});
        chart->SetPlot(plot.get(), Device(0));
        QTRY_VERIFY_WITH_TIMEOUT(Sampled(*chart, 0) >= 2, 6000);
        // A single curve is drawn in its own unit, so the y title is the value's unit rather than
        // Prozent.
        QVERIFY(!chart->Normalised());
        QCOMPARE(chart->Chart()->YTitle(), QStringLiteral("m3/h"));

        const QString jpeg = m_folder.path() + QStringLiteral("/chart.jpg");
        QVERIFY(chart->Chart()->SaveJpeg(jpeg, QSize(640, 360)));
        const QImage image(jpeg);
        QCOMPARE(image.size(), QSize(640, 360));
        QCOMPARE(chart->Chart()->RenderImage(QSize(320, 200)).size(), QSize(320, 200));

        const QString csv = m_folder.path() + QStringLiteral("/chart.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(chart->CsvExport());
        file.close();
        const QStringList lines = FileLines(csv);
        const CPlotData& data = chart->Data();
        // Three heading lines, plus one line for every second from the first to the last sampled
        // point, gaps included.
        QCOMPARE(lines.size(), 3 + data.LastSampled() - data.FirstSampled() + 1);
        QCOMPARE(lines[0], QStringLiteral("Zeit;EVC 1"));
        QCOMPARE(lines[2], QStringLiteral(";m3/h"));
        const QStringList last = lines.last().split(u';');
        QCOMPARE(last[0], data.TimeAt(data.LastSampled()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Two decimals of the value's format, the CSV settings' decimal point.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$")).match(last[1]).hasMatch(), qPrintable(last[1]));
        // Rounding to two decimals moves the value by at most 0.005, hence the 0.006 tolerance.
        QVERIFY(std::abs(last[1].toDouble() - data.Value(0, data.LastSampled())) < 0.006);
    }

    void allDevicesShowOneCurveEachAndTheMouseZoomsAndUndoes()
    {
        CWidgetPEPlot* chart = ShowChart();
        const auto plot = Plot(QStringLiteral("All flows"), {Entry(sValueListEntry::All(Value("Qb")), 0, 400)});
        chart->SetPlot(plot.get(), Device(1));
        // One all-device entry becomes one curve per site device, in palette colours 0 to 2, since
        // no own entry takes a colour first.
        QCOMPARE(int(chart->Series().size()), 3);
        QCOMPARE(chart->Chart()->SeriesCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(chart->Series()[size_t(i)].device, Device(i));
            QCOMPARE(chart->Chart()->SeriesColour(i), QColor::fromRgb(PlotPalette()[size_t(i)]));
            QCOMPARE(chart->Chart()->SeriesLabel(i), QStringLiteral("EVC %1: Qb").arg(i + 1));
            // Entry leaves the line weight at its default, which draws as weight 1.
            QCOMPARE(chart->Chart()->SeriesLineWeight(i), 1);
        }
        QVERIFY(!chart->Normalised());
        // One range needs no percent scaling, so the y axis shows that range, 0 to 400.
        QCOMPARE(chart->Chart()->ShownYRange(), QPointF(0, 400));
        QTRY_VERIFY_WITH_TIMEOUT(Sampled(*chart, 2) >= 1, 5000);

        CChart* graph = chart->Chart();
        graph->Redraw(true);
        const QPointF before = graph->ShownXRange();
        const QRect area = graph->GraphArea();
        QWidget* target = MouseTarget(graph);
        const QPoint from = target->mapFrom(graph, area.center() - QPoint(80, 60));
        const QPoint to = target->mapFrom(graph, area.center() + QPoint(80, 60));
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        // The move is sent as an event with the left button held, so the chart sees a drag from
        // one corner of a 160 by 120 pixel box to the other.
        QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
        QVERIFY(graph->IsZoomed());
        const QPointF zoomed = graph->ShownXRange();
        // The box lies inside the area, so both the time span and the y span shrink.
        QVERIFY(zoomed.x() > before.x() && zoomed.y() < before.y());
        QVERIFY(graph->ShownYRange().y() - graph->ShownYRange().x() < 400);
        // New samples do not undo the zoom.
        QTest::qWait(1200);
        QCOMPARE(graph->ShownXRange(), zoomed);
        graph->ResetZoom();
        QVERIFY(!graph->IsZoomed());
        QCOMPARE(graph->ShownYRange(), QPointF(0, 400));
        // Resetting returns the y axis to the plot range and the x axis to the start of the data
        // window.
        QCOMPARE(graph->ShownXRange().x(), double(chart->Data().StartSeconds()));
    }

    void theEditorKeepsItsRangeAndUnitRules()
    {
        sPlotList plot;
        plot.name = QStringLiteral("Pressures");
        plot.nameDe = QStringLiteral("Drücke");
        plot.entries = {Entry(sValueListEntry::Selected(Value("Pressure")), 0, 10),
                        Entry(sValueListEntry::Selected(Value("PressureAlarmHigh")), 1, 20)};
        sValueSource context{m_site.get(), Device(0), &m_catalog, Device(0)->Werte(), false};

        // One variable unit: only the first row's range is the axis.
        CDlgEditPlot editor(plot, false, context);
        CGridEditPlot* grid = editor.Grid();
        QCOMPARE(editor.UnitLabel()->text(), QStringLiteral("y-Einheit: var"));
        // The two pressures share one variable unit, so only row 0's range sets the axis and only
        // it can be edited.
        QVERIFY(grid->IsRangeEditable(0));
        QVERIFY(!grid->IsRangeEditable(1));
        // The same value again is not added; another one with a free colour and range 0..1.
        editor.AddValue(Value("Pressure"));
        QCOMPARE(grid->topLevelItemCount(), 2);
        // Temp's unit differs from the pressures', so the label changes and the new row's range
        // becomes editable. Palette colour 0 is free because Entry gave the first rows colour 3.
        editor.AddValue(Value("Temp"));
        QCOMPARE(grid->topLevelItemCount(), 3);
        QCOMPARE(editor.UnitLabel()->text(), QStringLiteral("y-Einheit: var oder %"));
        QVERIFY(grid->IsRangeEditable(2));
        QCOMPARE(grid->Entries()[2].colour, PlotPalette()[0]);
        QCOMPARE(grid->Entries()[2].maximum, 1.0);

        // Autoscale: ranges grey, empty and read-only; what was typed stays.
        grid->topLevelItem(0)->setText(CGridEditPlot::COLUMN_MAXIMUM, QStringLiteral("12,5"));
        editor.AutoscaleBox()->setChecked(true);
        QVERIFY(!grid->IsRangeEditable(0));
        QCOMPARE(grid->topLevelItem(0)->text(CGridEditPlot::COLUMN_MAXIMUM), QString());
        QCOMPARE(grid->topLevelItem(0)->background(CGridEditPlot::COLUMN_MINIMUM).color(), CGridEditPlot::kReadOnlyBackground);
        editor.AutoscaleBox()->setChecked(false);
        QCOMPARE(grid->topLevelItem(0)->text(CGridEditPlot::COLUMN_MAXIMUM), QStringLiteral("12.5"));

        // A cell that is no number gets its previous value; a weight outside 1..6 becomes 1.
        grid->topLevelItem(2)->setText(CGridEditPlot::COLUMN_MINIMUM, QStringLiteral("abc"));
        grid->topLevelItem(2)->setText(CGridEditPlot::COLUMN_LINE_WEIGHT, QStringLiteral("9"));
        grid->topLevelItem(1)->setText(CGridEditPlot::COLUMN_LINE_WEIGHT, QStringLiteral("6"));
        editor.accept();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        const std::unique_ptr<sPlotList> result = editor.TakeResult();
        QVERIFY(result);
        // The name was not changed, so the German name stays.
        QCOMPARE(result->nameDe, QStringLiteral("Drücke"));
        QCOMPARE(result->entries[0].maximum, 12.5);
        QCOMPARE(result->entries[2].minimum, 0.0);
        QCOMPARE(result->entries[2].lineWeight, 1);
        QCOMPARE(result->entries[1].lineWeight, 6);
    }

    void theEditorsOkRules()
    {
        sPlotList plot;
        plot.name = QStringLiteral("All");
        plot.deviceMode = PLOT_ALL_DEVICES;
        plot.entries = {Entry(sValueListEntry::All(Value("Qb")))};
        sValueSource context{m_site.get(), Device(0), &m_catalog, Device(0)->Werte(), false};
        {
            // Unchanged: as Cancel.
            CDlgEditPlot editor(plot, false, context);
            QVERIFY(!editor.Grid()->IsColourEditable(0)); // all-device colours come from the palette
            editor.accept();
            // An accept without any change ends as Rejected, so the caller gets nothing to save.
            QCOMPARE(editor.result(), int(QDialog::Rejected));
        }
        {
            // Autoscale alone is a change.
            CDlgEditPlot editor(plot, false, context);
            editor.AutoscaleBox()->setChecked(true);
            editor.accept();
            QCOMPARE(editor.result(), int(QDialog::Accepted));
            const std::unique_ptr<sPlotList> result = editor.TakeResult();
            QVERIFY(result && result->autoscale);
            QCOMPARE(result->deviceMode, PLOT_ALL_DEVICES);
        }
        {
            // A value added in an all-devices plot is for all devices; no rows: the plot goes.
            CDlgEditPlot editor(plot, false, context);
            editor.AddValue(Value("Temp"));
            QCOMPARE(editor.Grid()->Entries()[1].target.key, sValueListEntry::ALL_DEVICES);
            editor.Grid()->selectAll();
            editor.Button(CDlgEditPlot::BUTTON_DELETE)->click();
            editor.accept();
            QCOMPARE(editor.result(), int(QDialog::Accepted));
            // Accepted with no rows left, yet TakeResult returns no plot.
            QVERIFY(!editor.TakeResult());
        }
        {
            // A site plot's values are for the device chosen in the editor; a new name drops the
            // German and Russian ones.
            sPlotList site;
            site.name = QStringLiteral("Site");
            site.nameDe = QStringLiteral("Anlage");
            site.deviceMode = PLOT_SITE_SPECIFIC;
            site.origin = LIST_SITE;
            CDlgEditPlot editor(site, false, context);
            // Index 2 of the device choice is expected to stand for Device(2).
            editor.DeviceChoice()->setCurrentIndex(2);
            editor.AddValue(Value("Qb"));
            editor.NameField()->setText(QStringLiteral("Renamed"));
            editor.accept();
            const std::unique_ptr<sPlotList> result = editor.TakeResult();
            QVERIFY(result);
            QCOMPARE(result->entries[0].target.device, Device(2));
            QCOMPARE(result->origin, int(LIST_SITE));
            QVERIFY(result->nameDe.isEmpty());
        }
        CDlgAddPlot choice;
        // The add dialog starts on the selected-device mode.
        QVERIFY(choice.ModeChoice(PLOT_SELECTED_DEVICE)->isChecked());
        choice.ModeChoice(PLOT_SITE_SPECIFIC)->setChecked(true);
        QCOMPARE(choice.DeviceMode(), int(PLOT_SITE_SPECIFIC));
    }

    void theJpegAndPrintDialogsRefuseInvalidSizes()
    {
        // Collects the messages the dialogs show and gives scripted answers.
        CScriptedPrompt prompt;
        CDlgPlotExportJpg size(QSize(700, 400));
        QCOMPARE(size.PixelSize(), QSize(700, 400));
        for (const char* width : {"0", "10001", "x"}) {
            size.WidthField()->setText(QString::fromLatin1(width));
            // The result is set to Rejected before each accept, so a refused width shows as the
            // dialog still being Rejected, not as a leftover result.
            size.setResult(QDialog::Rejected);
            size.accept();
            QCOMPARE(size.result(), int(QDialog::Rejected));
        }
        // One message for each refused width: 0, above 10000, and no number.
        QCOMPARE(prompt.messages.size(), 3);
        size.WidthField()->setText(QStringLiteral("1024"));
        size.accept();
        QCOMPARE(size.result(), int(QDialog::Accepted));
        // Only the width was changed; the height keeps its 400.
        QCOMPARE(size.PixelSize(), QSize(1024, 400));

        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        CPEPrint print(&printer, {180, 90, 10, 15});
        QCOMPARE(print.Field(0)->text(), QStringLiteral("180"));
        print.Field(1)->setText(QStringLiteral("0"));
        print.setResult(QDialog::Rejected);
        print.accept();
        QCOMPARE(print.result(), int(QDialog::Rejected));
        print.Field(1)->setText(QStringLiteral("90"));
        print.Field(2)->setText(QStringLiteral("-1"));
        print.accept();
        QCOMPARE(print.result(), int(QDialog::Rejected));
        // Two more messages, one per refused field, on top of the three above.
        QCOMPARE(prompt.messages.size(), 5);
    }

    void printingPutsTheChartOnOnePdfPage()
    {
        CWidgetPEPlot* chart = ShowChart();
        const auto plot = Plot(QStringLiteral("Flow"), {Entry(sValueListEntry::Selected(Value("Qb")), 0, 500)});
        chart->SetPlot(plot.get(), Device(0));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = m_folder.path() + QStringLiteral("/chart.pdf");
        printer.setOutputFileName(pdf);
        QVERIFY(CPEPrint::PrintChart(*chart->Chart(), printer, {180, 90, 10, 15}, QStringLiteral("Flow")));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // The three endings match page objects only, not the /Type /Pages node, whose next
        // character is an s.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), qsizetype(1));

        sSettings settings;
        // Area and orientation go into the settings and come back; the fourth area value, 15, is
        // the left margin.
        CPEPrint::StoreArea(settings, {180, 90, 10, 15}, 1);
        const sPrintArea back = CPEPrint::StoredArea(settings);
        QCOMPARE(back.width, 180);
        QCOMPARE(back.marginLeft, 15);
        QCOMPARE(settings.pePrintOrientierung, 1);
    }

    void theOldPlotFilesReportIsShownToTheExpertOnly()
    {
        // The same old file is imported at both levels; only the expert gets the error dialog.
        for (const int level : {LEVEL_CONFIGURATOR, LEVEL_EXPERT}) {
            QFile ini(m_folder.path() + QStringLiteral("/dmx/usrplot.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // One good entry and one with an unknown macro, so the import yields plot Old and one
            // report line.
            ini.write("Old\n Qb 0 10 255 5\n Gone 0 1 0 0\n");
            ini.close();
            // The XML file is removed and the environment set again, after which the plots are
            // expected to come from the INI file.
            QFile::remove(m_folder.path() + QStringLiteral("/appdata/usrplot.xml"));
            CPlotCatalog::Instance().SetEnvironment(CPlotCatalog::Instance().Environment());
            m_level = level;
            m_window = std::make_unique<QWidget>();
            auto* screen = new CScreenPlots(m_site.get(), m_window.get());
            screen->Activate();
            QDialog* report = m_window->findChild<QDialog*>();
            QCOMPARE(report != nullptr, level == LEVEL_EXPERT);
            if (report) {
                QCOMPARE(report->windowTitle(), QStringLiteral("Fehler"));
                QCOMPARE(report->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Old Makro Gone nicht gefunden\n"));
            }
            // At either level the imported plot is the selected one.
            QCOMPARE(screen->Plots()->SelectedPlot()->name, QStringLiteral("Old"));
            m_window.reset();
        }
    }

    void theScreenListsPlotsAndADeletedDevicesCurvesGo()
    {
        CPlotCatalog& catalog = CPlotCatalog::Instance();
        catalog.Load();
        // A null first argument adds the plot as a new one.
        QVERIFY(catalog.ReplacePlot(nullptr, Plot(QStringLiteral("Mine"), {Entry(sValueListEntry::Selected(Value("Qb")))})));
        QVERIFY(catalog.ReplacePlot(nullptr, Plot(QStringLiteral("Two devices"),
                                                  {Entry(sValueListEntry::For(Device(1), Value("Qb"))),
                                                   Entry(sValueListEntry::For(Device(2), Value("Qb")))})));
        m_window = std::make_unique<QWidget>();
        auto* screen = new CScreenPlots(m_site.get(), m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(screen);
        m_window->resize(1100, 600);
        m_window->show();
        CWindowLists::Instance().Add(CWindowLists::MAIN_WINDOWS, m_window.get());
        m_settings.defaultPlot = QStringLiteral("Two devices");
        screen->Activate();

        CListPlots* list = screen->Plots();
        QStringList rows;
        for (int row = 0; row < list->RowCount(); ++row)
            rows.append(list->Row(row).text);
        // Each group has a heading row, with an empty row between the groups; the plot for
        // particular devices is listed under the site-specific heading.
        QCOMPARE(rows, (QStringList{"Universell", "Mine", "", "Anlagenspezifisch", "Two devices"}));
        QCOMPARE(list->Row(4).markers.size(), 1); // several devices
        // The default plot is chosen first.
        QCOMPARE(list->SelectedPlot()->name, QStringLiteral("Two devices"));
        QCOMPARE(int(screen->Chart()->Series().size()), 2);
        QTRY_VERIFY_WITH_TIMEOUT(Sampled(*screen->Chart(), 1) >= 1, 5000);

        // The chosen plot is the screen's state in a window configuration.
        const XmlDoc doc = NewXmlDoc("CScreenPlots");
        // SaveState writes the selected plot's name as the selectedplot attribute, and
        // RestoreState selects the plot it names.
        screen->SaveState(xmlDocGetRootElement(doc.get()));
        QCOMPARE(XmlAttribute(xmlDocGetRootElement(doc.get()), "selectedplot"), QStringLiteral("Two devices"));
        SetXmlAttribute(xmlDocGetRootElement(doc.get()), "selectedplot", QStringLiteral("Mine"));
        screen->RestoreState(xmlDocGetRootElement(doc.get()));
        QCOMPARE(list->SelectedPlot()->name, QStringLiteral("Mine"));
        list->ChooseRow(4);
        QCOMPARE(int(screen->Chart()->Series().size()), 2);

        // The outputs of the screen.
        QVERIFY(screen->ExportCsvTo(m_folder.path() + QStringLiteral("/screen.csv")));
        // The two curves are for devices 1 and 2, so their names head the columns.
        QCOMPARE(FileLines(m_folder.path() + QStringLiteral("/screen.csv"))[0], QStringLiteral("Zeit;EVC 2;EVC 3"));
        QVERIFY(screen->ExportJpegTo(m_folder.path() + QStringLiteral("/screen.jpg"), QSize(300, 200)));
        QCOMPARE(QImage(m_folder.path() + QStringLiteral("/screen.jpg")).size(), QSize(300, 200));
        {
            CScriptedPrompt prompt;
            // A path into a folder that does not exist fails with one message.
            QVERIFY(!screen->ExportCsvTo(m_folder.path() + QStringLiteral("/no/such/folder/x.csv")));
            QCOMPARE(prompt.messages.size(), 1);
        }
        TestEnvQt::SaveScreenshot(m_window.get(), QStringLiteral("plots-screen"));

        // Deleting device 1 drops its curve and its entry from the plot, and the third device
        // moves up to index 1.
        m_site->DeleteDevice(*Device(1));
        QCOMPARE(int(screen->Chart()->Series().size()), 1);
        QCOMPARE(screen->Chart()->Series()[0].device, Device(1)); // EVC 3, now second
        QCOMPARE(list->SelectedPlot()->entries.size(), size_t(1));

        // Deleting the plot: asked, then gone from the list and the default.
        CScriptedPrompt prompt;
        prompt.answers = {eMsgAnswer::Yes};
        // The scripted Yes answers the question. The deleted plot was the default, so the default
        // is cleared and the screen falls back to Mine.
        screen->DeletePlot(list->SelectedPlot());
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY(m_settings.defaultPlot.isEmpty());
        QCOMPARE(list->SelectedPlot()->name, QStringLiteral("Mine"));
        // Mine's entry is for the selected device, here Device(0).
        QCOMPARE(screen->Chart()->Series()[0].device, Device(0));
    }
};

// The test class is declared in this .cpp file, so its meta-object code comes from the moc file
// included next.
KALMEDA_QTEST_MAIN(PlotsTest)
#include "PlotsTest.moc"
