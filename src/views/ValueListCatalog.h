#pragma once

#include "devices/SiteListsOwner.h"
#include "views/ValueList.h"

#include <QString>

#include <memory>
#include <vector>

class CMatrixCatalog;
struct sSettings;

// The subject of the ListChanging and ListChanged notifications. In ListChanging both lists are
// alive (oldList is still in the catalogue); in ListChanged oldList has been freed and is nullptr.
struct sListChange
{
    const sValueList* oldList = nullptr; // none: a list is added
    const sValueList* newList = nullptr; // none: the old list is removed
};

// What the catalogue reads, writes and keeps its default in.
struct sValueListEnvironment
{
    CMatrixCatalog* catalog = nullptr; // macros of the entries
    QString matrixFolder;              // deflist.xml, usrlist.ini
    QString appDataFolder;             // usrlist.xml
    sSettings* settings = nullptr;     // "DefaultList"; none: the catalogue has no default list
};

// The value lists of the process: built-in and user lists first, then the lists of the open site,
// each in file order; lists added later go at the end. Lists are changed only through ReplaceList,
// which notifies every window.
// The site hands its "usrlist" element over through ISiteListsOwner. UI thread only.
class CValueListCatalog final : public ISiteListsOwner
{
public:
    // The process's catalogue (the application binds its environment once).
    static CValueListCatalog& Instance();

    CValueListCatalog() = default;
    explicit CValueListCatalog(const sValueListEnvironment& environment);
    ~CValueListCatalog() override;
    CValueListCatalog(const CValueListCatalog&) = delete;
    CValueListCatalog& operator=(const CValueListCatalog&) = delete;

    // Binds the register catalogue, folders and settings. Built-in and user lists read under an
    // earlier binding are forgotten (the next Load reads them again); the site's lists stay.
    void SetEnvironment(const sValueListEnvironment& environment);
    const sValueListEnvironment& Environment() const { return m_environment; }

    // Reads, once, deflist.xml (origin 0) and usrlist.xml (origin 1) and puts them before the site
    // lists. When usrlist.xml cannot be read, usrlist.ini is imported and, if that gave a list,
    // usrlist.xml is written at once. Later calls do nothing.
    void Load();
    bool Loaded() const { return m_loaded; }

    // Every list in catalogue order. The pointers stay valid until ReplaceList frees the list.
    const std::vector<std::unique_ptr<sValueList>>& Lists() const { return m_lists; }
    int IndexOf(const sValueList* list) const;
    // The first list with this title, or nullptr.
    const sValueList* FindByTitle(const QString& title) const;
    // The site whose lists the catalogue keeps (nullptr: none is open).
    CSite* Site() const { return m_site; }

    // The single operation that adds (no old list), changes, or removes (no new list) a list:
    // notifies ListChanging, moves "DefaultList" to the new title (empty on removal) when the old
    // list was the default, puts the new list in place of the old (or appends it), frees the old
    // one, saves by origin (of the old list, else the new one) and notifies ListChanged. False when
    // saving failed (the catalogue has changed all the same), and, with nothing done, when the old
    // list is not in the catalogue or both are none.
    bool ReplaceList(const sValueList* oldList, std::unique_ptr<sValueList> newList);
    // Writes the lists of an origin: 2 saves the site file, 1 rewrites usrlist.xml (a usrlist.xml
    // that could not be read is first kept as usrlist.xml.bak); built-in lists are never written.
    bool Save(int origin);

    // The first list whose title is "DefaultList"; when none matches, with fallback the first list
    // of the catalogue, else nullptr.
    const sValueList* DefaultList(bool fallbackToFirst) const;
    QString DefaultListTitle() const;
    // Makes a list's title the default (an empty title clears it).
    void SetDefaultListTitle(const QString& title);

    // "Benutzerdefinierte Liste %d" in the current language with the smallest number from 1 up
    // whose title no list has.
    QString NewListTitle() const;
    // Rebuilds every kind-4 list's entries for a device's matrix version (a full panel refill).
    void RebuildVariableUnitLists(const CDevice& device);

    // ISiteListsOwner
    void SiteOpened(CSite& site) override;
    // Forgets the site's lists and every entry naming one of its devices, without notifications.
    void SiteClosing(CSite& site) override;
    // Replaces the site lists by the element's lists (removals and additions through ReplaceList
    // without saving; then one site save when asked).
    void SiteListsRead(CSite& site, xmlNodePtr element, bool save) override;
    // Appends the "usrlist" element with every origin-2 list, in catalogue order, when there is one.
    void AddSiteListsElement(const CSite& site, xmlNodePtr parent) override;
    // Removes the entries naming the device (kind-2 lists); a list left empty is removed through
    // ReplaceList. Site lists are not saved here: the site saves afterwards.
    void DeviceRemoving(CSite& site, const CDevice& device) override;

private:
    bool Replace(const sValueList* oldList, std::unique_ptr<sValueList> newList, bool save);
    bool WriteUserLists();
    std::vector<const sValueList*> ListsOf(int origin) const;

    sValueListEnvironment m_environment;
    std::vector<std::unique_ptr<sValueList>> m_lists;
    CSite* m_site = nullptr;
    bool m_loaded = false;
    bool m_keepUnreadableUserFile = false; // usrlist.xml exists but could not be read
};
