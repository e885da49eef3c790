/*
 * Shows live device values in a table view. CGridValuesModel holds the rows built from a value
 * list and a device. A one-second timer refreshes the model and lets the CSV recorder write its
 * lines, and a delegate edits the value cells. An edit reaches Write through the model's writer
 * callback; Write starts a device job that names this grid, and the result comes back as a Modbus
 * result event that WriteEnded reports. While a recording runs, a new list is only remembered in
 * m_pendingList and is applied by Rebuild after StopRecording. Notifications arrive as events and
 * are handled in OnNotification, and column widths are fitted to the viewport unless the user has
 * set their own.
 */
#include "views/GridValues.h"

#include "base/Language.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "modbus/ModbusMaster.h"
#include "recording/CsvRecorder.h"
#include "recording/DlgAufzeichnen.h"
#include "recording/RecordingTexts.h"
#include "ui/WindowLists.h"
#include "views/GridColumnWidths.h"
#include "views/GridValuesModel.h"
#include "views/ValueListCatalog.h"
#include "views/ValueToolTip.h"
#include "views/ViewsTexts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

namespace {
// One beat drives both the value refresh and the recorder's Tick.
constexpr int kRefreshMs = 1000;
// Padding is added to every measured text width; the value and text columns never shrink below the
// minimum width.
constexpr int kCellPadding = 14;
constexpr int kMinimumColumnWidth = 40;

// The user settings the grid follows; defaults where the program has bound none (a grid alone).
const sSettings& GridSettings()
{
    // A function-static default, returned when the catalogue's environment has no settings bound.
    static const sSettings defaults;
    const sSettings* settings = CValueListCatalog::Instance().Environment().settings;
    return settings ? *settings : defaults;
}

// A device counts as gone when its site no longer lists it, that is when IndexOf returns a
// negative index.
bool HasLeftSite(const CDevice* device)
{
    // Called on the devices-changed broadcast, while a removed device still exists.
    return device->Site().IndexOf(device) < 0;
}

// The value cell's editor: the menu texts to choose from for menu values, a line edit otherwise.
// The editor is filled once: the refresh every second must not overwrite what the user types.
class CGridValueDelegate : public QStyledItemDelegate
{
public:
    CGridValueDelegate(const CGridValuesModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row's resolved definition decides the editor: a T_MENU16 value gets a combo box
        // filled with its menu texts, and any other value gets the default line edit.
        const CDeviceValue* resolved = m_model.Rows()[size_t(index.row())].resolved;
        if (resolved->type != T_MENU16)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* choice = new QComboBox(parent);
        choice->addItems(resolved->MenuTexts());
        return choice;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The flag is stored on the editor widget itself, so only the first call fills it; later
        // calls made for the same open editor, as the model's data changes each second, return
        // here.
        if (editor->property(kFilled).toBool())
            return;
        editor->setProperty(kFilled, true);
        // A non-editable QComboBox changes its selection only when the text matches one of its
        // items.
        if (auto* choice = qobject_cast<QComboBox*>(editor))
            choice->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* choice = qobject_cast<QComboBox*>(editor))
            model->setData(index, choice->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    static constexpr const char* kFilled = "kalmedaFilled";
    const CGridValuesModel& m_model;
};
} // namespace

CGridValues::CGridValues(QWidget* parent)
    : QTableView(parent)
    , m_model(new CGridValuesModel(this))
    , m_recorder(std::make_unique<CCsvRecorder>())
{
    setModel(m_model);
    // The delegate is set on the value column only, and it reads the rows of the same model.
    setItemDelegateForColumn(COLUMN_VALUE, new CGridValueDelegate(*m_model, this));
    // The model calls back with a row and the typed text; the result of Write is handed back to
    // the model.
    m_model->SetWriter([this](int row, const QString& text) { return Write(row, text); });

    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double click, the edit key or any key typed in the cell.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_widths = new CGridColumnWidths(this, QStringLiteral("QTableView { gridline-color: rgb(222, 222, 222); }"));

    ApplyColumnVisibility();
    // The refresh runs from construction on, whether or not a recording is active.
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CGridValues::Tick);
    m_timer.start();
}

