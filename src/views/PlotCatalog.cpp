/*
 * Plugs the plot files into the generic list catalog: the constructor names the plot
 * notifications, the name member, the default-plot setting, the new-name text and the user file,
 * and the overrides send site elements and writes through the plot file functions. Load fills the
 * list from the built-in file and the user file, or else from the old ini import.
 */
#include "views/PlotCatalog.h"

#include "base/Folders.h"
#include "views/PlotFile.h"
#include "views/ViewsTexts.h"

CPlotCatalog& CPlotCatalog::Instance()
{
    static CPlotCatalog catalog;
    return catalog;
}

CPlotCatalog::CPlotCatalog(const sListEnvironment& environment)
    : CListCatalog({eNotification::PlotChanging, eNotification::PlotChanged, &sPlotList::name, &sSettings::defaultPlot,
                    TXT_VIEW_NEW_PLOT_NAME, ProgramFiles::kUserPlots},
                   environment)
{
}

void CPlotCatalog::Load()
{
    // When StartLoad returns false, Load reads nothing.
    if (!StartLoad())
        return;
    CMatrixCatalog& catalog = *Environment().catalog;
    PlotLists own;
    const auto take = [&](sPlotRead& read) {
        m_diagnostics += read.diagnostics;
        std::move(read.plots.begin(), read.plots.end(), std::back_inserter(own));
    };
    if (std::optional<sPlotRead> builtIn =
            ReadPlotFile(FolderFile(Environment().matrixFolder, ProgramFiles::kDefaultPlots), LIST_BUILTIN, catalog, Site()))
        take(*builtIn);
    bool imported = false;
    if (std::optional<sPlotRead> user = ReadPlotFile(UserFilePath(), LIST_USER, catalog, Site())) {
        take(*user);
    } else {
        UserFileUnreadable();
        sPlotRead old =
            ImportPlotIni(FolderFile(Environment().matrixFolder, ProgramFiles::kOldUserPlots), catalog, TakenNames(own));
        imported = !old.plots.empty();
        // The import's skipped lines go both into the report that TakeImportReport hands out and,
        // through take, into the diagnostics.
        m_importReport = old.diagnostics;
        take(old);
    }
    FinishLoad(std::move(own), imported);
}

CPlotCatalog::Lists CPlotCatalog::ReadSiteLists(xmlNodePtr element, const CSite& site)
{
    sPlotRead read = ReadPlots(element, LIST_SITE, *Environment().catalog, &site, site.FilePath());
    m_diagnostics += read.diagnostics;
    return std::move(read.plots);
}

xmlNodePtr CPlotCatalog::BuildElement(xmlDocPtr doc, const std::vector<const sPlotList*>& plots, const CSite* site) const
{
    return BuildPlotsElement(doc, plots, site);
}

bool CPlotCatalog::WriteFile(const QString& path, const std::vector<const sPlotList*>& plots) const
{
    return WritePlotFile(path, plots, Site());
}
