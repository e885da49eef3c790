#pragma once

#include "views/ListCtrlDragOrder.h"
#include "views/PlotData.h"
#include "views/PlotList.h"

#include <vector>

// The values of the plot editor ("Werte im Plot"): name, Minimum, Maximum, colour and line weight
// per row, ordered with the move commands and by dragging. Minimum and Maximum are editable
// unless autoscale is on (then they are grey and empty and keep what was typed); with a common
// unit only the first row's range is, as it is the range of the common axis. A double click on a
// colour asks for a new one, except on rows for all devices, whose colours come from the palette
// when drawn.
class CGridEditPlot : public CListCtrlDragOrder
{
    Q_OBJECT
public:
    enum eColumn : int { COLUMN_NAME, COLUMN_MINIMUM, COLUMN_MAXIMUM, COLUMN_COLOUR, COLUMN_LINE_WEIGHT, COLUMN_COUNT };
    static inline const QColor kReadOnlyBackground{0xEB, 0xEB, 0xEB};

    explicit CGridEditPlot(QWidget* parent = nullptr);

    // Appends a row (nothing when a row has the same value and device).
    bool AddEntry(const CPlotEntry& entry);
    bool Contains(const sValueListEntry& target) const;
    // The rows in their order. Editable ranges are read from their cells ("." or ","; a cell
    // that is no number gets its previous value back); a line weight outside 1..6 becomes 1.
    std::vector<CPlotEntry> Entries();
    // The first palette colour that the rows (except those for all devices) leave free.
    QRgb FreeColour() const;

    void SetAutoscale(bool autoscale);
    bool IsRangeEditable(int row) const;
    bool IsColourEditable(int row) const;
    void SetColour(int row, QRgb colour);
    // The rows' units and the label "y-Einheit: " shows for them.
    eUnitAgreement Agreement() const;
    QString UnitLabel() const;

signals:
    // A colour cell was double-clicked on a row whose colour can be chosen.
    void ColourRequested(int row);
    // Rows, cells or autoscale changed.
    void Changed();

private:
    CPlotEntry& EntryOf(int row);
    const CPlotEntry& EntryOf(int row) const;
    QTreeWidgetItem* NewRow(const CPlotEntry& entry);
    // Takes the editable cells' numbers into the rows' entries (or resets the cells).
    void CommitCells();
    void UpdateCells();

    // Every entry the grid has shown; a row names its entry by index.
    std::vector<CPlotEntry> m_known;
    bool m_autoscale = false;
    bool m_updating = false;
};
