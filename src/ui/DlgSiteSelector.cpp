/*
 * Shows the folders and sites of the sites file as a tree and lets the user pick one site. The
 * constructor fills CSiteTree recursively from CSitesFile::Read and selects the preselected site.
 * Each change ends in WriteTree, which rebuilds the whole list with Collect and rewrites the file;
 * a failed write sets m_unsaved so that done tries again. Site renames and removals first ask
 * RefuseIfOpenElsewhere, then pair the file move or deletion with the sites-file write. done
 * closes with OK only when a site is selected, storing its name for ChosenSite;
 * CSiteSelectorChooser runs the dialog for the start-up.
 */
#include "ui/DlgSiteSelector.h"

#include "base/InstanceLock.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/SiteFile.h"
#include "devices/SiteNames.h"
#include "devices/SitesFile.h"
#include "ui/SiteTree.h"
#include "ui/UiTexts.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

CDlgSiteSelector::CDlgSiteSelector(const QString& matrixFolder, const QString& preselected, QWidget* parent)
    : QDialog(parent)
    , m_matrixFolder(matrixFolder)
    , m_sitesFile(CSitesFile::FilePath(matrixFolder))
    , m_tree(new CSiteTree(this))
{
    setWindowTitle(LoadUiText(TXT_APP_NAME) + QStringLiteral(" - ") + LoadUiText(TXT_UI_CHOOSE_SITE));
    setSizeGripEnabled(true);

    auto* newFolder = new QPushButton(LoadUiText(TXT_UI_NEW_FOLDER), this);
    auto* newSite = new QPushButton(LoadUiText(TXT_UI_NEW_SITE), this);
    m_rename = new QPushButton(LoadUiText(TXT_UI_RENAME), this);
    m_remove = new QPushButton(LoadUiText(TXT_UI_REMOVE), this);
    auto* side = new QVBoxLayout;
    // The side buttons are not auto-default, so Enter reaches the select button made default below
    // rather than a focused side button.
    for (QPushButton* button : {newFolder, newSite, m_rename, m_remove}) {
        button->setAutoDefault(false);
        side->addWidget(button);
    }
    side->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    m_select = buttons->addButton(LoadUiText(TXT_UI_SELECT), QDialogButtonBox::AcceptRole);
    buttons->addButton(LoadUiText(TXT_CANCEL), QDialogButtonBox::RejectRole);
    m_select->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_tree, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    Fill(nullptr, CSitesFile::Read(m_sitesFile));
    // With no top-level items a first site is created at once, which also writes the sites file.
    if (m_tree->topLevelItemCount() == 0)
        NewSite();
    else
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if (!CSiteTree::IsFolder(*it) && (*it)->text(0) == preselected) {
                // Every enclosing folder opens, so that the site is visible.
                for (QTreeWidgetItem* folder = (*it)->parent(); folder; folder = folder->parent())
                    folder->setExpanded(true);
                m_tree->setCurrentItem(*it);
                m_tree->scrollToItem(*it);
                break;
            }

    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CDlgSiteSelector::ShowContextMenu);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CDlgSiteSelector::UpdateButtons);
    connect(m_tree, &CSiteTree::EditCommitted, this, &CDlgSiteSelector::OnEditCommitted);
    // A drag writes the new order to the sites file at once.
    connect(m_tree, &CSiteTree::ItemMoved, this, [this] { WriteTree(); });
    // A double-click accepts only on a site; on a folder it does nothing here.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!CSiteTree::IsFolder(item))
            accept();
    });
    connect(newFolder, &QPushButton::clicked, this, &CDlgSiteSelector::NewFolder);
    connect(newSite, &QPushButton::clicked, this, &CDlgSiteSelector::NewSite);
    connect(m_rename, &QPushButton::clicked, this, &CDlgSiteSelector::RenameSelected);
    connect(m_remove, &QPushButton::clicked, this, &CDlgSiteSelector::RemoveSelected);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSiteSelector::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgSiteSelector::reject);

    UpdateButtons();
    m_tree->setFocus();
    resize(460, 360);
}

void CDlgSiteSelector::Fill(QTreeWidgetItem* parent, const std::vector<sSiteTreeItem>& items)
{
    // Tree signals are blocked while the items are added, so the filling triggers no selection or
    // edit handlers. Fill then recurses into each entry's children.
    const QSignalBlocker blocker(m_tree);
    for (const sSiteTreeItem& entry : items) {
        QTreeWidgetItem* item = m_tree->NewItem(entry.isFolder, entry.name);
        if (parent)
            parent->addChild(item);
        else
            m_tree->addTopLevelItem(item);
        Fill(item, entry.children);
    }
}

