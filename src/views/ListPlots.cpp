/*
 * Lists the catalogue's plots that pass the search for the device, in a universal and a
 * site-specific section. A row-to-plot vector is kept beside the rows, with nullptr for headers
 * and blanks. Refill rebuilds both and chooses a plot again; PlotAt, SelectPlot and PlotChanging
 * all work on that vector.
 */
#include "views/ListPlots.h"

#include "base/UiText.h"
#include "devices/Device.h"
#include "ui/Skin.h"
#include "views/PlotCatalog.h"
#include "views/ViewsTexts.h"

#include <QMenu>

#include <algorithm>
#include <utility>

CListPlots::CListPlots(QWidget* parent)
    : CSparkHoverList(parent)
{
    CPlotCatalog::Instance().Load();
}

bool CListPlots::Passes(const sPlotList& plot) const
{
    // Without search text every plot passes, even with no device. Otherwise a device is needed,
    // and at least one entry's target value must pass the filter.
    if (m_filter.searchText.isEmpty())
        return true;
    return m_device && std::any_of(plot.entries.begin(), plot.entries.end(), [this](const CPlotEntry& entry) {
               return m_filter.Passes(entry.target.value, *m_device);
           });
}

void CListPlots::Refill()
{
    const CPlotCatalog& catalog = CPlotCatalog::Instance();
    const sPlotList* kept = SelectedPlot();
    const QString restored = std::exchange(m_restoredName, QString());
    const QString name = !restored.isEmpty() ? restored : kept ? kept->name : QString();
    // A restored name beats the kept object, so the search goes by that name.
    if (!restored.isEmpty())
        kept = nullptr;

    std::vector<const sPlotList*> universal;
    std::vector<const sPlotList*> siteSpecific;
    for (const auto& plot : catalog.Plots()) {
        if (Passes(*plot))
            (plot->deviceMode == PLOT_SITE_SPECIFIC ? siteSpecific : universal).push_back(plot.get());
    }
    QList<sRow> rows;
    m_rowPlots.clear();
    const auto addSection = [&](int heading, const std::vector<const sPlotList*>& section, bool always) {
        if (section.empty() && !always)
            return;
        if (!rows.isEmpty()) {
            rows.append({QString(), ROW_EMPTY, {}});
            m_rowPlots.push_back(nullptr);
        }
        rows.append({LoadUiText(heading), ROW_HEADER, {}});
        m_rowPlots.push_back(nullptr);
        for (const sPlotList* plot : section) {
            QList<QIcon> markers;
            if (plot->IsBuiltIn())
                markers.append(Skin::Icon(QStringLiteral("plot_builtin")));
            if (plot->ShowsSeveralDevices())
                markers.append(Skin::Icon(QStringLiteral("plot_several_devices")));
            rows.append({plot->DisplayName(m_filter.language), ROW_ITEM, markers});
            m_rowPlots.push_back(plot);
        }
    };
    // The universal heading is always shown, even with no plots under it. The site-specific
    // section appears only when it has plots, so an empty catalogue still shows one heading.
    addSection(TXT_VIEW_UNIVERSAL, universal, true);
    addSection(TXT_VIEW_SITE_SPECIFIC, siteSpecific, false);
    SetRows(rows);

    // The object first: with equal names the name alone would jump to the first of them.
    if (SelectPlot(kept))
        return;
    for (int row = 0; row < RowCount(); ++row) {
        if (PlotAt(row) && !name.isEmpty() && PlotAt(row)->name == name) {
            SetCurrentRow(row);
            return;
        }
    }
    // Unlike the custom lists, every refill falls back to the default plot and then to the first
    // plot row.
    if (SelectPlot(catalog.DefaultPlot(false)))
        return;
    for (int row = 0; row < RowCount(); ++row) {
        if (PlotAt(row)) {
            SetCurrentRow(row);
            return;
        }
    }
}

const sPlotList* CListPlots::PlotAt(int row) const
{
    return row >= 0 && row < int(m_rowPlots.size()) ? m_rowPlots[size_t(row)] : nullptr;
}

bool CListPlots::SelectPlot(const sPlotList* plot)
{
    if (!plot)
        return false;
    // The first row holding that object is chosen. nullptr is refused above because headers and
    // blanks hold nullptr.
    const auto found = std::find(m_rowPlots.begin(), m_rowPlots.end(), plot);
    if (found == m_rowPlots.end())
        return false;
    SetCurrentRow(int(found - m_rowPlots.begin()));
    return true;
}

void CListPlots::PlotChanging(const sPlotList* oldPlot, const sPlotList* newPlot)
{
    // Every row holding the old object now holds the new one. The current row index is untouched,
    // so the same row now yields newPlot.
    std::replace(m_rowPlots.begin(), m_rowPlots.end(), oldPlot, newPlot);
}

QMenu* CListPlots::BuildContextMenu(int row)
{
    const sPlotList* plot = PlotAt(row);
    if (!plot || plot->IsBuiltIn())
        return nullptr;
    auto* menu = new QMenu(this);
    connect(menu->addAction(LoadUiText(TXT_VIEW_EDIT)), &QAction::triggered, this, [this, plot] { emit EditRequested(plot); });
    connect(menu->addAction(LoadUiText(TXT_VIEW_DELETE)), &QAction::triggered, this,
            [this, plot] { emit DeleteRequested(plot); });
    return menu;
}
