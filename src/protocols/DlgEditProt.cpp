/*
 * Edits a printout layout. The left column builds lines from a text field, a picture path,
 * position fields and field buttons; the right column holds the lines as editable items of a
 * CListCtrlDragOrder. Field buttons insert inline fields into m_text; insert buttons format a
 * sLayoutLine and add it after the selection. Changed compares the current lines with
 * m_savedLines, which load and save set, and drives the title's '*' and the discard question
 * before loading or closing. Test runs the lines against the device with the version chosen in the
 * value chooser.
 */
#include "protocols/DlgEditProt.h"

#include "app/FileDialogStart.h"
#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "protocols/LayoutCatalog.h"
#include "protocols/LayoutLineBuilder.h"
#include "protocols/ProtocolRun.h"
#include "protocols/ProtocolsTexts.h"
#include "ui/UiTexts.h"
#include "ui/WindowLists.h"
#include "views/ListCtrlDragOrder.h"
#include "views/TreeValues.h"
#include "views/ValueChooser.h"
#include "views/ViewsTexts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The inline field each field button inserts.
constexpr const char* kFieldNames[CDlgEditProt::FIELD_COUNT] = {"K", "N", "W", "E", "Z", "U", "S", "D", "A", "KK"};

// Indexed by eInsert, so the entries follow that enumeration's order.
constexpr int kInsertTexts[CDlgEditProt::INSERT_COUNT] = {TXT_PROT_INSERT_LINE,    TXT_PROT_INSERT_PICTURE,
                                                          TXT_PROT_PAGE_BREAK,     TXT_PROT_KK_TABLE_START,
                                                          TXT_PROT_KK_TABLE_END,   TXT_PROT_KK_PICTURE};

// Relies on the field order: every field up to and including FIELD_COLUMN_HEADING takes the
// selected value's macro.
bool TakesMacro(int field)
{
    return field <= CDlgEditProt::FIELD_COLUMN_HEADING;
}

QString FileFilter(const char* kind, const char* pattern)
{
    // Example: FileFilter("rpr-", "*.rpr") gives "rpr-" + the files word + " (*.rpr)".
    return QLatin1String(kind) + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (") + QLatin1String(pattern) + u')';
}

QString LayoutFilter()
{
    return FileFilter("rpr-", "*.rpr");
}
} // namespace

CDlgEditProt::CDlgEditProt(const sSiteEnvironment& environment, CDevice* device, QWidget* parent)
    : QDialog(parent)
    , m_loginLevel(environment.loginLevel)
    , m_device(device)
{
    // Without a device there is no version source for the chooser.
    sValueSource source;
    source.catalog = environment.catalog;
    source.version = device ? device->Werte() : nullptr;
    // Created before the builders, because BuildTextGroup places m_values and its version choice.
    m_values = new CValueChooser(source, false, this);

    // The builders fill m_picture, m_fieldButtons and m_insertButtons, which the connects and
    // updates below use, so they must run first.
    auto* left = new QVBoxLayout;
    left->addWidget(BuildPictureGroup());
    left->addWidget(BuildTextGroup(), 1);
    left->addWidget(BuildPositionGroup());
    left->addWidget(BuildKkControls());

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(BuildLineGroup(), 1);

    m_load = new QPushButton(LoadUiText(TXT_PROT_LOAD), this);
    m_save = new QPushButton(LoadUiText(TXT_PROT_SAVE), this);
    m_test = new QPushButton(LoadUiText(TXT_PROT_TEST), this);
    auto* close = new QPushButton(LoadUiText(TXT_PROT_CLOSE), this);
    auto* bottom = new QHBoxLayout;
    // Without autoDefault, Enter in a line edit presses none of these buttons.
    for (QPushButton* button : {m_load, m_save, m_test}) {
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    bottom->addStretch();
    close->setAutoDefault(false);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);
    resize(1100, 720);

    connect(m_load, &QPushButton::clicked, this, &CDlgEditProt::Load);
    connect(m_save, &QPushButton::clicked, this, &CDlgEditProt::Save);
    connect(m_test, &QPushButton::clicked, this, &CDlgEditProt::Test);
    // Goes to the overridden reject, which asks before discarding changes.
    connect(close, &QPushButton::clicked, this, &CDlgEditProt::reject);
    connect(m_values->Tree(), &QTreeWidget::currentItemChanged, this, &CDlgEditProt::UpdateValueButtons);
    connect(m_picture, &QLineEdit::textChanged, this, [this](const QString& path) {
        m_insertButtons[INSERT_PICTURE]->setEnabled(!path.trimmed().isEmpty());
    });
    // The path starts empty and textChanged does not fire for that, so the button is disabled
    // here.
    m_insertButtons[INSERT_PICTURE]->setEnabled(false);

    UpdateValueButtons();
    UpdateKkControls();
    UpdateTitle();
}

