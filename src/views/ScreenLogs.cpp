/*
 * Runs the logs screen. A left panel offers log types: the device history, the Modbus messages and
 * the catalogue's archives. The right side shows three filter fields over a grid that displays the
 * chosen log. An archive's log type is kFirstArchive plus its position in the catalogue's archive
 * list. ShowLog loads the chosen source into the grid, SetDevice and the notifications decide when
 * to load again, and UpdateCommands sets titles and button visibility. Export asks for a file and
 * writes a PDF report or, for archives, a CSV listing.
 */
#include "views/ScreenLogs.h"

#include "app/FileDialogStart.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/Site.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/MatrixCatalog.h"
#include "ui/Skin.h"
#include "ui/WindowDevice.h"
#include "views/GridLogs.h"
#include "views/ListLogs.h"
#include "views/LogsTexts.h"
#include "views/ValueListCatalog.h"
#include "views/ViewsTexts.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSaveFile>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// One element name per filter field, indexed like m_filters.
const char* const kFilterElements[] = {"filter_0", "filter_1", "filter_2"};
constexpr QLatin1StringView kCsvSuffix(".csv");
constexpr QLatin1StringView kPdfSuffix(".pdf");

// This can return null, so every use checks it first.
sSettings* Settings()
{
    return CValueListCatalog::Instance().Environment().settings;
}
} // namespace

CScreenLogs::CScreenLogs(CSite* site, const CMatrixCatalog& catalog, QWidget* parent)
    : CScreen(SCREEN_LOGS, parent)
    , m_site(site)
    , m_catalog(catalog)
    , m_panel(new CListLogs)
    , m_grid(new CGridLogs)
    , m_filterRow(new QWidget)
{
    EnableLeftPanel(LoadUiText(TXT_VIEW_PANEL_LOGS));
    QWidget* left = LeftPanel()->Content();
    m_panel->setParent(left);
    left->layout()->addWidget(m_panel);

    auto* filterLayout = new QHBoxLayout(m_filterRow);
    filterLayout->setContentsMargins(0, 2, 0, 2);
    filterLayout->setSpacing(0);
    // A zero-width spacer at index 0, which placeFilters widens to column 0's width so the first
    // filter starts over the device column.
    filterLayout->addSpacing(0);
    for (int i = 0; i < kFilterCount; ++i) {
        auto* filter = new QLineEdit(m_filterRow);
        filter->setClearButtonEnabled(true);
        filterLayout->addWidget(filter);
        connect(filter, &QLineEdit::textChanged, this, &CScreenLogs::ApplyFilters);
        m_filters.append(filter);
    }
    filterLayout->addStretch(1);
    QWidget* right = RightPanel()->Content();
    m_filterRow->setParent(right);
    m_grid->setParent(right);
    right->layout()->addWidget(m_filterRow);
    right->layout()->addWidget(m_grid);

    // The filters lie over the device, user and event columns and follow their widths.
    const auto placeFilters = [this, filterLayout] {
        const QTableWidget* table = m_grid->Table();
        filterLayout->itemAt(0)->spacerItem()->changeSize(table->columnWidth(0), 0);
        for (int i = 0; i < kFilterCount; ++i)
            m_filters[i]->setFixedWidth(std::max(40, table->columnWidth(CGridLogs::kHistoryDeviceColumn + i)));
        // Invalidating the layout makes it reflow with the new spacer size.
        filterLayout->invalidate();
    };
    connect(m_grid->Table()->horizontalHeader(), &QHeaderView::sectionResized, this, placeFilters);
    // New content gets the filters re-placed, the current filter texts applied to the new rows,
    // and the buttons refreshed.
    connect(m_grid, &CGridLogs::ContentChanged, this, [this, placeFilters] {
        placeFilters();
        ApplyFilters();
        UpdateCommands();
    });
    // When a read finishes, the export button may become visible.
    connect(m_grid, &CGridLogs::ReadFinished, this, &CScreenLogs::UpdateCommands);

    RightPanel()->AddIconButton(BUTTON_DELETE_HISTORY, Skin::Icon(QStringLiteral("log_delete_history")), LoadUiText(TXT_VIEW_DELETE_HISTORY));
    RightPanel()->AddIconButton(BUTTON_EXPORT, Skin::Icon(QStringLiteral("log_export")), QString());
    RightPanel()->AddIconButton(BUTTON_REFRESH, Skin::Icon(QStringLiteral("log_refresh")), LoadUiText(TXT_VIEW_REFRESH));
    connect(RightPanel(), &CScreenPanel::IconButtonClicked, this, [this](int button) {
        switch (button) {
        case BUTTON_DELETE_HISTORY: DeleteHistory(); break;
        case BUTTON_EXPORT: Export(); break;
        case BUTTON_REFRESH: Refresh(); break;
        default: break;
        }
    });
    connect(m_panel, &CListLogs::LogTypeChosen, this, &CScreenLogs::ShowLogType);
    // The panel is rebuilt before UpdateCommands, so the log type text used for the title exists.
    RebuildPanel();
    UpdateCommands();
}

