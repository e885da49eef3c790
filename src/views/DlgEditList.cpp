/*
 * Dialog that edits a value list. It holds a title field, a value chooser and a column of buttons
 * beside an orderable list of entries. Each row stores an index into m_known, which only grows, so
 * moved rows still map to their entry, and Entries reads the rows in their shown order. accept
 * checks the title, rejects an existing list that is unchanged, and fills m_result only when
 * entries remain.
 */
#include "views/DlgEditList.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "matrix/DeviceValue.h"
#include "views/ListCtrlDragOrder.h"
#include "views/TreeValues.h"
#include "views/ValueChooser.h"
#include "views/ViewsTexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
enum eEntryColumn : int { COLUMN_DEVICE, COLUMN_TEXT };

// One text per button of the column: add, the four moves and delete.
constexpr int kButtonTexts[CDlgEditList::BUTTON_COUNT] = {TXT_VIEW_ADD,       TXT_VIEW_MOVE_TO_TOP,
                                                          TXT_VIEW_MOVE_UP,   TXT_VIEW_MOVE_DOWN,
                                                          TXT_VIEW_MOVE_TO_END, TXT_VIEW_DELETE_SELECTED_VALUE};

// The device column shows a marker for the selected and the all-devices keys, the device's name
// for a particular device, and nothing when that device is missing.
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
    // The kind is clamped so that the kind text looked up always stays within the kind texts.
    const int kind = std::clamp(list.kind, int(KIND_SELECTED_DEVICE), int(KIND_NEW_PARAMETERS));
    return FormatText(QStringLiteral("%s - %s (%s)"), LoadUiText(TXT_VIEW_EDIT_LIST), list.title,
                      LoadUiText(TXT_VIEW_KIND_SELECTED_DEVICE + kind));
}

CDlgEditList::CDlgEditList(const sValueList& list, bool isNew, const sValueSource& source, QWidget* parent)
    : QDialog(parent)
    , m_list(list)
    , m_isNew(isNew)
    , m_title(new QLineEdit(list.title, this))
    , m_values(new CValueChooser(source, list.kind == KIND_SITE_SPECIFIC, this))
    , m_entries(new CListCtrlDragOrder(this))
{
    setWindowTitle(Caption(list));
    auto* fields = new QFormLayout;
    fields->addRow(LoadUiText(TXT_VIEW_LIST_NAME), m_title);
    m_values->AddChoiceRow(*fields);

    QVBoxLayout* buttonColumn = NewButtonColumn(this, kButtonTexts, m_buttons);

    auto* entryBox = new QGroupBox(LoadUiText(TXT_VIEW_VALUES_IN_LIST), this);
    auto* entryLayout = new QVBoxLayout(entryBox);
    m_entries->setHeaderLabels({LoadUiText(TXT_DEVICE_NAME), LoadUiText(TXT_VIEW_TEXT)});
    // The device column only matters for site-specific lists, where each entry names its device.
    m_entries->setColumnHidden(COLUMN_DEVICE, list.kind != KIND_SITE_SPECIFIC);
    entryLayout->addWidget(m_entries);
    for (const sValueListEntry& entry : list.entries)
        m_entries->addTopLevelItem(NewRow(entry));

    auto* columns = new QHBoxLayout;
    columns->addWidget(m_values, 1);
    columns->addLayout(buttonColumn);
    columns->addWidget(entryBox, 1);

    auto* buttons = new QDialogButtonBox(this);
    // Neither button becomes default on focus, so Return in the title or the tree does not save or
    // cancel.
    buttons->addButton(LoadUiText(TXT_VIEW_SAVE), QDialogButtonBox::AcceptRole)->setAutoDefault(false);
    buttons->addButton(LoadUiText(TXT_CANCEL), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgEditList::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
    resize(820, 560);

    connect(m_values->Tree(), &CTreeValues::ValueActivated, this, &CDlgEditList::AddValue);
    connect(m_buttons[BUTTON_ADD], &QPushButton::clicked, this, &CDlgEditList::AddSelectedValue);
    ConnectOrderButtons(m_entries, m_buttons[BUTTON_TOP], m_buttons[BUTTON_UP], m_buttons[BUTTON_DOWN],
                        m_buttons[BUTTON_END], m_buttons[BUTTON_DELETE]);
}

CDlgEditList::~CDlgEditList() = default;

QTreeWidgetItem* CDlgEditList::NewRow(const sValueListEntry& entry)
{
    auto* row = new QTreeWidgetItem({DeviceColumnText(entry), entry.value ? entry.value->Text() : QString()});
    // The index is the entry's position in m_known, taken before the push; rows that are deleted
    // leave their entries in m_known, so indexes stay valid.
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
    // A value already in the list is ignored, so no entry appears twice.
    const std::vector<sValueListEntry> present = Entries();
    if (std::find(present.begin(), present.end(), entry) != present.end())
        return;
    m_entries->addTopLevelItem(NewRow(entry));
}

void CDlgEditList::AddSelectedValue()
{
    AddValue(m_values->Tree()->SelectedValue());
}

void CDlgEditList::AddValue(CDeviceValue* value)
{
    if (!value)
        return;
    // Site-specific entries need a chosen device and nothing is added without one; every other
    // kind, including new parameters, adds an entry for the selected device.
    switch (m_list.kind) {
    case KIND_ALL_DEVICES:
        AddEntry(sValueListEntry::All(value));
        break;
    case KIND_SITE_SPECIFIC:
        if (CDevice* device = m_values->ChosenDevice())
            AddEntry(sValueListEntry::For(device, value));
        break;
    default:
        AddEntry(sValueListEntry::Selected(value));
        break;
    }
}

bool CDlgEditList::Changed() const
{
    // Order counts: entries that are only moved make the list changed.
    return m_title->text().trimmed() != m_list.title || Entries() != m_list.entries;
}

void CDlgEditList::accept()
{
    const QString title = m_title->text().trimmed();
    // With an empty title the dialog stays open with the focus on the title.
    if (title.isEmpty()) {
        ShowMessage(LoadUiText(TXT_VIEW_LIST_NAME_EMPTY));
        m_title->setFocus();
        return;
    }
    // An existing list without changes closes as rejected, so the caller saves nothing.
    if (!m_isNew && !Changed()) {
        reject();
        return;
    }
    std::vector<sValueListEntry> entries = Entries();
    // With no entries the dialog is still accepted, but m_result stays empty.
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
