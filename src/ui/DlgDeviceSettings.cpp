/*
 * Edits the Modbus settings of devices in one dialog, in one of two modes. In site mode the list
 * shows the site's devices, each item carrying its CDevice pointer (0 for an item not yet added),
 * and accepted changes go straight to the site through ApplySettings, AddDevice, RenameDevice,
 * MoveDevice or DeleteDevice. In entry mode the list holds one sSiteDevice copy, changed only in
 * m_entry and handed back by EditedEntry after OK. AcceptPage runs before the shown item changes
 * or the dialog closes, and m_changingList keeps selection changes made by code from running it
 * again.
 */
#include "ui/DlgDeviceSettings.h"

#include "app/FileDialogStart.h"
#include "app/Login.h"
#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "devices/SitesFile.h"
#include "ui/DeviceSettingsPage.h"
#include "ui/DialogButtons.h"
#include "ui/DlgRenameDevice.h"
#include "ui/UiTexts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Filter text for the import and export file choosers, listing only .xml files.
QString SiteFileFilter()
{
    return QStringLiteral("xml-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.xml)");
}

// Compares absolute paths, so a relative and an absolute path to the same file count as equal.
bool SamePath(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// "neuer <DEVICE_NAME> %u" with a number one higher than the highest of the names of that form.
QString NextNewDeviceName(const QStringList& names)
{
    const QString prefix = LoadUiText(TXT_UI_NEW_DEVICE);
    // Only names that are exactly the prefix, a space and digits count. With "<prefix> 2" and
    // "<prefix> 7" in use the next name ends in 8, and with none it ends in 1.
    const QRegularExpression form(QStringLiteral("^") + QRegularExpression::escape(prefix) + QStringLiteral(" (\\d+)$"));
    uint highest = 0;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = form.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toUInt());
    }
    return prefix + FormatText(QStringLiteral(" %u"), highest + 1);
}
} // namespace

// Site mode: the list starts with the site's devices, and the preselected one is shown if it is
// found.
CDlgDeviceSettings::CDlgDeviceSettings(CSite& site, CDevice* preselected, sOptions options, QWidget* parent)
    : QDialog(parent)
    , m_site(site)
    , m_options(std::move(options))
{
    Build();
    FillList(preselected);
}

// Entry mode: one item for a copy of a site entry, which EditedEntry returns after OK.
CDlgDeviceSettings::CDlgDeviceSettings(CSite& site, const sSiteDevice& entry, bool newDevice, sOptions options,
                                       QWidget* parent)
    : QDialog(parent)
    , m_site(site)
    , m_options(std::move(options))
    , m_entry(entry)
    , m_entryIsNew(newDevice)
{
    Build();
    // An existing entry is linked to the site device of the same name, if there is one, so its
    // Modbus state can be shown; a new entry has none.
    CDevice* device = newDevice ? nullptr : m_site.FindDevice(entry.name);
    if (newDevice) {
        QStringList names;
        for (int i = 0; i < m_site.DeviceCount(); ++i)
            names.append(m_site.Device(i)->Name());
        m_entry->name = NextNewDeviceName(names);
        // A new entry starts with no IP address and no COM port, so it does not copy another
        // device's connection.
        m_entry->settings.ipAddress.clear();
        m_entry->settings.comPort.clear();
    }
    auto* item = new QListWidgetItem(m_entry->name, m_list);
    item->setData(Qt::UserRole, QVariant::fromValue(quintptr(device)));
    // The guard keeps this selection change from running AcceptPage; ShowItem then loads the page
    // directly.
    m_changingList = true;
    m_list->setCurrentItem(item);
    m_changingList = false;
    ShowItem(item);
}

CDlgDeviceSettings::~CDlgDeviceSettings() = default;

// Options for this machine: the COM ports found, using the port map file of the site's
// environment.
CDlgDeviceSettings::sOptions CDlgDeviceSettings::MachineOptions(const CSite& site, bool deviceMode)
{
    sComPortSources sources;
    sources.mapFile = site.Environment().portMapFile;
    sOptions options;
    options.deviceMode = deviceMode;
    options.comPorts = EnumerateComPorts(sources);
    return options;
}

