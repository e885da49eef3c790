#pragma once

#include "curvecorr/CalibrationPoints.h"

#include <QTableWidget>

#include <optional>

// The calibration points of the curve-correction window: flow in m3/h, flow in acfh and error,
// one point a row, with an empty row at the end for the next point. Editing one flow writes the
// other ("%g"); the point keeps the flows at full precision, computed from the cell typed into,
// so a rounded cell is never read back. Numbers take "." or ","; a cell that does not read as a
// number goes back to what it held. The rows of the selected cells can be deleted (context menu;
// the Delete key when whole rows are selected).
class CGridKennKorr : public QTableWidget
{
    Q_OBJECT
public:
    enum eColumn : int { COL_M3H = 0, COL_ACFH, COL_ERROR, COLUMN_COUNT };

    explicit CGridKennKorr(QWidget* parent = nullptr);

    void SetPoints(const CMpArr& points);
    // The points of the rows that hold anything, sorted by flow. Nothing when such a row has a
    // cell without a number: that cell is made current (and holds its last number, none if it
    // never had one).
    std::optional<CMpArr> Points();
    // The points of the rows whose three cells hold numbers, for showing while the user types.
    CMpArr CompletePoints() const;
    void DeleteSelectedRows();
    void Retranslate();

    // The number a cell holds (what was typed, at full precision).
    std::optional<double> CellNumber(int row, int column) const;

signals:
    // A point was added, changed or deleted by the user.
    void PointsEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnItemChanged(QTableWidgetItem* item);
    void SetCell(int row, int column, std::optional<double> number);
    void KeepOneEmptyRowAtEnd();
    bool RowIsEmpty(int row) const;

    bool m_filling = false;
};
