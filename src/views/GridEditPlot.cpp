/*
 * Editable grid of a plot's values, built on CListCtrlDragOrder so rows can be reordered and
 * deleted. Entries are kept in m_known, which only grows, and each row holds its entry's index
 * there, so reordering does not disturb the link. Typed range text reaches the entries through
 * CommitCells; UpdateCells redraws the range and colour cells from the entries and from the
 * editing rules. While m_updating is set, cell changes made by the code itself send no Changed
 * signal. With a common unit only the first row's range can be edited, and with autoscale no range
 * can.
 */
#include "views/GridEditPlot.h"

#include "base/UiText.h"
#include "devices/Device.h"
#include "matrix/DeviceValue.h"
#include "views/ViewsTexts.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
// Only the cells the grid allows are edited.
class CEditableCells : public QStyledItemDelegate
{
public:
    explicit CEditableCells(CGridEditPlot* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    // The items are flagged editable, but returning no editor refuses editing. Name and colour
    // cells never get one; colours go through ColourRequested instead.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int column = index.column();
        const bool range = column == CGridEditPlot::COLUMN_MINIMUM || column == CGridEditPlot::COLUMN_MAXIMUM;
        if ((range && m_grid->IsRangeEditable(index.row())) || column == CGridEditPlot::COLUMN_LINE_WEIGHT)
            return QStyledItemDelegate::createEditor(parent, option, index);
        return nullptr;
    }

private:
    CGridEditPlot* m_grid;
};

QString NumberText(double number)
{
    // 15 significant digits in 'g' form: 0.1 gives "0.1", 1e20 gives "1e+20".
    return QString::number(number, 'g', 15);
}

QString RowName(const CPlotEntry& entry)
{
    // Only particular-device targets that have a device get the "<device>: " prefix.
    const QString text = entry.target.value ? entry.target.value->Text() : QString();
    if (entry.target.key == sValueListEntry::PARTICULAR_DEVICE && entry.target.device)
        return entry.target.device->Name() + QStringLiteral(": ") + text;
    return text;
}
} // namespace

CGridEditPlot::CGridEditPlot(QWidget* parent)
    : CListCtrlDragOrder(parent)
{
    setHeaderLabels({LoadUiText(TXT_VIEW_NAME), LoadUiText(TXT_VIEW_MINIMUM), LoadUiText(TXT_VIEW_MAXIMUM),
                     LoadUiText(TXT_VIEW_COLOUR), LoadUiText(TXT_VIEW_LINE_WEIGHT)});
    header()->setSectionResizeMode(COLUMN_NAME, QHeaderView::Stretch);
    header()->setStretchLastSection(false);
    setItemDelegate(new CEditableCells(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        const int row = indexOfTopLevelItem(item);
        if (column == COLUMN_COLOUR && IsColourEditable(row))
            emit ColourRequested(row);
    });
    // itemChanged also fires for the code's own setText and setBackground calls; m_updating
    // filters those out.
    connect(this, &QTreeWidget::itemChanged, this, [this] {
        if (!m_updating)
            emit Changed();
    });
    // After a move or a delete a different row may be first, which decides which range is
    // editable, so the cells are redrawn.
    connect(this, &CListCtrlDragOrder::RowsChanged, this, [this] {
        UpdateCells();
        emit Changed();
    });
}

CPlotEntry& CGridEditPlot::EntryOf(int row)
{
    // The row must exist: its UserRole value on the name column indexes m_known.
    return m_known[size_t(topLevelItem(row)->data(COLUMN_NAME, Qt::UserRole).toULongLong())];
}

const CPlotEntry& CGridEditPlot::EntryOf(int row) const
{
    return m_known[size_t(topLevelItem(row)->data(COLUMN_NAME, Qt::UserRole).toULongLong())];
}

// A linear scan comparing targets, including their key and device.
bool CGridEditPlot::Contains(const sValueListEntry& target) const
{
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (EntryOf(row).target == target)
            return true;
    }
    return false;
}

QTreeWidgetItem* CGridEditPlot::NewRow(const CPlotEntry& entry)
{
    // The colour cell has no text; its background shows the colour.
    auto* item = new QTreeWidgetItem({RowName(entry), NumberText(entry.minimum), NumberText(entry.maximum), QString(),
                                      QString::number(entry.lineWeight)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The index is the size before the push, so the first row ever made gets 0.
    item->setData(COLUMN_NAME, Qt::UserRole, qulonglong(m_known.size()));
    m_known.push_back(entry);
    return item;
}

bool CGridEditPlot::AddEntry(const CPlotEntry& entry)
{
    if (!entry.target.value || Contains(entry.target))
        return false;
    // Adding can change the unit agreement and make a range read-only. CommitCells skips read-only
    // rows, so typed text has to be stored before that happens.
    CommitCells();
    m_updating = true;
    addTopLevelItem(NewRow(entry));
    m_updating = false;
    UpdateCells();
    emit Changed();
    return true;
}

// All-devices rows have no colour of their own and do not block one.
QRgb CGridEditPlot::FreeColour() const
{
    std::vector<QRgb> used;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (EntryOf(row).target.key != sValueListEntry::ALL_DEVICES)
            used.push_back(EntryOf(row).colour);
    }
    return FreePlotColour(used);
}

eUnitAgreement CGridEditPlot::Agreement() const
{
    std::vector<sUnitRow> rows;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const sValueListEntry& target = EntryOf(row).target;
        // Each row contributes its value's first unit, whether it covers all devices, and its
        // device only for particular-device targets.
        rows.push_back({target.value ? target.value->unit[0] : QString(), target.key == sValueListEntry::ALL_DEVICES,
                        target.key == sValueListEntry::PARTICULAR_DEVICE ? target.device : nullptr});
    }
    return UnitAgreement(rows);
}

