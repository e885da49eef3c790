/*
 * Checks the sliding sample window of the plot data, the percent scaling, how row units agree, the
 * expansion of all-device entries into curves and the CSV export. The window tests store one point
 * per second from a start time in the anonymous namespace, so every index in them counts seconds
 * from that start. Each test calls Reset with the series count and a time before it stores,
 * follows or asks for ranges.
 */
#include "ValueListTestSupport.h"

#include "views/PlotData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ListTest;

namespace {
// Starts on a whole minute, so At(n) sits n points after the window start that Reset rounds down
// to.
const QDateTime kStart = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 0));

QDateTime At(qint64 seconds)
{
    return kStart.addSecs(seconds);
}
} // namespace

TEST(PlotData, TheWindowStartsAtTheMinuteAndMovesOnByAFifth)
{
    CPlotData data;
    // Reset at 37 s opens the window at the minute before, one point per second, so 37 s is index
    // 37.
    data.Reset(1, At(37));
    EXPECT_EQ(data.TimeAt(0), kStart);
    EXPECT_EQ(data.IndexOf(At(37)), 37);
    data.Store(0, At(37), 1.0);
    data.Store(0, At(599), 2.0);
    EXPECT_EQ(data.FirstSampled(), 37);
    EXPECT_EQ(data.LastSampled(), 599);

    // The window holds indices 0 to 599. 599 s still fits and 600 s does not, so Follow returns
    // true and moves the window only for the second call.
    EXPECT_FALSE(data.Follow(At(599)));
    EXPECT_TRUE(data.Follow(At(600)));
    // Two minutes went out at the front, 120 null points came in at the end.
    EXPECT_EQ(data.TimeAt(0), At(120));
    // After a shift of 120 points, 600 s sits at 600 - 120 = 480, and the sample from 599 s moves
    // to 479.
    EXPECT_EQ(data.IndexOf(At(600)), 480);
    EXPECT_EQ(data.Value(0, 479), 2.0);
    EXPECT_TRUE(std::isnan(data.Value(0, 480)));
    EXPECT_EQ(data.FirstSampled(), 0); // the sample at 37 s is gone
    EXPECT_EQ(data.LastSampled(), 479);

    // A stall of three fifths moves three times.
    EXPECT_TRUE(data.Follow(At(1000)));
    // Index 1000 - 120 = 880 must drop below 600, which needs more than 280 points. Three steps of
    // 120 (360) move the start to 480 s, and the sample from 599 s lands on 599 - 480 = 119.
    EXPECT_EQ(data.TimeAt(0), At(480));
    EXPECT_EQ(data.Value(0, 119), 2.0);
}

TEST(PlotData, AJumpBeyondTheWindowOrBackInTimeRestartsItEmpty)
{
    // 1200 and 5000 s lie past a window that starts at 0, and -1 s lies before it. Each case
    // expects the old samples dropped and a new window placed around the jump time.
    for (const qint64 jump : {qint64(1200), qint64(5000), qint64(-1)}) {
        SCOPED_TRACE(jump);
        CPlotData data;
        data.Reset(2, At(0));
        data.Store(1, At(10), 3.0);
        EXPECT_TRUE(data.Follow(At(jump)));
        EXPECT_EQ(data.FirstSampled(), -1);
        EXPECT_TRUE(std::isnan(data.Value(1, 10)));
        EXPECT_GE(data.IndexOf(At(jump)), 0);
        EXPECT_LT(data.IndexOf(At(jump)), CPlotData::kPoints);
    }
}

TEST(PlotData, NullSamplesStayGapsAndRangesIgnoreThem)
{
    CPlotData data;
    data.Reset(1, At(0));
    data.Store(0, At(1), 5.0);
    // A NaN passed as a value leaves the slot a gap instead of counting as a number.
    data.Store(0, At(2), std::nan(""));
    data.Store(0, At(3), -2.0);
    double minimum = 0;
    double maximum = 0;
    // Range takes the extremes over the non-null points only and passes over the NaN at 2 s.
    ASSERT_TRUE(data.Range(0, minimum, maximum));
    EXPECT_EQ(minimum, -2.0);
    EXPECT_EQ(maximum, 5.0);
    EXPECT_TRUE(std::isnan(data.Value(0, 2)));
    data.Store(0, At(700), 9.0); // outside the window: not stored
    // LastSampled stays at 3 s, so a store beyond index 599 neither grows nor shifts the window;
    // only Follow moves it.
    EXPECT_EQ(data.LastSampled(), 3);
}

TEST(PlotData, PercentAndItsInverse)
{
    struct sCase
    {
        double value, minimum, maximum, percent;
    };
    // ToPercent maps the minimum to 0 and the maximum to 100, e.g. (15 - 10) / (20 - 10) * 100 =
    // 50. With minimum equal to maximum, as in {7, 7, 7, 7}, the value comes back unchanged, and
    // FromPercent undoes that too.
    const sCase cases[] = {{5, 0, 10, 50}, {-20, -20, 60, 0}, {60, -20, 60, 100}, {7, 7, 7, 7}, {15, 10, 20, 50}};
    for (const sCase& c : cases) {
        EXPECT_DOUBLE_EQ(ToPercent(c.value, c.minimum, c.maximum), c.percent);
        EXPECT_DOUBLE_EQ(FromPercent(ToPercent(c.value, c.minimum, c.maximum), c.minimum, c.maximum), c.value);
    }
    EXPECT_TRUE(std::isnan(ToPercent(std::nan(""), 0, 1)));
}

