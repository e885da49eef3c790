/*
 * Tests the site selector dialog, which shows the sites file as a tree of folders and sites stored
 * under m_folder. init() writes the tree Nord{Alpha, Kiel{Beta}}, Gamma, but creates site files
 * only for Alpha and Beta. The tests cover preselection, numbered new items and where they go, the
 * rules for renaming, removing folders question by question, drag moves and sites locked by
 * another running instance. Most tests compare the sites file with the tree as it is shown,
 * through Shown, right after a change, because every change has to be written at once and not only
 * when the dialog closes.
 */
#include "base/InstanceLock.h"
#include "devices/SiteFile.h"
#include "devices/SitesFile.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "ui/DlgSiteSelector.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/SiteTree.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>

namespace {
// A site is a leaf: its folder flag is false and it has no children.
sSiteTreeItem Site(const QString& name)
{
    return {false, name, {}};
}

// A folder takes its children in the order they appear in the file.
sSiteTreeItem Folder(const QString& name, std::vector<sSiteTreeItem> children)
{
    return {true, name, std::move(children)};
}

// Walks every item depth first, collapsed or not, and returns the first whose column 0 text
// matches, or nullptr; the names in these trees are unique.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

// The tree as the dialog shows it, in the form of the sites file.
std::vector<sSiteTreeItem> Shown(QTreeWidget* tree, QTreeWidgetItem* parent = nullptr)
{
    // A null parent means the top level; recursion only goes into folders, so sites always get
    // empty children, as in the file.
    std::vector<sSiteTreeItem> items;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
        const bool folder = CSiteTree::IsFolder(item);
        items.push_back({folder, item->text(0), folder ? Shown(tree, item) : std::vector<sSiteTreeItem>{}});
    }
    return items;
}

// Looks only at push buttons and matches their text exactly; nullptr if none matches.
QPushButton* Button(QDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}
} // namespace

