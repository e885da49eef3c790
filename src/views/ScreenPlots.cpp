/*
 * Builds the plots screen: a searchable plot list on the left and the chosen plot's chart on the
 * right, with the icon buttons of both panels routed through one handler to the command methods.
 * Nothing is filled until the first Activate sets m_filled. From then on, Refill hands the device,
 * the search filter and the login level to the list, and ShowChosenPlot passes the list's
 * selection to the chart and refreshes the buttons through UpdateCommands. Commands that change
 * plots go through the catalogue's ReplacePlot, and the screen refills when the resulting
 * notifications arrive in OnNotification. Search edits restart a single-shot timer, so the list
 * refills only after typing pauses.
 */
#include "views/ScreenPlots.h"

#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "ui/Skin.h"
#include "ui/WindowDevice.h"
#include "views/Chart.h"
#include "views/DlgAddPlot.h"
#include "views/DlgEditPlot.h"
#include "views/DlgPlotExportJpg.h"
#include "views/ExportChoices.h"
#include "views/ListPlots.h"
#include "views/PEPrint.h"
#include "views/PlotCatalog.h"
#include "views/PlotTexts.h"
#include "views/ValueFilter.h"
#include "views/ViewsTexts.h"
#include "views/WidgetPEPlot.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// This can be null. Every function here that reads a field of the result checks for null first,
// and a missing settings object counts as "no macro filtering".
sSettings* Settings()
{
    return CPlotCatalog::Instance().Environment().settings;
}

// A plot or device name as part of a suggested file name: characters that separate folders or
// that file systems refuse become "_", so that a name never points elsewhere.
QString FileNamePart(QString name)
{
    // Example: "a/b:c" becomes "a_b_c", and ".." has nothing to replace but gets the "_" prefix
    // and becomes "_..", so a dot name can neither be hidden nor refer to a folder.
    static const QRegularExpression kUnsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(kUnsafe, QStringLiteral("_"));
    return name.startsWith(u'.') ? u'_' + name : name;
}

// The window of the usrplot.ini import's report: it stays open beside the screen.
void ShowReport(const QString& text, QWidget* parent)
{
    // WA_DeleteOnClose frees the dialog when the user closes it, and show() instead of exec()
    // keeps it modeless, so the screen stays usable beside it.
    auto* report = new QDialog(parent);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->setWindowTitle(LoadUiText(TXT_VIEW_REPORT_ERRORS));
    auto* layout = new QVBoxLayout(report);
    auto* view = new QPlainTextEdit(text, report);
    view->setReadOnly(true);
    layout->addWidget(view);
    report->resize(560, 320);
    report->show();
}
} // namespace