CGridValues::~CGridValues() = default;

void CGridValues::SetList(CDevice* device, const sValueList* list)
{
    // The device and list are stored even while recording, so the deferred Rebuild uses the latest
    // ones.
    m_device = device;
    m_list = list;
    if (IsRecording()) {
        // The recorded columns must keep matching the file's header lines.
        m_pendingList = true;
        return;
    }
    Rebuild();
}

QString CGridValues::Title() const
{
    // Before any list has been shown the title is empty. With several devices, or with no device,
    // it is the list title alone; otherwise it is "Name: title".
    if (!m_hasShownList)
        return QString();
    const QString title = m_shown.DisplayTitle();
    return m_shownSeveral || !m_shownDevice ? title : m_shownDevice->Name() + QStringLiteral(": ") + title;
}

int CGridValues::RowCount() const
{
    return m_model->rowCount();
}

void CGridValues::ApplyColumnWidths()
{
    // Forgets the user's widths and fits the columns again.
    m_widths->Reset();
    FitColumns();
}

bool CGridValues::IsRecording() const
{
    return m_recorder->IsRecording();
}

int CGridValues::ElapsedSeconds() const
{
    return IsRecording() ? m_recorder->ElapsedSeconds() : 0;
}

QString CGridValues::DurationText() const
{
    return FormatText(LoadUiText(TXT_REC_DURATION), CCsvRecorder::DurationText(ElapsedSeconds()));
}

bool CGridValues::StartRecording()
{
    // A second start is refused, and so is a grid without rows, because the dialog needs a device
    // to take the name from.
    if (IsRecording() || RowCount() == 0)
        return false;
    const std::vector<sGridRow>& rows = m_model->Rows();
    // Without a window device, as with lists of several devices, the first row's device names the
    // file; rows.front() exists because RowCount was checked above.
    const CDevice* namingDevice = m_shownDevice ? m_shownDevice : rows.front().device;
    CDlgAufzeichnen dialog(namingDevice->Name(), m_interval, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The chosen interval is kept and offered again by the next dialog.
    m_interval = dialog.Interval();

    std::vector<CCsvRecorder::sColumn> columns;
    columns.reserve(rows.size());
    // One recorder column per row, in row order, each with the model's handle for that row's
    // device.
    for (const sGridRow& row : rows)
        columns.push_back({row.device, row.value, m_model->Handle(row.device)});
    const sSettings& settings = GridSettings();
    CCsvRecorder::sFormat format;
    format.separator = settings.CsvSeparator();
    format.decimalMark = settings.CsvDecimalMark();
    format.codePage = CCsvRecorder::CodePageFor(CLanguage::Instance().Current());
    if (!m_recorder->Start(dialog.FilePath(), m_interval, std::move(columns), format)) {
        ShowMessage(FormatText(LoadUiText(TXT_CANNOT_OPEN_FILE), dialog.FilePath()));
        return false;
    }
    // The first line is due a whole interval after the start, not at the timer's next beat.
    m_timer.start();
    emit RecordingChanged(true);
    return true;
}

void CGridValues::StopRecording()
{
    if (!IsRecording())
        return;
    m_recorder->Stop();
    emit RecordingChanged(false);
    // A list set during the recording is applied now.
    if (m_pendingList) {
        m_pendingList = false;
        Rebuild();
    }
}

bool CGridValues::AskStopRecording()
{
    if (!IsRecording())
        return true;
    // Any answer other than Yes keeps the recording running and returns false, which the
    // notification handlers turn into a veto.
    if (ShowMessage(FormatText(LoadUiText(TXT_REC_ASK_STOP), m_recorder->FilePath()), eMsgButtons::YesNo)
        != eMsgAnswer::Yes)
        return false;
    StopRecording();
    return true;
}

QString CGridValues::ToolTipAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return QString();
    const int row = index.row();
    // A parameter that is not editable shows the read-only tip over its value cell.
    if (index.column() == COLUMN_VALUE && m_model->IsParameter(row) && !m_model->IsEditable(row))
        return LoadUiText(TXT_VIEW_GRID_READ_ONLY);
    // The coordinate tip appears only within kToolTipZone pixels of the cell's left edge, and only
    // when tooltips are enabled in the settings.
    if (index.column() != COLUMN_COORDINATE || point.x() - visualRect(index).left() >= kToolTipZone
        || !GridSettings().tooltips)
        return QString();
    const sGridRow& gridRow = m_model->Rows()[size_t(row)];
    return ValueToolTipText(gridRow.device->ConversionDevice(), *gridRow.resolved, m_model->UnitText(row));
}

