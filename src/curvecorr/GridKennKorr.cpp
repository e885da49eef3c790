/*
 * Table of calibration points with one flow column per unit and an error column; each cell keeps
 * its full-precision number under kNumberRole and shows it rounded. Typing a flow fills the other
 * unit's flow, invalid text brings back the held number, and each accepted edit leaves one empty
 * row at the end and emits PointsEdited. m_filling marks changes made by code, so OnItemChanged
 * ignores them. Points demands complete rows and marks the first gap; CompletePoints skips
 * incomplete rows without marking anything.
 */
#include "curvecorr/GridKennKorr.h"

#include "base/UiText.h"
#include "curvecorr/CurveCorrTexts.h"
#include "curvecorr/CurveCorrWindowTexts.h"
#include "curvecorr/CurveFit.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>
#include <set>
#include <utility>

namespace {
// The number a cell holds, at full precision (the text shows it rounded).
constexpr int kNumberRole = Qt::UserRole;
// Larger numbers are taken for typing errors, as in point files.
constexpr double kLargestNumber = 1e20;

// "." or "," as decimal mark; the whole text must be one finite number.
std::optional<double> ReadNumber(QString text)
{
    // Example: " 1,5 " becomes "1.5" and reads as 1.5, while "1,000.5" becomes "1.000.5" and is
    // rejected.
    text = text.trimmed().replace(u',', u'.');
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Also rejects NaN, infinity and any magnitude above kLargestNumber.
    if (!ok || !std::isfinite(number) || std::fabs(number) > kLargestNumber)
        return std::nullopt;
    return number;
}

eFlowUnit UnitOfColumn(int column)
{
    return column == CGridKennKorr::COL_ACFH ? eFlowUnit::Acfh : eFlowUnit::M3h;
}
} // namespace

CGridKennKorr::CGridKennKorr(QWidget* parent)
    : QTableWidget(0, COLUMN_COUNT, parent)
{
    setObjectName(QStringLiteral("gridKennKorr"));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setDefaultSectionSize(verticalHeader()->minimumSectionSize() + 4);
    Retranslate();
    KeepOneEmptyRowAtEnd();
    connect(this, &QTableWidget::itemChanged, this, &CGridKennKorr::OnItemChanged);
}

void CGridKennKorr::Retranslate()
{
    setHorizontalHeaderLabels({LoadUiText(TXT_KK_COLUMN_FLOW_M3H), LoadUiText(TXT_KK_COLUMN_FLOW_ACFH),
                               LoadUiText(TXT_KK_COLUMN_ERROR)});
}

void CGridKennKorr::SetPoints(const CMpArr& points)
{
    // Old rows are discarded. m_filling stays set while filling, so no edit handling or signal
    // runs.
    m_filling = true;
    setRowCount(0);
    for (const sMp& point : points) {
        const int row = rowCount();
        insertRow(row);
        SetCell(row, COL_M3H, point.m3h);
        SetCell(row, COL_ACFH, point.acfh);
        SetCell(row, COL_ERROR, point.error);
    }
    m_filling = false;
    KeepOneEmptyRowAtEnd();
}

std::optional<double> CGridKennKorr::CellNumber(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    // Only the stored number counts; a cell with text but no number counts as missing.
    const QVariant number = cell ? cell->data(kNumberRole) : QVariant();
    if (!number.isValid())
        return std::nullopt;
    return number.toDouble();
}

std::optional<CMpArr> CGridKennKorr::Points()
{
    std::vector<sMp> points;
    for (int row = 0; row < rowCount(); ++row) {
        if (RowIsEmpty(row))
            continue;
        // Every non-empty row needs all three numbers. The first missing cell is emptied and made
        // current, and the whole read fails.
        for (int column : {COL_M3H, COL_ACFH, COL_ERROR}) {
            if (!CellNumber(row, column)) {
                SetCell(row, column, std::nullopt);
                setCurrentCell(row, column);
                return std::nullopt;
            }
        }
        points.push_back({*CellNumber(row, COL_M3H), *CellNumber(row, COL_ACFH), *CellNumber(row, COL_ERROR)});
    }
    return CMpArr(std::move(points));
}

