/*
 * Shared table for the error and status screens. A timer in the base class calls Refresh every
 * kRefreshMs. Refresh collects the shown devices and the lookup texts, asks the subclass's
 * BuildRows for rows and writes them into reused cells. Row icons go through the subclass's
 * IconIndex into the three icons passed to the base constructor. Column widths fit the viewport on
 * every resize until CGridColumnWidths reports that the user has dragged a border.
 */
#include "views/GridBits.h"

#include "base/Language.h"
#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/BitTables.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCatalog.h"
#include "ui/MainFrame.h"
#include "ui/Skin.h"
#include "views/GridColumnWidths.h"
#include "views/ViewsTexts.h"

#include <QHeaderView>

namespace {
const QColor kCellText(51, 63, 72);
const QColor kAlarmText(255, 0, 0);
const QColor kPlainText(0, 0, 0);
const QColor kReplayedBackground(253, 128, 128);
const QColor kCellBackground(255, 255, 255);

// TONE_NORMAL, and any tone not listed here, uses the normal cell text colour.
QColor TextColour(sStatusRow::eTone tone)
{
    switch (tone) {
    case sStatusRow::TONE_ALARM:
        return kAlarmText;
    case sStatusRow::TONE_PLAIN:
        return kPlainText;
    case sStatusRow::TONE_NORMAL:
        break;
    }
    return kCellText;
}

// Cells are created the first time a row is shown and reused afterwards. They are only enabled, so
// they can be neither selected nor edited.
QTableWidgetItem* CellAt(QTableWidget& table, int row, int column)
{
    QTableWidgetItem* item = table.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        table.setItem(row, column, item);
    }
    return item;
}

// One source per device, in device order, taken from error bits or from status bits.
std::vector<sStatusSource> Sources(const std::vector<const CDevice*>& devices, bool errors)
{
    std::vector<sStatusSource> sources;
    for (const CDevice* device : devices)
        sources.push_back(errors ? sStatusSource::ErrorsOf(*device) : sStatusSource::StatusOf(*device));
    return sources;
}
} // namespace

CGridBits::CGridBits(CSite* site, std::array<QIcon, 3> icons, QWidget* parent)
    : QTableWidget(0, COLUMN_COUNT, parent)
    , m_site(site)
    , m_icons(std::move(icons))
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    // CGridColumnWidths makes itself a child of this grid, so the grid's lifetime governs it.
    m_widths = new CGridColumnWidths(this, QStringLiteral("QTableWidget { gridline-color: rgb(222, 222, 222); background: white; }"));
    SetHeaderTexts();

    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CGridBits::Refresh);
    // The first timeout comes only after the constructor, so the pure virtual BuildRows is never
    // reached from the base constructor. Rows appear after one interval unless Refresh is called
    // earlier.
    m_timer.start();
}

void CGridBits::SetHeaderTexts()
{
    setHorizontalHeaderLabels({LoadUiText(TXT_DEVICE_NAME), LoadUiText(TXT_VIEW_MESSAGE)});
}

std::vector<const CDevice*> CGridBits::ShownDevices() const
{
    // The main window's all-devices selection, when set, shows that single device. Otherwise every
    // site device is shown in index order, and none without a site.
    const auto* frame = qobject_cast<const CMainFrame*>(window());
    if (frame && frame->AllDevicesSelection())
        return {frame->AllDevicesSelection()};
    std::vector<const CDevice*> devices;
    for (int index = 0; m_site && index < m_site->DeviceCount(); ++index)
        devices.push_back(m_site->Device(index));
    return devices;
}

void CGridBits::Refresh()
{
    const bool expert = m_site && m_site->LoginLevel() == LEVEL_EXPERT;
    const int language = CLanguage::Instance().Current();
    const CMatrixCatalog* catalog = m_site ? &m_site->Catalog() : nullptr;
    sStatusTexts texts;
    // catalog is null without a site, but both grids then return no rows before any bit text is
    // looked up.
    texts.bitText = [catalog, language](const QString& macro) {
        return catalog->Languages().LookupOrKey(macro, language, CLanguageTable::KIND_DESCRIPTION);
    };
    texts.communicationError = LoadUiText(TXT_VIEW_COMMUNICATION_ERROR);
    texts.noErrors = LoadUiText(TXT_VIEW_NO_ERRORS);

    m_rows = BuildRows(ShownDevices(), texts, expert);
    // Rows are reused; surplus rows go at the end.
    setRowCount(int(m_rows.size()));
    for (size_t row = 0; row < m_rows.size(); ++row)
        ShowRow(int(row), m_rows[row]);
}

