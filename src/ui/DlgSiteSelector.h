#pragma once

#include "devices/DevicePrompts.h"

#include <QDialog>

struct sSiteTreeItem;
class CSiteTree;
class QPushButton;
class QTreeWidgetItem;

// "Anlage auswählen": the folders and sites of "sites.xml". Sites and folders are created,
// renamed (site name rules), removed (with the site files, after asking) and moved by dragging.
// The sites file is written right after every change, in step with the site files it names, so
// that the two agree on disk at every moment. A site that another running instance has open is
// neither renamed nor removed.
class CDlgSiteSelector : public QDialog
{
    Q_OBJECT

public:
    CDlgSiteSelector(const QString& matrixFolder, const QString& preselected, QWidget* parent = nullptr);

    // The site chosen with "Auswählen".
    QString ChosenSite() const { return m_chosen; }
    CSiteTree* Tree() const { return m_tree; }

    void NewFolder();
    void NewSite();
    void RenameSelected();
    void RemoveSelected();

    void done(int result) override;

private:
    void Fill(QTreeWidgetItem* parent, const std::vector<sSiteTreeItem>& items);
    // The tree below parent (nullptr: all of it), without leftOut.
    std::vector<sSiteTreeItem> Collect(QTreeWidgetItem* parent, const QTreeWidgetItem* leftOut) const;
    // Writes the sites file from the tree without leftOut; a failed write is tried again when the
    // dialog closes.
    bool WriteTree(const QTreeWidgetItem* leftOut = nullptr);
    // Shows the message and returns true when the site, or a site inside the folder, is open in
    // another running instance.
    bool RefuseIfOpenElsewhere(QTreeWidgetItem* item) const;
    void AddItem(bool folder, QTreeWidgetItem* at);
    // The highest number n of the item names "<prefix> n", at any depth.
    int HighestNumber(const QString& prefix) const;
    void OnEditCommitted(QTreeWidgetItem* item, const QString& text);
    bool RemoveSite(QTreeWidgetItem* site);
    bool RemoveFolderContents(QTreeWidgetItem* folder);
    void RemoveEmptyFolder(QTreeWidgetItem* folder);
    void ShowContextMenu(const QPoint& pos);
    QTreeWidgetItem* SelectedItem() const;
    void UpdateButtons();

    QString m_matrixFolder;
    QString m_sitesFile;
    QString m_chosen;
    CSiteTree* m_tree;
    QPushButton* m_rename;
    QPushButton* m_remove;
    QPushButton* m_select;
    bool m_unsaved = false; // the sites file could not be written after the last change
};

// The site chooser of the start-up, answered with the site selector.
class CSiteSelectorChooser : public ISiteChooser
{
public:
    explicit CSiteSelectorChooser(QString matrixFolder);
    std::optional<QString> ChooseSite(const QString& preselected) override;

private:
    QString m_matrixFolder;
};