CDlgEditProt::~CDlgEditProt() = default;

QWidget* CDlgEditProt::BuildPictureGroup()
{
    auto* group = new QGroupBox(LoadUiText(TXT_PROT_JPG_IMAGE), this);
    m_picture = new QLineEdit(group);
    auto* browse = new QToolButton(group);
    browse->setText(QStringLiteral("..."));
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_picture, 1);
    row->addWidget(browse);
    row->addWidget(NewInsertButton(INSERT_PICTURE, group));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString path = ChoosePicture();
        if (!path.isEmpty())
            m_picture->setText(path);
    });
    return group;
}

QWidget* CDlgEditProt::BuildTextGroup()
{
    auto* group = new QGroupBox(LoadUiText(TXT_PROT_TEXT), this);
    m_text = new QLineEdit(group);
    auto* version = new QFormLayout;
    version->addRow(LoadUiText(TXT_PROT_MATRIX_VERSION), m_values->VersionChoice());

    // The KK field has its place among the curve-correction controls.
    auto* fields = new QGridLayout;
    // Five buttons per column: field 7 goes to row 7 % 5 = 2, column 7 / 5 = 1.
    for (int field = 0; field < FIELD_KK; ++field)
        fields->addWidget(NewFieldButton(eField(field), group), field % 5, field / 5);
    // The stretch in row 5 keeps the buttons packed at the top.
    fields->setRowStretch(5, 1);
    m_fieldButtons[FIELD_ASK]->setToolTip(LoadUiText(TXT_PROT_SELECTION_IS_PROMPT));

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(m_text);
    layout->addLayout(version);
    auto* treeAndFields = new QHBoxLayout;
    treeAndFields->addWidget(m_values, 1);
    treeAndFields->addLayout(fields);
    layout->addLayout(treeAndFields, 1);
    return group;
}

QWidget* CDlgEditProt::BuildPositionGroup()
{
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    const QString labels[] = {QStringLiteral("x"), QStringLiteral("y"), LoadUiText(TXT_PROT_HEIGHT),
                              LoadUiText(TXT_PROT_TEXT_HEIGHT)};
    for (int field = 0; field < 4; ++field) {
        m_position[field] = new QLineEdit(panel);
        m_position[field]->setMaximumWidth(80);
        // Two fields per row, each with label, input and unit in three columns: field 3 (text
        // height) goes to row 1, columns 3 to 5.
        grid->addWidget(new QLabel(labels[field], panel), field / 2, (field % 2) * 3);
        grid->addWidget(m_position[field], field / 2, (field % 2) * 3 + 1);
        grid->addWidget(new QLabel(LoadUiText(TXT_PROT_CENTIMETRES), panel), field / 2, (field % 2) * 3 + 2);
    }
    grid->addWidget(NewInsertButton(INSERT_TEXT, panel), 0, 6);
    grid->addWidget(NewInsertButton(INSERT_PAGE_BREAK, panel), 1, 6);
    grid->setColumnStretch(7, 1);
    return panel;
}

QWidget* CDlgEditProt::BuildKkControls()
{
    m_kkControls = new QWidget(this);
    m_kkItems = new QComboBox(m_kkControls);
    for (const char* item : kKkFieldItems)
        m_kkItems->addItem(QLatin1String(item));
    auto* row = new QHBoxLayout(m_kkControls);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_kkItems);
    row->addWidget(NewFieldButton(FIELD_KK, m_kkControls));
    for (eInsert insert : {INSERT_KK_TABLE_START, INSERT_KK_TABLE_END, INSERT_KK_PICTURE})
        row->addWidget(NewInsertButton(insert, m_kkControls));
    row->addStretch();
    return m_kkControls;
}

