/*
 * Shows one of three kinds of rows in a single table: the device history, the Modbus log with each
 * device's statistics text above it, or an archive that a CArchiveReader reads in the background.
 * Each Show method first cancels a running read and clears m_listing, then sets new columns with
 * SetColumns and fills rows with AddRow; ShowRows hides the centred box and emits ContentChanged.
 * An archive takes two steps: ShowArchive starts the reader and shows the progress box, the
 * reader's Progress signal updates that box, and OnReadFinished turns the read data into a
 * listing, fills the table and sets the note line. m_device is set for the length of a read and
 * cleared whenever the read ends or is cancelled.
 */
#include "views/GridLogs.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/Site.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueTime.h"
#include "modbus/ModbusLog.h"
#include "views/LogsTexts.h"
#include "views/ValueFilter.h"
#include "views/ViewsTexts.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Pixel widths for the history and Modbus columns; an archive takes its widths from the listing
// instead.
constexpr int kTimeWidth = 150;
constexpr int kDeviceWidth = 120;
constexpr int kUserWidth = 150;
constexpr int kTextWidth = 500;

// The UTC offset of the local zone at that instant is added before formatting, so UnixTimeText
// receives local seconds: with an offset of 3600, the value 0 is formatted as 3600.
QString LocalTimeText(qint64 secondsSince1970)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    return UnixTimeText(secondsSince1970 + time.offsetFromUtc(), false);
}
} // namespace

CGridLogs::CGridLogs(QWidget* parent)
    : QWidget(parent)
    , m_statistics(new QLabel(this))
    , m_note(new QLabel(this))
    , m_table(new QTableWidget(this))
    , m_box(new QLabel(this))
    , m_reader(new CArchiveReader(this))
{
    // The statistics stay selectable so they can be copied; they are hidden until
    // ShowModbusMessages has figures to show.
    m_statistics->setWordWrap(true);
    m_statistics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statistics->hide();
    m_note->setWordWrap(true);
    // The note is shown in red, and only when a read that produced rows had a problem.
    m_note->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_note->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The box is framed, centred and wrapped, and stays hidden until ShowBox.
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setFrameShape(QFrame::Box);
    m_box->setMargin(16);
    m_box->setWordWrap(true);
    m_box->setMinimumWidth(260);
    m_box->hide();

    // The box sits in the middle of the grid area, over it.
    auto* area = new QGridLayout;
    // The table and the box share cell 0,0, so the box lies over the table instead of pushing it
    // aside.
    area->addWidget(m_table, 0, 0);
    area->addWidget(m_box, 0, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_statistics);
    layout->addWidget(m_note);
    layout->addLayout(area, 1);

    // The progress text is the reading text followed by "... N %", for example "... 40 %".
    connect(m_reader, &CArchiveReader::Progress, this, [this](int percent) {
        ShowBox(LoadUiText(TXT_VIEW_READING_DATA) + QStringLiteral("... %1 %").arg(percent));
    });
    connect(m_reader, &CArchiveReader::Finished, this, &CGridLogs::OnReadFinished);
}

void CGridLogs::SetColumns(const QStringList& titles, const QList<int>& widths)
{
    // clear() also drops the header items. Passing empty lists leaves a table with no columns, and
    // any column beyond the widths list keeps its default width.
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(int(titles.size()));
    m_table->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < widths.size(); ++i)
        m_table->setColumnWidth(i, widths[i]);
}

void CGridLogs::AddRow(const QStringList& cells)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // Cells beyond the column count are dropped. A missing cell has no item, and Report writes
    // empty text for it.
    for (int column = 0; column < cells.size() && column < m_table->columnCount(); ++column)
        m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

void CGridLogs::ShowBox(const QString& text)
{
    m_box->setText(text);
    m_box->show();
    // raise() keeps the box above the table it shares its grid cell with.
    m_box->raise();
}

void CGridLogs::ShowRows()
{
    // Showing the table again undoes the hide() done by AskForRefresh.
    m_box->hide();
    m_table->show();
    emit ContentChanged();
}

