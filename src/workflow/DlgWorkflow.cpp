/*
 * A non-modal dialog that steps through workflow screens, each a grid of device values above a web
 * page. m_navigator holds the position; ShowCurrentScreen sets the grid, title and buttons and
 * loads the page. When an expected load finishes, PageLoaded injects the bridge script and scans
 * the page's elements. BindPage builds a CWorkflowBinding that ties them to device values, and the
 * one-second timer sends value changes as JSON. CheckNavigation turns page navigations into screen
 * jumps, device writes, external opens or refusals. Write results return as Modbus result events
 * matched by cookie, and m_generation discards script answers of earlier pages.
 */
#include "workflow/DlgWorkflow.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "base/XmlFile.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "modbus/ModbusMaster.h"
#include "ui/WindowLists.h"
#include "views/GridValues.h"
#include "views/ValueList.h"
#include "views/ViewsTexts.h"
#include "workflow/WorkflowCatalog.h"
#include "workflow/WorkflowPage.h"
#include "workflow/WorkflowTexts.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {
constexpr int kUpdateMs = 1000;
// The size of the window when the workflow gives none.
constexpr int kTemplateWidth = 900;
constexpr int kTemplateHeight = 700;
// A workflow height must leave at least this much of the page beside the window's fixed parts.
constexpr int kMinimumPageHeight = 80;
// The show numbers of saved window configurations.
constexpr int kShowNormal = 1;
// Restore and SaveState use these numbers to tell the window's show state.
constexpr int kShowMinimised = 2;
constexpr int kShowMaximised = 3;