QWidget* CDlgEditProt::BuildLineGroup()
{
    auto* group = new QGroupBox(LoadUiText(TXT_PROT_VALUES_IN_PROTOCOL), this);
    m_lines = new CListCtrlDragOrder(group);
    m_lines->setHeaderHidden(true);
    // Lines are edited in place; LineEdited reacts to each change.
    m_lines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    m_up = new QPushButton(LoadUiText(TXT_VIEW_MOVE_UP), group);
    m_down = new QPushButton(LoadUiText(TXT_VIEW_MOVE_DOWN), group);
    m_delete = new QPushButton(LoadUiText(TXT_VIEW_DELETE_SELECTED_VALUE), group);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_up, m_down, m_delete}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(m_lines, 1);
    layout->addLayout(buttons);

    // The list moves and removes rows itself, and its RowsChanged signal updates the title.
    connect(m_up, &QPushButton::clicked, m_lines, &CListCtrlDragOrder::MoveSelectedUp);
    connect(m_down, &QPushButton::clicked, m_lines, &CListCtrlDragOrder::MoveSelectedDown);
    connect(m_delete, &QPushButton::clicked, m_lines, &CListCtrlDragOrder::RemoveSelected);
    connect(m_lines, &CListCtrlDragOrder::RowsChanged, this, &CDlgEditProt::UpdateTitle);
    connect(m_lines, &QTreeWidget::itemChanged, this, &CDlgEditProt::LineEdited);
    return group;
}

QPushButton* CDlgEditProt::NewFieldButton(eField field, QWidget* parent)
{
    // The field buttons' texts are consecutive.
    auto* button = new QPushButton(LoadUiText(TXT_PROT_ADD_COORDINATE + int(field)), parent);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, field] { InsertField(field); });
    m_fieldButtons[field] = button;
    return button;
}

QPushButton* CDlgEditProt::NewInsertButton(eInsert insert, QWidget* parent)
{
    auto* button = new QPushButton(LoadUiText(kInsertTexts[insert]), parent);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, insert] { InsertLine(insert); });
    m_insertButtons[insert] = button;
    return button;
}

sLayoutLine CDlgEditProt::PositionedLine(eLayoutKeyword keyword) const
{
    sLayoutLine line;
    line.keyword = keyword;
    // The four position inputs in x, y, height, text-height order, as BuildPositionGroup creates
    // them.
    line.x = ReadTypedNumber(m_position[0]->text());
    line.y = ReadTypedNumber(m_position[1]->text());
    line.h = ReadTypedNumber(m_position[2]->text());
    line.t = ReadTypedNumber(m_position[3]->text());
    return line;
}

void CDlgEditProt::InsertField(eField field)
{
    const QString name = QLatin1String(kFieldNames[field]);
    QString text;
    // Macro fields need a chosen value; without one nothing is inserted, and UpdateValueButtons
    // keeps these buttons disabled then.
    if (TakesMacro(field)) {
        const CDeviceValue* value = m_values->Tree()->SelectedValue();
        if (!value)
            return;
        text = LayoutField(name, value->macro);
    } else if (field == FIELD_ASK) {
        // insert replaces the selection, so the selected text becomes the ASK field's prompt in
        // place.
        text = LayoutField(name, m_text->selectedText());
    } else if (field == FIELD_KK) {
        text = LayoutField(name, m_kkItems->currentText());
    } else {
        text = LayoutField(name);
    }
    // Taken before insert, which clears the selection.
    const bool promptMissing = field == FIELD_ASK && !m_text->hasSelectedText();
    m_text->insert(text);
    // An ASK field without a prompt waits for it: the cursor goes inside the field.
    if (promptMissing)
        m_text->cursorBackward(false);
    m_text->setFocus();
}