void CScreenLogs::Activate()
{
    CScreen::Activate();
    // Keeps the device unless none is set or it has left the site.
    if (!m_device || (m_site && m_site->IndexOf(m_device) < 0))
        m_device = WindowDevice(this, m_site);
    RebuildPanel();
    // Only the first activation loads a log; later ones keep the grid as it is.
    if (!m_shown)
        ShowLog();
    UpdateCommands();
}

void CScreenLogs::SaveState(xmlNodePtr element) const
{
    CScreen::SaveState(element);
    for (int i = 0; i < kFilterCount; ++i)
        AddXmlChild(element, kFilterElements[i], m_filters[i]->text());
    // An archive's type is written too, but RestoreState accepts only the history and the
    // messages.
    AddXmlChild(element, "logtype", QString::number(m_logType));
}

void CScreenLogs::RestoreState(xmlNodePtr element)
{
    CScreen::RestoreState(element);
    for (int i = 0; i < kFilterCount; ++i) {
        if (const std::optional<QString> text = XmlValue(element, kFilterElements[i]))
            m_filters[i]->setText(*text);
    }
    // An archive is not chosen again: it would be read from the device at once.
    const std::optional<int> type = ParseXmlInt(XmlValue(element, "logtype").value_or(QString()));
    if (type && (*type == CListLogs::kHistory || *type == CListLogs::kModbusMessages)) {
        m_logType = *type;
        RebuildPanel();
        // Before the first show, the restored type waits for Activate to load it.
        if (m_shown)
            ShowLog();
    }
}

void CScreenLogs::RebuildPanel()
{
    m_panel->Rebuild(m_catalog.Archives(), m_catalog.Languages(), m_logType);
    // Takes back the type the panel settled on, which need not be the one passed in.
    m_logType = m_panel->LogType();
}

void CScreenLogs::ShowLogType(int logType)
{
    m_logType = logType;
    ShowLog();
}

void CScreenLogs::Refresh()
{
    ShowLog();
}

void CScreenLogs::ShowLog()
{
    m_shown = true;
    // The filters apply only to the history, so the row is hidden for other logs.
    m_filterRow->setVisible(m_logType == CListLogs::kHistory);
    if (m_logType == CListLogs::kHistory) {
        std::vector<sDeviceHistEntry> entries;
        if (const CDeviceHistory* history = m_site ? m_site->Environment().history : nullptr)
            history->Read(entries);
        m_grid->ShowHistory(entries);
    } else if (m_logType == CListLogs::kModbusMessages) {
        m_grid->ShowModbusMessages(m_site);
    } else if (const CArchiveCfg* archive = m_catalog.Archives().At(m_logType - CListLogs::kFirstArchive); archive && m_device) {
        m_grid->ShowArchive(*m_device, *archive, m_catalog);
    } else {
        m_grid->AskForRefresh();
    }
    UpdateCommands();
}

