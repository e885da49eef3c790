/*
 * Tests a dialog that fits a correction to measured flow errors, together with its point grid and
 * its method hint, using Qt Test against a device simulator that initTestCase starts once for the
 * whole run. Before each test, init builds a fresh site with two simulated devices that must come
 * online. OpenWindow stores the dialog in a guarded pointer so that cleanup can delete it before
 * the site is destroyed. WithModalDialogs answers the modal dialogs that an action opens, and
 * ReadBack reads parameters from a device to check what a transfer wrote. The site reads the login
 * level from a member each time, so tests can lower it to see the window refuse to open or close.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "base/XmlFile.h"
#include "curvecorr/DlgKennKorr.h"
#include "curvecorr/GridKennKorr.h"
#include "curvecorr/KkMethodHint.h"
#include "curvecorr/PEKennGraf.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceValue.h"
#include "protocols/DlgParWriter.h"
#include "protocols/ParameterReader.h"
#include "protocols/ParameterWriteSequence.h"
#include "ui/WindowLists.h"
#include "views/Chart.h"
#include "views/DlgPlotExportJpg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace DeviceTest;
using namespace std::chrono_literals;

// eFlowUnit must be a registered metatype before QTest::addColumn<eFlowUnit> in hints_data can use
// it as a data column.
Q_DECLARE_METATYPE(eFlowUnit)

namespace {
// The sample points used by most window tests. Loaded into the grid, they give eight points, with
// the largest flow at 400 m3/h and a measured error of 1.35 at 20 m3/h.
const QString kSample = QStringLiteral(KALMEDA_SOURCE_DIR "/data/curvecorr/sample-points.csv");

// Builds points given in m3/h from (flow, error) pairs, in the order they are given. The dialog is
// expected to sort them.
CMpArr PointsOf(std::initializer_list<std::pair<double, double>> flowsAndErrors)
{
    CMpArr points;
    for (const auto& [flow, error] : flowsAndErrors)
        points.Add(sMp::FromFlow(eFlowUnit::M3h, flow, error));
    return points;
}
} // namespace

class DlgKennKorrTest : public QObject
{
    Q_OBJECT

private:
    // Folders created once in initTestCase. The simulator runs in their root, and every per-test
    // site is built from them.
    sSiteFolders m_folders;
    ModbusTest::CSimulatorRun m_simulator;
    std::unique_ptr<CSite> m_site;
    // The init lambda reads this value on every query, so a test that changes it affects the next
    // login check without rebuilding the site.
    int m_level = LEVEL_EXPERT;
    CDevice* m_device = nullptr;   // matrix version 5
    CDevice* m_version3 = nullptr; // without CalibUnitFlow
    // Guarded pointer that becomes null when the dialog deletes itself after close or device loss.
    // This lets cleanup and QTRY_VERIFY see that the dialog is gone.
    QPointer<CDlgKennKorr> m_dialog;

    // Processes the site until condition holds or timeout passes, and returns whether the
    // condition held. Callers that ignore the result rely on later checks instead.
    bool Tick(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s)
    {
        return TickUntil(*m_site, condition, timeout);
    }

    // simulated counts the simulator configurations from 1, in the order passed to Start. So 1 and
    // 3 are version 5 devices and 2 is the version 3 device. Returns nullptr when the device is
    // not online, has no Werte, or its calibration switch is not open within the default 15 s.
    CDevice* AddDevice(int simulated, const QString& name)
    {
        CDevice* device = m_site->AddDevice(TcpSettings(m_simulator.TcpPort(simulated)), name, 1, 0, 0, false);
        // The monitor's clock counts in tenths of a second since the epoch, because milliseconds
        // are divided by 100.
        device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        return Tick([&] { return device->IsOnline() && device->Werte() && device->CalibrationSwitchOpen(); }) ? device
                                                                                                               : nullptr;
    }

    CDlgKennKorr* OpenWindow(CDevice* device, sSettings* settings = nullptr)
    {
        // The pointer is kept in m_dialog so that cleanup deletes every window a test opened, even
        // when the test fails early.
        m_dialog = CDlgKennKorr::Open(*device, settings);
        return m_dialog;
    }

    // Types a text into a cell the way the grid's editor commits it.
    static void Type(CGridKennKorr* grid, int row, int column, const QString& text)
    {
        // A fresh row has no item in an untouched cell, so one is created first and setText then
        // goes through the grid's change handling.
        if (!grid->item(row, column))
            grid->setItem(row, column, new QTableWidgetItem);
        grid->item(row, column)->setText(text);
    }

    static QString Cell(const CGridKennKorr* grid, int row, int column)
    {
        // An absent item reads as an empty text, so checks on cleared cells need no null test.
        return grid->item(row, column) ? grid->item(row, column)->text() : QString();
    }

    // Collects the shown text of every term in term order, which is also the order of the macros
    // in the transfer test.
    static QStringList Coefficients(const CDlgKennKorr& dialog)
    {
        QStringList texts;
        for (int term = 0; term < KK_TERM_COUNT; ++term)
            texts.append(dialog.CoefficientText(term));
        return texts;
    }

    static bool ResultsEmpty(const CDlgKennKorr& dialog)
    {
        // Joining with an empty separator gives an empty text only when every coefficient text is
        // empty. So together with chi-square, status and weighted mean error, this confirms the
        // whole result area is blank.
        return Coefficients(dialog).join(QString()).isEmpty() && dialog.Chi2Text().isEmpty() && dialog.StatusText().isEmpty()
            && dialog.WmeText().isEmpty();
    }

    // Runs an action; every modal dialog it opens is handed to answer, which must close it.
    static QStringList WithModalDialogs(const std::function<void()>& action, const std::function<void(QDialog*)>& answer)
    {
        // Titles of the answered dialogs, in the order they appeared. Once more than five are
        // collected, further modal dialogs are left unanswered.
        QStringList titles;
        QTimer watch;
        // Polls every 50 ms, because action() blocks inside the modal dialog's own event loop, and
        // only a timer firing in that loop can reach the dialog.
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || titles.size() > 5)
                return;
            // The timer stays stopped while answer runs. answer may spin the event loop itself
            // (Tick, a file dialog), and without the stop the timeout would fire again and hand
            // the same dialog over a second time.
            watch.stop();
            titles.append(dialog->windowTitle());
            answer(dialog);
            watch.start();
        });
        watch.start();
        // Runs synchronously. When it returns, every dialog it opened has been closed by answer or
        // was never opened.
        action();
        return titles;
    }

    // The device's values of macros, read through its registers.
    QMap<QString, QString> ReadBack(CDevice& device, const QStringList& macros)
    {
        // The reader is processed until it leaves Running, whether it finished or failed. Only the
        // parameters in its result end up in the map, so a macro it did not return reads as an
        // empty value.
        CParameterReader reader(device, macros);
        reader.Start();
        Tick([&] { return reader.State() != CParameterReader::eState::Running; });
        QMap<QString, QString> values;
        for (const sParWert& parameter : reader.Result({}))
            values.insert(parameter.value->macro, parameter.valueText);
        return values;
    }

    static double Number(QString text)
    {
        return text.replace(u',', u'.').toDouble();
    }

private slots:
    void initTestCase()
    {
        // The window lists are installed before any dialog opens, so that the dialogs register
        // with them and the list checks in later tests can find them.
        CWindowLists::Instance().Install();
        m_folders = NewSiteFolders(QStringLiteral("kk-window"));
        QString error;
        // Three simulated devices: version 5, version 3, then version 5 again. All have
        // calibration and code word open, so the devices accept parameter writes. The third is
        // only added by the device-deletion test.
        QVERIFY2(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                   {QStringLiteral("tcp=0,addr=1,version=5,calib=open,codeword=open"),
                                    QStringLiteral("tcp=0,addr=1,version=3,calib=open,codeword=open"),
                                    QStringLiteral("tcp=0,addr=1,version=5,calib=open,codeword=open")},
                                   m_folders.root, {}, &error),
                 qPrintable(error));
    }

    void init()
    {
        m_level = LEVEL_EXPERT;
        sSiteEnvironment environment = Environment(m_folders);
        // Captures this rather than the level's current value, so later changes to m_level reach
        // the site.
        environment.loginLevel = [this] { return m_level; };
        m_site = std::make_unique<CSite>(environment);
        // Both devices must be online before any test runs. If either AddDevice call timed out,
        // the QVERIFY fails the test here.
        m_device = AddDevice(1, QStringLiteral("EVC 1"));
        m_version3 = AddDevice(2, QStringLiteral("EVC alt"));
        QVERIFY(m_device && m_version3);
    }

    void cleanup()
    {
        // The dialog is deleted before the site because it refers to the site's devices. If the
        // dialog already deleted itself, the guarded pointer is null and the delete does nothing.
        delete m_dialog;
        m_site.reset();
    }

    // Each row types one text into a row that already holds 50 m3/h with error 0,5. It then checks
    // both flows, both cell texts, and the point the grid hands out.
    void gridWritesTheOtherUnitAndResetsBadNumbers_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("m3h");
        QTest::addColumn<double>("acfh");
        QTest::addColumn<QString>("m3hText");
        QTest::addColumn<QString>("acfhText");
        // The row holds 50 m3/h before each edit.
        const double before = 50 * kAcfhPerM3h;
        // The expected acfh texts have six significant digits and a decimal comma. 100 m3/h gives
        // "3531,47", and 12.5 m3/h gives "441,433".
        QTest::newRow("m3/h") << 0 << "100" << 100.0 << 100 * kAcfhPerM3h << "100" << "3531,47";
        QTest::newRow("comma") << 0 << "12,5" << 12.5 << 12.5 * kAcfhPerM3h << "12,5" << "441,433";
        // Surrounding spaces and a decimal point are accepted, and the cell is rewritten in the
        // shown form "12,5".
        QTest::newRow("point") << 0 << " 12.5 " << 12.5 << 12.5 * kAcfhPerM3h << "12,5" << "441,433";
        // The rounded acfh text is typed back: the m3/h flow comes from it, not from the old one.
        QTest::newRow("acfh") << 1 << "3531,47" << 3531.47 * kM3hPerAcfh << 3531.47 << "100" << "3531,47";
        // Text that is not a finite number of usable size leaves the row at its previous 50 m3/h,
        // or "1765,73" acfh, and restores both cell texts. This covers a word, nan, inf and 1e21.
        QTest::newRow("word") << 0 << "abc" << 50.0 << before << "50" << "1765,73";
        QTest::newRow("nan") << 0 << "nan" << 50.0 << before << "50" << "1765,73";
        QTest::newRow("inf") << 1 << "inf" << 50.0 << before << "50" << "1765,73";
        QTest::newRow("too large") << 0 << "1e21" << 50.0 << before << "50" << "1765,73";
    }

    void gridWritesTheOtherUnitAndResetsBadNumbers()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(double, m3h);
        QFETCH(double, acfh);
        QFETCH(QString, m3hText);
        QFETCH(QString, acfhText);
        CGridKennKorr grid;
        Type(&grid, 0, CGridKennKorr::COL_M3H, QStringLiteral("50"));
        Type(&grid, 0, CGridKennKorr::COL_ERROR, QStringLiteral("0,5"));
        // column is the column under test. The m3/h and error cells are filled first, so the row
        // is complete and Points() yields one point.
        Type(&grid, 0, column, typed);
        QCOMPARE(grid.CellNumber(0, CGridKennKorr::COL_M3H), std::optional<double>(m3h));
        QCOMPARE(grid.CellNumber(0, CGridKennKorr::COL_ACFH), std::optional<double>(acfh));
        QCOMPARE(Cell(&grid, 0, CGridKennKorr::COL_M3H), m3hText);
        QCOMPARE(Cell(&grid, 0, CGridKennKorr::COL_ACFH), acfhText);
        const std::optional<CMpArr> points = grid.Points();
        QVERIFY(points);
        QCOMPARE(points->Count(), 1);
        QCOMPARE((*points)[0].m3h, m3h);
        QCOMPARE((*points)[0].acfh, acfh);
        QCOMPARE((*points)[0].error, 0.5);
    }

    void gridKeepsOneEmptyRowAndStopsAtAnIncompleteRow()
    {
        CGridKennKorr grid;
        // Counts PointsEdited emissions. Each of the three typed cells below is expected to emit
        // exactly one signal.
        QSignalSpy edited(&grid, &CGridKennKorr::PointsEdited);
        QCOMPARE(grid.rowCount(), 1);
        Type(&grid, 0, CGridKennKorr::COL_M3H, QStringLiteral("40"));
        Type(&grid, 0, CGridKennKorr::COL_ERROR, QStringLiteral("1"));
        // Once row 0 has both a flow and an error, a new empty row is appended, so there is always
        // a row to type into.
        QCOMPARE(grid.rowCount(), 2);
        Type(&grid, 1, CGridKennKorr::COL_M3H, QStringLiteral("20"));
        // Typing only a flow into the last row already appends another row, even though the row is
        // still incomplete.
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(edited.count(), 3);
        // The second row has no error yet: the points cannot be taken, the error cell is current.
        QCOMPARE(grid.CompletePoints().Count(), 1);
        QVERIFY(!grid.Points());
        QCOMPARE(grid.currentRow(), 1);
        QCOMPARE(grid.currentColumn(), int(CGridKennKorr::COL_ERROR));
        Type(&grid, 1, CGridKennKorr::COL_ERROR, QStringLiteral("2"));
        std::optional<CMpArr> points = grid.Points();
        QVERIFY(points);
        QCOMPARE(points->Count(), 2);
        // The row typed second, at 20 m3/h, comes first because the points are ordered by flow,
        // not by row.
        QCOMPARE((*points)[0].m3h, 20.0); // sorted by flow
        // Emptying a flow empties the other unit; the row then misses its flow.
        Type(&grid, 0, CGridKennKorr::COL_ACFH, QString());
        QCOMPARE(Cell(&grid, 0, CGridKennKorr::COL_M3H), QString());
        QVERIFY(!grid.Points());
        grid.setCurrentCell(0, CGridKennKorr::COL_ERROR);
        // Deletes the row of the current cell. That leaves the 20 m3/h row and the trailing empty
        // row.
        grid.DeleteSelectedRows();
        QCOMPARE(grid.rowCount(), 2);
        points = grid.Points();
        QVERIFY(points);
        QCOMPARE(points->Count(), 1);
        QCOMPARE((*points)[0].error, 2.0);
    }

    // The rows are chosen in pairs to pin down which hint wins when several apply. With 12
    // positive flows plus a zero, the zero-flow hint is expected. With 13 positive flows plus a
    // zero, the maximum hint is expected. Without CalibUnitFlow, the acfh and interpolation hints
    // come before the zero-flow hint.
    void hints_data()
    {
        QTest::addColumn<bool>("calibUnitFlow");
        QTest::addColumn<bool>("interpolation");
        QTest::addColumn<eFlowUnit>("unit");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("zeroFlow");
        QTest::addColumn<QString>("hint");
        // An empty expected hint means no hint text at all.
        const QString none;
        const QString unavailable = QStringLiteral("Interpolation nicht verfügbar");
        const QString inM3h = QStringLiteral("Polynomberechnung in m3/h");
        const QString maximum = QStringLiteral("maximal 12 Stützpunkte");
        const QString ignored = QStringLiteral("Durchluss <=0 wird ignoriert");
        QTest::newRow("polynomial m3/h") << true << false << eFlowUnit::M3h << 5 << false << none;
        QTest::newRow("polynomial acfh") << true << false << eFlowUnit::Acfh << 5 << false << none;
        QTest::newRow("no CalibUnitFlow, acfh") << false << false << eFlowUnit::Acfh << 5 << true << inM3h;
        QTest::newRow("no CalibUnitFlow, m3/h") << false << false << eFlowUnit::M3h << 5 << false << none;
        QTest::newRow("no CalibUnitFlow, interpolation") << false << true << eFlowUnit::M3h << 13 << true << unavailable;
        QTest::newRow("interpolation 12") << true << true << eFlowUnit::M3h << 12 << false << none;
        QTest::newRow("interpolation 13") << true << true << eFlowUnit::Acfh << 13 << true << maximum;
        QTest::newRow("12 and a zero flow") << true << true << eFlowUnit::M3h << 12 << true << ignored;
        QTest::newRow("polynomial, zero flow") << true << false << eFlowUnit::M3h << 13 << true << ignored;
        // With no points, there is no hint even though the device lacks CalibUnitFlow.
        QTest::newRow("no points") << false << false << eFlowUnit::M3h << 0 << false << none;
    }

    void hints()
    {
        QFETCH(bool, calibUnitFlow);
        QFETCH(bool, interpolation);
        QFETCH(eFlowUnit, unit);
        QFETCH(int, points);
        QFETCH(bool, zeroFlow);
        QFETCH(QString, hint);
        CMpArr calibration;
        for (int i = 1; i <= points; ++i)
            calibration.Add(sMp::FromFlow(unit, 10.0 * i, 0.1 * i));
        if (zeroFlow)
            calibration.Add(sMp::FromFlow(unit, 0, 1));
        QCOMPARE(KkMethodHint(calibUnitFlow, interpolation, unit, calibration), hint);
    }

    void theWindowShowsTheHintOfItsDevice()
    {
        CScriptedPrompt prompt;
        // The version 3 device has no CalibUnitFlow. The hint is still empty until the method
        // needs it.
        OpenWindow(m_version3);
        QCOMPARE(m_dialog->HintText(), QString());
        // The true method button selects the method whose hint reads "Interpolation nicht
        // verfügbar" on this device.
        m_dialog->MethodButton(true)->click();
        QCOMPARE(m_dialog->HintText(), QStringLiteral("Interpolation nicht verfügbar"));
        m_dialog->DeviceChoice()->setCurrentIndex(0);
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. The
        // test emits it to trigger the dialog's device switch.
        emit m_dialog->DeviceChoice()->activated(0);
        QCOMPARE(m_dialog->Device(), m_device);
        QCOMPARE(m_dialog->HintText(), QString());
        // On a version 5 device with this method chosen, the fit button shows "Kurve anzeigen"
        // instead of "Fit Ausführen".
        QCOMPARE(m_dialog->FitButton()->text(), QStringLiteral("Kurve anzeigen"));
    }

    void fitFillsTheResultsAndEditsClearThem()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Kennlinienkorrektur"));
        QVERIFY(m_dialog->LoadPoints(kSample));
        // The eight sample points plus the grid's trailing empty row.
        QCOMPARE(m_dialog->Grid()->rowCount(), 9);
        QCOMPARE(m_dialog->FitButton()->text(), QStringLiteral("Fit Ausführen"));
        // Only terms 1 to 3 are fitted. The two unused terms are expected to show "0,00000e+00",
        // not an empty text.
        const KkTermFlags use{false, true, true, true, false};
        for (int term = 0; term < KK_TERM_COUNT; ++term)
            m_dialog->UseBox(term)->setChecked(use[size_t(term)]);
        QTest::mouseClick(m_dialog->FitButton(), Qt::LeftButton);

        // The same fit is repeated directly from the file, so the shown texts can be compared with
        // what FitCorrection and the text helpers produce.
        const std::optional<CMpArr> points = ReadPointFile(kSample, eFlowUnit::M3h);
        QVERIFY(points);
        const sFitResult fit = FitCorrection(*points, use, eFlowUnit::M3h);
        QVERIFY(fit.Succeeded());
        QCOMPARE(m_dialog->StatusText(), fit.statusText);
        QCOMPARE(Coefficients(*m_dialog),
                 (QStringList{QStringLiteral("0,00000e+00"), CoefficientText(fit.correction.coefficients[1]),
                              CoefficientText(fit.correction.coefficients[2]), CoefficientText(fit.correction.coefficients[3]),
                              QStringLiteral("0,00000e+00")}));
        QVERIFY(m_dialog->CoefficientText(1).contains(u'e'));
        QCOMPARE(m_dialog->Chi2Text(), Chi2Text(fit.chi2));
        QCOMPARE(m_dialog->WmeText(), ErrorText(WeightedMeanError(*points, false, &fit.correction)));

        // The graph: the measured errors, the corrected ones close to 0, the curve over the range.
        CChart* chart = m_dialog->Graph()->Chart();
        // One measured point per sample point, and the curve drawn with 2000 points over the flow
        // range.
        QCOMPARE(chart->PointCount(CPEKennGraf::SERIES_MEASURED), 8);
        QCOMPARE(chart->PointCount(CPEKennGraf::SERIES_CURVE), 2000);
        // Measured values are looked up by flow: the sample's error at 20 m3/h is 1.35.
        QCOMPARE(chart->SeriesValueAt(CPEKennGraf::SERIES_MEASURED, 20), 1.35);
        // The corrected errors are the residuals of the fit: their squares add up to chi-square,
        // far below the measured errors' own.
        double measuredSquares = 0;
        double correctedSquares = 0;
        for (const sMp& point : *points) {
            const double corrected = chart->SeriesValueAt(CPEKennGraf::SERIES_CORRECTED, point.m3h);
            correctedSquares += corrected * corrected;
            measuredSquares += point.error * point.error;
        }
        // The tolerance is relative to the measured squares, so rounding in the chart values
        // cannot fail an otherwise matching sum.
        QVERIFY(std::fabs(correctedSquares - fit.chi2) <= 1e-9 * measuredSquares);
        QVERIFY(correctedSquares < 0.05 * measuredSquares);
        chart->Redraw(true);
        // With the largest sample flow at 400 m3/h, the shown range runs from 0 to 400 before the
        // range option is set.
        QCOMPARE(chart->ShownXRange(), QPointF(0, 400));
        TestEnvQt::SaveScreenshot(m_dialog, QStringLiteral("curve-correction"));
        QVERIFY(!chart->SecondXScaleVisible());
        // Checking this box hides the measured series and its marks and keeps only the corrected
        // series.
        m_dialog->CorrectedOnlyBox()->setChecked(true);
        QVERIFY(!chart->SeriesVisible(CPEKennGraf::SERIES_MEASURED));
        QVERIFY(!chart->SeriesVisible(CPEKennGraf::SERIES_MEASURED_MARKS));
        QVERIFY(chart->SeriesVisible(CPEKennGraf::SERIES_CORRECTED));
        // Protocols get the graph as a picture of the size they ask for, and the shown numbers.
        const QImage picture = m_dialog->KkFields().Picture(QSize(400, 300));
        QCOMPARE(picture.size(), QSize(400, 300));
        QCOMPARE(m_dialog->KkFields().Field(QStringLiteral("am1"), std::nullopt), m_dialog->CoefficientText(1));
        QCOMPARE(m_dialog->KkFields().RowCount(), 8);

        // "bis Qmax*1.4" runs the shown fit again for the longer range.
        m_dialog->UpToQmaxBox()->setChecked(true);
        QCOMPARE(m_dialog->StatusText(), fit.statusText);
        chart->Redraw(true);
        QCOMPARE(chart->ShownXRange(), QPointF(0, 600));

        // Editing a point clears the results, in the window and for protocols.
        Type(m_dialog->Grid(), 0, CGridKennKorr::COL_ERROR, QStringLiteral("1,4"));
        QVERIFY(ResultsEmpty(*m_dialog));
        QCOMPARE(m_dialog->KkFields().Field(QStringLiteral("am1"), std::nullopt), QString());
        QCOMPARE(chart->PointCount(CPEKennGraf::SERIES_CURVE), 0);
        QCOMPARE(chart->SeriesValueAt(CPEKennGraf::SERIES_MEASURED, 20), 1.4);

        // So does changing the input unit; acfh adds the second scale.
        m_dialog->FitButton()->click();
        QVERIFY(!ResultsEmpty(*m_dialog));
        m_dialog->UnitButton(true)->click();
        QVERIFY(ResultsEmpty(*m_dialog));
        QVERIFY(chart->SecondXScaleVisible());
        chart->Redraw(true);
        // The range option is still checked, so the second scale ends at 600 m3/h expressed in
        // acfh.
        QCOMPARE(chart->ShownSecondXRange().y(), 600 * kAcfhPerM3h);

        // A fit without terms says so and shows no numbers.
        for (int term = 0; term < KK_TERM_COUNT; ++term)
            m_dialog->UseBox(term)->setChecked(false);
        m_dialog->FitButton()->click();
        // No message box is shown for this case: the status line carries the reason, and
        // prompt.messages stays empty.
        QCOMPARE(m_dialog->StatusText(), QStringLiteral("No free parameters"));
        QCOMPARE(m_dialog->CoefficientText(2), QString());
        QCOMPARE(m_dialog->WmeText(), QString());
        QCOMPARE(prompt.messages, QStringList());
    }

    void interpolationShowsThePointsCorrectedToZero()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        m_dialog->MethodButton(true)->click();
        // Two points entered out of order. Interpolation through them leaves a weighted mean error
        // of "0,00", gives no coefficients, and draws no curve.
        m_dialog->Grid()->SetPoints(PointsOf({{100, 1}, {50, 2}}));
        m_dialog->FitButton()->click();
        QCOMPARE(m_dialog->WmeText(), QStringLiteral("0,00"));
        QCOMPARE(m_dialog->CoefficientText(0), QString());
        CChart* chart = m_dialog->Graph()->Chart();
        QCOMPARE(chart->SeriesValueAt(CPEKennGraf::SERIES_CORRECTED, 50), 0.0);
        QCOMPARE(chart->PointCount(CPEKennGraf::SERIES_CURVE), 0);
        // The method change clears what was shown.
        m_dialog->MethodButton(false)->click();
        QVERIFY(ResultsEmpty(*m_dialog));
        // After the clear, the corrected series has no value at 50 and reads as NaN.
        QVERIFY(std::isnan(chart->SeriesValueAt(CPEKennGraf::SERIES_CORRECTED, 50)));
    }

    void loadingAnInvalidFileKeepsThePoints()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        QVERIFY(m_dialog->LoadPoints(kSample));
        m_dialog->FitButton()->click();
        const QString folder = TestEnv::NewFolder(QStringLiteral("points"));
        const QString invalid = folder + QStringLiteral("/invalid.csv");
        QFile file(invalid);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The second line carries a trailing " x", so the whole file is rejected even though its
        // first line is valid.
        file.write("100 m3/h;0.5\n200 m3/h;0.3 x\n");
        file.close();
        QVERIFY(!m_dialog->LoadPoints(invalid));
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("File %1 ungültig").arg(invalid)});
        // A failed load keeps the previous eight points and the fit results shown for them.
        QCOMPARE(m_dialog->Grid()->Points()->Count(), 8);
        QVERIFY(!ResultsEmpty(*m_dialog));

        // Saved in acfh and read back in m3/h: the file names its unit.
        m_dialog->UnitButton(true)->click();
        const QString saved = folder + QStringLiteral("/saved.csv");
        // Saved while the input unit is acfh. Loading it with the unit set back to m3/h still
        // gives 400 m3/h, because the file names its own unit.
        QVERIFY(m_dialog->SavePoints(saved));
        m_dialog->UnitButton(false)->click();
        m_dialog->Grid()->SetPoints({});
        QVERIFY(m_dialog->LoadPoints(saved));
        const std::optional<CMpArr> points = m_dialog->Grid()->Points();
        QCOMPARE(points->Count(), 8);
        // The flow comes back through rounded acfh texts, so it is compared within 1e-3 instead of
        // exactly. The error carries no unit and matches exactly.
        QVERIFY(std::fabs((*points)[7].m3h - 400) < 1e-3);
        QCOMPARE((*points)[7].error, -0.21);
    }

    void transferWritesTheShownCorrectionThroughTheParametrisationDialog()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        QVERIFY(m_dialog->LoadPoints(kSample));
        m_dialog->FitButton()->click();
        QVERIFY(!m_dialog->CoefficientText(2).isEmpty());
        const QStringList shown = Coefficients(*m_dialog);
        QString status;
        // The transfer opens one modal parameter-writing dialog for the current device. The answer
        // starts its write sequence, waits up to 30 s for it to stop, records the status, and then
        // cancels to close the dialog.
        const QStringList titles = WithModalDialogs([&] { QVERIFY(m_dialog->Transfer(2)); }, [&](QDialog* dialog) {
            auto* writer = qobject_cast<CDlgParWriter*>(dialog);
            QVERIFY(writer);
            QCOMPARE(writer->Device(), m_device);
            QTest::mouseClick(writer->StartButton(), Qt::LeftButton);
            QVERIFY(Tick([&] { return writer->Sequence() && !writer->Sequence()->IsRunning(); }, 30s));
            status = writer->StatusText();
            QTest::mouseClick(writer->CancelButton(), Qt::LeftButton);
        });
        QCOMPARE(titles, QStringList{QStringLiteral("Kennlinienkorrektur")});
        QCOMPARE(status, QStringLiteral("Fertig"));
        QCOMPARE(prompt.messages, QStringList());
        // Listed in term order, so macros[term] is compared with the shown text of that term.
        // CalibUnitFlow is read as well, to check the unit that was written.
        const QStringList macros{QStringLiteral("PKm2_R2"), QStringLiteral("PKm1_R2"), QStringLiteral("PK0_R2"),
                                 QStringLiteral("PK1_R2"), QStringLiteral("PK2_R2"), QStringLiteral("CalibUnitFlow")};
        const QMap<QString, QString> held = ReadBack(*m_device, macros);
        for (int term = 0; term < KK_TERM_COUNT; ++term) {
            const double expected = Number(shown[term]);
            // Compared relative to each value, because the shown texts are rounded to the exponent
            // form. A zero term must read back exactly zero.
            QVERIFY2(std::fabs(Number(held.value(macros[term])) - expected) <= 1e-6 * std::fabs(expected),
                     qPrintable(macros[term] + QStringLiteral(" = ") + held.value(macros[term])));
        }
        // The points were entered in m3/h, so the device is expected to hold m3/h as its
        // calibration unit.
        QCOMPARE(held.value(QStringLiteral("CalibUnitFlow")), QStringLiteral("m3/h"));
    }

    void transferThatCannotBeBuiltSaysWhyAndOpensNoDialog()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        QVERIFY(m_dialog->LoadPoints(kSample));
        m_dialog->FitButton()->click();
        // The points were edited after the fit: the shown numbers are gone and nothing is sent.
        Type(m_dialog->Grid(), 1, CGridKennKorr::COL_ERROR, QStringLiteral("0,9"));
        // Rejects any dialog that does appear, so the check on titles can fail instead of the test
        // hanging.
        const auto noDialog = [](QDialog* dialog) { dialog->reject(); };
        QStringList titles = WithModalDialogs([&] { QVERIFY(!m_dialog->Transfer(1)); }, noDialog);
        QCOMPARE(titles, QStringList());
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Kein Fit-Ergebnis: bitte zuerst den Fit ausführen")});

        // A device whose matrix has no interpolation table.
        m_dialog->DeviceChoice()->setCurrentIndex(1);
        emit m_dialog->DeviceChoice()->activated(1);
        QCOMPARE(m_dialog->Device(), m_version3);
        // The version 3 device with the interpolation method: the transfer is refused with the
        // same text the hint shows.
        m_dialog->MethodButton(true)->click();
        prompt.messages.clear();
        titles = WithModalDialogs([&] { QVERIFY(!m_dialog->Transfer(1)); }, noDialog);
        QCOMPARE(titles, QStringList());
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Interpolation nicht verfügbar")});
    }

    void protocolPrintsTheCurveCorrectionLayoutWithTheGraph()
    {
        // Initialised from the build's bin folder before the protocol is printed.
        QVERIFY(CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        QVERIFY(m_dialog->LoadPoints(kSample));
        m_dialog->FitButton()->click();
        const QString folder = TestEnv::NewFolder(QStringLiteral("protocol"));
        // Two modal dialogs are expected: a file chooser, which is pointed at the test folder and
        // accepted, and a second dialog that is left to close by itself within Tick's 15 s and
        // rejected otherwise.
        const QStringList titles = WithModalDialogs([&] { QTest::mouseClick(m_dialog->ProtocolButton(), Qt::LeftButton); },
                                                    [&](QDialog* dialog) {
                                                        if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
                                                            chooser->setDirectory(folder);
                                                            QMetaObject::invokeMethod(chooser, "accept");
                                                            return;
                                                        }
                                                        // The values of the layout are read with progress.
                                                        if (!Tick([&] { return !dialog->isVisible(); }))
                                                            dialog->reject();
                                                    });
        QCOMPARE(titles.size(), 2);
        // The only message is expected to name the written PDF's path.
        QCOMPARE(prompt.messages.size(), 1);
        const QStringList pdfs = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(pdfs.size(), 1);
        const QString pdf = folder + u'/' + pdfs.first();
        QVERIFY2(prompt.messages.first().contains(pdf), qPrintable(prompt.messages.first()));
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray content = written.readAll();
        // A PDF header and an image object, which shows the graph was embedded as a picture rather
        // than left out.
        QVERIFY(content.startsWith("%PDF"));
        // The graph is in it as a picture.
        QVERIFY(content.contains("/Subtype /Image"));
    }

    void theGraphIsSavedAsAJpegImageOfTheChosenSize()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        QVERIFY(m_dialog->LoadPoints(kSample));
        m_dialog->FitButton()->click();
        const QString folder = TestEnv::NewFolder(QStringLiteral("image"));
        // First a size dialog, which gets 640 × 480, then a file chooser aimed at the test folder.
        // Any other dialog is rejected and shows up as an extra title.
        const QStringList titles = WithModalDialogs([&] { m_dialog->Graph()->SaveImage(); }, [&](QDialog* dialog) {
            if (auto* size = qobject_cast<CDlgPlotExportJpg*>(dialog)) {
                size->WidthField()->setText(QStringLiteral("640"));
                size->HeightField()->setText(QStringLiteral("480"));
                size->accept();
            } else if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
                chooser->setDirectory(folder);
                QMetaObject::invokeMethod(chooser, "accept");
            } else {
                dialog->reject();
            }
        });
        QCOMPARE(titles.size(), 2);
        const QStringList images = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        QCOMPARE(images.size(), 1);
        QCOMPARE(QImage(folder + u'/' + images.first()).size(), QSize(640, 480));
        QCOMPARE(prompt.messages, QStringList());
    }

    void windowStateRoundTripsThroughTheWindowConfiguration()
    {
        CScriptedPrompt prompt;
        OpenWindow(m_device);
        // A geometry of 30, 40, 900, 640 is expected to be saved as right = 30 + 900 = 930 and
        // bottom = 40 + 640 = 680.
        m_dialog->setGeometry(30, 40, 900, 640);
        m_dialog->MethodButton(true)->click();
        m_dialog->UnitButton(true)->click();
        const KkTermFlags use{true, false, true, false, true};
        for (int term = 0; term < KK_TERM_COUNT; ++term)
            m_dialog->UseBox(term)->setChecked(use[size_t(term)]);
        m_dialog->CorrectedOnlyBox()->setChecked(true);
        // Switching to the second entry and emitting activated makes "EVC alt" the device that is
        // saved.
        m_dialog->DeviceChoice()->setCurrentIndex(1);
        emit m_dialog->DeviceChoice()->activated(1);
        const XmlDoc doc = NewXmlDoc("winconf");
        xmlNodePtr element = AddXmlChild(xmlDocGetRootElement(doc.get()), "dlgkennkorr");
        m_dialog->SaveState(element);
        const QList<std::pair<const char*, QString>> attributes{
            {"left", "30"}, {"top", "40"}, {"right", "930"}, {"bottom", "680"}, {"show", "1"}, {"device", "EVC alt"},
            {"method_pwl", "1"}, {"input_acfh", "1"}, {"use_a_0", "1"}, {"use_a_1", "0"}, {"use_a_2", "1"},
            {"use_a_3", "0"}, {"use_a_4", "1"}, {"nur_fkorr", "1"}, {"bis_qmax_1p4", "0"}};
        for (const auto& [name, value] : attributes)
            QCOMPARE(XmlAttribute(element, name), value);
        // Kept so the restored window can be compared with it after this one is deleted.
        const sKkWindowState saved = m_dialog->State();
        delete m_dialog;

        m_level = LEVEL_CONFIGURATOR;
        // Below the expert level, Restore gives no window.
        QVERIFY(!CDlgKennKorr::Restore(element, *m_site, nullptr));
        m_level = LEVEL_EXPERT;
        m_dialog = CDlgKennKorr::Restore(element, *m_site, nullptr);
        QVERIFY(m_dialog);
        QCOMPARE(m_dialog->Device(), m_version3);
        const sKkWindowState restored = m_dialog->State();
        // Only the size is compared, not the position.
        QCOMPARE(restored.rect.size(), saved.rect.size());
        QCOMPARE(restored.methodPwl, true);
        QCOMPARE(restored.inputAcfh, true);
        QCOMPARE(restored.use, use);
        QCOMPARE(restored.nurFkorr, true);
        QCOMPARE(restored.bisQmax1p4, false);
        // A restored window registers in the window lists, just like one opened directly.
        QVERIFY(CWindowLists::Instance().Windows(CWindowLists::CURVE_CORRECTION_WINDOWS).contains(m_dialog.data()));

        // Values given as child elements read as well; an unknown device gives the first one.
        const XmlDoc children = NewXmlDoc("winconf");
        xmlNodePtr written = AddXmlChild(xmlDocGetRootElement(children.get()), "dlgkennkorr");
        // A device name that no longer exists falls back to the first device. Values that are not
        // given, such as the method, keep their defaults.
        AddXmlChild(written, "device", QStringLiteral("gone"));
        AddXmlChild(written, "bis_qmax_1p4", QStringLiteral("1"));
        AddXmlChild(written, "use_a_4", QStringLiteral("1"));
        delete m_dialog;
        m_dialog = CDlgKennKorr::Restore(written, *m_site, nullptr);
        QVERIFY(m_dialog);
        QCOMPARE(m_dialog->Device(), m_device);
        QVERIFY(m_dialog->UpToQmaxBox()->isChecked());
        QVERIFY(m_dialog->UseBox(4)->isChecked());
        QVERIFY(!m_dialog->MethodButton(true)->isChecked());
    }

    void settingsAreTheStartAndClosingWritesThemBack()
    {
        CScriptedPrompt prompt;
        sSettings settings;
        settings.kennKorrMethodPwl = true;
        settings.kennKorrInputAcfh = true;
        OpenWindow(m_device, &settings);
        QVERIFY(m_dialog->MethodButton(true)->isChecked());
        QVERIFY(m_dialog->UnitButton(true)->isChecked());
        m_dialog->MethodButton(false)->click();
        m_dialog->setGeometry(20, 30, 760, 560);
        // Closing writes the window's choices back into the settings passed to OpenWindow. Only
        // the method changed, so the acfh choice stays true.
        m_dialog->close();
        QVERIFY(!settings.kennKorrMethodPwl);
        QVERIFY(settings.kennKorrInputAcfh);
        // The saved position is a 44-character text, and its size comes back in the restore below.
        QCOMPARE(settings.kennKorrWinpos.size(), 44);
        // The closed window deletes itself later, so QTRY_VERIFY spins the event loop until the
        // guarded pointer is null.
        QTRY_VERIFY(m_dialog.isNull());

        // A window configuration overrides the settings.
        const XmlDoc doc = NewXmlDoc("winconf");
        xmlNodePtr element = AddXmlChild(xmlDocGetRootElement(doc.get()), "dlgkennkorr");
        // The element gives only the unit. Its 0 wins over the acfh choice in the settings, while
        // the size still comes from the settings' saved position.
        SetXmlAttribute(element, "input_acfh", 0);
        m_dialog = CDlgKennKorr::Restore(element, *m_site, &settings);
        QVERIFY(m_dialog);
        QVERIFY(m_dialog->UnitButton(false)->isChecked());
        QCOMPARE(m_dialog->normalGeometry().size(), QSize(760, 560));
    }

    void aDeletedDeviceIsLookedUpAgainAndTheLastOneClosesTheWindow()
    {
        CScriptedPrompt prompt;
        // Uses the third simulated device, a second version 5 device, so deleting it leaves
        // m_device to fall back on.
        CDevice* third = AddDevice(3, QStringLiteral("EVC 3"));
        QVERIFY(third);
        OpenWindow(third);
        QVERIFY(m_dialog->LoadPoints(kSample));
        m_dialog->FitButton()->click();
        QVERIFY(!ResultsEmpty(*m_dialog));
        // Another device going leaves the window alone.
        m_site->DeleteDevice(*m_version3);
        QCOMPARE(m_dialog->Device(), third);
        QVERIFY(!ResultsEmpty(*m_dialog));
        // After m_version3 is removed, only "EVC 1" and "EVC 3" remain in the choice.
        QCOMPARE(m_dialog->DeviceChoice()->count(), 2);
        // Its own device going: the first device, without the results of the other one.
        m_site->DeleteDevice(*third);
        // The window falls back to the first remaining device and clears the fit it showed for the
        // deleted one.
        QCOMPARE(m_dialog->Device(), m_device);
        QCOMPARE(m_dialog->DeviceChoice()->currentText(), QStringLiteral("EVC 1"));
        QVERIFY(ResultsEmpty(*m_dialog));
        QVERIFY(m_dialog->isVisible());
        m_site->DeleteDevice(*m_device);
        // The window may already be gone or only hidden at this point. Either way, it must be
        // deleted and removed from the window lists afterwards.
        QVERIFY(!m_dialog || !m_dialog->isVisible());
        QTRY_VERIFY(m_dialog.isNull());
        QVERIFY(CWindowLists::Instance().Windows(CWindowLists::CURVE_CORRECTION_WINDOWS).isEmpty());
    }

    void aLoginBelowExpertClosesTheWindow()
    {
        OpenWindow(m_device);
        // Broadcast at the expert level first, to show that the notice alone does not close the
        // window.
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
        QVERIFY(m_dialog && m_dialog->isVisible());
        m_level = LEVEL_CONFIGURATOR;
        // At the configurator level, the same notice closes the window and it deletes itself.
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
        QTRY_VERIFY(m_dialog.isNull());
    }
};

// Creates the Qt application and runs every private slot of the test class in declaration order.
KALMEDA_QTEST_MAIN(DlgKennKorrTest)
#include "DlgKennKorrTest.moc"
