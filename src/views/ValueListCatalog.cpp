#include "views/ValueListCatalog.h"

#include "base/Folders.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "views/ValueListFile.h"
#include "views/ViewsTexts.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
QString FolderFile(const QString& folder, const char* name)
{
    return folder + u'/' + QLatin1StringView(name);
}
} // namespace

CValueListCatalog& CValueListCatalog::Instance()
{
    static CValueListCatalog catalog;
    return catalog;
}

CValueListCatalog::CValueListCatalog(const sValueListEnvironment& environment)
    : m_environment(environment)
{
}

CValueListCatalog::~CValueListCatalog() = default;

void CValueListCatalog::SetEnvironment(const sValueListEnvironment& environment)
{
    m_environment = environment;
    std::erase_if(m_lists, [](const std::unique_ptr<sValueList>& list) { return list->origin != LIST_SITE; });
    m_loaded = false;
    m_keepUnreadableUserFile = false;
}

void CValueListCatalog::Load()
{
    if (m_loaded || !m_environment.catalog)
        return;
    m_loaded = true;
    CMatrixCatalog& catalog = *m_environment.catalog;
    ValueLists own = ReadValueListFile(FolderFile(m_environment.matrixFolder, ProgramFiles::kDefaultLists), LIST_BUILTIN,
                                       catalog, m_site)
                         .value_or(ValueLists{});
    const QString userPath = FolderFile(m_environment.appDataFolder, ProgramFiles::kUserLists);
    bool imported = false;
    if (std::optional<ValueLists> user = ReadValueListFile(userPath, LIST_USER, catalog, m_site)) {
        std::move(user->begin(), user->end(), std::back_inserter(own));
    } else {
        m_keepUnreadableUserFile = QFileInfo::exists(userPath);
        QStringList titles;
        for (const auto& list : own)
            titles.append(list->title);
        for (const auto& list : m_lists)
            titles.append(list->title);
        ValueLists old = ImportValueListIni(FolderFile(m_environment.matrixFolder, ProgramFiles::kOldUserLists), catalog, titles);
        imported = !old.empty();
        std::move(old.begin(), old.end(), std::back_inserter(own));
    }
    // The site's lists may have been read already; built-in and user lists still come first.
    m_lists.insert(m_lists.begin(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    if (imported)
        WriteUserLists();
}

int CValueListCatalog::IndexOf(const sValueList* list) const
{
    for (size_t i = 0; i < m_lists.size(); ++i) {
        if (m_lists[i].get() == list)
            return int(i);
    }
    return -1;
}

const sValueList* CValueListCatalog::FindByTitle(const QString& title) const
{
    for (const auto& list : m_lists) {
        if (list->title == title)
            return list.get();
    }
    return nullptr;
}

bool CValueListCatalog::ReplaceList(const sValueList* oldList, std::unique_ptr<sValueList> newList)
{
    return Replace(oldList, std::move(newList), true);
}

bool CValueListCatalog::Replace(const sValueList* oldList, std::unique_ptr<sValueList> newList, bool save)
{
    const int index = oldList ? IndexOf(oldList) : -1;
    if ((oldList && index < 0) || (!oldList && !newList))
        return false;
    const sValueList* added = newList.get();
    sListChange changing{oldList, added};
    CNotifier::Instance().Broadcast(eNotification::ListChanging, &changing);
    if (oldList && oldList == DefaultList(false))
        SetDefaultListTitle(added ? added->title : QString());
    const int origin = oldList ? oldList->origin : added->origin;
    if (!oldList)
        m_lists.push_back(std::move(newList));
    else if (newList)
        m_lists[size_t(index)] = std::move(newList);
    else
        m_lists.erase(m_lists.begin() + index);
    const bool saved = !save || Save(origin);
    sListChange changed{nullptr, added};
    CNotifier::Instance().Broadcast(eNotification::ListChanged, &changed);
    return saved;
}

bool CValueListCatalog::Save(int origin)
{
    switch (origin) {
    case LIST_SITE:
        return m_site && m_site->Save();
    case LIST_USER:
        return WriteUserLists();
    default:
        return true;
    }
}

bool CValueListCatalog::WriteUserLists()
{
    const QString path = FolderFile(m_environment.appDataFolder, ProgramFiles::kUserLists);
    if (m_keepUnreadableUserFile) {
        // The file holds the user's lists in a form this program could not read; rewriting it
        // from what was read would lose them for good.
        const QString backup = path + QStringLiteral(".bak");
        if (QFileInfo::exists(path) && !((!QFileInfo::exists(backup) || QFile::remove(backup)) && QFile::rename(path, backup)))
            return false;
        m_keepUnreadableUserFile = false;
    }
    return WriteValueListFile(path, ListsOf(LIST_USER), m_site);
}

std::vector<const sValueList*> CValueListCatalog::ListsOf(int origin) const
{
    std::vector<const sValueList*> lists;
    for (const auto& list : m_lists) {
        if (list->origin == origin)
            lists.push_back(list.get());
    }
    return lists;
}

const sValueList* CValueListCatalog::DefaultList(bool fallbackToFirst) const
{
    const QString title = DefaultListTitle();
    if (const sValueList* list = title.isEmpty() ? nullptr : FindByTitle(title))
        return list;
    return fallbackToFirst && !m_lists.empty() ? m_lists.front().get() : nullptr;
}

QString CValueListCatalog::DefaultListTitle() const
{
    return m_environment.settings ? m_environment.settings->defaultList : QString();
}

void CValueListCatalog::SetDefaultListTitle(const QString& title)
{
    if (m_environment.settings)
        m_environment.settings->defaultList = title;
}

QString CValueListCatalog::NewListTitle() const
{
    const QString format = LoadUiText(TXT_VIEW_NEW_LIST_NAME);
    for (int number = 1;; ++number) {
        const QString title = FormatText(format, number);
        if (!FindByTitle(title))
            return title;
    }
}

void CValueListCatalog::RebuildVariableUnitLists(const CDevice& device)
{
    const CDeviceWerte* version = device.Werte();
    if (!version)
        return;
    for (const auto& list : m_lists) {
        if (list->kind == KIND_VARIABLE_UNITS)
            list->entries = VariableUnitEntries(*version);
    }
}

void CValueListCatalog::SiteOpened(CSite& site)
{
    if (m_site && m_site != &site)
        SiteClosing(*m_site);
    m_site = &site;
}

void CValueListCatalog::SiteClosing(CSite& site)
{
    if (m_site != &site)
        return;
    // Every device of the list entries belongs to this site; the windows are gone by now.
    for (const auto& list : m_lists) {
        std::erase_if(list->entries, [](const sValueListEntry& entry) { return entry.key == sValueListEntry::PARTICULAR_DEVICE; });
    }
    std::erase_if(m_lists, [](const std::unique_ptr<sValueList>& list) { return list->origin == LIST_SITE; });
    m_site = nullptr;
}

void CValueListCatalog::SiteListsRead(CSite& site, xmlNodePtr element, bool save)
{
    if (m_site != &site || !element || !m_environment.catalog)
        return;
    ValueLists read = ReadValueLists(element, LIST_SITE, *m_environment.catalog, &site);
    // The file's lists take the place of the site's lists, also on an import; that is no user
    // deleting the default list, so "DefaultList" stays as it was.
    const QString defaultTitle = DefaultListTitle();
    for (const sValueList* old : ListsOf(LIST_SITE))
        Replace(old, nullptr, false);
    for (std::unique_ptr<sValueList>& list : read)
        Replace(nullptr, std::move(list), false);
    SetDefaultListTitle(defaultTitle);
    if (save)
        site.Save();
}

void CValueListCatalog::AddSiteListsElement(const CSite& site, xmlNodePtr parent)
{
    const std::vector<const sValueList*> lists = ListsOf(LIST_SITE);
    if (m_site != &site || lists.empty())
        return;
    xmlAddChild(parent, BuildValueListsElement(parent->doc, lists, &site));
}

void CValueListCatalog::DeviceRemoving(CSite& site, const CDevice& device)
{
    if (m_site != &site)
        return;
    // Collected first: replacing a list changes the catalogue being walked.
    std::vector<std::pair<const sValueList*, std::unique_ptr<sValueList>>> changes;
    // Only kind-2 lists name devices; every list is searched all the same, so that no list can
    // keep a pointer to a deleted device.
    for (const auto& list : m_lists) {
        const auto names = [&](const sValueListEntry& entry) {
            return entry.key == sValueListEntry::PARTICULAR_DEVICE && entry.device == &device;
        };
        if (std::none_of(list->entries.begin(), list->entries.end(), names))
            continue;
        auto changed = std::make_unique<sValueList>(*list);
        std::erase_if(changed->entries, names);
        // A list without entries goes, so that no window keeps showing it.
        if (changed->entries.empty())
            changed.reset();
        changes.emplace_back(list.get(), std::move(changed));
    }
    // The site saves its own file afterwards.
    for (auto& [old, changed] : changes)
        Replace(old, std::move(changed), old->origin != LIST_SITE);
}