void CScreenLogs::SetDevice(CDevice* device)
{
    m_device = device;
    // The history and the messages are reloaded at once on a device change.
    if (m_shown && m_logType < CListLogs::kFirstArchive) {
        ShowLog();
        return;
    }
    // A visible screen, or one never shown, rebuilds the panel and reads the archive for the new
    // device.
    if (isVisible() || !m_shown) {
        RebuildPanel();
        ShowLog();
        return;
    }
    // Hidden with an archive: reading now would load the device for a screen nobody sees.
    m_grid->AskForRefresh();
    UpdateCommands();
}

void CScreenLogs::UpdateCommands()
{
    const QString title = m_panel->LogTypeText();
    // An empty log type text falls back to the tab's text.
    RightPanel()->SetTitle(title.isEmpty() ? TabText() : title);
    LeftPanel()->SetTitle(LoadUiText(TXT_VIEW_PANEL_LOGS));
    const bool messages = m_logType == CListLogs::kModbusMessages;
    RightPanel()->IconButton(BUTTON_REFRESH)->setVisible(!messages);
    RightPanel()->IconButton(BUTTON_REFRESH)->setToolTip(LoadUiText(TXT_VIEW_REFRESH));
    QToolButton* exportButton = RightPanel()->IconButton(BUTTON_EXPORT);
    // Export is offered only after a read has finished with at least one data row.
    exportButton->setVisible(!messages && !m_grid->IsReading() && m_grid->DataRowCount() > 0);
    exportButton->setToolTip(LoadUiText(m_logType == CListLogs::kHistory ? TXT_VIEW_EXPORT_AS_PDF : TXT_VIEW_EXPORT_ARCHIVE));
    RightPanel()->IconButton(BUTTON_DELETE_HISTORY)->setVisible(m_logType == CListLogs::kHistory);
    RightPanel()->IconButton(BUTTON_DELETE_HISTORY)->setToolTip(LoadUiText(TXT_VIEW_DELETE_HISTORY));
}

QStringList CScreenLogs::FilterTexts() const
{
    QStringList texts;
    for (const QLineEdit* filter : m_filters)
        texts.append(filter->text());
    return texts;
}

void CScreenLogs::ApplyFilters()
{
    if (m_logType == CListLogs::kHistory)
        m_grid->SetFilters(FilterTexts());
}

void CScreenLogs::DeleteHistory()
{
    const CDeviceHistory* history = m_site ? m_site->Environment().history : nullptr;
    // One file holds the history of every site and device: the user confirms first.
    if (!history || AskWithWarning(LoadUiText(TXT_LOGS_DELETE_HISTORY_QUESTION)) != eMsgAnswer::Yes)
        return;
    // After deleting, ShowLog reloads the now-empty history into the grid.
    history->Delete();
    ShowLog();
}

