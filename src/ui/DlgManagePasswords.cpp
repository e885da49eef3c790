/*
 * Edits the user password entries in a grid of name, password and level, and saves them through
 * CLogin on OK. The rows come from the stored entries, plus one empty row, and a name typed into
 * the last row appends a further empty row. The password column's delegate masks the text and
 * keeps a stored hash in a data role until a new password is typed. The level column holds one
 * combo box per row. accept builds the entries, refuses a missing or duplicate password, and then
 * selects that row's password cell.
 */
#include "ui/DlgManagePasswords.h"

#include "app/Login.h"
#include "base/PasswordHash.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "ui/DialogButtons.h"
#include "ui/UiTexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Where a row keeps the salted hash of its stored password.
constexpr int kStoredHashRole = Qt::UserRole;

// Passwords are typed hidden and shown masked; editing a stored password starts empty, and
// leaving it empty keeps the stored one.
class CPasswordDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Any non-empty cell, whether a stored mask or typed text, shows the same fixed mask, so the
    // length of a typed password is never visible.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        return value.toString().isEmpty() ? QString() : CDlgManagePasswords::PasswordMask();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setEchoMode(QLineEdit::Password);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const bool stored = !index.data(kStoredHashRole).toString().isEmpty();
        // A stored password opens an empty editor, while a typed but unsaved password is put back
        // into it.
        static_cast<QLineEdit*>(editor)->setText(stored ? QString() : index.data().toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString typed = static_cast<QLineEdit*>(editor)->text();
        // Leaving the editor empty on a stored row returns here, so the hash is kept.
        if (typed.isEmpty() && !index.data(kStoredHashRole).toString().isEmpty())
            return;
        // Clearing the hash first marks the cell as typed, so accept reads its text as a plain
        // password instead of the hash.
        model->setData(index, QString(), kStoredHashRole);
        model->setData(index, typed);
    }
};

int LevelOfChoice(int choice)
{
    // Combo index and level value are treated as the same number. Configurator and Expert pass
    // through unchanged, and every other value becomes Monitor.
    return choice == LEVEL_CONFIGURATOR || choice == LEVEL_EXPERT ? choice : LEVEL_MONITOR;
}
} // namespace

QString CDlgManagePasswords::PasswordMask()
{
    // Eight black circles, whatever the length of the password.
    return QString(8, QChar(0x25CF));
}

CDlgManagePasswords::CDlgManagePasswords(CLogin& login, QWidget* parent)
    : QDialog(parent)
    , m_login(login)
    , m_grid(new QTableWidget(0, 3, this))
{
    setWindowTitle(LoadUiText(TXT_UI_MANAGE_PASSWORDS));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    m_grid->setHorizontalHeaderLabels({LoadUiText(TXT_UI_NAME), LoadUiText(TXT_UI_PASSWORD), LoadUiText(TXT_UI_LEVEL_COLUMN)});
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setItemDelegateForColumn(COL_PASSWORD, new CPasswordDelegate(m_grid));
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_grid->setTabKeyNavigation(true);
    layout->addWidget(m_grid);

    for (const sJbPw& entry : m_login.LoadUserEntries())
        AppendRow(entry.name, entry.storedHash, entry.level);
    // The trailing empty row is where a new user is typed.
    AppendRow(QString(), QString(), LEVEL_MONITOR);
    connect(m_grid, &QTableWidget::cellChanged, this, &CDlgManagePasswords::OnCellChanged);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);
    // Return in the grid ends editing a cell, not the dialog.
    buttons->button(QDialogButtonBox::Ok)->setDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    layout->addWidget(buttons);

    resize(520, 320);
}

void CDlgManagePasswords::AppendRow(const QString& name, const QString& storedHash, int level)
{
    // Without the blocker, the setItem calls would emit cellChanged and re-enter OnCellChanged,
    // which appends rows.
    const QSignalBlocker blocker(m_grid);
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    m_grid->setItem(row, COL_NAME, new QTableWidgetItem(name));
    // A stored row's text is only the mask, so accept reads the hash from the role and never takes
    // this text as a password.
    auto* password = new QTableWidgetItem(storedHash.isEmpty() ? QString() : PasswordMask());
    password->setData(kStoredHashRole, storedHash);
    m_grid->setItem(row, COL_PASSWORD, password);
    auto* levels = new QComboBox(m_grid);
    levels->addItems({LoadUiText(TXT_UI_LEVEL_OPERATOR), CLogin::LevelText(LEVEL_CONFIGURATOR), CLogin::LevelText(LEVEL_EXPERT)});
    levels->setCurrentIndex(LevelOfChoice(level));
    m_grid->setCellWidget(row, COL_LEVEL, levels);
}

void CDlgManagePasswords::OnCellChanged(int row, int column)
{
    // Only a non-blank name in the last row adds a row. For example, with 3 rows, a name typed
    // into row 2 appends row 3, while a name in row 0 adds nothing.
    if (column == COL_NAME && row == m_grid->rowCount() - 1 && !m_grid->item(row, COL_NAME)->text().trimmed().isEmpty())
        AppendRow(QString(), QString(), LEVEL_MONITOR);
}

void CDlgManagePasswords::SelectPasswordCell(int row)
{
    m_grid->setCurrentCell(row, COL_PASSWORD);
    m_grid->setFocus();
}

void CDlgManagePasswords::accept()
{
    std::vector<sJbPw> entries;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        sJbPw entry;
        entry.name = m_grid->item(row, COL_NAME)->text().trimmed();
        // Rows with a blank name are skipped, including the trailing empty row.
        if (entry.name.isEmpty())
            continue;
        const QTableWidgetItem* passwordItem = m_grid->item(row, COL_PASSWORD);
        entry.storedHash = passwordItem->data(kStoredHashRole).toString();
        // An empty hash role means the row's password was typed in this dialog.
        const bool typed = entry.storedHash.isEmpty();
        if (typed)
            entry.password = passwordItem->text().trimmed();
        entry.level = LevelOfChoice(static_cast<QComboBox*>(m_grid->cellWidget(row, COL_LEVEL))->currentIndex());
        // An entry without a password would open its level to anyone; an Operator row is
        // removed anyway.
        if (typed && entry.password.isEmpty()) {
            if (entry.level == LEVEL_MONITOR)
                continue;
            // The dialog stays open with its rows unchanged; nothing is saved.
            ShowMessage(FormatText(LoadUiText(TXT_UI_PASSWORD_MISSING), entry.name));
            SelectPasswordCell(row);
            return;
        }
        // Typed passwords compare as text, a stored one only through its hash; two stored ones
        // were told apart when they were saved.
        for (const sJbPw& earlier : entries) {
            const bool earlierTyped = earlier.storedHash.isEmpty();
            // Each kept entry is compared against every earlier kept one. Two typed entries
            // compare as text, a typed and a stored one through Verify, and two stored ones are
            // never compared.
            const bool same = typed ? (earlierTyped ? earlier.password == entry.password
                                                    : PasswordHash::Verify(entry.password, earlier.storedHash))
                                    : earlierTyped && PasswordHash::Verify(earlier.password, entry.storedHash);
            if (same) {
                // The message shows the typed text of whichever of the two was typed, never a
                // hash.
                ShowMessage(FormatText(LoadUiText(TXT_UI_PASSWORD_DUPLICATE), typed ? entry.password : earlier.password));
                SelectPasswordCell(row);
                return;
            }
        }
        entries.push_back(entry);
    }
    // This is reached only when every row passes; any refusal returns earlier, so nothing is
    // saved.
    m_login.SaveUserEntries(entries);
    QDialog::accept();
}