void CDlgDeviceSettings::Build()
{
    setWindowTitle(LoadUiText(TXT_UI_COMMUNICATION_SETTINGS) + QStringLiteral(" : ") + LoadUiText(TXT_UI_MODBUS));
    setSizeGripEnabled(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("devices"));
    m_list->setMinimumWidth(180);
    // Tool buttons are not auto-default, so Enter in the dialog reaches OK instead of the focused
    // tool button.
    auto tool = [this](const QString& name, const QString& caption, int tipText) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setToolTip(LoadUiText(tipText));
        button->setAutoDefault(false);
        return button;
    };
    m_up = tool(QStringLiteral("moveUp"), QStringLiteral("\u2191"), TXT_UI_MOVE_UP);
    m_down = tool(QStringLiteral("moveDown"), QStringLiteral("\u2193"), TXT_UI_MOVE_DOWN);
    m_top = tool(QStringLiteral("moveToTop"), QStringLiteral("\u21c8"), TXT_UI_MOVE_TO_TOP);
    m_end = tool(QStringLiteral("moveToEnd"), QStringLiteral("\u21ca"), TXT_UI_MOVE_TO_END);
    m_add = tool(QStringLiteral("add"), QStringLiteral("+"), TXT_UI_ADD_DEVICE);
    m_delete = tool(QStringLiteral("delete"), QStringLiteral("\u2212"), TXT_UI_DELETE_DEVICE);
    m_rename = tool(QStringLiteral("rename"), LoadUiText(TXT_UI_RENAME), TXT_UI_RENAME);
    m_import = tool(QStringLiteral("import"), LoadUiText(TXT_UI_IMPORT), TXT_UI_IMPORT_SETTINGS);
    m_export = tool(QStringLiteral("export"), LoadUiText(TXT_UI_EXPORT), TXT_UI_EXPORT_SETTINGS);
    for (QPushButton* small : {m_up, m_down, m_top, m_end, m_add, m_delete})
        small->setFixedWidth(34);

    auto* listButtons = new QHBoxLayout;
    for (QPushButton* button : {m_top, m_up, m_down, m_end})
        listButtons->addWidget(button);
    listButtons->addStretch();
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_delete);

    auto* left = new QVBoxLayout;
    left->addWidget(m_list);
    left->addLayout(listButtons);
    left->addWidget(m_rename);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    m_heading->setFont(headingFont);

    // One page serves every item; ShowItem reloads it instead of creating a page for each device.
    m_page = new CDeviceSettingsPage(m_options.comPorts, m_options.deviceMode, this);
    auto* pages = new QTabWidget(this);
    pages->addTab(m_page, LoadUiText(TXT_UI_MODBUS));

    auto* fileButtons = new QHBoxLayout;
    fileButtons->addStretch();
    fileButtons->addWidget(m_import);
    fileButtons->addWidget(m_export);

    auto* right = new QVBoxLayout;
    right->addWidget(m_heading);
    right->addWidget(pages, 1);
    right->addLayout(fileButtons);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);
    // An ApplyRole button does not close the dialog; OnApply only accepts the shown page.
    m_apply = buttons->addButton(LoadUiText(TXT_UI_APPLY), QDialogButtonBox::ApplyRole);
    m_apply->setObjectName(QStringLiteral("apply"));

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);

    connect(m_list, &QListWidget::currentItemChanged, this, &CDlgDeviceSettings::OnCurrentItemChanged);
    connect(m_apply, &QPushButton::clicked, this, &CDlgDeviceSettings::OnApply);
    connect(m_add, &QPushButton::clicked, this, &CDlgDeviceSettings::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CDlgDeviceSettings::OnDelete);
    connect(m_rename, &QPushButton::clicked, this, &CDlgDeviceSettings::OnRename);
    connect(m_up, &QPushButton::clicked, this, [this] { Move(eMove::Up); });
    connect(m_down, &QPushButton::clicked, this, [this] { Move(eMove::Down); });
    connect(m_top, &QPushButton::clicked, this, [this] { Move(eMove::Top); });
    connect(m_end, &QPushButton::clicked, this, [this] { Move(eMove::End); });
    connect(m_export, &QPushButton::clicked, this, &CDlgDeviceSettings::OnExport);
    connect(m_import, &QPushButton::clicked, this, &CDlgDeviceSettings::OnImport);
}

