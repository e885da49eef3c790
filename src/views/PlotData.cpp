/*
 * Turns a plot's entries into chart curves, judges whether their units agree, converts to and from
 * percent of a range, keeps the live samples of a chart and writes them as CSV. CPlotData is sized
 * by Reset; Follow must move the window to the current time before Store, or samples past the
 * window's end are dropped. PlotCsv reads the window only between FirstSampled and LastSampled,
 * taking each column's samples from the curve with the same position.
 */
#include "views/PlotData.h"

#include "devices/Site.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// NaN marks a point without a sample; Range and PlotCsv test for it with std::isnan.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
}

std::vector<sPlotSeries> BuildPlotSeries(const sPlotList& plot, CDevice* selected, const CSite* site)
{
    std::vector<sPlotSeries> series;
    // used starts with the colours of the plot's own entries; each colour picked for a device is
    // appended so that it counts as taken for the next device.
    std::vector<QRgb> used = plot.UsedColours();
    for (const CPlotEntry& entry : plot.entries) {
        const auto add = [&](CDevice* device, QRgb colour) {
            series.push_back({device, entry.target.value, colour, entry.minimum, entry.maximum, entry.lineWeight});
        };
        switch (entry.target.key) {
        case sValueListEntry::SELECTED_DEVICE:
            if (selected)
                add(selected, entry.colour);
            break;
        case sValueListEntry::PARTICULAR_DEVICE:
            if (entry.target.device)
                add(entry.target.device, entry.colour);
            break;
        case sValueListEntry::ALL_DEVICES:
            // Without a site an all-devices entry gives no curve; with one it gives a curve per
            // device in site order.
            for (int index = 0; site && index < site->DeviceCount(); ++index) {
                const QRgb colour = FreePlotColour(used);
                used.push_back(colour);
                add(site->Device(index), colour);
            }
            break;
        }
    }
    return series;
}

bool SameCurves(const std::vector<sPlotSeries>& a, const std::vector<sPlotSeries>& b)
{
    // The four-iterator std::equal is false for different lengths; colour, range and line weight
    // are ignored, so changing only those keeps the data.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const sPlotSeries& x, const sPlotSeries& y) {
        return x.device == y.device && x.value == y.value;
    });
}

eUnitAgreement UnitAgreement(const std::vector<sUnitRow>& rows)
{
    const bool anyVariable =
        std::any_of(rows.begin(), rows.end(), [](const sUnitRow& row) { return row.unit.startsWith(u'&'); });
    // No rows, or rows with different unit texts, count as mixed; an empty list has no variable
    // unit and so gives Mixed.
    if (rows.empty() || std::any_of(rows.begin(), rows.end(), [&](const sUnitRow& row) { return row.unit != rows[0].unit; }))
        return anyVariable ? eUnitAgreement::MixedVariable : eUnitAgreement::Mixed;
    if (!anyVariable)
        return eUnitAgreement::Common;
    // A variable unit is read from each device: rows of different devices may differ.
    const bool oneDevice = std::all_of(rows.begin(), rows.end(), [&](const sUnitRow& row) {
        return !row.allDevices && row.device == rows[0].device;
    });
    return oneDevice ? eUnitAgreement::CommonVariable : eUnitAgreement::MixedVariable;
}

double ToPercent(double value, double minimum, double maximum)
{
    // An equal minimum and maximum would divide by zero, so the value passes through. Example:
    // ToPercent(15, 10, 20) gives 50, and FromPercent(50, 10, 20) gives 15 again.
    return maximum == minimum ? value : (value - minimum) / (maximum - minimum) * 100.0;
}

double FromPercent(double percent, double minimum, double maximum)
{
    return maximum == minimum ? percent : minimum + (maximum - minimum) * percent / 100.0;
}

void CPlotData::Reset(int seriesCount, const QDateTime& now)
{
    // A negative count gives no curves; each curve gets kPoints null points.
    m_values.assign(size_t(std::max(seriesCount, 0)), std::vector<double>(kPoints, kNull));
    Restart(now);
}

void CPlotData::Restart(const QDateTime& now)
{
    const qint64 seconds = now.toSecsSinceEpoch();
    // Rounds down to the full minute, also before the epoch, where % yields a negative remainder:
    // 125 s gives 120, -5 s gives -60.
    m_start = seconds - ((seconds % 60) + 60) % 60;
    for (std::vector<double>& values : m_values)
        std::fill(values.begin(), values.end(), kNull);
    m_first = -1;
    m_last = -1;
}

