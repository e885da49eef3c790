#pragma once

#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "base/XmlFile.h"
#include "devices/Site.h"
#include "devices/SiteListsOwner.h"
#include "views/ValueList.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

class CMatrixCatalog;

// What a list catalogue reads, writes and keeps its default in.
struct sListEnvironment
{
    CMatrixCatalog* catalog = nullptr; // macros of the entries
    QString matrixFolder;              // the built-in file and the older installations' .ini file
    QString appDataFolder;             // the user file
    sSettings* settings = nullptr;     // the default's name; none: the catalogue has no default
};

// The part the value list and plot catalogues share. The lists of the process: built-in and user
// lists first, then the lists of the open site, each in file order; lists added later go at the end.
// Lists change only through Replace, which notifies every window before (Change with both lists
// alive) and after (Change with the old list freed, so nullptr). The site hands its element over
// through ISiteListsOwner. UI thread only.
template <class List, class Change>
class CListCatalog : public ISiteListsOwner
{
public:
    using Lists = std::vector<std::unique_ptr<List>>;
    using Entry = typename decltype(List::entries)::value_type;

    ~CListCatalog() override = default;
    CListCatalog(const CListCatalog&) = delete;
    CListCatalog& operator=(const CListCatalog&) = delete;

    // Binds the register catalogue, folders and settings. Built-in and user lists read under an
    // earlier binding are forgotten (the next Load reads them again); the site's lists stay.
    void SetEnvironment(const sListEnvironment& environment)
    {
        m_environment = environment;
        std::erase_if(m_lists, [](const std::unique_ptr<List>& list) { return list->origin != LIST_SITE; });
        m_loaded = false;
        m_keepUnreadableUserFile = false;
    }
    const sListEnvironment& Environment() const { return m_environment; }
    bool Loaded() const { return m_loaded; }

    int IndexOf(const List* list) const
    {
        for (size_t i = 0; i < m_lists.size(); ++i) {
            if (m_lists[i].get() == list)
                return int(i);
        }
        return -1;
    }
    // The site whose lists the catalogue keeps (nullptr: none is open).
    CSite* Site() const { return m_site; }

    // Writes the lists of an origin: 2 saves the site file, 1 rewrites the user file (one that could
    // not be read is first kept as <file>.bak); built-in lists are never written.
    bool Save(int origin)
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

    // ISiteListsOwner
    void SiteOpened(CSite& site) override
    {
        if (m_site && m_site != &site)
            SiteClosing(*m_site);
        m_site = &site;
    }
    // Forgets the site's lists and every entry naming one of its devices, without notifications.
    void SiteClosing(CSite& site) override
    {
        if (m_site != &site)
            return;
        // Every device of the entries belongs to this site; the windows are gone by now.
        for (const auto& list : m_lists) {
            std::erase_if(list->entries,
                          [](const Entry& entry) { return TargetOf(entry).key == sValueListEntry::PARTICULAR_DEVICE; });
        }
        std::erase_if(m_lists, [](const std::unique_ptr<List>& list) { return list->origin == LIST_SITE; });
        m_site = nullptr;
    }
    // Replaces the site lists by the element's lists (removals and additions through Replace
    // without saving; then one site save when asked).
    void SiteListsRead(CSite& site, xmlNodePtr element, bool save) override
    {
        if (m_site != &site || !element || !m_environment.catalog)
            return;
        Lists read = ReadSiteLists(element, site);
        // The file's lists take the place of the site's lists, also on an import; that is no user
        // deleting the default list, so the default stays as it was.
        const QString defaultName = DefaultName();
        for (const List* old : ListsOf(LIST_SITE))
            Replace(old, nullptr, false);
        for (std::unique_ptr<List>& list : read)
            Replace(nullptr, std::move(list), false);
        SetDefaultName(defaultName);
        if (save)
            site.Save();
    }
    // Appends the site's element with every origin-2 list, in catalogue order, when there is one.
    void AddSiteListsElement(const CSite& site, xmlNodePtr parent) override
    {
        const std::vector<const List*> lists = ListsOf(LIST_SITE);
        if (m_site != &site || lists.empty())
            return;
        xmlAddChild(parent, BuildElement(parent->doc, lists, &site));
    }
    // Removes the entries naming the device; a list left without entries is removed. Every change
    // goes through Replace, so that no window keeps a pointer to the device. Site lists are not
    // saved here: the site saves afterwards.
    void DeviceRemoving(CSite& site, const CDevice& device) override
    {
        if (m_site != &site)
            return;
        // Collected first: replacing a list changes the catalogue being walked.
        std::vector<std::pair<const List*, std::unique_ptr<List>>> changes;
        const auto names = [&](const Entry& entry) {
            return TargetOf(entry).key == sValueListEntry::PARTICULAR_DEVICE && TargetOf(entry).device == &device;
        };
        for (const auto& list : m_lists) {
            if (std::none_of(list->entries.begin(), list->entries.end(), names))
                continue;
            auto changed = std::make_unique<List>(*list);
            std::erase_if(changed->entries, names);
            if (changed->entries.empty())
                changed.reset();
            changes.emplace_back(list.get(), std::move(changed));
        }
        for (auto& [old, changed] : changes)
            Replace(old, std::move(changed), old->origin != LIST_SITE);
    }

protected:
    // What tells the catalogues apart besides their files.
    struct sKind
    {
        eNotification changing;          // sent before a list changes
        eNotification changed;           // and after
        QString List::*name;             // the name the default and new names go by
        QString sSettings::*defaultName; // the setting naming the default list
        int newNameText;                 // "... %d": the name of a new list
        const char* userFile;            // the user lists, in the app data folder
    };