void CGridBits::ShowRow(int row, const sStatusRow& content)
{
    QTableWidgetItem* device = CellAt(*this, row, COLUMN_DEVICE);
    device->setText(content.device);
    device->setForeground(kCellText);
    device->setBackground(content.replayed ? kReplayedBackground : kCellBackground);

    QTableWidgetItem* message = CellAt(*this, row, COLUMN_MESSAGE);
    message->setText(content.text);
    message->setForeground(TextColour(content.tone));
    // -1 from IconIndex clears the icon; any other index selects one of the three icons.
    const int icon = IconIndex(content.icon);
    message->setIcon(icon >= 0 ? m_icons[size_t(icon)] : QIcon());
}

void CGridBits::FitColumns()
{
    m_widths->SetFitting(true);
    setColumnWidth(COLUMN_DEVICE, kDeviceColumnWidth);
    // The message column takes the rest of the viewport, but never less than 160: a viewport of
    // 600 gives 440, one of 250 gives 160. Fitting is switched on around the two calls, so these
    // resizes are not taken for the user's.
    setColumnWidth(COLUMN_MESSAGE, std::max(kDeviceColumnWidth, viewport()->width() - kDeviceColumnWidth));
    m_widths->SetFitting(false);
}

bool CGridBits::UserWidths() const
{
    return m_widths->UserWidths();
}

bool CGridBits::viewportEvent(QEvent* event)
{
    // Every viewport resize refits the columns until the user has set widths.
    if (event->type() == QEvent::Resize && !m_widths->UserWidths())
        FitColumns();
    return QTableWidget::viewportEvent(event);
}

// Icon positions: 0 error, 1 empty, 2 no connection, matching IconIndex below.
CGridErrors::CGridErrors(CSite* site, QWidget* parent)
    : CGridBits(site, {Skin::Icon(QStringLiteral("state_error")), QIcon(), Skin::Icon(QStringLiteral("state_noconnection"))},
                parent)
{
}

std::vector<sStatusRow> CGridErrors::BuildRows(const std::vector<const CDevice*>& devices, const sStatusTexts& texts,
                                               bool expert) const
{
    if (!Site())
        return {};
    return ErrorRows(Sources(devices, true), Site()->Catalog().ErrorBits(), expert, texts);
}

int CGridErrors::IconIndex(sStatusRow::eIcon icon) const
{
    // Only error and communication icons appear here, so position 1 is never used.
    return icon == sStatusRow::ICON_ERROR ? 0 : icon == sStatusRow::ICON_COMMUNICATION ? 2 : -1;
}

// Icon positions: 0 no connection, 1 bit set, 2 bit clear.
CGridStatus::CGridStatus(CSite* site, QWidget* parent)
    : CGridBits(site, {Skin::Icon(QStringLiteral("state_noconnection")), Skin::Icon(QStringLiteral("status_bit_set")),
                       Skin::Icon(QStringLiteral("status_bit_clear"))},
                parent)
{
}

std::vector<sStatusRow> CGridStatus::BuildRows(const std::vector<const CDevice*>& devices, const sStatusTexts& texts,
                                               bool expert) const
{
    if (!Site())
        return {};
    return StatusRows(Sources(devices, false), Site()->Catalog().StatusBits(), expert, texts);
}

int CGridStatus::IconIndex(sStatusRow::eIcon icon) const
{
    return icon == sStatusRow::ICON_COMMUNICATION ? 0
         : icon == sStatusRow::ICON_BIT_SET       ? 1
         : icon == sStatusRow::ICON_BIT_CLEAR     ? 2
                                                  : -1;
}