CScreenPlots::CScreenPlots(CSite* site, QWidget* parent)
    : CScreen(SCREEN_PLOTS, parent)
    , m_site(site)
    , m_list(new CListPlots)
    , m_chart(new CWidgetPEPlot(site))
    , m_searchLabel(new QLabel(this))
    , m_search(new QLineEdit(this))
{
    EnableLeftPanel(TabText());
    QWidget* left = LeftPanel()->Content();
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(4, 4, 4, 4);
    searchRow->addWidget(m_searchLabel);
    searchRow->addWidget(m_search, 1);
    m_search->setClearButtonEnabled(true);
    // The static_cast assumes the left panel's content already carries a QVBoxLayout.
    auto* leftLayout = static_cast<QVBoxLayout*>(left->layout());
    leftLayout->addLayout(searchRow);
    m_list->setParent(left);
    leftLayout->addWidget(m_list, 1);
    m_chart->setParent(RightPanel()->Content());
    RightPanel()->Content()->layout()->addWidget(m_chart);

    LeftPanel()->AddIconButton(BUTTON_DELETE_PLOT, Skin::Icon(QStringLiteral("list_delete")), QString());
    LeftPanel()->AddIconButton(BUTTON_NEW_PLOT, Skin::Icon(QStringLiteral("list_new")), QString());
    LeftPanel()->AddIconButton(BUTTON_DEFAULT_PLOT, Skin::Icon(QStringLiteral("list_default")), QString());
    RightPanel()->AddIconButton(BUTTON_EDIT_PLOT, Skin::Icon(QStringLiteral("list_edit")), QString());
    RightPanel()->AddIconButton(BUTTON_EXPORT_JPG, Skin::Icon(QStringLiteral("plot_jpg")), QString());
    RightPanel()->AddIconButton(BUTTON_EXPORT_CSV, Skin::Icon(QStringLiteral("plot_csv")), QString());
    RightPanel()->AddIconButton(BUTTON_PRINT, Skin::Icon(QStringLiteral("plot_print")), QString());
    RightPanel()->AddIconButton(BUTTON_UNDO_ZOOM, Skin::Icon(QStringLiteral("plot_zoom_reset")), QString());
    // One handler serves both panels because the eButton values are unique across them. Delete and
    // edit act on the list's current selection, which may be null; those methods then return at
    // once.
    const auto run = [this](int button) {
        switch (button) {
        case BUTTON_DELETE_PLOT:
            DeletePlot(m_list->SelectedPlot());
            break;
        case BUTTON_NEW_PLOT:
            NewPlot();
            break;
        case BUTTON_DEFAULT_PLOT:
            ToggleDefaultPlot();
            break;
        case BUTTON_EDIT_PLOT:
            EditPlot(m_list->SelectedPlot());
            break;
        case BUTTON_EXPORT_JPG:
            ExportJpeg();
            break;
        case BUTTON_EXPORT_CSV:
            ExportCsv();
            break;
        case BUTTON_PRINT:
            Print();
            break;
        case BUTTON_UNDO_ZOOM:
            m_chart->Chart()->ResetZoom();
            break;
        default:
            break;
        }
    };
    connect(LeftPanel(), &CScreenPanel::IconButtonClicked, this, run);
    connect(RightPanel(), &CScreenPanel::IconButtonClicked, this, run);
    connect(m_list, &CSparkHoverList::RowChosen, this, &CScreenPlots::ShowChosenPlot);
    connect(m_list, &CListPlots::EditRequested, this, &CScreenPlots::EditPlot);
    connect(m_list, &CListPlots::DeleteRequested, this, &CScreenPlots::DeletePlot);
    connect(m_list, &CSparkHoverList::ContextMenuRequested, this, &CScreenPlots::ShowContextMenu);
    // A zoom change affects only the undo-zoom button, whose enabled state UpdateCommands
    // recomputes.
    connect(m_chart->Chart(), &CChart::ZoomChanged, this, &CScreenPlots::UpdateCommands);

    // textEdited fires only for user typing. Each keystroke restarts the 500 ms single-shot timer,
    // so "abc" typed quickly refills once, 500 ms after the "c". Refill stops the timer, so any
    // other refill also cancels a pending one.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelayMs);
    connect(m_search, &QLineEdit::textEdited, &m_searchTimer, qOverload<>(&QTimer::start));
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        Refill();
        ShowChosenPlot();
    });
    // This sets labels and tooltips at once. Refill and ShowChosenPlot stay no-ops until the first
    // Activate.
    UpdateTexts();
}

void CScreenPlots::Activate()
{
    CScreen::Activate();
    // Later activations only refresh the buttons; notifications keep the list current in between.
    if (m_filled) {
        UpdateCommands();
        return;
    }
    // The flag must be set before Refill and ShowChosenPlot, because both return early while it is
    // false.
    m_filled = true;
    // A device set through SetDevice before the first activation is kept. Otherwise the window's
    // device is taken.
    if (!m_device)
        m_device = WindowDevice(this, m_site);
    // What the import of an old plot file skipped is for the expert's eyes only.
    const QString report = CPlotCatalog::Instance().TakeImportReport();
    // Without a site, the user does not count as an expert, so no report window opens.
    if (!report.isEmpty() && m_site && m_site->LoginLevel() == LEVEL_EXPERT)
        ShowReport(report, this);
    Refill();
    ShowChosenPlot();
}

void CScreenPlots::SaveState(xmlNodePtr element) const
{
    CScreen::SaveState(element);
    // With no plot chosen, no attribute is written. RestoreState then finds nothing and leaves the
    // list's restored name alone.
    if (const sPlotList* plot = m_list->SelectedPlot())
        SetXmlAttribute(element, "selectedplot", plot->name);
}