    explicit CListCatalog(const sKind& kind, const sListEnvironment& environment = {})
        : m_kind(kind), m_environment(environment)
    {
    }

    // The site's lists in an element of its file, and the element built from them.
    virtual Lists ReadSiteLists(xmlNodePtr element, const CSite& site) = 0;
    virtual xmlNodePtr BuildElement(xmlDocPtr doc, const std::vector<const List*>& lists, const CSite* site) const = 0;
    // Writes a user file; false when that fails.
    virtual bool WriteFile(const QString& path, const std::vector<const List*>& lists) const = 0;

    static const sValueListEntry& TargetOf(const sValueListEntry& entry) { return entry; }
    template <class PlotEntry>
    static const sValueListEntry& TargetOf(const PlotEntry& entry)
    {
        return entry.target;
    }

    const Lists& All() const { return m_lists; }
    QString FolderFile(const QString& folder, const char* name) const { return folder + u'/' + QLatin1StringView(name); }
    QString UserFilePath() const { return FolderFile(m_environment.appDataFolder, m_kind.userFile); }

    // Starts a Load: false when it ran already or no register catalogue is bound.
    bool StartLoad()
    {
        if (m_loaded || !m_environment.catalog)
            return false;
        m_loaded = true;
        return true;
    }
    // The user file could not be read; one that exists is kept as a backup before the next write.
    void UserFileUnreadable() { m_keepUnreadableUserFile = QFileInfo::exists(UserFilePath()); }
    // The names an import must not take: those of own and of the lists already in the catalogue.
    QStringList TakenNames(const Lists& own) const
    {
        QStringList names;
        for (const auto& list : own)
            names.append((*list).*m_kind.name);
        for (const auto& list : m_lists)
            names.append((*list).*m_kind.name);
        return names;
    }
    // Ends a Load: the built-in and user lists go before the site's lists, which may have been read
    // already; an import is written as the user file at once.
    void FinishLoad(Lists own, bool imported)
    {
        m_lists.insert(m_lists.begin(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        if (imported)
            WriteUserLists();
    }

    const List* FindByName(const QString& name) const
    {
        for (const auto& list : m_lists) {
            if ((*list).*m_kind.name == name)
                return list.get();
        }
        return nullptr;
    }

    // The single operation that adds (no old list), changes, or removes (no new list) a list:
    // notifies changing, moves the default to the new name (empty on removal) when the old list
    // was the default, puts the new list in place of the old (or appends it), frees the old one,
    // saves by origin (of the old list, else the new one) when asked and notifies changed. False
    // when saving failed (the catalogue has changed all the same), and, with nothing done, when
    // the old list is not in the catalogue or both are none.
    bool Replace(const List* oldList, std::unique_ptr<List> newList, bool save)
    {
        const int index = oldList ? IndexOf(oldList) : -1;
        if ((oldList && index < 0) || (!oldList && !newList))
            return false;
        const List* added = newList.get();
        Change changing{oldList, added};
        CNotifier::Instance().Broadcast(m_kind.changing, &changing);
        if (oldList && oldList == Default(false))
            SetDefaultName(added ? (*added).*m_kind.name : QString());
        const int origin = oldList ? oldList->origin : added->origin;
        if (!oldList)
            m_lists.push_back(std::move(newList));
        else if (newList)
            m_lists[size_t(index)] = std::move(newList);
        else
            m_lists.erase(m_lists.begin() + index);
        const bool saved = !save || Save(origin);
        Change changed{nullptr, added};
        CNotifier::Instance().Broadcast(m_kind.changed, &changed);
        return saved;
    }

    // The list named by the default setting; when none matches, with fallback the first list of
    // the catalogue, else nullptr.
    const List* Default(bool fallbackToFirst) const
    {
        const QString name = DefaultName();
        if (const List* list = name.isEmpty() ? nullptr : FindByName(name))
            return list;
        return fallbackToFirst && !m_lists.empty() ? m_lists.front().get() : nullptr;
    }
    QString DefaultName() const { return m_environment.settings ? m_environment.settings->*m_kind.defaultName : QString(); }
    void SetDefaultName(const QString& name)
    {
        if (m_environment.settings)
            m_environment.settings->*m_kind.defaultName = name;
    }
    // The new-list text with the smallest number from 1 up that no list is named.
    QString NewName() const
    {
        const QString format = LoadUiText(m_kind.newNameText);
        for (int number = 1;; ++number) {
            const QString name = FormatText(format, number);
            if (!FindByName(name))
                return name;
        }
    }
    std::vector<const List*> ListsOf(int origin) const
    {
        std::vector<const List*> lists;
        for (const auto& list : m_lists) {
            if (list->origin == origin)
                lists.push_back(list.get());
        }
        return lists;
    }

private:
    bool WriteUserLists()
    {
        const QString path = UserFilePath();
        if (m_keepUnreadableUserFile) {
            // The file holds the user's lists in a form this program could not read; rewriting it
            // from what was read would lose them for good.
            if (!KeepAsBackup(path))
                return false;
            m_keepUnreadableUserFile = false;
        }
        return WriteFile(path, ListsOf(LIST_USER));
    }

    sKind m_kind;
    sListEnvironment m_environment;
    Lists m_lists;
    CSite* m_site = nullptr;
    bool m_loaded = false;
    bool m_keepUnreadableUserFile = false;
};