bool CGridValues::event(QEvent* event)
{
    // Notifications are delivered as custom events and consumed here.
    if (event->type() == CNotificationEvent::EventType()) {
        OnNotification(static_cast<CNotificationEvent*>(event)->Notification());
        return true;
    }
    // Write results carry the cookie given to WriteValue in Write.
    if (event->type() == UM_MODBUS_RESULT) {
        const auto* result = static_cast<CModbusResultEvent*>(event);
        WriteEnded(result->Cookie(), result->Status());
        return true;
    }
    return QTableView::event(event);
}

bool CGridValues::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        // The event is consumed even with no text, so the base class shows no item tooltip of its
        // own.
        if (text.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // Beside the cell; Qt moves a tooltip up when it would leave the screen.
        const QRect cell = visualRect(indexAt(help->pos()));
        // Multi-line text is HTML-escaped and wrapped in pre, so its line breaks and spacing
        // survive rich-text display; single-line text is shown plain.
        const QString shown = text.contains(u'\n') ? QStringLiteral("<pre>") + text.toHtmlEscaped() + QStringLiteral("</pre>")
                                                   : text;
        // Passing the cell rectangle keeps the tip shown only while the mouse stays inside that
        // cell.
        QToolTip::showText(viewport()->mapToGlobal(cell.topRight()), shown, viewport(), cell);
        return true;
    }
    // On a resize the columns are fitted again, unless the user has set widths.
    if (event->type() == QEvent::Resize && !m_widths->UserWidths())
        FitColumns();
    return QTableView::viewportEvent(event);
}

void CGridValues::OnNotification(sNotification& notification)
{
    switch (notification.kind) {
    case eNotification::QueryClose:
        if (!AskStopRecording())
            notification.veto = true;
        break;
    case eNotification::QueryDeleteDevice:
        // Deleting a device asks only when the running recording reads from that device.
        if (IsRecording() && m_recorder->UsesDevice(static_cast<const CDevice*>(notification.subject))
            && !AskStopRecording())
            notification.veto = true;
        break;
    case eNotification::DevicesChanged:
        DevicesChanged();
        break;
    case eNotification::ListChanging: {
        // Keep no pointer to a list the catalogue is about to free.
        const auto* change = static_cast<const sListChange*>(notification.subject);
        // The list is replaced only when it is the grid's own list; SetList defers the rebuild
        // while a recording runs.
        if (change && m_list && m_list == change->oldList)
            SetList(m_device, change->newList);
        break;
    }
    case eNotification::SettingsChanged:
        ApplyColumnVisibility();
        viewport()->update();
        break;
    case eNotification::MatrixVersionChanged: {
        // Rows of the device resolve their definitions and ranges anew (recorded rows stay as
        // they are until the stop).
        const std::vector<sGridRow>& rows = m_model->Rows();
        // Triggered only when a row belongs to the device whose version changed; SetList with the
        // same list rebuilds the rows, or defers that while recording.
        if (std::any_of(rows.begin(), rows.end(), [&](const sGridRow& row) { return row.device == notification.subject; }))
            SetList(m_device, m_list);
        break;
    }
    case eNotification::LanguageChanged:
        // Texts are redrawn and widths refitted before the title is emitted again.
        m_model->RedrawAll();
        if (!m_widths->UserWidths())
            FitColumns();
        emit TitleChanged(Title());
        break;
    case eNotification::LoginChanged:
        // Editable cells and their colours follow the level; the screen sets the list again for
        // the values an Expert sees.
        m_model->RedrawAll();
        break;
    default:
        break;
    }
}