void CScreenPlots::RestoreState(xmlNodePtr element)
{
    CScreen::RestoreState(element);
    // The name is only handed to the list, which picks it at its next fill. If the screen is
    // already filled, it refills now so the restored choice shows at once; otherwise the first
    // Activate does it.
    if (const std::optional<QString> name = XmlValue(element, "selectedplot"))
        m_list->SetRestoredName(*name);
    if (m_filled) {
        Refill();
        ShowChosenPlot();
    }
}

// Before the first activation, only the pointer is stored, and Activate then keeps it instead of
// asking the window.
void CScreenPlots::SetDevice(CDevice* device)
{
    m_device = device;
    if (!m_filled)
        return;
    Refill();
    ShowChosenPlot();
}

void CScreenPlots::Refill()
{
    if (!m_filled)
        return;
    // Any pending search-triggered refill is dropped, because this one already reads the current
    // search text.
    m_searchTimer.stop();
    const sSettings* settings = Settings();
    m_list->SetDevice(m_device);
    // The filter combines the search text, the macro setting (false without settings) and the
    // login level (LEVEL_MONITOR without a site).
    m_list->SetFilter(sValueFilter::Current(m_search->text(), settings && settings->useMacroForFiltering,
                                            m_site ? m_site->LoginLevel() : LEVEL_MONITOR));
    m_list->Refill();
}

void CScreenPlots::ShowChosenPlot()
{
    if (!m_filled)
        return;
    // The chart gets the selection even when it is null, together with the screen's device.
    m_chart->SetPlot(m_list->SelectedPlot(), m_device);
    UpdateCommands();
}

void CScreenPlots::UpdateTexts()
{
    m_searchLabel->setText(LoadUiText(TXT_VIEW_FILTER));
    LeftPanel()->SetTitle(TabText());
    UpdateCommands();
}

void CScreenPlots::UpdateCommands()
{
    const CPlotCatalog& catalog = CPlotCatalog::Instance();
    const sPlotList* chosen = m_list->SelectedPlot();
    const bool editable = chosen && !chosen->IsBuiltIn();
    // The right title falls back to the tab text when nothing is chosen. A single-device plot in
    // PLOT_SELECTED_DEVICE mode gets the device name in front, e.g. device "P1" and plot "Flow"
    // give "P1: Flow".
    QString title = TabText();
    if (chosen) {
        title = chosen->DisplayName();
        if (!chosen->ShowsSeveralDevices() && chosen->deviceMode == PLOT_SELECTED_DEVICE && m_device)
            title = m_device->Name() + QStringLiteral(": ") + title;
    }
    RightPanel()->SetTitle(title);
    RightPanel()->SetTitleIcon(chosen && chosen->ShowsSeveralDevices() ? Skin::Icon(QStringLiteral("several_devices")) : QIcon(),
                               LoadUiText(TXT_VIEW_SEVERAL_DEVICES));
    LeftPanel()->SetIconButtonEnabled(BUTTON_DELETE_PLOT, editable);
    LeftPanel()->IconButton(BUTTON_DELETE_PLOT)->setToolTip(LoadUiText(TXT_PLOT_DELETE_SELECTED));
    LeftPanel()->IconButton(BUTTON_NEW_PLOT)->setToolTip(LoadUiText(TXT_VIEW_NEW_PLOT_TITLE));
    // The default is recognised by pointer identity with the catalogue's DefaultPlot(false).
    const bool isDefault = chosen && chosen == catalog.DefaultPlot(false);
    QToolButton* toggle = LeftPanel()->IconButton(BUTTON_DEFAULT_PLOT);
    toggle->setIcon(Skin::Icon(isDefault ? QStringLiteral("list_is_default") : QStringLiteral("list_default")));
    toggle->setToolTip(LoadUiText(isDefault ? TXT_PLOT_IS_DEFAULT : TXT_PLOT_SET_DEFAULT));
    toggle->setEnabled(chosen != nullptr);
    // Built-in plots are never written: an edit would be lost at the next start.
    QToolButton* edit = RightPanel()->IconButton(BUTTON_EDIT_PLOT);
    edit->setEnabled(editable);
    edit->setToolTip(LoadUiText(TXT_PLOT_EDIT));
    // Export and print need a chosen plot whose chart holds at least one series.
    const bool shown = chosen && !m_chart->Series().empty();
    RightPanel()->SetIconButtonEnabled(BUTTON_EXPORT_JPG, shown);
    RightPanel()->IconButton(BUTTON_EXPORT_JPG)->setToolTip(LoadUiText(TXT_VIEW_SAVE_PLOT_JPG));
    RightPanel()->SetIconButtonEnabled(BUTTON_EXPORT_CSV, shown);
    RightPanel()->IconButton(BUTTON_EXPORT_CSV)->setToolTip(LoadUiText(TXT_PLOT_EXPORT_CSV));
    RightPanel()->SetIconButtonEnabled(BUTTON_PRINT, shown);
    RightPanel()->IconButton(BUTTON_PRINT)->setToolTip(LoadUiText(TXT_VIEW_PRINT));
    RightPanel()->SetIconButtonEnabled(BUTTON_UNDO_ZOOM, m_chart->Chart()->IsZoomed());
    RightPanel()->IconButton(BUTTON_UNDO_ZOOM)->setToolTip(LoadUiText(TXT_VIEW_UNDO_ZOOM));
}

