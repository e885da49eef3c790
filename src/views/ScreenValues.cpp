/*
 * Drives the value screens: the search field and list panel on the left feed the value grid on the
 * right. Nothing is filled until the first Activate sets m_filled. After that, device changes,
 * logins and notifications call RefillAndShow, which fully refills the panel and hands its chosen
 * list to the grid. Typing restarts a single-shot timer whose timeout calls RefillForSearch.
 * UpdateCommands keeps the header title, several-devices icon and record button in step with the
 * grid, and a one-second timer advances the recording time.
 */
#include "views/ScreenValues.h"

#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "recording/RecordingTexts.h"
#include "ui/Skin.h"
#include "ui/WindowDevice.h"
#include "views/GridValues.h"
#include "views/ListDeviceValues.h"
#include "views/ValueListCatalog.h"
#include "views/ViewsTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

CScreenValues::CScreenValues(int kind, CSite* site, CListValues* panel, int panelTitle, QWidget* parent)
    : CScreen(kind, parent)
    , m_site(site)
    , m_panel(panel)
    , m_grid(new CGridValues(RightPanel()->Content()))
    , m_searchLabel(new QLabel(this))
    , m_search(new QLineEdit(this))
    , m_panelTitle(panelTitle)
{
    EnableLeftPanel(LoadUiText(panelTitle));
    QWidget* left = LeftPanel()->Content();
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(4, 4, 4, 4);
    searchRow->addWidget(m_searchLabel);
    searchRow->addWidget(m_search, 1);
    m_search->setClearButtonEnabled(true);
    // The cast requires that EnableLeftPanel has given the left content a QVBoxLayout.
    auto* leftLayout = static_cast<QVBoxLayout*>(left->layout());
    leftLayout->addLayout(searchRow);
    // Reparented into the left content, the panel is owned and destroyed with it.
    m_panel->setParent(left);
    leftLayout->addWidget(m_panel, 1);
    RightPanel()->Content()->layout()->addWidget(m_grid);

    // The record button starts without text; UpdateCommands puts the elapsed time beside the icon
    // while recording.
    RightPanel()->AddIconButton(BUTTON_RECORD, Skin::Icon(QStringLiteral("record_start")), QString());
    RightPanel()->IconButton(BUTTON_RECORD)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(RightPanel(), &CScreenPanel::IconButtonClicked, this, [this](int button) {
        if (button == BUTTON_RECORD)
            OnRecordClicked();
    });

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelayMs);
    // Each edit restarts the single-shot timer, so the refill runs once typing pauses; setText in
    // RestoreState emits no textEdited and never starts it.
    connect(m_search, &QLineEdit::textEdited, &m_searchTimer, qOverload<>(&QTimer::start));
    connect(&m_searchTimer, &QTimer::timeout, this, &CScreenValues::RefillForSearch);

    // Another row while the grid records: the recording question decides (No keeps the row).
    m_panel->SetChoiceGuard([this](int /*row*/) { return !m_grid->IsRecording() || m_grid->AskStopRecording(); });
    // The grid is reset only when the chosen list differs, so picking the shown list again keeps
    // its state.
    connect(m_panel, &CSparkHoverList::RowChosen, this, [this] {
        const sValueList* chosen = m_panel->SelectedList();
        if (chosen != m_grid->List())
            ShowList(chosen);
    });

    // While recording, this timer calls UpdateCommands every second so the button's duration text
    // advances.
    m_durationTimer.setInterval(1000);
    connect(&m_durationTimer, &QTimer::timeout, this, &CScreenValues::UpdateCommands);
    connect(m_grid, &CGridValues::RecordingChanged, this, [this](bool recording) {
        if (recording)
            m_durationTimer.start();
        else
            m_durationTimer.stop();
        UpdateCommands();
    });
    connect(m_grid, &CGridValues::TitleChanged, this, &CScreenValues::UpdateCommands);
    UpdateTexts();
}

void CScreenValues::Activate()
{
    CScreen::Activate();
    // Later activations only refresh the header, since notifications already kept the content
    // current.
    if (m_filled) {
        UpdateCommands();
        return;
    }
    m_filled = true;
    // A device set by SetDevice or a notification before the first activation is kept; otherwise
    // the window's device is taken.
    if (!m_device)
        m_device = WindowDevice(this, m_site);
    RefillAndShow();
}

void CScreenValues::SaveState(xmlNodePtr element) const
{
    CScreen::SaveState(element);
    AddXmlChild(element, "filter", m_search->text());
    const QString key = m_panel->SelectedKey();
    // With no chosen list, no key is written, and RestoreState then leaves the panel's choice
    // alone.
    if (!key.isEmpty())
        AddXmlChild(element, "selectedlist", key);
}

