/*
 * Builds the value grid's rows from a list and serves them to a Qt table view. BuildGridRows
 * expands each list entry into rows for one or more devices. SetRows takes those rows and
 * subscribes their registers for polling, using one CMbId handle per device. data() reads the
 * value and unit texts through Texts(), a cache keyed by a generation number: Refresh bumps the
 * generation, so each tick converts only the rows a view asks for again. Edits arrive in setData
 * and go to the writer callback that the owner installs.
 */
#include "views/GridValuesModel.h"

#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Device.h"
#include "devices/PolledRegisters.h"
#include "devices/Site.h"
#include "devices/ValueUnits.h"
#include "matrix/DeviceValue.h"
#include "modbus/MbId.h"
#include "views/GridValues.h"
#include "views/ValueFilter.h"
#include "views/ViewsTexts.h"

#include <QColor>

namespace {
// Background of a parameter's value cell: this colour when the login allows writing it,
// kReadOnlyColour otherwise.
const QColor kEditableColour(255, 255, 255);
const QColor kReadOnlyColour(255, 153, 153);

// Visibility is judged with the login level of the row's own device's site; a null resolved
// definition means the device does not show the value, and no row is added.
void AddRow(std::vector<sGridRow>& rows, CDevice* device, CDeviceValue* value, bool selectedDeviceKey)
{
    const bool expert = device->Site().LoginLevel() == LEVEL_EXPERT;
    if (CDeviceValue* resolved = sValueFilter::Visible(value, *device, expert))
        rows.push_back({device, value, resolved, selectedDeviceKey});
}
} // namespace

std::vector<sGridRow> BuildGridRows(const sValueList& list, CDevice* shownDevice)
{
    std::vector<sGridRow> rows;
    for (const sValueListEntry& entry : list.entries) {
        // Entries without a definition give no row.
        if (!entry.value)
            continue;
        switch (entry.key) {
        // Without a shown device this key gives nothing, as ALL_DEVICES does below.
        case sValueListEntry::SELECTED_DEVICE:
            if (shownDevice)
                AddRow(rows, shownDevice, entry.value, true);
            break;
        case sValueListEntry::ALL_DEVICES:
            // One row per device of the shown device's site, in index order: a site of three
            // devices gives up to three rows, each filtered by AddRow.
            if (shownDevice) {
                const CSite& site = shownDevice->Site();
                for (int index = 0; index < site.DeviceCount(); ++index)
                    AddRow(rows, site.Device(index), entry.value, false);
            }
            break;
        case sValueListEntry::PARTICULAR_DEVICE:
            // Independent of the shown device, so it also gives rows when shownDevice is nullptr.
            if (entry.device)
                AddRow(rows, entry.device, entry.value, false);
            break;
        }
    }
    return rows;
}

CGridValuesModel::CGridValuesModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

CGridValuesModel::~CGridValuesModel() = default;

void CGridValuesModel::SetRows(std::vector<sGridRow> rows)
{
    // Subscribes before the reset: every row's device gets one shared handle holding all its rows'
    // ranges, which Texts relies on, since it dereferences Handle without a null check.
    std::map<const CDevice*, std::unique_ptr<CMbId>> handles;
    for (const sGridRow& row : rows) {
        std::unique_ptr<CMbId>& handle = handles[row.device];
        if (!handle)
            handle = std::make_unique<CMbId>();
        row.device->AddValueRanges(*handle, row.value);
    }
    beginResetModel();
    m_rows = std::move(rows);
    // Generation 0 never equals m_generation, which starts at 1 and only grows, so each row is
    // converted on its first request.
    m_texts.assign(m_rows.size(), sTexts());
    m_handles.swap(handles);
    endResetModel();
    // handles (now the old subscriptions) end here, after the new ones took their ranges.
}

const CMbId* CGridValuesModel::Handle(const CDevice* device) const
{
    const auto found = m_handles.find(device);
    return found == m_handles.end() ? nullptr : found->second.get();
}

void CGridValuesModel::Refresh()
{
    // Emits nothing; the texts are converted again only when a view next calls data for them.
    ++m_generation;
}

void CGridValuesModel::Invalidate(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Generation 0 forces a new conversion; dataChanged covers the value and unit columns, so the
    // view asks again.
    m_texts[size_t(row)].generation = 0;
    emit dataChanged(index(row, CGridValues::COLUMN_VALUE), index(row, CGridValues::COLUMN_UNIT));
}