void CGridLogs::ShowHistory(const std::vector<sDeviceHistEntry>& entries)
{
    // The cancel comes first so that a read still running cannot fill the table later; clearing
    // m_listing makes Report and UpdateArchiveTitles treat this as a program log.
    CancelReading();
    m_listing = {};
    m_statistics->hide();
    m_note->hide();
    SetColumns({LoadUiText(TXT_TIME_WORD), LoadUiText(TXT_DEVICE_NAME), LoadUiText(TXT_VIEW_USER), LoadUiText(TXT_VIEW_EVENT)},
               {kTimeWidth, kDeviceWidth, kUserWidth, kTextWidth});
    // Repainting is switched off while the table is filled row by row, then switched back on.
    m_table->setUpdatesEnabled(false);
    for (const sDeviceHistEntry& entry : entries)
        AddRow({entry.time, entry.device, entry.op, entry.msg});
    m_table->setUpdatesEnabled(true);
    ShowRows();
}

void CGridLogs::ShowModbusMessages(const CSite* site)
{
    CancelReading();
    m_listing = {};
    m_note->hide();
    QStringList figures;
    // With a null site the loop does not run, figures stays empty and the statistics label is
    // hidden.
    for (int i = 0; site && i < site->DeviceCount(); ++i) {
        CDevice* device = site->Device(i);
        figures.append(device->Name() + QStringLiteral(": ") + device->Master().Reporter().Statistics().Snapshot().Text());
    }
    m_statistics->setText(LoadUiText(TXT_LOGS_COMMUNICATION) + u'\n' + figures.join(u'\n'));
    m_statistics->setVisible(!figures.isEmpty());
    SetColumns({LoadUiText(TXT_TIME_WORD), LoadUiText(TXT_DEVICE_NAME), LoadUiText(TXT_VIEW_MESSAGE)},
               {kTimeWidth, kDeviceWidth, kTextWidth});
    for (const CModbusLog::sEntry& entry : CModbusLog::Instance().Entries())
        AddRow({LocalTimeText(entry.time), entry.device, entry.text});
    // Scrolls to the last row added.
    m_table->scrollToBottom();
    ShowRows();
}

bool CGridLogs::ShowArchive(CDevice& device, const CArchiveCfg& archive, const CMatrixCatalog& catalog)
{
    CancelReading();
    m_statistics->hide();
    m_note->hide();
    m_listing = {};
    // m_device and m_catalog must be set before Start, because OnReadFinished uses them. On
    // failure m_device is cleared again, so a later finish is ignored.
    m_device = &device;
    m_catalog = &catalog;
    // No columns while reading; the table is refilled when the read finishes.
    SetColumns({}, {});
    if (!m_reader->Start(device.Master(), archive, device.Werte())) {
        m_device = nullptr;
        ShowBox(FormatText(LoadUiText(TXT_LOGS_UNREADABLE), m_reader->Reason()));
        emit ContentChanged();
        return false;
    }
    ShowBox(LoadUiText(TXT_VIEW_READING_DATA) + QStringLiteral("... 0 %"));
    emit ContentChanged();
    return true;
}

void CGridLogs::AskForRefresh()
{
    CancelReading();
    m_listing = {};
    m_statistics->hide();
    m_note->hide();
    SetColumns({}, {});
    // With the table hidden, DataRowCount returns 0 until ShowRows shows it again.
    m_table->hide();
    ShowBox(LoadUiText(TXT_VIEW_CLICK_REFRESH));
    emit ContentChanged();
}

void CGridLogs::CancelReading()
{
    // Once m_device is null, OnReadFinished returns without touching the table, even if the reader
    // still reports an end.
    m_reader->Cancel();
    m_device = nullptr;
}

QString CGridLogs::DeviceText() const
{
    return m_device ? m_device->Name() : QString();
}