void CScreenValues::RestoreState(xmlNodePtr element)
{
    CScreen::RestoreState(element);
    if (const std::optional<QString> filter = XmlValue(element, "filter"))
        m_search->setText(*filter);
    if (const std::optional<QString> key = XmlValue(element, "selectedlist"))
        m_panel->SetRestoredKey(*key);
    RefillAndShow();
}

void CScreenValues::SetDevice(CDevice* device)
{
    m_device = device;
    RefillAndShow();
}

sValueFilter CScreenValues::CurrentFilter() const
{
    // Without settings the macro option counts as off; without a site the filter uses the monitor
    // login level.
    const sSettings* settings = CValueListCatalog::Instance().Environment().settings;
    return sValueFilter::Current(m_search->text(), settings && settings->useMacroForFiltering,
                                 m_site ? m_site->LoginLevel() : LEVEL_MONITOR);
}

void CScreenValues::RefillPanel(bool full)
{
    if (!m_filled)
        return;
    // A pending search refill is cancelled, because this refill already reads the current search
    // text.
    m_searchTimer.stop();
    m_panel->SetDevice(m_device);
    m_panel->SetFilter(CurrentFilter());
    m_panel->Refill(full);
}

void CScreenValues::RefillAndShow()
{
    if (!m_filled)
        return;
    RefillPanel(true);
    ShowList(m_panel->SelectedList());
}

void CScreenValues::RefillForSearch()
{
    RefillPanel(false);
    const sValueList* chosen = m_panel->SelectedList();
    // With no choice, or the list already in the grid, only the header is refreshed, so typing
    // does not reset the shown list or a running recording.
    if (chosen && chosen != m_grid->List())
        ShowList(chosen);
    else
        UpdateCommands();
}

void CScreenValues::ShowList(const sValueList* list)
{
    m_grid->SetList(m_device, list);
    UpdateCommands();
}

bool CScreenValues::Recording() const
{
    return m_grid->IsRecording();
}

void CScreenValues::OnRecordClicked()
{
    if (m_grid->IsRecording())
        m_grid->StopRecording();
    else
        m_grid->StartRecording();
    UpdateCommands();
}

void CScreenValues::UpdateTexts()
{
    m_searchLabel->setText(LoadUiText(TXT_VIEW_FILTER));
    LeftPanel()->SetTitle(LoadUiText(m_panelTitle));
    UpdateCommands();
}

void CScreenValues::UpdateCommands()
{
    const QString title = m_grid->Title();
    // An empty grid title falls back to the tab text.
    RightPanel()->SetTitle(title.isEmpty() ? TabText() : title);
    RightPanel()->SetTitleIcon(m_grid->ShowsSeveralDevices() ? Skin::Icon(QStringLiteral("several_devices")) : QIcon(),
                               LoadUiText(TXT_VIEW_SEVERAL_DEVICES));
    const bool recording = m_grid->IsRecording();
    QToolButton* record = RightPanel()->IconButton(BUTTON_RECORD);
    record->setIcon(Skin::Icon(recording ? QStringLiteral("record_stop") : QStringLiteral("record_start")));
    record->setToolTip(LoadUiText(recording ? TXT_REC_STOP : TXT_REC_START));
    record->setText(recording ? m_grid->DurationText() : QString());
    // While recording the button stays enabled so it can always be stopped; otherwise it needs at
    // least one row.
    record->setEnabled(recording || m_grid->RowCount() > 0);
}

void CScreenValues::OnNotification(sNotification& notification)
{
    CScreen::OnNotification(notification);
    switch (notification.kind) {
    case eNotification::DeviceSelected:
        // "Alle" on a screen of all devices chooses no device: this screen keeps its own.
        if (CDevice* device = NotifiedDevice(notification))
            SetDevice(device);
        break;
    case eNotification::DevicesChanged:
        // The device may be gone without a DeviceSelected (it was not the one the window showed
        // on a screen of all devices).
        if (m_device && m_site && m_site->IndexOf(m_device) < 0)
            m_device = WindowDevice(this, m_site);
        RefillAndShow();
        break;
    case eNotification::LoginChanged:
        RefillAndShow();
        break;
    case eNotification::MatrixVersionChanged:
    case eNotification::VisibilityChanged:
        // Only a version or visibility change of this screen's own device causes a refill.
        if (notification.subject == m_device)
            RefillAndShow();
        break;
    case eNotification::SettingsChanged:
        // "UseMacroForFiltering" may have changed.
        RefillForSearch();
        break;
    case eNotification::LanguageChanged:
        UpdateTexts();
        // The refill rebuilds the filter from the current state after the texts were reloaded.
        RefillForSearch();
        break;
    default:
        break;
    }
}

CScreenDeviceValues::CScreenDeviceValues(CSite* site, QWidget* parent)
    : CScreenValues(SCREEN_VALUES, site, new CListDeviceValues, TXT_VIEW_PANEL_VALUES, parent)
{
}