std::vector<sSiteTreeItem> CDlgSiteSelector::Collect(QTreeWidgetItem* parent, const QTreeWidgetItem* leftOut) const
{
    std::vector<sSiteTreeItem> items;
    // A null parent walks the top-level items.
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : m_tree->topLevelItem(i);
        if (item == leftOut)
            continue;
        const bool folder = CSiteTree::IsFolder(item);
        // Sites get an empty child list. leftOut is skipped together with its subtree at any
        // depth, so the file can be written without an item before that item is deleted.
        items.push_back({folder, item->text(0), folder ? Collect(item, leftOut) : std::vector<sSiteTreeItem>{}});
    }
    return items;
}

bool CDlgSiteSelector::WriteTree(const QTreeWidgetItem* leftOut)
{
    // m_unsaved reflects only the latest write, so a later success clears an earlier failure.
    m_unsaved = !CSitesFile::Write(m_sitesFile, Collect(nullptr, leftOut));
    return !m_unsaved;
}

bool CDlgSiteSelector::RefuseIfOpenElsewhere(QTreeWidgetItem* item) const
{
    if (CSiteTree::IsFolder(item)) {
        // A folder is refused when any site at any depth inside it is open elsewhere. The first
        // such site shows its message and stops the search, and an empty folder is never refused.
        for (int i = 0; i < item->childCount(); ++i) {
            if (RefuseIfOpenElsewhere(item->child(i)))
                return true;
        }
        return false;
    }
    // That instance writes the site file under this name; the sites file must keep listing it.
    if (!CInstanceLock::IsTaken(item->text(0)))
        return false;
    ShowMessage(FormatText(LoadUiText(TXT_UI_SITE_OPEN_ELSEWHERE), item->text(0)));
    return true;
}

int CDlgSiteSelector::HighestNumber(const QString& prefix) const
{
    // The prefix is escaped so its characters match literally. For example, with prefix "P" and
    // items "P 2", "P 10" and "P x", the result is 10; with no match it is 0.
    const QRegularExpression form(QStringLiteral("^%1 (\\d+)$").arg(QRegularExpression::escape(prefix)));
    int highest = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QRegularExpressionMatch match = form.match((*it)->text(0));
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return highest;
}

void CDlgSiteSelector::AddItem(bool folder, QTreeWidgetItem* at)
{
    const QString prefix = LoadUiText(folder ? TXT_UI_NEW_FOLDER : TXT_UI_NEW_SITE);
    // New names go one past the highest number, so "P 10" gives "P 11"; gaps such as a missing "P
    // 3" are never reused.
    const QString name = prefix + QLatin1Char(' ') + QString::number(HighestNumber(prefix) + 1);
    QTreeWidgetItem* item = m_tree->NewItem(folder, name);
    {
        const QSignalBlocker blocker(m_tree);
        // A folder takes the new item as its child and opens. An item inside a folder gets the new
        // one right after it, and a top-level item gets it right after it at the top level. With
        // nothing selected the item goes to the end of the top level.
        if (CSiteTree::IsFolder(at)) {
            at->addChild(item);
            at->setExpanded(true);
        } else if (at && at->parent()) {
            at->parent()->insertChild(at->parent()->indexOfChild(at) + 1, item);
            at->parent()->setExpanded(true);
        } else if (at) {
            m_tree->insertTopLevelItem(m_tree->indexOfTopLevelItem(at) + 1, item);
        } else {
            m_tree->addTopLevelItem(item);
        }
    }
    // The item is made current outside the blocker, so the selection signal reaches UpdateButtons
    // as usual.
    m_tree->setCurrentItem(item);
    WriteTree();
    UpdateButtons();
}

void CDlgSiteSelector::NewFolder()
{
    AddItem(true, SelectedItem());
}

void CDlgSiteSelector::NewSite()
{
    AddItem(false, SelectedItem());
}

void CDlgSiteSelector::RenameSelected()
{
    if (QTreeWidgetItem* item = SelectedItem())
        m_tree->editItem(item);
}

void CDlgSiteSelector::OnEditCommitted(QTreeWidgetItem* item, const QString& text)
{
    const QString name = text.trimmed();
    // Emptiness is tested on the raw text and the name rules on the trimmed name. On failure
    // nothing is written.
    if (text.isEmpty() || !CheckSiteName(name, m_matrixFolder))
        return;
    // Renaming a folder only changes the tree and the sites file; a site's file must move as well.
    if (CSiteTree::IsFolder(item)) {
        item->setText(0, name);
        WriteTree();
        return;
    }
    if (RefuseIfOpenElsewhere(item))
        return;
    const QString oldName = item->text(0);
    // Handed to MoveSiteFile: it puts the new name in the tree and writes the sites file. If that
    // write fails it restores the old name and returns false.
    const auto listNewName = [&] {
        item->setText(0, name);
        if (WriteTree())
            return true;
        item->setText(0, oldName);
        return false;
    };
    MoveSiteFile(SiteFilePath(m_matrixFolder, oldName), SiteFilePath(m_matrixFolder, name), listNewName);
}