void CGridValues::Tick()
{
    // Values are refreshed first, then the recorder gets its beat.
    RefreshValues();
    m_recorder->Tick();
}

void CGridValues::RefreshValues()
{
    m_model->Refresh();
    // Only the value and unit cells are painted again, and painting converts them: so only the
    // rows on the screen are converted, the others when they come into view.
    if (isVisible() && RowCount() > 0) {
        // The rectangle spans from the value column to the end of the unit column. min and abs
        // cover the case where the unit column sits left of the value column: with left 300 and
        // right 200, the area runs from x 200 and is 100 wide.
        const int left = columnViewportPosition(COLUMN_VALUE);
        const int right = columnViewportPosition(COLUMN_UNIT) + columnWidth(COLUMN_UNIT);
        viewport()->update(QRect(std::min(left, right), 0, std::abs(right - left), viewport()->height()));
    }
}

void CGridValues::Rebuild()
{
    // Between two lists of the selected device the same value stays the first visible row.
    QString keptMacro;
    // rowAt(0) is the row at the top of the viewport, or -1 when there are no rows.
    const int top = rowAt(0);
    // The scroll position is kept only when both the shown list and the new list are of the
    // selected-device kind.
    if (m_hasShownList && m_shown.kind == KIND_SELECTED_DEVICE && m_list && m_list->kind == KIND_SELECTED_DEVICE
        && top >= 0)
        keptMacro = m_model->Rows()[size_t(top)].value->macro;

    // A null list leaves the model with no rows.
    m_model->SetRows(m_list ? BuildGridRows(*m_list, m_device) : std::vector<sGridRow>());
    m_hasShownList = m_list != nullptr;
    m_shownDevice = m_device;
    m_shownSeveral = m_list && m_list->ShowsSeveralDevices();
    // Only the kind and the three titles are copied into m_shown; Title reads them through
    // DisplayTitle.
    m_shown = sValueList();
    if (m_list) {
        m_shown.kind = m_list->kind;
        m_shown.title = m_list->title;
        m_shown.titleDe = m_list->titleDe;
        m_shown.titleRu = m_list->titleRu;
    }
    ApplyColumnVisibility();

    if (!keptMacro.isEmpty()) {
        executeDelayedItemsLayout(); // scrolling needs the new rows laid out
        const std::vector<sGridRow>& rows = m_model->Rows();
        const auto kept = std::find_if(rows.begin(), rows.end(), [&](const sGridRow& row) {
            // A match must be a selected-device row with the same macro; if none exists, the view
            // keeps the scroll position Qt gives it.
            return row.selectedDeviceKey && row.value->macro == keptMacro;
        });
        if (kept != rows.end())
            scrollTo(m_model->index(int(kept - rows.begin()), COLUMN_COORDINATE), QAbstractItemView::PositionAtTop);
    }
    emit TitleChanged(Title());
}

void CGridValues::DevicesChanged()
{
    // Pointers to devices that are leaving are cleared, so the title and a later Rebuild never use
    // them.
    if (m_device && HasLeftSite(m_device))
        m_device = nullptr;
    // The title names the window's device, which need not be one of a recording's rows.
    if (m_shownDevice && HasLeftSite(m_shownDevice))
        m_shownDevice = nullptr;
    const std::vector<sGridRow>& rows = m_model->Rows();
    // If any row reads from a leaving device, the recording stops here, while that device still
    // exists.
    const bool rowLeft = std::any_of(rows.begin(), rows.end(), [](const sGridRow& row) { return HasLeftSite(row.device); });
    // A recording never reads from a device that is going: the file is closed first.
    if (rowLeft)
        StopRecording();
    // When the recording continues, all its devices are still present; the rebuild is deferred,
    // and only the names and the title are refreshed.
    if (IsRecording()) {
        m_pendingList = true;
        m_model->RedrawAll(); // device names
        emit TitleChanged(Title());
        return;
    }
    // A rebuild is done now, so any deferred one is covered by it.
    m_pendingList = false;
    Rebuild();
}

