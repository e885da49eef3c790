#pragma once

#include "ui/SparkHoverList.h"
#include "views/ValueFilter.h"

#include <vector>

class CDevice;
class QMenu;
struct sPlotList;

// The plots panel: the catalogue's plots that pass the filter for the screen's device, the
// universal ones under "Universell", then the site-specific ones under "Anlagenspezifisch". In
// front of a name a marker for a built-in plot and one for a plot of several devices. The first
// panel of the process loads the catalogue. Plots that are not built in offer "Bearbeiten" and
// "Löschen" in their context menu.
class CListPlots final : public CSparkHoverList
{
    Q_OBJECT
public:
    explicit CListPlots(QWidget* parent = nullptr);

    void SetDevice(CDevice* device) { m_device = device; }
    void SetFilter(const sValueFilter& filter) { m_filter = filter; }

    // Fills the rows again and chooses a plot again: the chosen plot object while it is shown,
    // else the first plot of its name (or of the restored name), else the default plot, else the
    // first plot.
    void Refill();
    const sPlotList* PlotAt(int row) const;
    const sPlotList* SelectedPlot() const { return PlotAt(CurrentRow()); }
    bool SelectPlot(const sPlotList* plot);
    // The saved window state's "selectedplot": chosen at the next fill where it is shown.
    void SetRestoredName(const QString& name) { m_restoredName = name; }
    // A plot is being replaced: rows (and the choice) take the new plot in its place.
    void PlotChanging(const sPlotList* oldPlot, const sPlotList* newPlot);

    // The context menu of a row, nullptr for a built-in plot.
    QMenu* BuildContextMenu(int row);

signals:
    void EditRequested(const sPlotList* plot);
    void DeleteRequested(const sPlotList* plot);

private:
    bool Passes(const sPlotList& plot) const;

    CDevice* m_device = nullptr;
    sValueFilter m_filter;
    std::vector<const sPlotList*> m_rowPlots;
    QString m_restoredName;
};