void CGridLogs::OnReadFinished(eArchiveReadEnd end)
{
    if (end == eArchiveReadEnd::Cancelled || !m_device)
        return;
    // A NoAnswer end is shown as a box only when every request failed. For example, 5 of 5 failed
    // shows the box with the device name; 2 of 5 failed goes on to list the data, with the
    // "stopped answering" note.
    if (end == eArchiveReadEnd::NoAnswer && m_reader->FailedRequests() == m_reader->Requests()) {
        ShowBox(FormatText(LoadUiText(TXT_LOGS_NO_ANSWER), DeviceText()));
        m_device = nullptr;
        emit ReadFinished();
        emit ContentChanged();
        return;
    }
    // The archive and the version are stored next to the listing, so UpdateArchiveTitles can
    // rebuild the headings after m_device has been cleared.
    const sArchiveContext context{m_catalog, m_device->Werte(), m_device->ConversionDevice()};
    m_listing = ListArchive(context, m_reader->Data());
    m_listedArchive = m_reader->Data().Archive();
    m_listedVersion = m_device->Werte();
    QStringList titles;
    QList<int> widths;
    for (const sArchiveColumn& column : std::as_const(m_listing.columns)) {
        titles.append(column.title);
        widths.append(column.screenWidth);
    }
    SetColumns(titles, widths);
    m_table->setUpdatesEnabled(false);
    for (const QStringList& cells : std::as_const(m_listing.cells))
        AddRow(cells);
    m_table->setUpdatesEnabled(true);

    QString note;
    // Only one note is shown, chosen in this order: no answer, then an invalid header, then
    // failed-request counts for a partial read. Otherwise the note is empty and hidden.
    if (end == eArchiveReadEnd::NoAnswer)
        note = FormatText(LoadUiText(TXT_LOGS_STOPPED_ANSWERING), DeviceText());
    else if (!m_listing.headerValid)
        note = LoadUiText(TXT_LOGS_HEADER_INVALID);
    else if (end == eArchiveReadEnd::Partial)
        note = FormatText(LoadUiText(TXT_LOGS_REQUESTS_FAILED), m_reader->FailedRequests(), m_reader->Requests());
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // Cleared before the signals, so ReadDevice returns null to anyone reacting to ReadFinished.
    m_device = nullptr;
    ShowRows();
    emit ReadFinished();
}

void CGridLogs::UpdateArchiveTitles()
{
    // Only a listed archive has columns in m_listing; the program's logs return here.
    if (m_listing.columns.isEmpty() || !m_listedArchive || !m_catalog)
        return;
    // The columns are rebuilt from the stored catalog, version and archive, with the third context
    // member left empty. Only their titles are copied into the header; cells and widths stay as
    // they are.
    m_listing.columns = ArchiveColumns({m_catalog, m_listedVersion, {}}, *m_listedArchive);
    for (int column = 0; column < m_listing.columns.size() && column < m_table->columnCount(); ++column)
        m_table->horizontalHeaderItem(column)->setText(m_listing.columns[column].title);
}

void CGridLogs::SetFilters(const QStringList& texts)
{
    // The check looks only at the column count: any table whose count is not the history's four is
    // left unfiltered.
    if (m_table->columnCount() != kHistoryColumnCount)
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        bool shown = true;
        // texts[i] filters column kHistoryDeviceColumn + i, which are device, user and event. For
        // example, {"", "adm"} keeps the rows whose user cell contains "adm" in any ASCII case; an
        // empty filter lets every row pass. The loop stops at the first miss.
        for (int i = 0; i < texts.size() && shown; ++i) {
            const QString filter = texts[i].trimmed();
            const QTableWidgetItem* cell = m_table->item(row, kHistoryDeviceColumn + i);
            shown = filter.isEmpty() || (cell && ContainsIgnoringAsciiCase(cell->text(), filter));
        }
        m_table->setRowHidden(row, !shown);
    }
}

QString CGridLogs::BoxText() const
{
    // These getters report text only while their widget is not hidden itself, so callers see what
    // the screen shows.
    return !m_box->isHidden() ? m_box->text() : QString();
}

QString CGridLogs::NoteText() const
{
    return !m_note->isHidden() ? m_note->text() : QString();
}

QString CGridLogs::StatisticsText() const
{
    return !m_statistics->isHidden() ? m_statistics->text() : QString();
}

int CGridLogs::DataRowCount() const
{
    return !m_table->isHidden() ? m_table->rowCount() : 0;
}

sLogReport CGridLogs::Report(const QString& title) const
{
    // An archive report is built from the listing, not from the table, and keeps the given title.
    if (!m_listing.columns.isEmpty()) {
        sLogReport report = ArchiveReport(m_listing);
        report.title = title;
        return report;
    }
    sLogReport report;
    report.title = title;
    // For the program's logs, each screen width is scaled by kColumnScale. Rows hidden by
    // SetFilters are skipped.
    for (int column = 0; column < m_table->columnCount(); ++column)
        report.columns.append({m_table->horizontalHeaderItem(column)->text(),
                               m_table->columnWidth(column) * LogReportLayout::kColumnScale});
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->isRowHidden(row))
            continue;
        QStringList cells;
        for (int column = 0; column < m_table->columnCount(); ++column)
            cells.append(m_table->item(row, column) ? m_table->item(row, column)->text() : QString());
        report.rows.append(cells);
    }
    return report;
}