// Reads back the pointer stored with the item; it is null for no item and for an item not yet
// added to the site.
CDevice* CDlgDeviceSettings::ItemDevice(const QListWidgetItem* item)
{
    return item ? reinterpret_cast<CDevice*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

void CDlgDeviceSettings::FillList(CDevice* preselected)
{
    m_changingList = true;
    m_list->clear();
    // Reset because clear deleted the item it pointed to.
    m_shownItem = nullptr;
    QListWidgetItem* select = nullptr;
    for (int i = 0; i < m_site.DeviceCount(); ++i) {
        CDevice* device = m_site.Device(i);
        auto* item = new QListWidgetItem(device->Name(), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(quintptr(device)));
        // The first item is taken unless the preselected device appears later, which then replaces
        // it.
        if (device == preselected || !select)
            select = item;
    }
    m_changingList = false;
    // A site without devices opens on a new item with default settings.
    if (!select) {
        AddNewItem(sDeviceSettings());
        return;
    }
    m_changingList = true;
    m_list->setCurrentItem(select);
    m_changingList = false;
    ShowItem(select);
}

void CDlgDeviceSettings::ShowItem(QListWidgetItem* item)
{
    m_shownItem = item;
    m_heading->setText(item ? item->text() : QString());
    CDevice* device = ItemDevice(item);
    // The settings come from the entry in entry mode, from the device for an item of the site, and
    // otherwise from the copy AddNewItem kept for the new item.
    const sDeviceSettings settings = m_entry ? m_entry->settings : device ? device->Settings() : m_newItemCopy;
    m_page->Load(settings, device);
    UpdateRights();
}

bool CDlgDeviceSettings::CanChangeSite() const
{
    // Adding, importing, exporting and moving need site mode, no device mode and at least
    // configurator rights.
    return !m_entry && !m_options.deviceMode && m_site.LoginLevel() >= LEVEL_CONFIGURATOR;
}

void CDlgDeviceSettings::UpdateRights()
{
    const bool rights = CanChangeSite();
    const bool hasDevice = ItemDevice(m_shownItem) != nullptr;
    for (QPushButton* move : {m_up, m_down, m_top, m_end})
        move->setEnabled(rights && hasDevice);
    m_add->setEnabled(rights);
    m_import->setEnabled(rights);
    m_export->setEnabled(rights);
    // Unlike the site-wide actions, renaming is also allowed in entry mode.
    m_rename->setEnabled(m_shownItem && !m_options.deviceMode && m_site.LoginLevel() >= LEVEL_CONFIGURATOR);
    // The start-up form edits the one entry before anybody can log in.
    const bool editable = m_entry || m_site.LoginLevel() >= LEVEL_CONFIGURATOR;
    m_page->SetEditable(editable);
    m_apply->setEnabled(editable);
    // Deleting needs more than one device: the last device of the site stays.
    m_delete->setEnabled(rights && m_shownItem && m_site.DeviceCount() > 1);
}

// These are the devices the page checks for duplicate IP addresses and COM ports: all site devices
// except the shown one. A new item is therefore compared with all of them, and an entry with every
// device except the one it is linked to.
std::vector<sOtherDeviceConnection> CDlgDeviceSettings::OtherDevices() const
{
    const CDevice* shown = ItemDevice(m_shownItem);
    std::vector<sOtherDeviceConnection> others;
    for (int i = 0; i < m_site.DeviceCount(); ++i) {
        const CDevice* device = m_site.Device(i);
        if (device != shown)
            others.push_back({device->Name(), device->Settings()});
    }
    return others;
}

CDlgDeviceSettings::eAccept CDlgDeviceSettings::AcceptPage(bool confirm)
{
    // With nothing shown, for instance after RemoveShownItem emptied the list, there is nothing to
    // accept.
    if (!m_shownItem)
        return eAccept::Go;
    const ePageCheck check = m_page->Check(confirm, OtherDevices());
    // The user keeps editing; callers restore the selection or keep the dialog open.
    if (check == ePageCheck::Refused)
        return eAccept::Stay;
    CDevice* device = ItemDevice(m_shownItem);
    if (check == ePageCheck::Changed) {
        const sDeviceSettings& accepted = m_page->WorkingCopy();
        // Entry mode only records the change; m_entryAccepted keeps the entry from later being
        // dropped as a new, untouched one.
        if (m_entry) {
            m_entry->settings = accepted;
            m_entryAccepted = true;
        } else if (device) {
            m_site.ApplySettings(*device, accepted);
        } else {
            // A new item becomes a site device named after its list text. The page is reloaded
            // with that device so its Modbus state appears, and the rights are recomputed because
            // moving and deleting now apply.
            device = m_site.AddDevice(accepted, m_shownItem->text(), 1, 0, CDevice::MESSWERK_UNKNOWN);
            m_shownItem->setData(Qt::UserRole, QVariant::fromValue(quintptr(device)));
            m_page->Load(accepted, device);
            UpdateRights();
        }
        return eAccept::Go;
    }
    // On an unchanged page, an item that was never accepted is discarded. For example, after
    // pressing + and picking another device without editing, the new item disappears.
    const bool newItem = m_entry ? m_entryIsNew && !m_entryAccepted : device == nullptr;
    if (!newItem)
        return eAccept::Go;
    RemoveShownItem();
    // When the last item is gone (entry mode with an untouched new entry), the dialog closes as
    // cancelled.
    if (m_list->count() == 0) {
        reject();
        return eAccept::Closed;
    }
    return eAccept::Go;
}

void CDlgDeviceSettings::RemoveShownItem()
{
    const int row = m_list->row(m_shownItem);
    m_changingList = true;
    // Deleting a QListWidgetItem removes it from the list.
    delete m_shownItem;
    m_shownItem = nullptr;
    // The item above the removed row is selected next, or the new first item when row 0 was
    // removed; row was read before the delete changed the count.
    QListWidgetItem* before = m_list->count() > 0 ? m_list->item(std::max(0, row - 1)) : nullptr;
    m_list->setCurrentItem(before);
    m_changingList = false;
    ShowItem(before);
}

void CDlgDeviceSettings::OnCurrentItemChanged(QListWidgetItem* current)
{
    // Selection changes made by code, and reselecting the shown item, do nothing.
    if (m_changingList || current == m_shownItem)
        return;
    // With confirm set, a changed page asks whether to save before another item is shown.
    const eAccept accepted = AcceptPage(true);
    if (accepted == eAccept::Closed)
        return;
    m_changingList = true;
    // Stay puts the selection back on the page still being edited.
    m_list->setCurrentItem(accepted == eAccept::Stay ? m_shownItem : current);
    m_changingList = false;
    if (accepted == eAccept::Go)
        ShowItem(current);
}

// OK closes only when the shown page passes or is unchanged; its changes are applied without
// asking.
void CDlgDeviceSettings::accept()
{
    if (AcceptPage(false) == eAccept::Go)
        QDialog::accept();
}

// Apply ignores the outcome, so a refused page leaves the dialog open as it is.
void CDlgDeviceSettings::OnApply()
{
    AcceptPage(false);
}

// Only entry mode after OK returns the entry, whether or not it was changed.
std::optional<sSiteDevice> CDlgDeviceSettings::EditedEntry() const
{
    if (!m_entry || result() != QDialog::Accepted)
        return std::nullopt;
    return m_entry;
}

void CDlgDeviceSettings::OnAdd()
{
    if (AcceptPage(true) != eAccept::Go)
        return;
    // The new item starts from the shown page's settings without IP address and COM port, so it
    // does not duplicate the connection just accepted.
    sDeviceSettings copy = m_page->WorkingCopy();
    copy.ipAddress.clear();
    copy.comPort.clear();
    AddNewItem(copy);
}

void CDlgDeviceSettings::AddNewItem(const sDeviceSettings& copy)
{
    QStringList names;
    // Names are taken from the list, so pending new items also count for the next number.
    for (int i = 0; i < m_list->count(); ++i)
        names.append(m_list->item(i)->text());
    m_newItemCopy = copy;
    auto* item = new QListWidgetItem(NextNewDeviceName(names), m_list);
    // Data 0 marks the item as not yet in the site.
    item->setData(Qt::UserRole, QVariant::fromValue(quintptr(0)));
    m_changingList = true;
    m_list->setCurrentItem(item);
    m_changingList = false;
    ShowItem(item);
}

void CDlgDeviceSettings::OnDelete()
{
    if (!m_shownItem)
        return;
    if (CDevice* device = ItemDevice(m_shownItem)) {
        // A false answer to the QueryDeleteDevice broadcast stops the deletion before the user is
        // asked.
        if (!CNotifier::Instance().Broadcast(eNotification::QueryDeleteDevice, device))
            return;
        const QString question = FormatText(LoadUiText(TXT_UI_ASK_DELETE_DEVICE), device->Name());
        if (ShowMessage(question, eMsgButtons::YesNo) != eMsgAnswer::Yes)
            return;
        // The page drops its pointer first, so its state timer does not read the device being
        // deleted.
        m_page->ForgetDevice();
        m_site.DeleteDevice(*device);
    }
    // An item not yet in the site is removed without asking.
    RemoveShownItem();
}

void CDlgDeviceSettings::OnRename()
{
    if (!m_shownItem)
        return;
    CDevice* device = ItemDevice(m_shownItem);
    // Names of site devices and of the other list items both count, so a pending new item cannot
    // take a name already in use.
    QStringList otherNames;
    for (int i = 0; i < m_site.DeviceCount(); ++i) {
        if (m_site.Device(i) != device)
            otherNames.append(m_site.Device(i)->Name());
    }
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i) != m_shownItem)
            otherNames.append(m_list->item(i)->text());
    }
    CDlgRenameDevice dialog(m_shownItem->text(), otherNames, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.NewName();
    // In entry mode only the copy is renamed. An item not yet in the site only changes its text,
    // which AddDevice later takes as the name.
    if (m_entry)
        m_entry->name = name;
    else if (device)
        m_site.RenameDevice(*device, name);
    m_shownItem->setText(name);
    m_heading->setText(name);
}

