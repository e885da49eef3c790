#pragma once

#include "views/ListCatalog.h"
#include "views/PlotList.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The subject of the PlotChanging and PlotChanged notifications. In PlotChanging both plots are
// alive; in PlotChanged oldPlot has been freed and is nullptr.
struct sPlotChange
{
    const sPlotList* oldPlot = nullptr; // none: a plot is added
    const sPlotList* newPlot = nullptr; // none: the old plot is removed
};

// The plot definitions of the process (see CListCatalog): defplot.xml, usrplot.xml and the site
// file's "usrplot" element; the default plot is the setting "DefaultPlot".
class CPlotCatalog final : public CListCatalog<sPlotList, sPlotChange>
{
public:
    static CPlotCatalog& Instance();

    explicit CPlotCatalog(const sListEnvironment& environment = {});

    // Reads, once, defplot.xml (origin 0) and usrplot.xml (origin 1) and puts them before the
    // site plots. When usrplot.xml cannot be read, usrplot.ini is imported and, if that gave a
    // plot, usrplot.xml is written at once; what the import skipped is kept as its report.
    void Load();
    // The diagnostics of the loads (files and site elements), one line per skipped entry.
    const QString& Diagnostics() const { return m_diagnostics; }
    // The report of the usrplot.ini import, handed out once (empty without one).
    QString TakeImportReport() { return std::exchange(m_importReport, QString()); }

    const Lists& Plots() const { return All(); }
    // The first plot with this name, or nullptr.
    const sPlotList* FindByName(const QString& name) const { return CListCatalog::FindByName(name); }

    // Adds (no old plot), changes, or removes (no new plot) a plot, keeping "DefaultPlot" on it,
    // and saves by origin (see CListCatalog::Replace).
    bool ReplacePlot(const sPlotList* oldPlot, std::unique_ptr<sPlotList> newPlot)
    {
        return Replace(oldPlot, std::move(newPlot), true);
    }

    // The plot named by "DefaultPlot", else with fallback the first plot, else nullptr.
    const sPlotList* DefaultPlot(bool fallbackToFirst) const { return Default(fallbackToFirst); }
    QString DefaultPlotName() const { return DefaultName(); }
    // Makes a name the default ("" forgets the default plot).
    void SetDefaultPlotName(const QString& name) { SetDefaultName(name); }
    // "Benutzerdefinierter Plot %d" with the smallest number from 1 up that no plot is named.
    QString NewPlotName() const { return NewName(); }

private:
    Lists ReadSiteLists(xmlNodePtr element, const CSite& site) override;
    xmlNodePtr BuildElement(xmlDocPtr doc, const std::vector<const sPlotList*>& plots, const CSite* site) const override;
    bool WriteFile(const QString& path, const std::vector<const sPlotList*>& plots) const override;

    QString m_diagnostics;
    QString m_importReport;
};
