#pragma once

#include "views/PlotList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class CDevice;
class CDeviceValue;
class CSite;

// One curve of a chart: a value of a device with the entry's colour, range and line weight.
struct sPlotSeries
{
    CDevice* device = nullptr;
    CDeviceValue* value = nullptr; // the entry's definition (any member of the macro's ring)
    QRgb colour = 0;
    double minimum = 0.0;
    double maximum = 1.0;
    int lineWeight = 1;
};

// The curves of a plot: an entry for the selected device gives one curve for it (none without
// one), a particular device one for that device, all devices one per device of the site in
// site order, each in the next palette colour that the plot's own entries leave free.
std::vector<sPlotSeries> BuildPlotSeries(const sPlotList& plot, CDevice* selected, const CSite* site);
// The same devices and values in the same order: the chart keeps its data.
bool SameCurves(const std::vector<sPlotSeries>& a, const std::vector<sPlotSeries>& b);

// Whether the rows of a plot share one unit. A variable unit ("&MACRO") counts as shared only
// while every row reads it from the same device.
enum class eUnitAgreement {
    Common,         // one fixed unit
    CommonVariable, // one variable unit of one device: the label shows "var"
    MixedVariable,  // "var oder %"
    Mixed,          // "%": the chart draws percent of each range
};
struct sUnitRow
{
    QString unit;                     // the definition's unit text
    bool allDevices = false;          // the row is drawn for every device
    const CDevice* device = nullptr;  // the particular device (nullptr: the selected one)
};
eUnitAgreement UnitAgreement(const std::vector<sUnitRow>& rows);
inline bool HasCommonUnit(eUnitAgreement agreement)
{
    return agreement == eUnitAgreement::Common || agreement == eUnitAgreement::CommonVariable;
}

// Percent of a range, and back; an empty range leaves the value as it is.
double ToPercent(double value, double minimum, double maximum);
double FromPercent(double percent, double minimum, double maximum);

// The raw samples of a live chart: a window of 10 minutes with one point per second for each
// curve; a missing sample is NaN (a gap). The window starts at a full minute and moves on by a
// fifth of its length whenever the time passes its end.
class CPlotData
{
public:
    static constexpr int kPoints = 600;
    static constexpr qint64 kWindowSeconds = 600;
    static constexpr int kShiftPoints = kPoints / 5;

    // Every point of seriesCount curves null; the window starts at now's full minute.
    void Reset(int seriesCount, const QDateTime& now);
    // Moves the window until it holds now, a fifth at a time (the first points drop out and null
    // points come in at the end). A time before the window or beyond one more whole window (a
    // suspend, a clock change) restarts it empty. True when the window moved or restarted.
    bool Follow(const QDateTime& now);
    // The point of a time, -1 outside the window.
    int IndexOf(const QDateTime& time) const;
    QDateTime TimeAt(int index) const;
    qint64 StartSeconds() const { return m_start; }

    int SeriesCount() const { return int(m_values.size()); }
    // Stores a sample (NaN: null) of a curve at the point of a time inside the window.
    void Store(int series, const QDateTime& time, double value);
    double Value(int series, int index) const;
    const std::vector<double>& Values(int series) const { return m_values[size_t(series)]; }
    // The first and the newest point that got a sample since the window started (-1: none).
    int FirstSampled() const { return m_first; }
    int LastSampled() const { return m_last; }
    // The smallest and largest sample of a curve in the window; false when it has none.
    bool Range(int series, double& minimum, double& maximum) const;

private:
    void Restart(const QDateTime& now);

    qint64 m_start = 0; // seconds since the epoch
    std::vector<std::vector<double>> m_values;
    int m_first = -1;
    int m_last = -1;
};

// The CSV export of a chart's data: one column per curve.
struct sPlotCsvColumn
{
    QString device;
    QString valueName;
    QString unit;
    std::function<QString(double)> format; // a sample in the value's own format
};
struct sPlotCsvFormat
{
    QChar separator = u';';
    QString timeWord;   // heading of the time column ("Zeit")
    int codePage = 1252; // 0: UTF-8 with a byte-order mark
};
// Lines ending in CR LF: "Zeit" and the device names, the value names, the units, then one line
// per point from the first to the newest sampled point with its time ("yyyy-MM-dd HH:mm:ss") and
// each curve's sample or "null".
QByteArray PlotCsv(const std::vector<sPlotCsvColumn>& columns, const CPlotData& data, const sPlotCsvFormat& format);
