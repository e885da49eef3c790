/*
 * Tests the trend widget on the dashboard. The pure window arithmetic (LiveTrendWindow,
 * FollowTrendWindow and the labels) is tested without a device. The other tests run against one
 * simulated TCP device, started once in initTestCase, with a site opened in init and closed in
 * cleanup. They cover live points, choosing a window, following a played log and the JPEG and PDF
 * export.
 */
#include "support/DeviceLog.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/SimulatedWindows.h"
#include "support/TestEnvironment.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "recording/DlgLogPlayer.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/WindowLists.h"
#include "views/Chart.h"
#include "views/TrendExport.h"
#include "views/ValueListCatalog.h"
#include "views/WidgetTrend.h"

#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {
// The largest multiple of 60 not above 1,800,000,000, so offsets such as +45 are seconds into that
// minute.
constexpr qint64 kMinuteStart = 1'800'000'000 - 1'800'000'000 % 60; // a full minute

// Counts the seconds in [start, End()) at which the series has a value; seconds without a sample
// read as NaN.
int ValuedPoints(const CChart& chart, int series, const sTrendWindow& window)
{
    int valued = 0;
    for (qint64 time = window.start; time < window.End(); ++time)
        valued += std::isnan(chart.SeriesValueAt(series, double(time))) ? 0 : 1;
    return valued;
}

QStringList Entries(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}
} // namespace

class WidgetTrendTest : public QObject
{
    Q_OBJECT

private:
    // Length of the written device log; the whole-log window must be exactly this long.
    static constexpr int kLogSeconds = 120;
    CMatrixCatalog m_catalog;
    sSettings m_settings;
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_simulatorFolder;
    std::unique_ptr<CSite> m_site;
    QTimer m_tick;

    CWidgetTrend* OpenDashboardTrend()
    {
        // The frame is shown at a fixed size so the trend is laid out; findChild yields null if
        // the frame holds no trend.
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), m_site->Device(0), SCREEN_DASHBOARD);
        frame->resize(1200, 900);
        frame->show();
        auto* trend = frame->findChild<CWidgetTrend*>();
        return trend;
    }