CMpArr CGridKennKorr::CompletePoints() const
{
    std::vector<sMp> points;
    for (int row = 0; row < rowCount(); ++row) {
        const std::optional<double> m3h = CellNumber(row, COL_M3H);
        const std::optional<double> acfh = CellNumber(row, COL_ACFH);
        const std::optional<double> error = CellNumber(row, COL_ERROR);
        if (m3h && acfh && error)
            points.push_back({*m3h, *acfh, *error});
    }
    return CMpArr(std::move(points));
}

void CGridKennKorr::SetCell(int row, int column, std::optional<double> number)
{
    // The previous flag is kept and restored, so a call inside SetPoints or OnItemChanged does not
    // end suppression early.
    const bool filling = std::exchange(m_filling, true);
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    // Both setData and setText fire itemChanged; the set flag keeps OnItemChanged out.
    cell->setData(kNumberRole, number ? QVariant(*number) : QVariant());
    cell->setText(number ? FlowText(*number) : QString());
    m_filling = filling;
}

void CGridKennKorr::OnItemChanged(QTableWidgetItem* cell)
{
    if (m_filling)
        return;
    const int row = cell->row();
    const int column = cell->column();
    const QString text = cell->text();
    const std::optional<double> held = CellNumber(row, column);
    if (text.trimmed().isEmpty() && !held) {
        // A new empty cell: nothing was entered.
        return;
    }
    // Emptying the error column clears only that cell.
    if (text.trimmed().isEmpty()) {
        // An emptied flow takes the other unit's with it: the row has no flow any more.
        SetCell(row, column, std::nullopt);
        if (column != COL_ERROR)
            SetCell(row, column == COL_M3H ? COL_ACFH : COL_M3H, std::nullopt);
    } else if (const std::optional<double> number = ReadNumber(text)) {
        SetCell(row, column, *number);
        if (column != COL_ERROR) {
            // Converts the typed flow into the other unit; the error argument 0 is unused here,
            // because only the flows are taken from point.
            const sMp point = sMp::FromFlow(UnitOfColumn(column), *number, 0);
            SetCell(row, column == COL_M3H ? COL_ACFH : COL_M3H, column == COL_M3H ? point.acfh : point.m3h);
        }
    } else {
        // Invalid text brings back the number held before; points are unchanged, so no signal.
        SetCell(row, column, held);
        return;
    }
    KeepOneEmptyRowAtEnd();
    emit PointsEdited();
}

bool CGridKennKorr::RowIsEmpty(int row) const
{
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        const QTableWidgetItem* cell = item(row, column);
        if (cell && !cell->text().trimmed().isEmpty())
            return false;
    }
    return true;
}

void CGridKennKorr::KeepOneEmptyRowAtEnd()
{
    const bool filling = std::exchange(m_filling, true);
    // Removes trailing empty rows until at most one is left, then adds one if the last row holds
    // text.
    while (rowCount() >= 2 && RowIsEmpty(rowCount() - 1) && RowIsEmpty(rowCount() - 2))
        removeRow(rowCount() - 1);
    if (rowCount() == 0 || !RowIsEmpty(rowCount() - 1))
        insertRow(rowCount());
    m_filling = filling;
}

void CGridKennKorr::DeleteSelectedRows()
{
    // The set merges several cells of one row and sorts the rows; deleting from the highest index
    // down keeps lower indices valid.
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty() && currentRow() >= 0)
        rows.insert(currentRow());
    bool deleted = false;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // Deleting only empty rows changes no points, so no signal follows.
        if (!RowIsEmpty(*row))
            deleted = true;
        removeRow(*row);
    }
    KeepOneEmptyRowAtEnd();
    if (deleted)
        emit PointsEdited();
}

void CGridKennKorr::keyPressEvent(QKeyEvent* event)
{
    // Delete takes whole rows only when whole rows are selected (row headers), so that it never
    // removes a point the user meant to edit.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState
        && !selectionModel()->selectedRows().isEmpty()) {
        DeleteSelectedRows();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CGridKennKorr::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // Unlike the Delete key, the menu also deletes the rows of single selected cells.
    connect(menu.addAction(LoadUiText(TXT_KK_DELETE_ROWS)), &QAction::triggered, this, &CGridKennKorr::DeleteSelectedRows);
    menu.exec(event->globalPos());
}
