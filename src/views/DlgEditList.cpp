#include "views/DlgEditList.h"

#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "views/ListCtrlDragOrder.h"
#include "views/TreeValues.h"
#include "views/ValueFilter.h"
#include "views/ViewsTexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
enum eEntryColumn : int { COLUMN_DEVICE, COLUMN_TEXT };

constexpr int kButtonTexts[CDlgEditList::BUTTON_COUNT] = {TXT_VIEW_ADD,       TXT_VIEW_MOVE_TO_TOP,
                                                          TXT_VIEW_MOVE_UP,   TXT_VIEW_MOVE_DOWN,
                                                          TXT_VIEW_MOVE_TO_END, TXT_VIEW_DELETE_SELECTED_VALUE};

QString DeviceColumnText(const sValueListEntry& entry)
{
    switch (entry.key) {
    case sValueListEntry::SELECTED_DEVICE:
        return QStringLiteral("SEL");
    case sValueListEntry::ALL_DEVICES:
        return QStringLiteral("ALL");
    case sValueListEntry::PARTICULAR_DEVICE:
        break;
    }
    return entry.device ? entry.device->Name() : QString();
}
} // namespace

QString CDlgEditList::Caption(const sValueList& list)
{
    const int kind = std::clamp(list.kind, int(KIND_SELECTED_DEVICE), int(KIND_NEW_PARAMETERS));
    return FormatText(QStringLiteral("%s - %s (%s)"), LoadUiText(TXT_VIEW_EDIT_LIST), list.title,
                      LoadUiText(TXT_VIEW_KIND_SELECTED_DEVICE + kind));
}