TEST(PlotData, UnitAgreementOfRows)
{
    // Two distinct device pointers, for the rows that differ only in their device.
    const CDevice* a = reinterpret_cast<const CDevice*>(0x10);
    const CDevice* b = reinterpret_cast<const CDevice*>(0x20);
    struct sCase
    {
        std::vector<sUnitRow> rows;
        eUnitAgreement expected;
    };
    // A unit starting with & counts as variable. Equal fixed units give Common, and equal variable
    // units on one device give CommonVariable. Variable units on different devices, beside a fixed
    // unit or with the second field set give MixedVariable. An empty row list gives Mixed.
    const sCase cases[] = {
        {{{"bar"}, {"bar"}}, eUnitAgreement::Common},
        {{{"bar"}, {"m3/h"}}, eUnitAgreement::Mixed},
        {{{"&UnitFlow"}, {"&UnitFlow"}}, eUnitAgreement::CommonVariable},
        {{{"&UnitFlow", false, a}, {"&UnitFlow", false, b}}, eUnitAgreement::MixedVariable},
        {{{"&UnitFlow", true}}, eUnitAgreement::MixedVariable},
        {{{"&UnitFlow"}, {"m3/h"}}, eUnitAgreement::MixedVariable},
        {{}, eUnitAgreement::Mixed},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(UnitAgreement(cases[i].rows), cases[i].expected) << i;
}

TEST(PlotData, AnAllDevicesValueGivesOneCurvePerDeviceInFreePaletteColours)
{
    CListSite site(QStringLiteral("plot-series"), 3);
    sPlotList plot;
    CPlotEntry own;
    own.target = sValueListEntry::Selected(Value("Qm"));
    own.colour = PlotPalette()[0];
    CPlotEntry all;
    all.target = sValueListEntry::All(Value("Qb"));
    all.colour = PlotPalette()[0]; // ignored: all-device curves take palette colours
    plot.entries = {own, all};
    // Expected order: first the own entry for the selected Device(1), then one curve per device 0
    // to 2 for the all-device entry. Those take palette colours 1 to 3 because the own entry
    // already holds colour 0.
    const std::vector<sPlotSeries> series = BuildPlotSeries(plot, site.Device(1), site.site.get());
    ASSERT_EQ(series.size(), 4u);
    EXPECT_EQ(series[0].device, site.Device(1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(series[size_t(i) + 1].device, site.Device(i));
        EXPECT_EQ(series[size_t(i) + 1].colour, PlotPalette()[size_t(i) + 1]);
    }
    // SameCurves is true for a rebuild with the same selected device and false once it changes,
    // because the first curve then belongs to Device(0).
    EXPECT_TRUE(SameCurves(series, BuildPlotSeries(plot, site.Device(1), site.site.get())));
    EXPECT_FALSE(SameCurves(series, BuildPlotSeries(plot, site.Device(0), site.site.get())));
}

TEST(PlotData, CsvHasTheHeadingLinesThenOneLinePerSampledPoint)
{
    CPlotData data;
    data.Reset(2, At(0));
    data.Store(0, At(5), 1.5);
    data.Store(1, At(5), std::nan(""));
    data.Store(0, At(7), 2.25);
    data.Store(1, At(7), -3.0);
    // Two decimals with a comma, so the expected lines show the formatter's output as is.
    const auto format = [](double value) { return QString::number(value, 'f', 2).replace(u'.', u','); };
    const std::vector<sPlotCsvColumn> columns{{QStringLiteral("EVC 1"), QStringLiteral("Qb"), QStringLiteral("m3/h"), format},
                                              {QStringLiteral("EVC 2"), QStringLiteral("Druck"), QStringLiteral("bar"), format}};
    sPlotCsvFormat csv;
    csv.timeWord = QStringLiteral("Zeit");
    const QByteArray text = PlotCsv(columns, data, csv);
    const QString time5 = At(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString time6 = At(6).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString time7 = At(7).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Three heading lines (device, value, unit) sit under the time word, then one line for each
    // second from the first to the last sampled point. At 6 s nothing was stored, so both columns
    // read null, as does the NaN at 5 s.
    EXPECT_EQ(QString::fromLatin1(text), QStringLiteral("Zeit;EVC 1;EVC 2\r\n;Qb;Druck\r\n;m3/h;bar\r\n") + time5
                                             + QStringLiteral(";1,50;null\r\n") + time6 + QStringLiteral(";null;null\r\n")
                                             + time7 + QStringLiteral(";2,25;-3,00\r\n"));
    // Code page 0 switches the output to UTF-8 starting with the UTF-8 byte order mark; the
    // separator here is a tab.
    csv.codePage = 0;
    csv.separator = u'\t';
    const QByteArray utf8 = PlotCsv(columns, data, csv);
    EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBFZeit\tEVC 1\tEVC 2\r\n"));
}