bool CPlotData::Follow(const QDateTime& now)
{
    const qint64 seconds = now.toSecsSinceEpoch();
    // A time at or beyond two windows after the start cannot be reached by shifting. Example with
    // m_start 120: now 1319 shifts, now 1320 restarts.
    if (seconds < m_start || seconds >= m_start + 2 * kWindowSeconds) {
        Restart(now);
        return true;
    }
    bool moved = false;
    // Each pass drops kShiftPoints points and moves the start by the same span in seconds.
    // Example: start 0, now 650: one pass gives start 120, and 650 < 720 ends the loop.
    while (seconds >= m_start + kWindowSeconds) {
        for (std::vector<double>& values : m_values) {
            values.erase(values.begin(), values.begin() + kShiftPoints);
            values.insert(values.end(), kShiftPoints, kNull);
        }
        m_start += kWindowSeconds / 5;
        m_last -= kShiftPoints;
        // The sampled bounds move with the points; once the newest falls out both become -1, else
        // the first is clamped to 0. Example: first 30, last 200 become 0 and 80.
        m_first = m_last < 0 ? -1 : std::max(m_first - kShiftPoints, 0);
        m_last = std::max(m_last, -1);
        moved = true;
    }
    return moved;
}

int CPlotData::IndexOf(const QDateTime& time) const
{
    const qint64 offset = time.toSecsSinceEpoch() - m_start;
    // With kPoints equal to kWindowSeconds the index is the offset in seconds: 42 s after the
    // start gives point 42.
    return offset < 0 || offset >= kWindowSeconds ? -1 : int(offset * kPoints / kWindowSeconds);
}

QDateTime CPlotData::TimeAt(int index) const
{
    // The index is not checked, so points outside 0 to kPoints - 1 give times outside the window.
    return QDateTime::fromSecsSinceEpoch(m_start + qint64(index) * kWindowSeconds / kPoints);
}

void CPlotData::Store(int series, const QDateTime& time, double value)
{
    const int index = IndexOf(time);
    // Samples outside the window or for an unknown curve are dropped silently; a stored NaN still
    // widens the sampled bounds.
    if (index < 0 || series < 0 || series >= SeriesCount())
        return;
    m_values[size_t(series)][size_t(index)] = value;
    m_first = m_first < 0 ? index : std::min(m_first, index);
    m_last = std::max(m_last, index);
}

double CPlotData::Value(int series, int index) const
{
    if (series < 0 || series >= SeriesCount() || index < 0 || index >= kPoints)
        return kNull;
    return m_values[size_t(series)][size_t(index)];
}

bool CPlotData::Range(int series, double& minimum, double& maximum) const
{
    bool any = false;
    // minimum and maximum are written only once a sample is found, so they are left unchanged when
    // the result is false.
    for (double value : m_values[size_t(series)]) {
        if (std::isnan(value))
            continue;
        minimum = any ? std::min(minimum, value) : value;
        maximum = any ? std::max(maximum, value) : value;
        any = true;
    }
    return any;
}

QByteArray PlotCsv(const std::vector<sPlotCsvColumn>& columns, const CPlotData& data, const sPlotCsvFormat& format)
{
    QString text;
    // Writes one row: the first cell, then the separator and a cell for each column, ending in CR
    // LF.
    const auto line = [&](const QString& first, const std::function<QString(const sPlotCsvColumn&, int)>& cell) {
        text += first;
        for (size_t column = 0; column < columns.size(); ++column)
            text += format.separator + cell(columns[column], int(column));
        text += QStringLiteral("\r\n");
    };
    // Three heading rows; the first carries the time word above the time column, the other two
    // leave it empty.
    line(format.timeWord, [](const sPlotCsvColumn& column, int) { return column.device; });
    line(QString(), [](const sPlotCsvColumn& column, int) { return column.valueName; });
    line(QString(), [](const sPlotCsvColumn& column, int) { return column.unit; });
    // No rows are written while FirstSampled is -1; the column's position is used as the curve
    // index.
    for (int index = data.FirstSampled(); index >= 0 && index <= data.LastSampled(); ++index) {
        line(data.TimeAt(index).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), [&](const sPlotCsvColumn& column, int series) {
            const double value = data.Value(series, index);
            return std::isnan(value) ? QStringLiteral("null") : column.format(value);
        });
    }
    // Code page 0 writes UTF-8 led by the byte-order mark EF BB BF.
    if (format.codePage == 0)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return EncodeCodePageReplacing(format.codePage, text);
}
