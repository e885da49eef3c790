#pragma once

#include "ui/Widget.h"
#include "views/PlotData.h"

#include <QDateTime>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class CChart;
class CDevice;
class CMbId;
class CSite;
class QLabel;

// The live chart of a plot: one curve per value and device, fed once a second from the devices'
// polled values into a 10-minute window. Curves that share a unit are drawn on that unit's axis
// (its range from the first value, or from the data with autoscale); otherwise every curve is
// drawn as percent of its own range ("Prozent"), the range of its value or, with autoscale, of
// its samples in the window. A click into the graph shows every curve's value at that time;
// dragging a rectangle zooms.
class CWidgetPEPlot : public CWidget
{
    Q_OBJECT
public:
    using sSubs = sPlotSeries;
    using CSubsArray = std::vector<sSubs>;
    static constexpr int kSampleIntervalMs = 1000;

    explicit CWidgetPEPlot(CSite* site, QWidget* parent = nullptr);
    ~CWidgetPEPlot() override;

    // Shows a plot (nullptr: none) for the screen's device. The same curves in the same order
    // keep their samples (only colours, weights and ranges follow); other curves start empty.
    // The widget keeps no pointer to the definition, which the catalogue may free.
    void SetPlot(const sPlotList* plot, CDevice* selected);

    const CSubsArray& Series() const { return m_series; }
    const CPlotData& Data() const { return m_data; }
    CChart* Chart() const { return m_chart; }
    // The curves have no common unit and are drawn in percent.
    bool Normalised() const { return m_normalised; }

    // One sample of every curve at a time (the timer passes the current time); the chart is
    // drawn again.
    void Sample(const QDateTime& now);
    // The value of a curve at a point as drawn, read back to the value's own scale.
    double ReadBack(int series, int index) const;
    // The values of all curves at a time, one line each after the time ("" outside the window).
    QString ReadOutAt(const QDateTime& time) const;
    QString ShownReadOut() const;

    // The chart's samples as CSV (the unscaled values), in the CSV settings' separator and
    // decimal mark and the code page of the language.
    QByteArray CsvExport() const;

protected:
    void OnNotification(sNotification& notification) override;

private:
    void Rebuild(CSubsArray series);
    void Subscribe();
    void UpdateStyles();
    void UpdateAxis();
    void UpdateCurves();
    QString SeriesLabel(const sSubs& series) const;
    QString UnitText(const sSubs& series) const;
    // The range a curve is drawn in percent of.
    bool PercentRange(int series, double& minimum, double& maximum) const;
    void OnClicked(const QPointF& position);

    CSite* m_site;
    CSubsArray m_series;
    CPlotData m_data;
    std::map<const CDevice*, std::unique_ptr<CMbId>> m_handles;
    QVector<double> m_x;
    bool m_normalised = false;
    bool m_autoscale = false;
    CChart* m_chart;
    QLabel* m_readOut;
    QTimer m_timer;
};