void CDlgEditProt::InsertLine(eInsert insert)
{
    switch (insert) {
    // The whole text field becomes the line and is cleared for the next one.
    case INSERT_TEXT: {
        sLayoutLine line = PositionedLine(eLayoutKeyword::Text);
        line.payload = m_text->text();
        AddLine(FormatLayoutLine(line));
        m_text->clear();
        break;
    }
    case INSERT_PICTURE: {
        sLayoutLine line = PositionedLine(eLayoutKeyword::Picture);
        line.payload = m_picture->text().trimmed();
        // An empty path adds nothing.
        if (!line.payload.isEmpty())
            AddLine(FormatLayoutLine(line));
        break;
    }
    // A KK picture carries a position but no payload.
    case INSERT_KK_PICTURE:
        AddLine(FormatLayoutLine(PositionedLine(eLayoutKeyword::KkPicture)));
        break;
    case INSERT_PAGE_BREAK:
    case INSERT_KK_TABLE_START:
    // Page breaks and table markers carry neither position nor payload.
    case INSERT_KK_TABLE_END: {
        sLayoutLine line;
        line.keyword = insert == INSERT_PAGE_BREAK       ? eLayoutKeyword::PageBreak
                       : insert == INSERT_KK_TABLE_START ? eLayoutKeyword::KkStartTable
                                                         : eLayoutKeyword::KkDoTable;
        AddLine(FormatLayoutLine(line));
        break;
    }
    case INSERT_COUNT:
        break;
    }
}

void CDlgEditProt::AddLine(const QString& line)
{
    auto* item = new QTreeWidgetItem({line});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    const QList<int> selected = m_lines->SelectedRows();
    // After the last entry SelectedRows returns, else at the end: with rows 2 and 4 returned, the
    // line goes in at 5.
    const int at = selected.isEmpty() ? m_lines->topLevelItemCount() : selected.last() + 1;
    {
        // Signals of m_lines are held back during the insert; the title is updated once below.
        const QSignalBlocker quiet(m_lines);
        m_lines->insertTopLevelItem(at, item);
    }
    m_lines->setCurrentItem(item);
    m_lines->scrollToItem(item);
    UpdateTitle();
}