QString CGridEditPlot::UnitLabel() const
{
    switch (Agreement()) {
    case eUnitAgreement::Common:
        return EntryOf(0).target.value->Unit();
    case eUnitAgreement::CommonVariable:
        return QStringLiteral("var");
    case eUnitAgreement::MixedVariable:
        // Both variable and fixed units: "var", the loaded "or" word, and "%".
        return QString::asprintf("var %s %%", LoadUiText(TXT_VIEW_OR).toUtf8().constData());
    case eUnitAgreement::Mixed:
        break;
    }
    // Mixed units, and any other agreement, show "%".
    return QStringLiteral("%");
}

bool CGridEditPlot::IsRangeEditable(int row) const
{
    if (m_autoscale || row < 0 || row >= topLevelItemCount())
        return false;
    // Example: three rows sharing one unit make only row 0 editable; mixed units make all three
    // editable.
    return row == 0 || !HasCommonUnit(Agreement());
}

bool CGridEditPlot::IsColourEditable(int row) const
{
    return row >= 0 && row < topLevelItemCount() && EntryOf(row).target.key != sValueListEntry::ALL_DEVICES;
}

void CGridEditPlot::SetColour(int row, QRgb colour)
{
    if (!IsColourEditable(row))
        return;
    EntryOf(row).colour = colour;
    UpdateCells();
    emit Changed();
}

void CGridEditPlot::SetAutoscale(bool autoscale)
{
    // Setting the same value again does nothing and sends no Changed.
    if (autoscale == m_autoscale)
        return;
    // What was typed so far stays in the rows while the cells are empty.
    CommitCells();
    m_autoscale = autoscale;
    UpdateCells();
    emit Changed();
}

void CGridEditPlot::CommitCells()
{
    m_updating = true;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (!IsRangeEditable(row))
            continue;
        QTreeWidgetItem* item = topLevelItem(row);
        CPlotEntry& entry = EntryOf(row);
        for (const int column : {int(COLUMN_MINIMUM), int(COLUMN_MAXIMUM)}) {
            double& stored = column == COLUMN_MINIMUM ? entry.minimum : entry.maximum;
            // A parsed number is stored; unreadable text such as "abc" is replaced by the previous
            // value.
            if (const std::optional<double> number = ParsePlotNumber(item->text(column)))
                stored = *number;
            else
                item->setText(column, NumberText(stored));
        }
    }
    m_updating = false;
}

void CGridEditPlot::UpdateCells()
{
    m_updating = true;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        const CPlotEntry& entry = EntryOf(row);
        const bool editable = IsRangeEditable(row);
        for (const int column : {int(COLUMN_MINIMUM), int(COLUMN_MAXIMUM)}) {
            item->setBackground(column, editable ? QBrush() : QBrush(kReadOnlyBackground));
            // Autoscale empties the range cells. Switching it off refills only the empty cells,
            // from values committed before.
            if (m_autoscale)
                item->setText(column, QString());
            else if (item->text(column).isEmpty())
                item->setText(column, NumberText(column == COLUMN_MINIMUM ? entry.minimum : entry.maximum));
        }
        // All-devices rows get the read-only background in the colour column; every other row
        // shows its own colour.
        item->setBackground(COLUMN_COLOUR, entry.target.key == sValueListEntry::ALL_DEVICES
                                               ? QBrush(kReadOnlyBackground)
                                               : QBrush(QColor::fromRgb(entry.colour)));
    }
    m_updating = false;
}

std::vector<CPlotEntry> CGridEditPlot::Entries()
{
    // Typed ranges are committed first, which is why this method is not const.
    CommitCells();
    std::vector<CPlotEntry> entries;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        CPlotEntry entry = EntryOf(row);
        bool ok = false;
        const int weight = topLevelItem(row)->text(COLUMN_LINE_WEIGHT).trimmed().toInt(&ok);
        // The cell text, not the stored entry, gives the weight; text that is not a number or lies
        // outside the limits becomes kMinLineWeight, so "0" or "x" gives the minimum.
        entry.lineWeight = ok && weight >= CPlotEntry::kMinLineWeight && weight <= CPlotEntry::kMaxLineWeight
                               ? weight
                               : CPlotEntry::kMinLineWeight;
        entries.push_back(entry);
    }
    return entries;
}