CDlgEditList::CDlgEditList(const sValueList& list, bool isNew, const sEditListContext& context, QWidget* parent)
    : QDialog(parent)
    , m_list(list)
    , m_isNew(isNew)
    , m_context(context)
    , m_title(new QLineEdit(list.title, this))
    , m_search(new QLineEdit(this))
    , m_tree(new CTreeValues(this))
    , m_entries(new CListCtrlDragOrder(this))
{
    setWindowTitle(Caption(list));
    auto* fields = new QFormLayout;
    fields->addRow(LoadUiText(TXT_VIEW_LIST_NAME), m_title);
    if (list.kind == KIND_SITE_SPECIFIC) {
        m_devices = new QComboBox(this);
        for (int index = 0; context.site && index < context.site->DeviceCount(); ++index) {
            CDevice* device = context.site->Device(index);
            m_devices->addItem(device->Name(), QVariant::fromValue<void*>(device));
            if (device == context.device)
                m_devices->setCurrentIndex(index);
        }
        fields->addRow(LoadUiText(TXT_VIEW_CHOOSE_DEVICE), m_devices);
        connect(m_devices, &QComboBox::currentIndexChanged, this, &CDlgEditList::FillTree);
    } else {
        m_versions = new QComboBox(this);
        for (CDeviceWerte* version : context.catalog ? context.catalog->Versions() : QList<CDeviceWerte*>{}) {
            m_versions->addItem(QString::number(version->VersionNumber()), QVariant::fromValue<void*>(version));
            if (version == context.version)
                m_versions->setCurrentIndex(m_versions->count() - 1);
        }
        fields->addRow(LoadUiText(TXT_VIEW_MATRIX_VERSION), m_versions);
        connect(m_versions, &QComboBox::currentIndexChanged, this, &CDlgEditList::FillTree);
    }

    auto* valueBox = new QGroupBox(LoadUiText(TXT_VIEW_CHOOSE_VALUE), this);
    auto* valueLayout = new QVBoxLayout(valueBox);
    auto* searchRow = new QFormLayout;
    searchRow->addRow(LoadUiText(TXT_VIEW_SEARCH_VALUE), m_search);
    valueLayout->addLayout(searchRow);
    valueLayout->addWidget(m_tree);

    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addStretch();
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        m_buttons[button] = new QPushButton(LoadUiText(kButtonTexts[button]), this);
        m_buttons[button]->setAutoDefault(false);
        buttonColumn->addWidget(m_buttons[button]);
    }
    buttonColumn->addStretch();

    auto* entryBox = new QGroupBox(LoadUiText(TXT_VIEW_VALUES_IN_LIST), this);
    auto* entryLayout = new QVBoxLayout(entryBox);
    m_entries->setHeaderLabels({LoadUiText(TXT_DEVICE_NAME), LoadUiText(TXT_VIEW_TEXT)});
    m_entries->setColumnHidden(COLUMN_DEVICE, list.kind != KIND_SITE_SPECIFIC);
    entryLayout->addWidget(m_entries);
    for (const sValueListEntry& entry : list.entries)
        m_entries->addTopLevelItem(NewRow(entry));

    auto* columns = new QHBoxLayout;
    columns->addWidget(valueBox, 1);
    columns->addLayout(buttonColumn);
    columns->addWidget(entryBox, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(LoadUiText(TXT_VIEW_SAVE), QDialogButtonBox::AcceptRole)->setAutoDefault(false);
    buttons->addButton(LoadUiText(TXT_CANCEL), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgEditList::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
    resize(820, 560);

    connect(m_search, &QLineEdit::textChanged, this, &CDlgEditList::FillTree);
    connect(m_tree, &CTreeValues::ValueActivated, this, &CDlgEditList::AddValue);
    connect(m_buttons[BUTTON_ADD], &QPushButton::clicked, this, &CDlgEditList::AddSelectedValue);
    connect(m_buttons[BUTTON_TOP], &QPushButton::clicked, m_entries, &CListCtrlDragOrder::MoveSelectedToTop);
    connect(m_buttons[BUTTON_UP], &QPushButton::clicked, m_entries, &CListCtrlDragOrder::MoveSelectedUp);
    connect(m_buttons[BUTTON_DOWN], &QPushButton::clicked, m_entries, &CListCtrlDragOrder::MoveSelectedDown);
    connect(m_buttons[BUTTON_END], &QPushButton::clicked, m_entries, &CListCtrlDragOrder::MoveSelectedToEnd);
    connect(m_buttons[BUTTON_DELETE], &QPushButton::clicked, m_entries, &CListCtrlDragOrder::RemoveSelected);
    FillTree();
}

CDlgEditList::~CDlgEditList() = default;

const CDeviceWerte* CDlgEditList::ShownVersion() const
{
    if (m_devices) {
        const auto* device = static_cast<const CDevice*>(m_devices->currentData().value<void*>());
        return device ? device->Werte() : nullptr;
    }
    return static_cast<const CDeviceWerte*>(m_versions->currentData().value<void*>());
}

void CDlgEditList::FillTree()
{
    m_tree->Fill(ShownVersion(), sValueFilter::Current(m_search->text(), m_context.useMacro, LEVEL_MONITOR));
}

QTreeWidgetItem* CDlgEditList::NewRow(const sValueListEntry& entry)
{
    auto* row = new QTreeWidgetItem({DeviceColumnText(entry), entry.value ? entry.value->Text() : QString()});
    row->setData(COLUMN_DEVICE, Qt::UserRole, qulonglong(m_known.size()));
    m_known.push_back(entry);
    return row;
}

sValueListEntry CDlgEditList::EntryOf(const QTreeWidgetItem* row) const
{
    return m_known[size_t(row->data(COLUMN_DEVICE, Qt::UserRole).toULongLong())];
}

std::vector<sValueListEntry> CDlgEditList::Entries() const
{
    std::vector<sValueListEntry> entries;
    for (int row = 0; row < m_entries->topLevelItemCount(); ++row)
        entries.push_back(EntryOf(m_entries->topLevelItem(row)));
    return entries;
}

void CDlgEditList::AddEntry(const sValueListEntry& entry)
{
    const std::vector<sValueListEntry> present = Entries();
    if (std::find(present.begin(), present.end(), entry) != present.end())
        return;
    m_entries->addTopLevelItem(NewRow(entry));
}

void CDlgEditList::AddSelectedValue()
{
    AddValue(m_tree->SelectedValue());
}

void CDlgEditList::AddValue(CDeviceValue* value)
{
    if (!value)
        return;
    switch (m_list.kind) {
    case KIND_ALL_DEVICES:
        AddEntry(sValueListEntry::All(value));
        break;
    case KIND_SITE_SPECIFIC:
        if (auto* device = static_cast<CDevice*>(m_devices->currentData().value<void*>()))
            AddEntry(sValueListEntry::For(device, value));
        break;
    default:
        AddEntry(sValueListEntry::Selected(value));
        break;
    }
}

bool CDlgEditList::Changed() const
{
    return m_title->text().trimmed() != m_list.title || Entries() != m_list.entries;
}

void CDlgEditList::accept()
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        ShowMessage(LoadUiText(TXT_VIEW_LIST_NAME_EMPTY));
        m_title->setFocus();
        return;
    }
    if (!m_isNew && !Changed()) {
        reject();
        return;
    }
    std::vector<sValueListEntry> entries = Entries();
    if (!entries.empty()) {
        m_result = std::make_unique<sValueList>();
        m_result->origin = m_list.origin;
        // A list of new parameters is an ordinary list of the selected device once it is saved.
        m_result->kind = m_list.kind == KIND_NEW_PARAMETERS ? KIND_SELECTED_DEVICE : m_list.kind;
        m_result->title = title;
        // The German and Russian titles belong to the English one; a new title makes them stale.
        if (title == m_list.title) {
            m_result->titleDe = m_list.titleDe;
            m_result->titleRu = m_list.titleRu;
        }
        m_result->entries = std::move(entries);
    }
    QDialog::accept();
}