private slots:
    void initTestCase()
    {
        // Runs once: the catalogue is installed and a simulator with one TCP device at address 1
        // is started for all tests, with its error text reported on failure.
        QVERIFY(WindowTest::InstallCatalog(m_catalog, m_settings));
        QString error;
        QVERIFY2(WindowTest::StartSimulator(m_simulator,
                                            {QStringLiteral("tcp=0,addr=1,visibility=2")},
                                            m_simulatorFolder.path(), &error),
                 qPrintable(error));
    }

    void init()
    {
        sSiteEnvironment environment = WindowTest::SiteEnvironment(m_catalog);
        environment.loginLevel = [] { return LEVEL_MONITOR; };
        environment.siteLists = &CValueListCatalog::Instance();
        // Each test gets a fresh site with one device, driven by m_tick.
        m_site = WindowTest::OpenSite(environment, m_simulator, 1, m_tick);
        QVERIFY(m_site);
    }

    void cleanup()
    {
        // A log player left open, for example by a failed test, is closed before the site it plays
        // for is closed.
        if (CDlgLogPlayer* player = CDlgLogPlayer::Instance())
            player->close();
        WindowTest::CloseSite(m_site, m_tick);
    }

    void liveWindowStartsAtTheMinuteAndMovesByFifths_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("start");
        // 30 s of history at :45 in the 1-minute window: the current minute, its first half empty.
        QTest::newRow("half history") << kMinuteStart + 45 << 30 << 60 << kMinuteStart;
        // At :15 the minute before does not hold now: two fifths (12 s) on.
        QTest::newRow("moved on") << kMinuteStart + 15 << 30 << 60 << kMinuteStart - 60 + 24;
        // More history than the window: the window length back to the minute, then a fifth on.
        QTest::newRow("full history") << kMinuteStart + 30 << 5000 << 600 << kMinuteStart - 480;
        // With no history the window starts at the current minute, here holding now at :59 of a
        // 5-minute window.
        QTest::newRow("no history") << kMinuteStart + 59 << 0 << 300 << kMinuteStart;
    }

    void liveWindowStartsAtTheMinuteAndMovesByFifths()
    {
        QFETCH(qint64, now);
        QFETCH(int, available);
        QFETCH(int, length);
        QFETCH(qint64, start);
        const sTrendWindow window = LiveTrendWindow(now, available, length);
        QCOMPARE(window.start, start);
        QCOMPARE(window.length, length);
        // Every row must give a window that holds now.
        QVERIFY(window.Contains(now));
    }

    void windowFollowsTheClockAndSurvivesJumps()
    {
        const sTrendWindow window{kMinuteStart, 600};
        // At :599 now is still inside the window, so it is kept; at 600 now equals End() and the
        // window moves one fifth, 120 s.
        QCOMPARE(FollowTrendWindow(window, kMinuteStart + 599, 600), window);
        QCOMPARE(FollowTrendWindow(window, kMinuteStart + 600, 600).start, kMinuteStart + 120);
        // A day ahead: whole fifths, holding now.
        const sTrendWindow ahead = FollowTrendWindow(window, kMinuteStart + 86400 + 7, 600);
        QVERIFY(ahead.Contains(kMinuteStart + 86400 + 7));
        // After a jump of a day the window still moves by whole fifths of 120 s from the old
        // start.
        QCOMPARE((ahead.start - kMinuteStart) % 120, 0);
        // Back before the start: anew from the minute.
        QCOMPARE(FollowTrendWindow(window, kMinuteStart - 3600 + 10, 20).start, kMinuteStart - 3600 - 60);
    }

    void windowLabels()
    {
        QStringList labels;
        for (int seconds : TrendWindowLengths())
            labels.append(TrendWindowLabel(seconds));
        // Labels follow TrendWindowLengths in order: minutes up to 60, hours above.
        QCOMPARE(labels, (QStringList{"1 min", "5 min", "10 min", "30 min", "60 min", "4 h"}));
    }

    void trendOfASimulatedDeviceGetsAPointEverySecond()
    {
        CWidgetTrend* trend = OpenDashboardTrend();
        QVERIFY(trend);
        QTRY_COMPARE(trend->Device(), m_site->Device(0));
        // Seven value sets; the default window is 10 minutes with one point per second.
        QCOMPARE(trend->SetList()->count(), 7);
        QCOMPARE(trend->WindowLength(), 600);
        QCOMPARE(trend->WindowList()->currentItem()->text(), QStringLiteral("10 min"));
        // "Durchfluss" draws two channels.
        trend->SelectSet(1);
        QCOMPARE(trend->Chart()->SeriesCount(), 2);
        trend->SelectSet(0);
        QCOMPARE(trend->Chart()->SeriesCount(), 1);
        // The point count equals the window length in seconds whether or not the points have
        // values yet.
        QCOMPARE(trend->Chart()->PointCount(0), 600);
        QTRY_VERIFY_WITH_TIMEOUT(ValuedPoints(*trend->Chart(), 0, trend->Window()) >= 2, 5000);
        const int before = ValuedPoints(*trend->Chart(), 0, trend->Window());
        QTest::qWait(3000);
        const int after = ValuedPoints(*trend->Chart(), 0, trend->Window());
        // Over 3 s of waiting two to four new valued points allow for timer jitter around the
        // one-per-second sampling.
        QVERIFY2(after >= before + 2 && after <= before + 4, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        // The points sit at the monitor's seconds with its values.
        const CDeviceMonitor* monitor = m_site->Device(0)->Monitor();
        const qint64 last = monitor->LastSampleTime();
        // Refreshes first so the chart holds the monitor's last sample before it is compared.
        trend->Refresh();
        QCOMPARE(trend->Chart()->SeriesValueAt(0, double(last)), *monitor->LatestSample(CDeviceMonitor::SV_FREQUENCY));
        // The short wait lets the window paint before the screenshot.
        QTest::qWait(50);
        TestEnvQt::SaveScreenshot(trend->window(), QStringLiteral("dashboard-trends"));
    }

    void choosingATimeWindow()
    {
        CWidgetTrend* trend = OpenDashboardTrend();
        QTRY_COMPARE(trend->Device(), m_site->Device(0));
        QListWidget* windows = trend->WindowList();
        QCOMPARE(windows->count(), 6);
        // Clicks the first item (1 min) at the centre of its rectangle in the viewport, as a user
        // would.
        QTest::mouseClick(windows->viewport(), Qt::LeftButton, {}, windows->visualItemRect(windows->item(0)).center());
        QCOMPARE(trend->WindowLength(), 60);
        QCOMPARE(trend->Chart()->PointCount(0), 60);
        const QPointF range = trend->Chart()->ShownXRange();
        QCOMPARE(range.y() - range.x(), 60.0);
        QVERIFY(trend->Window().Contains(m_site->Device(0)->Monitor()->LastSampleTime()));
        QTest::mouseClick(windows->viewport(), Qt::LeftButton, {}, windows->visualItemRect(windows->item(5)).center());
        QCOMPARE(trend->WindowLength(), 14400);
        // The 4-hour window, too, starts on a full minute.
        QCOMPARE(trend->Window().start % 60, 0);
    }

    void followsTheLogWhilePlayedAndReturnsToLive()
    {
        CWidgetTrend* trend = OpenDashboardTrend();
        CDevice& device = *m_site->Device(0);
        QTRY_COMPARE(trend->Device(), &device);
        QTRY_VERIFY(device.Monitor()->Value(CDeviceMonitor::SV_FREQUENCY).active);
        const QString log = TestEnv::WriteDeviceLog(device, kLogSeconds, QStringLiteral("trendlog"));
        CDlgLogPlayer* player = CDlgLogPlayer::OpenFile(device, log, trend->window());
        QVERIFY(player);
        QTRY_VERIFY(trend->ShowsLog());
        // Pausing fixes the play position while it is compared.
        player->Button(CDlgLogPlayer::BUTTON_PAUSE)->click();
        // While a log is played the list gains a seventh window for the whole log.
        QCOMPARE(Entries(trend->WindowList()).size(), 7);
        QCOMPARE(Entries(trend->WindowList()).last(), QStringLiteral("Alle Log Daten"));
        // Other windows end at the play position and read the log.
        const qint64 position = player->Data().Position();
        trend->Refresh();
        QVERIFY(trend->Window().Contains(position));
        // The written log's value at a second is the seconds since its first sample, so the chart
        // must show position minus First().
        QCOMPARE(trend->Chart()->SeriesValueAt(0, double(position)), double(position - player->Data().First()));

        trend->SelectWholeLog();
        QCOMPARE(trend->Window(), (sTrendWindow{player->Data().First(), kLogSeconds}));
        QCOMPARE(ValuedPoints(*trend->Chart(), 0, trend->Window()), kLogSeconds);
        // The last second of a 120 s log holds 119.
        QCOMPARE(trend->Chart()->SeriesValueAt(0, double(player->Data().Last())), double(kLogSeconds - 1));

        // A zoom ends with the choice of the 10-minute window.
        trend->Chart()->ZoomTo(double(player->Data().First()), double(player->Data().First() + 10), 0, 5);
        std::unique_ptr<QMenu> menu(trend->BuildContextMenu());
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("Zoomen rückgängig"));
        trend->SelectWindow(600);
        QVERIFY(!trend->Chart()->IsZoomed());
        QVERIFY(!trend->ShowsWholeLog());
        menu.reset(trend->BuildContextMenu());
        QCOMPARE(menu->actions().size(), 2);

        player->close();
        // close only schedules the player's deletion; sending the deferred deletes lets the trend
        // see that the player is gone and return to live data.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!trend->ShowsLog());
        QCOMPARE(Entries(trend->WindowList()).size(), 6);
        // Back in live mode the window again holds the monitor's last sample.
        QVERIFY(trend->Window().Contains(device.Monitor()->LastSampleTime()));
    }

    void exportWritesJpegAndOnePagePdf()
    {
        CWidgetTrend* trend = OpenDashboardTrend();
        // Waits for a valued point so the exported image shows data.
        QTRY_VERIFY(ValuedPoints(*trend->Chart(), 0, trend->Window()) >= 1);
        const QString folder = TestEnv::NewFolder(QStringLiteral("trendexport"));
        QString error;
        const QString jpeg = folder + QStringLiteral("/trend.jpg");
        QVERIFY(CTrendExport::WriteJpeg(*trend->Chart(), jpeg, QSize(640, 320), &error));
        // The JPEG has exactly the requested pixel size.
        QCOMPARE(QImageReader(jpeg).size(), QSize(640, 320));
        QCOMPARE(QImageReader(jpeg).format(), QByteArray("jpeg"));

        const QString pdf = folder + QStringLiteral("/trend.pdf");
        QVERIFY2(CTrendExport::WritePdf(*trend->Chart(), pdf, &error), qPrintable(error));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.startsWith("%PDF"));
        // The lookahead excludes the /Pages tree node, so the count is of page objects only.
        static const QRegularExpression kPage(QStringLiteral("/Type\\s*/Page(?!s)"));
        QCOMPARE(QString::fromLatin1(content).count(kPage), 1);
        // A4 portrait in points.
        QVERIFY(content.contains("/MediaBox [0 0 595"));
        QVERIFY(content.contains("/Image"));

        // Writing into a folder that does not exist must fail.
        QVERIFY(!CTrendExport::WriteJpeg(*trend->Chart(), folder + QStringLiteral("/missing/trend.jpg"), QSize(10, 10), &error));
    }

    void exportDialogOpensWithThePreviousChoice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("jpeg") << 0 << int(CTrendExport::TYPE_JPEG);
        QTest::newRow("pdf") << 2 << int(CTrendExport::TYPE_PDF);
        // A stored value that matches no known type opens the dialog with JPEG chosen.
        QTest::newRow("unknown is jpeg") << 1 << int(CTrendExport::TYPE_JPEG);
    }

    void exportDialogOpensWithThePreviousChoice()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        // The dialog opens with the stored choice and pixel size; its checked button must match
        // Type().
        CTrendExport dialog(stored, QSize(300, 200));
        QCOMPARE(dialog.Type(), shown);
        QVERIFY(dialog.Choice(shown)->isChecked());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("TRENDEXPORT"));
        QCOMPARE(dialog.PixelSize(), QSize(300, 200));
    }
};

KALMEDA_QTEST_MAIN(WidgetTrendTest)
#include "WidgetTrendTest.moc"
