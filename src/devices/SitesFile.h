#pragma once

#include <QString>

#include <vector>

// The tree of folders and sites of "sites.xml", in display order.
struct sSiteTreeItem
{
    bool isFolder = false;
    QString name;
    std::vector<sSiteTreeItem> children;

    bool operator==(const sSiteTreeItem&) const = default;
};

class CSitesFile
{
public:
    static QString FilePath(const QString& matrixFolder);

    // The top-level items; an unreadable or missing file gives an empty tree.
    static std::vector<sSiteTreeItem> Read(const QString& path);
    static bool Write(const QString& path, const std::vector<sSiteTreeItem>& items);

    // Renames the first "site" element of that name, unless a site of the new name exists.
    static bool RenameSite(std::vector<sSiteTreeItem>& items, const QString& oldName, const QString& newName);
    static const sSiteTreeItem* FindSite(const std::vector<sSiteTreeItem>& items, const QString& name);
};