void CScreenLogs::Export()
{
    const bool history = m_logType == CListLogs::kHistory;
    const QString csvFilter = QStringLiteral("csv-%1 (*.csv)").arg(LoadUiText(TXT_FILES_WORD));
    const QString pdfFilter = QStringLiteral("pdf-%1 (*.pdf)").arg(LoadUiText(TXT_FILES_WORD));
    // PDF is preselected for the history, or when the last successful export was a PDF
    // (logExportTyp 1).
    const bool pdfFirst = history || (Settings() && Settings()->logExportTyp == 1);
    QFileDialog dialog(this, LoadUiText(TXT_VIEW_SAVE_AS), FileDialogStartFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The history has no CSV form of its own: its export is the PDF report.
    dialog.setNameFilters(history ? QStringList{pdfFilter} : QStringList{csvFilter, pdfFilter});
    dialog.selectNameFilter(pdfFirst ? pdfFilter : csvFilter);
    dialog.setDefaultSuffix(pdfFirst ? QStringLiteral("pdf") : QStringLiteral("csv"));
    // The default suffix follows the chosen filter, so a name typed without a suffix gets the
    // matching one. The lambda captures the dialog by reference and runs only during exec.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, pdfFilter](const QString& filter) {
        dialog.setDefaultSuffix(filter == pdfFilter ? QStringLiteral("pdf") : QStringLiteral("csv"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    RememberFileDialogFolder({}, path);
    if (ExportTo(path) && Settings())
        Settings()->logExportTyp = path.endsWith(kPdfSuffix, Qt::CaseInsensitive) ? 1 : 0;
}

bool CScreenLogs::ExportTo(const QString& path)
{
    const bool pdf = path.endsWith(kPdfSuffix, Qt::CaseInsensitive);
    // CSV is accepted only for archives. A history path ending in ".csv", or a path such as
    // "log.txt", returns false without a message.
    const bool csv = path.endsWith(kCsvSuffix, Qt::CaseInsensitive) && m_logType >= CListLogs::kFirstArchive;
    if (!pdf && !csv)
        return false;
    // Opening for appending proves the file writable without emptying one that exists.
    for (;;) {
        QFile probe(path);
        // Retries until the file opens or the user cancels, for example while another program
        // holds it open.
        if (probe.open(QIODevice::Append))
            break;
        if (UserPrompt().ShowMessage(eMsgButtons::RetryCancel, FormatText(LoadUiText(TXT_VIEW_FILE_IS_OPEN), path)) != eMsgAnswer::Retry)
            return false;
    }
    return ExportFile(path);
}

bool CScreenLogs::ExportFile(const QString& path)
{
    if (path.endsWith(kPdfSuffix, Qt::CaseInsensitive)) {
        QString error;
        const QString image = m_site ? m_site->Info().imageForReports : QString();
        // The report takes the log type text as its title and the site's report image as its
        // picture.
        if (WriteLogReportPdf(m_grid->Report(m_panel->LogTypeText()), ReportPicture(image), path, &error))
            return true;
        ShowMessage(FormatText(QStringLiteral("PDF Error: \n %s"), error));
        return false;
    }
    QSaveFile file(path);
    const QByteArray csv = ArchiveCsv(m_grid->Listing());
    // QSaveFile replaces the target only on commit. A failed open or a short write returns false
    // and leaves an existing file untouched.
    return file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit();
}

void CScreenLogs::OnNotification(sNotification& notification)
{
    CScreen::OnNotification(notification);
    switch (notification.kind) {
    case eNotification::DeviceSelected:
        if (CDevice* device = NotifiedDevice(notification))
            SetDevice(device);
        break;
    case eNotification::QueryDeleteDevice:
        // A read must not outlive its device's master.
        if (notification.subject == m_grid->ReadDevice())
            m_grid->CancelReading();
        break;
    case eNotification::DevicesChanged:
        // A read whose device has left the site is cancelled.
        if (m_grid->ReadDevice() && m_site && m_site->IndexOf(m_grid->ReadDevice()) < 0)
            m_grid->CancelReading();
        // A removed device falls back to the window's device; otherwise the screen follows the
        // window's device whenever it differs.
        if (m_device && m_site && m_site->IndexOf(m_device) < 0) {
            m_device = nullptr;
            SetDevice(WindowDevice(this, m_site));
        } else if (WindowDevice(this, m_site) != m_device) {
            SetDevice(WindowDevice(this, m_site));
        }
        break;
    case eNotification::MatrixVersionChanged:
        if (notification.subject == m_device)
            SetDevice(m_device);
        break;
    case eNotification::ModbusMessages:
        if (m_shown && m_logType == CListLogs::kModbusMessages)
            ShowLog();
        break;
    case eNotification::LanguageChanged:
    case eNotification::LoginChanged:
        RebuildPanel();
        // Archives are not read again on a language or login change; only their titles are
        // renamed.
        if (m_shown && !m_grid->IsReading() && m_logType < CListLogs::kFirstArchive)
            ShowLog();
        m_grid->UpdateArchiveTitles();
        UpdateCommands();
        break;
    default:
        break;
    }
}