void CDlgSiteSelector::RemoveEmptyFolder(QTreeWidgetItem* folder)
{
    // The file is written without the folder before the item is deleted; if that write fails, the
    // item is still deleted and m_unsaved makes done try again.
    WriteTree(folder);
    delete folder;
}

bool CDlgSiteSelector::RemoveSite(QTreeWidgetItem* site)
{
    const QString name = site->text(0);
    // The question is asked only when the site is not open elsewhere; any answer other than Yes
    // stops the removal.
    if (RefuseIfOpenElsewhere(site)
        || ShowMessage(FormatText(LoadUiText(TXT_UI_ASK_DELETE_SITE), name), eMsgButtons::YesNo) != eMsgAnswer::Yes)
        return false;
    // The entry goes before its file: a crash in between leaves a file that no entry names, never
    // an entry that opens an empty site.
    if (!WriteTree(site))
        return false;
    delete site;
    // The path is built from the name read before the item was deleted.
    QFile::remove(SiteFilePath(m_matrixFolder, name));
    return true;
}

bool CDlgSiteSelector::RemoveFolderContents(QTreeWidgetItem* folder)
{
    // Depth first, in order; the first No stops the removal and keeps what is left.
    while (folder->childCount() > 0) {
        // Child 0 is taken each time because each successful removal deletes it and moves the next
        // child to the front; a refused site stays at 0 and ends the loop through the false
        // return.
        QTreeWidgetItem* child = folder->child(0);
        if (CSiteTree::IsFolder(child)) {
            if (!RemoveFolderContents(child))
                return false;
            RemoveEmptyFolder(child);
        } else if (!RemoveSite(child)) {
            return false;
        }
    }
    return true;
}

void CDlgSiteSelector::RemoveSelected()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item)
        return;
    // RemoveSite does its own open-elsewhere check. A folder is refused as a whole before any
    // question is asked, and it is removed only when all its contents were.
    if (!CSiteTree::IsFolder(item))
        RemoveSite(item);
    else if (!RefuseIfOpenElsewhere(item) && RemoveFolderContents(item))
        RemoveEmptyFolder(item);
    UpdateButtons();
}

void CDlgSiteSelector::ShowContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    // A right-click on empty space makes no item current, so New folder and New site then add at
    // the end of the top level.
    m_tree->setCurrentItem(item);
    QMenu menu(this);
    menu.addAction(LoadUiText(TXT_UI_NEW_FOLDER), this, &CDlgSiteSelector::NewFolder);
    menu.addAction(LoadUiText(TXT_UI_NEW_SITE), this, &CDlgSiteSelector::NewSite);
    if (item) {
        menu.addAction(LoadUiText(CSiteTree::IsFolder(item) ? TXT_UI_DELETE_FOLDER : TXT_UI_DELETE_SITE), this,
                       &CDlgSiteSelector::RemoveSelected);
        menu.addAction(LoadUiText(TXT_UI_RENAME), this, &CDlgSiteSelector::RenameSelected);
    }
    menu.exec(m_tree->viewport()->mapToGlobal(pos));
}

QTreeWidgetItem* CDlgSiteSelector::SelectedItem() const
{
    // The view keeps a current row without a selection (on first focus, after Ctrl+click); such
    // a row counts as nothing selected.
    QTreeWidgetItem* item = m_tree->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void CDlgSiteSelector::UpdateButtons()
{
    QTreeWidgetItem* item = SelectedItem();
    m_rename->setEnabled(item);
    m_remove->setEnabled(item);
    // Only a site, never a folder, can be chosen with the select button.
    m_select->setEnabled(item && !CSiteTree::IsFolder(item));
}

void CDlgSiteSelector::done(int result)
{
    if (result == Accepted) {
        QTreeWidgetItem* item = SelectedItem();
        // While an edit is open, or with a folder or nothing selected, OK and Enter leave the
        // dialog open; a rejection always closes it.
        if (m_tree->IsEditing() || !item || CSiteTree::IsFolder(item))
            return;
        m_chosen = item->text(0);
    }
    // A pending failed write is tried once more on every close, whether accepted or not.
    if (m_unsaved)
        WriteTree();
    QDialog::done(result);
}

CSiteSelectorChooser::CSiteSelectorChooser(QString matrixFolder)
    : m_matrixFolder(std::move(matrixFolder))
{
}

std::optional<QString> CSiteSelectorChooser::ChooseSite(const QString& preselected)
{
    CDlgSiteSelector dialog(m_matrixFolder, preselected);
    // A cancelled dialog gives no site; an accepted one gives the chosen name.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ChosenSite();
}