// Bundles what the plot editor needs. The version stays null when the screen has no device.
sValueSource CScreenPlots::EditContext() const
{
    const sSettings* settings = Settings();
    sValueSource context;
    context.site = m_site;
    context.device = m_device;
    context.catalog = CPlotCatalog::Instance().Environment().catalog;
    context.version = m_device ? m_device->Werte() : nullptr;
    context.useMacro = settings && settings->useMacroForFiltering;
    return context;
}

void CScreenPlots::NewPlot()
{
    // The first dialog picks the device mode. Site-specific plots are stored in the site list, all
    // others in the user list, and the catalogue proposes the name.
    CDlgAddPlot choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    CPlotCatalog& catalog = CPlotCatalog::Instance();
    sPlotList draft;
    draft.deviceMode = choice.DeviceMode();
    draft.origin = draft.deviceMode == PLOT_SITE_SPECIFIC ? LIST_SITE : LIST_USER;
    draft.name = catalog.NewPlotName();
    CDlgEditPlot editor(draft, true, EditContext(), this);
    if (editor.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<sPlotList> result = editor.TakeResult();
    // A null result adds nothing.
    if (!result)
        return;
    // The address is read before std::move empties result; it is then used to select the new plot.
    // ReplacePlot with a null old plot adds.
    const sPlotList* added = result.get();
    catalog.ReplacePlot(nullptr, std::move(result));
    m_list->SelectPlot(added);
    ShowChosenPlot();
}

void CScreenPlots::EditPlot(const sPlotList* plot)
{
    // Built-in plots are refused here as well, because the list's edit and delete requests arrive
    // without passing the disabled buttons.
    if (!plot || plot->IsBuiltIn())
        return;
    CDlgEditPlot editor(*plot, false, EditContext(), this);
    if (editor.exec() == QDialog::Accepted)
        CPlotCatalog::Instance().ReplacePlot(plot, editor.TakeResult());
}

void CScreenPlots::DeletePlot(const sPlotList* plot)
{
    if (!plot || plot->IsBuiltIn())
        return;
    // Deleting is ReplacePlot with a null new plot, and it happens only after a Yes.
    if (ShowMessage(FormatText(LoadUiText(TXT_VIEW_ASK_DELETE_PLOT), plot->DisplayName()), eMsgButtons::YesNo) == eMsgAnswer::Yes)
        CPlotCatalog::Instance().ReplacePlot(plot, nullptr);
}

void CScreenPlots::ToggleDefaultPlot()
{
    CPlotCatalog& catalog = CPlotCatalog::Instance();
    const sPlotList* chosen = m_list->SelectedPlot();
    if (!chosen)
        return;
    // Toggling: if the chosen plot is already the default, an empty name clears the default;
    // otherwise the chosen plot's name becomes the default.
    catalog.SetDefaultPlotName(chosen == catalog.DefaultPlot(false) ? QString() : chosen->name);
    UpdateCommands();
}

QString CScreenPlots::ChooseSavePath(const QString& extension)
{
    const sPlotList* plot = m_list->SelectedPlot();
    // The suggested file name comes from the plot's display name, or from the tab text when
    // nothing is chosen, after FileNamePart has made it safe.
    return ChooseExportPath(extension, FileNamePart(plot ? plot->DisplayName() : TabText()), this);
}

void CScreenPlots::ExportJpeg()
{
    // The size dialog starts from the chart's current size, and the save path is asked for only
    // after the size is accepted.
    CDlgPlotExportJpg size(m_chart->Chart()->size(), this);
    if (size.exec() != QDialog::Accepted)
        return;
    const QString path = ChooseSavePath(QStringLiteral("jpg"));
    if (!path.isEmpty())
        ExportJpegTo(path, size.PixelSize());
}

bool CScreenPlots::ExportJpegTo(const QString& path, const QSize& size)
{
    QFile probe(path);
    // Opening the path for writing first gives a readable QFile error text, which SaveJpeg's bool
    // return cannot give. The probe is closed again so that SaveJpeg can write the file.
    if (!probe.open(QIODevice::WriteOnly)) {
        ShowMessage(probe.errorString());
        return false;
    }
    probe.close();
    if (m_chart->Chart()->SaveJpeg(path, size))
        return true;
    // When SaveJpeg fails, only the path is shown.
    ShowMessage(path);
    return false;
}

void CScreenPlots::ExportCsv()
{
    const QString path = ChooseSavePath(QStringLiteral("csv"));
    if (!path.isEmpty())
        ExportCsvTo(path);
}

bool CScreenPlots::ExportCsvTo(const QString& path)
{
    QFile file(path);
    // The checks short-circuit: open, then write (which returns -1 on failure), then flush, which
    // catches buffered write errors. errorString reports the step that failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_chart->CsvExport()) < 0 || !file.flush()) {
        ShowMessage(file.errorString());
        return false;
    }
    return true;
}