class DlgSiteSelectorTest : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

    QString SitesPath() const { return CSitesFile::FilePath(m_folder); }

    // Returns an empty array when the file cannot be opened, so tests can compare the raw bytes
    // before and after.
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writes a minimal site file so that renaming and removing have a file on disk to act on.
    void CreateSiteFile(const QString& name)
    {
        QFile file(SiteFilePath(m_folder, name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<site/>\n");
    }

    // Renames the current item through the real in-place editor.
    static void Rename(CDlgSiteSelector& dialog, const QString& text)
    {
        // Starts the tree's in-place editor on the current item, as the rename button would.
        dialog.RenameSelected();
        auto* editor = dialog.Tree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(text); // as typed; key clicks know only ASCII
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the editor's data after the key has reached it, and the name is
        // checked once the editor has closed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Destroys the closed editor, which is deleted later, so that IsEditing and the next
        // Rename see no leftover editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    // Every test starts with the same tree, and with site files for Alpha and Beta only.
    void init()
    {
        m_folder = QDir::homePath() + QStringLiteral("/dmx");
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        QVERIFY(CSitesFile::Write(SitesPath(), {Folder(QStringLiteral("Nord"), {Site(QStringLiteral("Alpha")), Folder(QStringLiteral("Kiel"), {Site(QStringLiteral("Beta"))})}),
                                                Site(QStringLiteral("Gamma"))}));
        CreateSiteFile(QStringLiteral("Alpha"));
        CreateSiteFile(QStringLiteral("Beta"));
    }

    void opensWithPreselectedSite()
    {
        CDlgSiteSelector dialog(m_folder, QStringLiteral("Beta"));
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("site-selector"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kalmeda - Anlage auswählen"));
        QTreeWidgetItem* current = dialog.Tree()->currentItem();
        QVERIFY(current);
        QCOMPARE(current->text(0), QStringLiteral("Beta"));
        // Preselecting Beta expands both of its folders, Kiel and Nord, so the selected item can
        // be seen.
        QVERIFY(current->parent()->isExpanded() && current->parent()->parent()->isExpanded());
        QVERIFY(Button(&dialog, QStringLiteral("Auswählen"))->isEnabled());

        // A folder cannot be chosen; renaming and removing it can.
        dialog.Tree()->setCurrentItem(FindItem(dialog.Tree(), QStringLiteral("Kiel")));
        QVERIFY(!Button(&dialog, QStringLiteral("Auswählen"))->isEnabled());
        QVERIFY(Button(&dialog, QStringLiteral("Umbenennen"))->isEnabled());
        QVERIFY(Button(&dialog, QStringLiteral("Entfernen"))->isEnabled());
    }

    void emptyTreeGetsFirstSiteAndIsWritten()
    {
        // Without a sites file, the dialog starts with one site named "neue Anlage 1" and selects
        // it.
        QFile::remove(SitesPath());
        {
            CDlgSiteSelector dialog(m_folder, QString());
            dialog.show();
            QCOMPARE(dialog.Tree()->topLevelItemCount(), 1);
            QCOMPARE(dialog.Tree()->currentItem()->text(0), QStringLiteral("neue Anlage 1"));
            Button(&dialog, QStringLiteral("Abbrechen"))->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        // Read after the dialog's scope has ended: the new tree is on disk even though the dialog
        // was cancelled.
        QCOMPARE(CSitesFile::Read(SitesPath()), std::vector<sSiteTreeItem>{Site(QStringLiteral("neue Anlage 1"))});
    }

    void sitesFileUntouchedWithoutChange()
    {
        QFile file(SitesPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes a hand-made file so that any rewrite would change its exact bytes.
        file.write("<sites><site name=\"Solo\"/></sites>");
        file.close();
        CDlgSiteSelector dialog(m_folder, QStringLiteral("Solo"));
        dialog.show();
        Button(&dialog, QStringLiteral("Auswählen"))->click();
        QCOMPARE(dialog.ChosenSite(), QStringLiteral("Solo"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Choosing a site without changing anything leaves the file byte for byte as it was.
        QCOMPARE(file.readAll(), QByteArray("<sites><site name=\"Solo\"/></sites>"));
    }

    // Sites and folders are numbered separately: "neue Anlage 1" and 2, "neuer Ordner 1" and 2.
    void newItemsAreNumberedAndPlaced()
    {
        CDlgSiteSelector dialog(m_folder, QStringLiteral("Alpha"));
        dialog.show();
        dialog.NewSite(); // after Alpha, inside Nord
        QCOMPARE(CSitesFile::Read(SitesPath()), Shown(dialog.Tree())); // written at once
        dialog.Tree()->setCurrentItem(FindItem(dialog.Tree(), QStringLiteral("Kiel")));
        dialog.NewSite(); // at the end of Kiel
        dialog.NewFolder(); // after that new site, inside Kiel
        // With nothing selected, the new folder goes to the top level even though a row is still
        // current.
        dialog.Tree()->clearSelection(); // the row stays current, but nothing is selected
        dialog.NewFolder(); // top level
        QCOMPARE(CSitesFile::Read(SitesPath()), Shown(dialog.Tree()));
        dialog.done(QDialog::Rejected);

        const std::vector<sSiteTreeItem> expected{
            Folder(QStringLiteral("Nord"), {Site(QStringLiteral("Alpha")), Site(QStringLiteral("neue Anlage 1")),
                                            Folder(QStringLiteral("Kiel"), {Site(QStringLiteral("Beta")), Site(QStringLiteral("neue Anlage 2")),
                                                                            Folder(QStringLiteral("neuer Ordner 1"), {})})}),
            Site(QStringLiteral("Gamma")), Folder(QStringLiteral("neuer Ordner 2"), {})};
        QCOMPARE(CSitesFile::Read(SitesPath()), expected);
    }

    void renameFollowsSiteNameRules_data()
    {
        // Columns: the item to rename, the text typed, the message expected (empty means none) and
        // the item's text afterwards.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank") << "Gamma" << "   " << "Anlagenname fehlt" << "Gamma";
        QTest::newRow("slash") << "Gamma" << "Nord/Süd" << "Der Name muss ein gültiger Filename sein" << "Gamma";
        QTest::newRow("special") << "Gamma" << "Usrlist" << "Usrlist hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen." << "Gamma";
        QTest::newRow("_isp") << "Gamma" << "plant_ISP" << "plant_ISP hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen." << "Gamma";
        QTest::newRow("sites tree") << "Gamma" << "Sites" << "Sites hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen." << "Gamma";
        // Folder names follow the same rules as site names, and the reserved words are refused in
        // either case, "Sites" or "sites".
        QTest::newRow("folder as sites tree") << "Kiel" << "sites" << "sites hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen." << "Kiel";
        QTest::newRow("built-in lists") << "Gamma" << "deflist" << "deflist hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen." << "Gamma";
        // Renaming a site to its own name is refused as an existing name.
        QTest::newRow("own name") << "Alpha" << "Alpha" << "Anlage Alpha schon vorhanden" << "Alpha";
        // A folder may not take the name of any site in the tree.
        QTest::newRow("folder like a site") << "Kiel" << "Beta" << "Anlage Beta schon vorhanden" << "Kiel";
        QTest::newRow("trimmed and taken") << "Alpha" << "  Delta " << "" << "Delta";
        QTest::newRow("folder taken") << "Kiel" << "Lübeck" << "" << "Lübeck";
    }

    void renameFollowsSiteNameRules()
    {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        CScriptedPrompt prompt;
        CDlgSiteSelector dialog(m_folder, QString());
        dialog.show();
        QTreeWidgetItem* renamed = FindItem(dialog.Tree(), item);
        dialog.Tree()->setCurrentItem(renamed);
        Rename(dialog, typed);
        QCOMPARE(renamed->text(0), shown);
        QCOMPARE(prompt.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The sites file follows at once, before the dialog closes.
        QCOMPARE(CSitesFile::Read(SitesPath()), Shown(dialog.Tree()));
        // Of the sites renamed in these rows, only Alpha has a site file, so only that case checks
        // the file move.
        if (item == QStringLiteral("Alpha") && shown != item) {
            // The site file moved with the name.
            QVERIFY(!QFile::exists(SiteFilePath(m_folder, item)));
            QVERIFY(QFile::exists(SiteFilePath(m_folder, shown)));
        }
    }

    // The refusal is a real message box that takes the focus from the editor: it must come once,
    // and the editor must end with it.
    void refusedNameShowsOneMessageBox()
    {
        // A real message-box prompt, installed as the user prompt for this test and removed again
        // with SetUserPrompt(nullptr).
        CMessageBoxPrompt prompt;
        SetUserPrompt(&prompt);
        CDlgSiteSelector dialog(m_folder, QStringLiteral("Gamma"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QStringList shown;
        // Polls every 20 ms for a modal message box, records its text and closes it with Ok.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.append(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(20);
        Rename(dialog, QStringLiteral("a/b"));
        // Waits 300 ms so that the box can appear and be closed; a single recorded text then shows
        // that it came only once.
        QTest::qWait(300);
        // The prompt is removed before the checks, since a failing QCOMPARE returns at once and
        // would skip this line.
        SetUserPrompt(nullptr);
        QCOMPARE(shown, QStringList{QStringLiteral("Der Name muss ein gültiger Filename sein")});
        QVERIFY(!dialog.Tree()->IsEditing());
        QCOMPARE(FindItem(dialog.Tree(), QStringLiteral("Gamma"))->text(0), QStringLiteral("Gamma"));
    }

    void selectDoesNothingWhileEditing()
    {
        CDlgSiteSelector dialog(m_folder, QStringLiteral("Gamma"));
        dialog.show();
        dialog.RenameSelected();
        QVERIFY(dialog.Tree()->IsEditing());
        // Pressing the choose button while the editor is open does nothing, so the dialog stays
        // visible.
        Button(&dialog, QStringLiteral("Auswählen"))->click();
        QVERIFY(dialog.isVisible());
    }

    void doubleClickOnSiteChooses()
    {
        CDlgSiteSelector dialog(m_folder, QString());
        dialog.show();
        // The signal is emitted directly instead of using the mouse; a double-click on a folder
        // chooses nothing.
        emit dialog.Tree()->itemDoubleClicked(FindItem(dialog.Tree(), QStringLiteral("Kiel")), 0);
        QVERIFY(dialog.isVisible());
        QTreeWidgetItem* gamma = FindItem(dialog.Tree(), QStringLiteral("Gamma"));
        dialog.Tree()->setCurrentItem(gamma);
        emit dialog.Tree()->itemDoubleClicked(gamma, 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.ChosenSite(), QStringLiteral("Gamma"));
    }

    void dropsOntoOwnSubtreeOrParentAreIgnored()
    {
        CDlgSiteSelector dialog(m_folder, QString());
        dialog.show();
        CSiteTree* tree = dialog.Tree();
        QTreeWidgetItem* nord = FindItem(tree, QStringLiteral("Nord"));
        // MoveItem returns false for a move into the item's own subtree, onto itself, or into the
        // folder that already holds it.
        QVERIFY(!tree->MoveItem(nord, FindItem(tree, QStringLiteral("Kiel")), false));
        QVERIFY(!tree->MoveItem(nord, FindItem(tree, QStringLiteral("Beta")), true));
        QVERIFY(!tree->MoveItem(nord, nord, false));
        QVERIFY(!tree->MoveItem(FindItem(tree, QStringLiteral("Beta")), FindItem(tree, QStringLiteral("Kiel")), false));
        dialog.done(QDialog::Rejected);
        // Nord still has both of its children, Alpha and Kiel, so the file was not rewritten.
        QCOMPARE(CSitesFile::Read(SitesPath()).front().children.size(), size_t(2)); // unchanged, not rewritten
    }

    void dropsMoveWholeSubtrees()
    {
        CDlgSiteSelector dialog(m_folder, QString());
        dialog.show();
        CSiteTree* tree = dialog.Tree();
        // A folder moves with its whole subtree: Kiel takes Beta along.
        QVERIFY(tree->MoveItem(FindItem(tree, QStringLiteral("Kiel")), FindItem(tree, QStringLiteral("Gamma")), true));
        QVERIFY(tree->MoveItem(FindItem(tree, QStringLiteral("Gamma")), FindItem(tree, QStringLiteral("Alpha")), false));
        QVERIFY(tree->MoveItem(FindItem(tree, QStringLiteral("Beta")), FindItem(tree, QStringLiteral("Nord")), false));
        QCOMPARE(CSitesFile::Read(SitesPath()), Shown(tree));
        dialog.done(QDialog::Rejected);
        const std::vector<sSiteTreeItem> expected{
            Folder(QStringLiteral("Nord"), {Site(QStringLiteral("Gamma")), Site(QStringLiteral("Alpha")), Site(QStringLiteral("Beta"))}),
            Folder(QStringLiteral("Kiel"), {})};
        QCOMPARE(CSitesFile::Read(SitesPath()), expected);
    }

    void folderRemovalStopsAtNo()
    {
        CScriptedPrompt prompt;
        // Answers are used in the order the questions come: yes for Alpha, no for Beta.
        prompt.answers = {eMsgAnswer::Yes, eMsgAnswer::No};
        CDlgSiteSelector dialog(m_folder, QString());
        dialog.show();
        dialog.Tree()->setCurrentItem(FindItem(dialog.Tree(), QStringLiteral("Nord")));
        Button(&dialog, QStringLiteral("Entfernen"))->click();
        // Removing a folder asks once for each site inside it, in tree order.
        QCOMPARE(prompt.messages, (QStringList{QStringLiteral("Soll die Anlage Alpha wirklich gelöscht werden?"),
                                               QStringLiteral("Soll die Anlage Beta wirklich gelöscht werden?")}));
        QVERIFY(!QFile::exists(SiteFilePath(m_folder, QStringLiteral("Alpha"))));
        QVERIFY(QFile::exists(SiteFilePath(m_folder, QStringLiteral("Beta"))));
        QCOMPARE(CSitesFile::Read(SitesPath()), Shown(dialog.Tree()));
        dialog.done(QDialog::Rejected);
        // Folders that still hold a kept site stay, so Nord and Kiel remain around Beta.
        const std::vector<sSiteTreeItem> expected{Folder(QStringLiteral("Nord"), {Folder(QStringLiteral("Kiel"), {Site(QStringLiteral("Beta"))})}),
                                                  Site(QStringLiteral("Gamma"))};
        QCOMPARE(CSitesFile::Read(SitesPath()), expected);
    }

    void folderRemovalWithAllYesRemovesEmptyFolders()
    {
        CScriptedPrompt prompt;
        // With every site confirmed, the emptied folders Kiel and Nord are removed as well, which
        // leaves only Gamma.
        prompt.answers = {eMsgAnswer::Yes, eMsgAnswer::Yes};
        CDlgSiteSelector dialog(m_folder, QString());
        dialog.show();
        dialog.Tree()->setCurrentItem(FindItem(dialog.Tree(), QStringLiteral("Nord")));
        dialog.RemoveSelected();
        QCOMPARE(prompt.messages.size(), 2);
        dialog.done(QDialog::Rejected);
        QCOMPARE(CSitesFile::Read(SitesPath()), std::vector<sSiteTreeItem>{Site(QStringLiteral("Gamma"))});
    }

    // Another instance writes that site's file under its name: the selector leaves the site alone.
    void siteOpenElsewhereIsNeitherRenamedNorRemoved()
    {
        // A lock on "Alpha" taken as another instance would take it.
        CInstanceLock other;
        QVERIFY(other.Acquire(QStringLiteral("Alpha")));
        const QByteArray sitesBefore = ReadAll(SitesPath());
        const QString refused = QStringLiteral("Die Anlage Alpha ist in einem anderen laufenden Kalmeda geöffnet. "
                                               "Sie kann erst umbenannt oder gelöscht werden, wenn sie dort geschlossen ist.");
        CScriptedPrompt prompt;
        CDlgSiteSelector dialog(m_folder, QStringLiteral("Alpha"));
        dialog.show();
        Rename(dialog, QStringLiteral("Delta"));
        dialog.RemoveSelected();
        dialog.Tree()->setCurrentItem(FindItem(dialog.Tree(), QStringLiteral("Nord")));
        dialog.RemoveSelected(); // asks nothing: a site inside is open
        // Three refusals: the rename of Alpha, the removal of Alpha, and the removal of Nord,
        // which is refused without a question because Alpha is inside it.
        QCOMPARE(prompt.messages, (QStringList{refused, refused, refused}));
        QVERIFY(FindItem(dialog.Tree(), QStringLiteral("Alpha")) && FindItem(dialog.Tree(), QStringLiteral("Beta")));
        QVERIFY(QFile::exists(SiteFilePath(m_folder, QStringLiteral("Alpha"))));
        QVERIFY(QFile::exists(SiteFilePath(m_folder, QStringLiteral("Beta"))));
        QVERIFY(!QFile::exists(SiteFilePath(m_folder, QStringLiteral("Delta"))));
        // The sites file keeps its exact bytes, and the other instance still holds its lock
        // afterwards.
        QCOMPARE(ReadAll(SitesPath()), sitesBefore);
        QVERIFY(other.IsHeld());

        // Once that instance has ended, the site goes after the question.
        other.Release();
        prompt.messages.clear();
        // After the release, removal asks the usual question and then deletes Alpha's file and
        // rewrites the sites file.
        prompt.answers = {eMsgAnswer::Yes};
        dialog.Tree()->setCurrentItem(FindItem(dialog.Tree(), QStringLiteral("Alpha")));
        dialog.RemoveSelected();
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Soll die Anlage Alpha wirklich gelöscht werden?")});
        QVERIFY(!QFile::exists(SiteFilePath(m_folder, QStringLiteral("Alpha"))));
        QCOMPARE(CSitesFile::Read(SitesPath()), Shown(dialog.Tree()));
    }
};

KALMEDA_QTEST_MAIN(DlgSiteSelectorTest)
#include "DlgSiteSelectorTest.moc"