// One compact JSON array with one object per change: id, kind as an integer, text, index, options
// and flag.
QString JsonText(const std::vector<sPageChange>& changes)
{
    QJsonArray array;
    for (const sPageChange& change : changes) {
        array.append(QJsonObject{{QStringLiteral("id"), change.id},
                                 {QStringLiteral("kind"), int(change.kind)},
                                 {QStringLiteral("text"), change.text},
                                 {QStringLiteral("index"), change.index},
                                 {QStringLiteral("options"), QJsonArray::fromStringList(change.options)},
                                 {QStringLiteral("flag"), change.flag}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Keys missing from a scanned map give 0, an empty text or false. The read attribute counts as
// present only when it is valid and not null, so an empty attribute differs from none.
std::vector<sPageElement> PageElements(const QVariant& scanned)
{
    std::vector<sPageElement> elements;
    for (const QVariant& item : scanned.toList()) {
        const QVariantMap map = item.toMap();
        sPageElement element;
        element.id = map.value(QStringLiteral("id")).toInt();
        element.tag = map.value(QStringLiteral("tag")).toString();
        const QVariant read = map.value(QStringLiteral("read"));
        element.hasReadAttribute = read.isValid() && !read.isNull();
        element.readAttribute = read.toString();
        element.name = map.value(QStringLiteral("name")).toString();
        element.formAction = map.value(QStringLiteral("action")).toString();
        element.inForm = map.value(QStringLiteral("inForm")).toBool();
        elements.push_back(element);
    }
    return elements;
}

// nullopt when the child is missing or its text does not parse as an integer.
std::optional<int> ChildInt(xmlNodePtr element, const char* name)
{
    const std::optional<QString> text = XmlValue(element, name);
    return text ? ParseXmlInt(*text) : std::nullopt;
}
} // namespace

CDlgWorkflow* CDlgWorkflow::Open(const QString& path, CDevice& device, QWidget* parent)
{
    // An unreadable file gives a default workflow. The path is still set, so SaveState records it.
    sWorkflow workflow = ReadWorkflowFile(path).value_or(sWorkflow());
    workflow.path = path;
    auto* dialog = new CDlgWorkflow(std::move(workflow), device, parent);
    // The dialog deletes itself when closed, so callers must not keep the returned pointer past
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

CDlgWorkflow* CDlgWorkflow::Restore(xmlNodePtr element, CSite& site, QWidget* parent)
{
    // The file is searched in the folders of the current language.
    const QString path = FindWorkflowFile(XmlValue(element, "workflow").value_or(QString()),
                                          WorkflowFolders(CLanguage::Instance().Code()));
    // The saved device index, 0 when absent. If that index no longer exists, device 0 is used.
    CDevice* device = site.Device(ChildInt(element, "device").value_or(0));
    if (!device)
        device = site.Device(0);
    if (path.isEmpty() || !device)
        return nullptr;
    CDlgWorkflow* dialog = Open(path, *device, parent);
    const std::optional<int> left = ChildInt(element, "left");
    const std::optional<int> right = ChildInt(element, "right");
    const std::optional<int> bottom = ChildInt(element, "bottom");
    // Example: left 100, top 50, right 700 and bottom 550 give a window at 100,50 of 600 by 500.
    if (left && right && bottom && *right > *left) {
        // A stored rectangle wins over the centred start; files without "top" keep the window's
        // height, centred vertically.
        const std::optional<int> top = ChildInt(element, "top");
        const bool withTop = top && *bottom > *top;
        dialog->setGeometry(*left, withTop ? *top : dialog->y(), *right - *left, withTop ? *bottom - *top : dialog->height());
    }
    // Without a saved show state the window stays normal. Values other than maximised or minimised
    // also leave it as Open showed it.
    const int show = ChildInt(element, "show").value_or(kShowNormal);
    if (show == kShowMaximised)
        dialog->showMaximized();
    else if (show == kShowMinimised)
        dialog->showMinimized();
    return dialog;
}

CDlgWorkflow::CDlgWorkflow(sWorkflow workflow, CDevice& device, QWidget* parent)
    : QDialog(parent)
    , m_workflow(std::move(workflow))
    , m_navigator(m_workflow)
    , m_device(&device)
{
    setObjectName(QStringLiteral("dlgWorkflow"));
    setModal(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    BuildLayout();
    // Registered among the workflow windows; the destructor removes it again.
    CWindowLists::Instance().Add(CWindowLists::WORKFLOW_WINDOWS, this);
    m_timer.setInterval(kUpdateMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgWorkflow::UpdatePage);
    m_timer.start();
    // ApplySize measures the button row and layout margins, so it must follow BuildLayout.
    ApplySize();
    // Without a start screen a blank page loads. Title and buttons show no screen.
    if (m_navigator.Start()) {
        ShowCurrentScreen();
    } else {
        m_loadExpected = true;
        m_page->load(QUrl(QStringLiteral("about:blank")));
        UpdateButtons();
        UpdateTitle();
    }
}

CDlgWorkflow::~CDlgWorkflow()
{
    CWindowLists::Instance().Remove(CWindowLists::WORKFLOW_WINDOWS, this);
    // The timer stops so no UpdatePage runs during destruction.
    m_timer.stop();
    // The browser goes first, so that no answer of its page reaches a window half destroyed.
    delete m_view;
}

void CDlgWorkflow::BuildLayout()
{
    // The widgets are created without a parent. The layout at the end reparents them into the
    // dialog.
    m_grid = new CGridValues;
    m_view = new QWebEngineView;
    m_page = new CWorkflowPage(m_view);
    // Every request the page makes goes through CheckNavigation first.
    m_page->SetNavigationCheck([this](const QUrl& url, bool isMainFrame) { return CheckNavigation(url, isMainFrame); });
    m_view->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, &CDlgWorkflow::PageLoaded);


    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        m_extra[i] = new QPushButton;
        m_extra[i]->setObjectName(QStringLiteral("extra%1").arg(i + 1));
        m_extra[i]->setAutoDefault(false);
        // An extra button jumps to the target of the same-numbered button of the screen shown when
        // it is clicked.
        connect(m_extra[i], &QPushButton::clicked, this, [this, i] {
            if (const sWorkflowScreen* screen = m_navigator.CurrentScreen())
                GoTo(screen->buttons[i].target);
        });
        buttons->addWidget(m_extra[i]);
    }
    buttons->addStretch(1);
    m_back = new QPushButton;
    m_back->setObjectName(QStringLiteral("back"));
    m_next = new QPushButton;
    m_next->setObjectName(QStringLiteral("next"));
    // Next is the default button, so Enter advances. The other buttons never become the default.
    m_next->setDefault(true);
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_back->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &CDlgWorkflow::BackClicked);
    connect(m_next, &QPushButton::clicked, this, &CDlgWorkflow::NextClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
}

void CDlgWorkflow::ApplySize()
{
    // Example: buttons 30 pixels high, margins 11 and 11, spacing 6 give 58. A workflow height
    // below 138 then falls back to 700.
    const int fixed = m_next->sizeHint().height() + layout()->contentsMargins().top()
                    + layout()->contentsMargins().bottom() + layout()->spacing();
    const int width = m_workflow.width > 0 ? m_workflow.width : kTemplateWidth;
    const int height = m_workflow.height >= fixed + kMinimumPageHeight ? m_workflow.height : kTemplateHeight;
    resize(width, height);
    // The window is centred on the parent's screen, or on the primary screen without a parent.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void CDlgWorkflow::ShowCurrentScreen()
{
    const sWorkflowScreen* screen = m_navigator.CurrentScreen();
    if (!screen)
        return;
    auto list = std::make_unique<sValueList>();
    list->title = screen->title;
    if (const CDeviceWerte* version = m_device->Werte()) {
        for (const QString& macro : screen->macros) {
            // Only macros found in the device's Werte enter the list.
            if (CDeviceValue* value = version->Find(macro))
                list->entries.push_back(sValueListEntry::Selected(value));
        }
    }
    m_grid->SetList(m_device, list.get());
    m_list = std::move(list); // the grid holds the new list now; the old one may go
    // The screen's grid height, in pixels; none hides the grid.
    m_grid->setHidden(screen->gridHeight <= 0 || m_list->entries.empty());
    if (screen->gridHeight > 0)
        m_grid->setFixedHeight(screen->gridHeight);
    UpdateTitle();
    UpdateButtons();
    // The page loads last; its binding arrives asynchronously after the title and buttons have
    // changed.
    LoadPage(*screen);
}

void CDlgWorkflow::UpdateTitle()
{
    const sWorkflowScreen* screen = m_navigator.CurrentScreen();
    setWindowTitle(QStringLiteral("%1 - %2 - %3").arg(m_workflow.title, screen ? screen->title : QString(), m_device->Name()));
}

void CDlgWorkflow::UpdateButtons()
{
    const sWorkflowScreen* screen = m_navigator.CurrentScreen();
    m_back->setText(LoadUiText(TXT_WF_BACK));
    // On the last step Next shows OK.
    m_next->setText(m_navigator.NextEnds() ? LoadUiText(TXT_OK) : LoadUiText(TXT_WF_NEXT));
    m_cancel->setText(LoadUiText(TXT_CANCEL));
    m_back->setEnabled(m_navigator.BackEnabled());
    m_back->setVisible(!screen || !screen->hideBack);
    m_next->setVisible(!screen || !screen->hideNext);
    for (int i = 0; i < 2; ++i) {
        const QString label = screen ? screen->buttons[i].label : QString();
        m_extra[i]->setText(label);
        m_extra[i]->setVisible(!label.isEmpty());
    }
}

void CDlgWorkflow::LoadPage(const sWorkflowScreen& screen)
{
    // The new generation makes pending scan and write answers of the old page stale. With the
    // binding gone, the timer sends nothing until the new page is bound.
    ++m_generation;
    m_binding.reset();
    m_loadExpected = true;
    m_screenPage = QUrl();
    // File and URL screens remember their page in m_screenPage, so CheckNavigation can recognise
    // it. Inline and empty help leave it empty.
    switch (screen.help.kind) {
    case sWorkflowHelp::INLINE:
        // The workflow folder is the page's base, so that its relative links and images work.
        m_page->setHtml(screen.help.text, QUrl::fromLocalFile(m_workflow.folder + u'/'));
        break;
    case sWorkflowHelp::FILE:
        m_screenPage = QUrl::fromLocalFile(screen.help.text);
        m_page->load(m_screenPage);
        break;
    case sWorkflowHelp::URL:
        m_screenPage = QUrl(screen.help.text);
        m_page->load(m_screenPage);
        break;
    case sWorkflowHelp::NONE:
        m_page->load(QUrl(QStringLiteral("about:blank")));
        break;
    }
}

void CDlgWorkflow::PageLoaded(bool ok)
{
    // A navigation the program refused or the browser blocked ends as a load of its own (failed,
    // or of an error page): it is no new page of the workflow, and the page's elements stay bound.
    if (!ok || !m_loadExpected)
        return;
    m_loadExpected = false;
    // A second increment also discards any scan answer of an earlier load.
    const int generation = ++m_generation;
    m_binding.reset();
    // The bridge script and the scan run in the page's main world. The result arrives later in
    // BindPage.
    m_page->runJavaScript(CWorkflowPage::BridgeScript() + QStringLiteral("\nkalmedaBridge.scan();"),
                          QWebEngineScript::MainWorld,
                          [this, generation](const QVariant& scanned) { BindPage(scanned, generation); });
}

void CDlgWorkflow::BindPage(const QVariant& scanned, int generation)
{
    // An answer from an older page or load is ignored.
    if (generation != m_generation)
        return;
    m_binding = std::make_unique<CWorkflowBinding>(*m_device);
    // The binding is made with the current login level. The current values are appended, so the
    // page gets access and values in one apply call.
    std::vector<sPageChange> changes = m_binding->Bind(PageElements(scanned), m_device->Site().LoginLevel());
    const std::vector<sPageChange> values = m_binding->Update();
    changes.insert(changes.end(), values.begin(), values.end());
    SendChanges(changes);
    ++m_pagesBound;
    emit PageBound();
}

void CDlgWorkflow::SendChanges(const std::vector<sPageChange>& changes)
{
    if (changes.empty())
        return;
    // Pages without the bridge object ignore the call.
    m_page->runJavaScript(QStringLiteral("window.kalmedaBridge && kalmedaBridge.apply(%1);").arg(JsonText(changes)),
                          QWebEngineScript::MainWorld);
}

void CDlgWorkflow::UpdatePage()
{
    if (m_binding)
        SendChanges(m_binding->Update());
}

bool CDlgWorkflow::CheckNavigation(const QUrl& url, bool isMainFrame)
{
    sPageContext context;
    context.workflowFolder = m_workflow.folder;
    // Tells the classifier whether the page now shown belongs to the workflow.
    context.workflowPage = IsWorkflowPage(m_page->url(), m_workflow.folder, m_screenPage);
    switch (ClassifyNavigation(url, context)) {
    case ePageNavigation::GO_TO: {
        // The screen changes after the browser has dropped this request.
        const QString target = GoToTarget(url);
        QMetaObject::invokeMethod(this, [this, target] { GoTo(target); }, Qt::QueuedConnection);
        return false;
    }
    case ePageNavigation::WRITE: {
        // The generation at request time. A page change before the answer drops the write.
        const int generation = m_generation;
        const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
        m_page->runJavaScript(QStringLiteral("window.kalmedaBridge ? kalmedaBridge.take() : '';"), QWebEngineScript::MainWorld,
                              [this, generation, query](const QVariant& posted) {
                                  if (generation != m_generation)
                                      return;
                                  const QByteArray data = posted.toString().toUtf8();
                                  // Data posted through the bridge wins. Without it, the URL's
                                  // query is written.
                                  WritePosted(data.isEmpty() ? query : data);
                              });
        return false;
    }
    case ePageNavigation::EXTERNAL:
        // External links open in the system's browser, never in the workflow page.
        QDesktopServices::openUrl(url);
        return false;
    case ePageNavigation::REFUSED:
        return false;
    case ePageNavigation::FOLLOW:
        break;
    }
    // A followed main-frame navigation is a new page to bind. Subframe loads leave the flag as it
    // was.
    m_loadExpected = m_loadExpected || isMainFrame;
    return true;
}

void CDlgWorkflow::WritePosted(const QByteArray& data)
{
    if (!m_binding)
        return;
    // The level is checked here, whatever the page's fields say.
    const std::vector<CWorkflowBinding::sWrite> writes = m_binding->Writes(data, m_device->Site().LoginLevel());
    for (const CWorkflowBinding::sWrite& write : writes) {
        // Each write gets a new cookie. Only writes the device accepts are kept, with the value's
        // text for a later message.
        const qintptr cookie = ++m_lastCookie;
        if (m_device->WriteValue(write.value, write.text, &m_binding->Handle(), false, this, cookie)) {
            m_pendingWrites[cookie] = write.value->Text();
            ++m_writesSent;
        }
    }
    // The page reloads every parsed write, accepted or not.
    SendChanges(m_binding->Reload(writes));
}

void CDlgWorkflow::WriteEnded(qintptr cookie, int status)
{
    const auto found = m_pendingWrites.find(cookie);
    // Results whose cookie is not pending are ignored.
    if (found == m_pendingWrites.end())
        return;
    const QString valueText = found->second;
    m_pendingWrites.erase(found);
    // Only failed or rejected writes produce a message; other statuses just end the pending entry.
    if (status == MB_JOB_FAILED || status == MB_JOB_REJECTED)
        ShowMessage(FormatText(LoadUiText(status == MB_JOB_FAILED ? TXT_VIEW_WRITE_FAILED : TXT_VIEW_WRITE_REFUSED),
                               valueText, m_device->Name()));
}

void CDlgWorkflow::NextClicked()
{
    // Next returning true ends the workflow, and accept closes the dialog.
    if (m_navigator.Next()) {
        accept();
        return;
    }
    ShowCurrentScreen();
}

void CDlgWorkflow::BackClicked()
{
    if (m_navigator.Back())
        ShowCurrentScreen();
}

void CDlgWorkflow::GoTo(const QString& id)
{
    // After the device was removed m_page is null, so a queued GoTo arriving later does nothing.
    if (m_page && m_navigator.GoTo(id))
        ShowCurrentScreen();
}

void CDlgWorkflow::DevicesChanged()
{
    // A device that is no longer in its site gets index -1.
    if (m_device->Site().IndexOf(m_device) < 0) {
        // The device goes after this broadcast: everything that could still reach it goes now,
        // the browser with its pending answers too, and the window closes.
        m_timer.stop();
        ++m_generation;
        m_binding.reset();
        m_grid->SetList(nullptr, nullptr);
        // The page pointer is cleared with the view, so later GoTo calls and script paths see no
        // page.
        delete m_view;
        m_view = nullptr;
        m_page = nullptr;
        close();
        return;
    }
    UpdateTitle();
}

void CDlgWorkflow::SaveState(xmlNodePtr element) const
{
    // normalGeometry saves the restored rectangle of a maximised or minimised window. Right and
    // bottom are left + width and top + height, which Restore turns back into width and height.
    const QRect frame = normalGeometry();
    AddXmlChild(element, "workflow", m_workflow.path);
    AddXmlChild(element, "device", QString::number(m_device->Site().IndexOf(m_device)));
    AddXmlChild(element, "left", QString::number(frame.left()));
    AddXmlChild(element, "top", QString::number(frame.top()));
    AddXmlChild(element, "right", QString::number(frame.left() + frame.width()));
    AddXmlChild(element, "bottom", QString::number(frame.top() + frame.height()));
    const int show = isMaximized() ? kShowMaximised : isMinimized() ? kShowMinimised : kShowNormal;
    AddXmlChild(element, "show", QString::number(show));
}

bool CDlgWorkflow::event(QEvent* event)
{
    // Notification events end here and never reach QDialog. A login change sends the page its new
    // access.
    if (event->type() == CNotificationEvent::EventType()) {
        const sNotification& notification = static_cast<CNotificationEvent*>(event)->Notification();
        switch (notification.kind) {
        case eNotification::LoginChanged:
            if (m_binding)
                SendChanges(m_binding->AccessChanges(m_device->Site().LoginLevel()));
            break;
        case eNotification::LanguageChanged:
            UpdateButtons();
            break;
        case eNotification::DevicesChanged:
            DevicesChanged();
            break;
        default:
            break;
        }
        return true;
    }
    // Modbus results carry the cookie given in WritePosted.
    if (event->type() == UM_MODBUS_RESULT) {
        const auto* result = static_cast<CModbusResultEvent*>(event);
        WriteEnded(result->Cookie(), result->Status());
        return true;
    }
    return QDialog::event(event);
}