void CScreenPlots::Print()
{
    // The right panel's title, including any device prefix, serves as the printout heading and,
    // made safe by FileNamePart, as the suggested file name.
    const QString title = RightPanel()->Title();
    CPEPrint::Run(*m_chart->Chart(), title, FileNamePart(title), Settings(), this);
}

void CScreenPlots::ShowContextMenu(int row, const QPoint& globalPosition)
{
    // The unique_ptr deletes the menu after exec returns. A null menu shows nothing.
    std::unique_ptr<QMenu> menu(m_list->BuildContextMenu(row));
    if (menu)
        menu->exec(globalPosition);
}

void CScreenPlots::OnNotification(sNotification& notification)
{
    // The base class sees every notification first.
    CScreen::OnNotification(notification);
    switch (notification.kind) {
    case eNotification::DeviceSelected:
        // A DeviceSelected notification that names no device is ignored.
        if (CDevice* device = NotifiedDevice(notification))
            SetDevice(device);
        break;
    case eNotification::DevicesChanged:
        // Curves of a deleted device go; names and the site's devices may have changed.
        if (m_device && m_site && m_site->IndexOf(m_device) < 0)
            m_device = WindowDevice(this, m_site);
        Refill();
        ShowChosenPlot();
        break;
    case eNotification::PlotChanging: {
        // Only the list is told of the old and new plot here; the screen refills when PlotChanged
        // follows.
        const auto* change = static_cast<const sPlotChange*>(notification.subject);
        m_list->PlotChanging(change->oldPlot, change->newPlot);
        break;
    }
    case eNotification::PlotChanged:
    case eNotification::LoginChanged:
    case eNotification::SettingsChanged:
        Refill();
        ShowChosenPlot();
        break;
    case eNotification::MatrixVersionChanged:
    case eNotification::VisibilityChanged:
        // The subject is compared with the screen's device, so changes to other devices leave the
        // plots alone.
        if (notification.subject == m_device) {
            Refill();
            ShowChosenPlot();
        }
        break;
    case eNotification::LanguageChanged:
        // Texts are updated before the refill so that titles and tooltips use the new language.
        UpdateTexts();
        Refill();
        ShowChosenPlot();
        break;
    default:
        break;
    }
}