void CGridValues::ApplyColumnVisibility()
{
    // The device column is shown only for lists of several devices; the address column follows the
    // Modbus column setting.
    setColumnHidden(COLUMN_DEVICE, !m_shownSeveral);
    setColumnHidden(COLUMN_ADDRESS, !GridSettings().modbusColumn);
    if (!m_widths->UserWidths())
        FitColumns();
}

void CGridValues::FitColumns()
{
    m_widths->SetFitting(true);
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    const auto headerWidth = [&](int column) {
        return headerMetrics.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) + kCellPadding;
    };
    // The coordinate and unit widths are the larger of the heading and a sample text, plus
    // padding; the address column is at least as wide as both.
    const int coordinate = std::max(headerWidth(COLUMN_COORDINATE), metrics.horizontalAdvance(QStringLiteral("AA-999")) + kCellPadding);
    const int unit = std::max(headerWidth(COLUMN_UNIT), metrics.horizontalAdvance(QStringLiteral("m3/h (b)")) + kCellPadding);
    const int address = std::max({headerWidth(COLUMN_ADDRESS), coordinate, unit});
    int device = headerWidth(COLUMN_DEVICE);
    // The device column fits the longest device name among the rows.
    for (const sGridRow& row : m_model->Rows())
        device = std::max(device, metrics.horizontalAdvance(row.device->Name()) + kCellPadding);

    int fixed = coordinate + unit;
    if (!isColumnHidden(COLUMN_DEVICE))
        fixed += device;
    if (!isColumnHidden(COLUMN_ADDRESS))
        fixed += address;
    // The width left after the fixed columns goes one third to the value column and two thirds to
    // the text column, each at least 40. For example, a viewport of 700 with 250 fixed leaves 450:
    // value 150, text 300. If the fixed columns are wider than the viewport, both get 40 and the
    // table scrolls horizontally.
    const int left = std::max(0, viewport()->width() - fixed);
    const int value = std::max(kMinimumColumnWidth, left / 3);
    const int text = std::max(kMinimumColumnWidth, left - left / 3);

    // Hidden columns get a width too, so they already fit when they are shown.
    setColumnWidth(COLUMN_DEVICE, device);
    setColumnWidth(COLUMN_COORDINATE, coordinate);
    setColumnWidth(COLUMN_TEXT, text);
    setColumnWidth(COLUMN_VALUE, value);
    setColumnWidth(COLUMN_UNIT, unit);
    setColumnWidth(COLUMN_ADDRESS, address);
    m_widths->SetFitting(false);
}

bool CGridValues::Write(int row, const QString& text)
{
    const sGridRow& gridRow = m_model->Rows()[size_t(row)];
    // Each write gets the next cookie, which later picks its entry in m_pendingWrites.
    const qintptr cookie = ++m_lastWrite;
    // The job names the grid, so that a failed or refused write comes back here to be reported.
    if (!gridRow.device->WriteValue(gridRow.value, text, m_model->Handle(gridRow.device), true, this, cookie))
        return false;
    // The value text and device name are stored when the write starts, so the message can still
    // name them after the rows have changed.
    m_pendingWrites[cookie] = {gridRow.resolved->Text(), gridRow.device->Name()};
    return true;
}

void CGridValues::WriteEnded(qintptr cookie, int status)
{
    const auto found = m_pendingWrites.find(cookie);
    // A result without a pending entry is ignored.
    if (found == m_pendingWrites.end())
        return;
    const sPendingWrite write = found->second;
    m_pendingWrites.erase(found);
    // Only failed and refused jobs are reported; any other status just removes the entry.
    if (status == MB_JOB_FAILED || status == MB_JOB_REJECTED)
        ShowMessage(FormatText(LoadUiText(status == MB_JOB_FAILED ? TXT_VIEW_WRITE_FAILED : TXT_VIEW_WRITE_REFUSED),
                               write.valueText, write.deviceName));
}