bool CGridValuesModel::IsParameter(int row) const
{
    const CDeviceValue* resolved = m_rows[size_t(row)].resolved;
    return resolved->access != ACCESS_ANZEIGEWERT && !resolved->IsHeading();
}

bool CGridValuesModel::IsEditable(int row) const
{
    // Uses the login level of the row's device's site, so every row is judged by its own site.
    return IsParameter(row) && m_rows[size_t(row)].device->Site().LoginLevel() >= LEVEL_CONFIGURATOR;
}

QString CGridValuesModel::UnitText(int row) const
{
    return Texts(row).unit;
}

void CGridValuesModel::RedrawAll()
{
    emit headerDataChanged(Qt::Horizontal, 0, CGridValues::COLUMN_COUNT - 1);
    // Skipped on an empty table, where index(-1, ...) would not be a valid range.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, CGridValues::COLUMN_COUNT - 1));
}

const CGridValuesModel::sTexts& CGridValuesModel::Texts(int row) const
{
    // The cache is mutable, so this const method can fill it.
    sTexts& texts = m_texts[size_t(row)];
    if (texts.generation != m_generation) {
        const sGridRow& gridRow = m_rows[size_t(row)];
        // The value text uses the list entry's definition, while the unit text uses the resolved
        // definition.
        const CPolledRegisters registers(*gridRow.device, *Handle(gridRow.device));
        const sConversionDevice conversion = gridRow.device->ConversionDevice();
        texts.value = DisplayText(conversion, gridRow.value, registers, sOutputForm::Screen());
        texts.unit = DisplayUnit(conversion, gridRow.resolved, registers);
        texts.generation = m_generation;
    }
    return texts;
}

int CGridValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CGridValuesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CGridValues::COLUMN_COUNT;
}

QVariant CGridValuesModel::data(const QModelIndex& index, int role) const
{
    // A stale index past the rows (for example, right after SetRows) yields an empty variant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const sGridRow& row = m_rows[size_t(index.row())];
    const int column = index.column();
    // Display and edit give the same text, so an editor opens on the shown value.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (column) {
        case CGridValues::COLUMN_DEVICE:
            return row.device->Name();
        case CGridValues::COLUMN_COORDINATE:
            return row.resolved->CoordinateText();
        case CGridValues::COLUMN_TEXT:
            return row.resolved->Text();
        case CGridValues::COLUMN_VALUE:
            return Texts(index.row()).value;
        case CGridValues::COLUMN_UNIT:
            return Texts(index.row()).unit;
        case CGridValues::COLUMN_ADDRESS:
            return QString::number(row.resolved->registerNumber);
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && (column == CGridValues::COLUMN_VALUE || column == CGridValues::COLUMN_ADDRESS))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Only parameter value cells are coloured; display values and headings keep the view's
    // background.
    if (role == Qt::BackgroundRole && column == CGridValues::COLUMN_VALUE && IsParameter(index.row()))
        return IsEditable(index.row()) ? kEditableColour : kReadOnlyColour;
    return {};
}

QVariant CGridValuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header and any other role are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case CGridValues::COLUMN_DEVICE:
        return LoadUiText(TXT_DEVICE_NAME);
    case CGridValues::COLUMN_COORDINATE:
        return LoadUiText(TXT_VIEW_COORDINATE);
    case CGridValues::COLUMN_TEXT:
        return LoadUiText(TXT_VIEW_TEXT);
    case CGridValues::COLUMN_VALUE:
        return LoadUiText(TXT_VIEW_VALUE);
    case CGridValues::COLUMN_UNIT:
        return LoadUiText(TXT_VIEW_UNIT);
    case CGridValues::COLUMN_ADDRESS:
        return LoadUiText(TXT_VIEW_MODBUS_ADDRESS);
    default:
        return {};
    }
}

Qt::ItemFlags CGridValuesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the value column of an editable row can be edited.
    if (index.column() == CGridValues::COLUMN_VALUE && IsEditable(index.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CGridValuesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Refused without a writer, which leaves the view unable to change anything.
    if (role != Qt::EditRole || index.column() != CGridValues::COLUMN_VALUE || !IsEditable(index.row()) || !m_writer)
        return false;
    if (m_writer(index.row(), value.toString()))
        return true;
    // A text that does not convert: the cell shows the current value again.
    Invalidate(index.row());
    return false;
}