void CDlgEditProt::SetLines(const QStringList& lines)
{
    // Leaves m_savedLines and the title to the caller, as LoadFile does.
    const QSignalBlocker quiet(m_lines);
    m_lines->clear();
    for (const QString& line : lines) {
        auto* item = new QTreeWidgetItem(m_lines, {line});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

QStringList CDlgEditProt::Lines() const
{
    QStringList lines;
    for (int row = 0; row < m_lines->topLevelItemCount(); ++row)
        lines.append(m_lines->topLevelItem(row)->text(0));
    return lines;
}

// Comes from itemChanged after an in-place edit.
void CDlgEditProt::LineEdited(QTreeWidgetItem* item)
{
    // A blank line is no layout line (it would print as an invalid one): emptying a line
    // removes it.
    if (item->text(0).trimmed().isEmpty())
        delete item;
    UpdateTitle();
}

void CDlgEditProt::UpdateValueButtons()
{
    const bool chosen = m_values->Tree()->SelectedValue() != nullptr;
    for (int field = 0; field < FIELD_COUNT; ++field)
        if (TakesMacro(field))
            m_fieldButtons[field]->setEnabled(chosen);
}

void CDlgEditProt::UpdateKkControls()
{
    // Without a login source the level is LEVEL_MONITOR, which hides the KK controls unless
    // LEVEL_CONFIGURATOR is no higher.
    const int level = m_loginLevel ? m_loginLevel() : LEVEL_MONITOR;
    m_kkControls->setVisible(level >= LEVEL_CONFIGURATOR);
}

bool CDlgEditProt::Changed() const
{
    // Compares texts and order, so a line edited back to its saved text counts as unchanged.
    return Lines() != m_savedLines;
}

void CDlgEditProt::UpdateTitle()
{
    QString title = LoadUiText(TXT_PROT_EDITOR_TITLE);
    // Example: a layout at a path ending in report.rpr with edits shows the title text, " -
    // report.rpr" and "*".
    if (!m_path.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(m_path).fileName();
    if (Changed())
        title += u'*';
    setWindowTitle(title);
}

bool CDlgEditProt::MayDiscardChanges()
{
    // No question is asked when nothing has changed.
    return !Changed()
           || ShowMessage(LoadUiText(TXT_UI_DISCARD_CHANGES) + u'?', eMsgButtons::YesNo) == eMsgAnswer::Yes;
}

bool CDlgEditProt::LoadFile(const QString& path)
{
    sLayoutText text;
    // On failure the lines, path and baseline stay as they were.
    if (!ReadLayoutFile(path, &text)) {
        ShowMessage(FormatText(LoadUiText(TXT_CANNOT_OPEN_FILE), path));
        return false;
    }
    SetLines(text.lines);
    m_path = path;
    // Kept so that saving writes the file in the encoding it was read in.
    m_encoding = text.encoding;
    m_savedLines = Lines();
    UpdateTitle();
    return true;
}

bool CDlgEditProt::SaveFile(const QString& path)
{
    // A new layout writes with whatever m_encoding holds before any load.
    const sLayoutText text{Lines(), m_encoding};
    QString error;
    if (!WriteLayoutFile(path, text, &error)) {
        ShowMessage(FormatText(LoadUiText(TXT_CANNOT_OPEN_FILE), path) + u'\n' + error);
        return false;
    }
    m_path = path;
    m_savedLines = text.lines;
    UpdateTitle();
    return true;
}

void CDlgEditProt::Load()
{
    if (!MayDiscardChanges())
        return;
    const QString path = ChooseLayoutToLoad();
    if (!path.isEmpty())
        LoadFile(path);
}

bool CDlgEditProt::Save()
{
    // Only a layout without a path asks for one; a cancelled choice returns false.
    const QString path = m_path.isEmpty() ? ChooseLayoutToSave() : m_path;
    return !path.isEmpty() && SaveFile(path);
}

void CDlgEditProt::Test()
{
    // BaseFolder is the layout's folder, or the user data folder while the layout is unsaved.
    RunLayoutTest(this, m_device, Lines(), BaseFolder(), nullptr, ChosenVersionNumber());
}

QString CDlgEditProt::BaseFolder() const
{
    return m_path.isEmpty() ? CFolders::Instance().UserDataFolder() : QFileInfo(m_path).absolutePath();
}

int CDlgEditProt::ChosenVersionNumber() const
{
    // The chooser's item data holds the version as a pointer; without one the number is 0.
    const auto* version = static_cast<const CDeviceWerte*>(m_values->VersionChoice()->currentData().value<void*>());
    return version ? version->VersionNumber() : 0;
}

void CDlgEditProt::reject()
{
    // Reached by the close button and by Escape; answering No keeps the dialog open with its
    // lines.
    if (MayDiscardChanges())
        QDialog::reject();
}

bool CDlgEditProt::event(QEvent* event)
{
    // Every notification event is taken here; only LoginChanged changes anything.
    if (event->type() == CNotificationEvent::EventType()) {
        if (static_cast<CNotificationEvent*>(event)->Notification().kind == eNotification::LoginChanged)
            UpdateKkControls();
        return true;
    }
    return QDialog::event(event);
}

QString CDlgEditProt::ChooseLayoutToLoad()
{
    // One remembered folder key for loading and saving, so both dialogs start where the last
    // layout was chosen.
    const QString key = QString::fromLatin1(CLayoutCatalog::kUserFolderKey);
    const QString path =
        QFileDialog::getOpenFileName(this, LoadUiText(TXT_PROT_LOAD), FileDialogStartFolder(key), LayoutFilter());
    if (!path.isEmpty())
        RememberFileDialogFolder(key, path);
    return path;
}

QString CDlgEditProt::ChooseLayoutToSave()
{
    const QString key = QString::fromLatin1(CLayoutCatalog::kUserFolderKey);
    QFileDialog chooser(this, LoadUiText(TXT_PROT_SAVE), FileDialogStartFolder(key), LayoutFilter());
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without a suffix gets ".rpr" added.
    chooser.setDefaultSuffix(QStringLiteral("rpr"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    const QString path = chooser.selectedFiles().constFirst();
    RememberFileDialogFolder(key, path);
    return path;
}

QString CDlgEditProt::ChoosePicture()
{
    // Starts at the current picture path, or at the base folder while none is typed.
    const QString start = m_picture->text().isEmpty() ? BaseFolder() : m_picture->text();
    return QFileDialog::getOpenFileName(this, LoadUiText(TXT_PROT_JPG_IMAGE), start, FileFilter("JPG-", "*.jpg"));
}
