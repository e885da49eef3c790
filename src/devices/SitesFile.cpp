/*
 * Loads and saves the folder-and-site tree of the sites file, and looks up or renames sites in it.
 * ReadItems and WriteItems mirror each other, recursing through "folder" elements. Lookups search
 * depth first and match only sites, never folders.
 */
#include "devices/SitesFile.h"

#include "base/Folders.h"
#include "base/XmlFile.h"

namespace {
void ReadItems(xmlNodePtr parent, std::vector<sSiteTreeItem>& items)
{
    for (xmlNodePtr node = parent->children; node; node = node->next) {
        const bool folder = IsXmlElement(node, "folder");
        // Other elements are skipped together with their whole subtree; children of a "site"
        // element are never read.
        if (!folder && !IsXmlElement(node, "site"))
            continue;
        sSiteTreeItem item{folder, XmlAttribute(node, "name"), {}};
        if (folder)
            ReadItems(node, item.children);
        items.push_back(std::move(item));
    }
}

void WriteItems(xmlNodePtr parent, const std::vector<sSiteTreeItem>& items)
{
    for (const sSiteTreeItem& item : items) {
        xmlNodePtr node = AddXmlChild(parent, item.isFolder ? "folder" : "site");
        SetXmlAttribute(node, "name", item.name);
        if (item.isFolder)
            WriteItems(node, item.children);
    }
}

// Depth first, in display order; const or not, as the tree it is given.
template <typename Items>
auto FindSiteItem(Items& items, const QString& name) -> decltype(&items.front())
{
    // A site found inside an earlier folder wins over a later top-level site of the same name.
    for (auto& item : items) {
        if (!item.isFolder && item.name == name)
            return &item;
        if (auto found = item.isFolder ? FindSiteItem(item.children, name) : nullptr)
            return found;
    }
    return nullptr;
}
} // namespace

QString CSitesFile::FilePath(const QString& matrixFolder)
{
    return matrixFolder + u'/' + QLatin1StringView(ProgramFiles::kSites);
}

std::vector<sSiteTreeItem> CSitesFile::Read(const QString& path)
{
    std::vector<sSiteTreeItem> items;
    const XmlDoc doc = ReadXmlFile(path);
    // The root element's name is not checked; its "folder" and "site" children are read whatever
    // it is called.
    if (doc)
        ReadItems(xmlDocGetRootElement(doc.get()), items);
    return items;
}

bool CSitesFile::Write(const QString& path, const std::vector<sSiteTreeItem>& items)
{
    const XmlDoc doc = NewXmlDoc("sites");
    WriteItems(xmlDocGetRootElement(doc.get()), items);
    return SaveXmlFile(doc.get(), path);
}

const sSiteTreeItem* CSitesFile::FindSite(const std::vector<sSiteTreeItem>& items, const QString& name)
{
    return FindSiteItem(items, name);
}

bool CSitesFile::RenameSite(std::vector<sSiteTreeItem>& items, const QString& oldName, const QString& newName)
{
    sSiteTreeItem* item = FindSiteItem(items, oldName);
    // A new name equal to the old one is found as already existing, so the call returns false.
    if (!item || FindSiteItem(items, newName))
        return false;
    item->name = newName;
    return true;
}