void CDlgDeviceSettings::Move(eMove move)
{
    CDevice* device = ItemDevice(m_shownItem);
    // Only devices already in the site move; a new item stays below them.
    if (!device)
        return;
    const int from = m_site.IndexOf(device);
    const int last = m_site.DeviceCount() - 1;
    int to = from;
    switch (move) {
    // Up from 0 gives -1 and Down from the last gives last + 1; both are rejected below, as is a
    // move onto the same place. Top from 2 gives 0.
    case eMove::Up: to = from - 1; break;
    case eMove::Down: to = from + 1; break;
    case eMove::Top: to = 0; break;
    case eMove::End: to = last; break;
    }
    if (from < 0 || to < 0 || to > last || to == from)
        return;
    m_site.MoveDevice(from, to);
    // Items of devices are in site order; an item not yet accepted can only follow them.
    m_changingList = true;
    // List rows equal site indexes for devices, so the same from and to move the item; the guard
    // keeps the reselection from running AcceptPage.
    QListWidgetItem* item = m_list->takeItem(from);
    m_list->insertItem(to, item);
    m_list->setCurrentItem(item);
    m_changingList = false;
}

QString CDlgDeviceSettings::ChooseExportPath()
{
    QFileDialog chooser(this, LoadUiText(TXT_UI_EXPORT_SETTINGS), FileDialogStartFolder(), SiteFileFilter());
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets .xml.
    chooser.setDefaultSuffix(QStringLiteral("xml"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    const QString path = chooser.selectedFiles().constFirst();
    // Remembered so the next file dialog starts in the chosen folder.
    RememberFileDialogFolder({}, path);
    return path;
}

QString CDlgDeviceSettings::ChooseImportPath()
{
    const QString path =
        QFileDialog::getOpenFileName(this, LoadUiText(TXT_UI_IMPORT_SETTINGS), FileDialogStartFolder(), SiteFileFilter());
    if (!path.isEmpty())
        RememberFileDialogFolder({}, path);
    return path;
}

void CDlgDeviceSettings::OnExport()
{
    // The shown page is accepted first, asking about unsaved changes, so the export holds them.
    if (AcceptPage(true) != eAccept::Go)
        return;
    const QString path = ChooseExportPath();
    if (path.isEmpty())
        return;
    const QString sitesFile = CSitesFile::FilePath(m_site.Environment().matrixFolder);
    // An export never overwrites the program's own sites file or the site's current file.
    if (SamePath(path, sitesFile) || SamePath(path, m_site.FilePath())) {
        ShowMessage(FormatText(LoadUiText(TXT_UI_CANNOT_EXPORT_TO), path));
        return;
    }
    // A file that cannot be written gives no message of its own.
    m_site.Save(path);
}

void CDlgDeviceSettings::OnImport()
{
    const QString path = ChooseImportPath();
    if (path.isEmpty())
        return;
    if (ShowMessage(LoadUiText(TXT_UI_ARE_YOU_SURE), eMsgButtons::YesNo) != eMsgAnswer::Yes)
        return;
    // An unreadable file changes nothing; a readable one may delete the shown device.
    sSiteFile file;
    // The content read here is not used; the site then loads the file itself.
    if (!file.Read(path))
        return;
    CDevice* shown = ItemDevice(m_shownItem);
    // The index is kept rather than the pointer because loading replaces the devices. The list
    // then shows the device at the same place, or the first when there is none.
    const int shownIndex = m_site.IndexOf(shown);
    // The page must not keep the old device while loading may delete it.
    m_page->ForgetDevice();
    m_site.Load(path, true);
    FillList(shownIndex >= 0 && shownIndex < m_site.DeviceCount() ? m_site.Device(shownIndex) : nullptr);
}

CDeviceSettingsEditor::CDeviceSettingsEditor(CSite& site, bool deviceMode, QWidget* parent)
    : m_site(site)
    , m_deviceMode(deviceMode)
    , m_parent(parent)
{
}

std::optional<sSiteDevice> CDeviceSettingsEditor::EditDevice(const sSiteDevice& device, bool newDevice)
{
    // Each call builds an entry-mode dialog with the COM ports found at that moment; the result is
    // nullopt when the user cancels or the dialog closes itself.
    CDlgDeviceSettings dialog(m_site, device, newDevice, CDlgDeviceSettings::MachineOptions(m_site, m_deviceMode), m_parent);
    dialog.exec();
    return dialog.EditedEntry();
}
