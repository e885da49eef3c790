#pragma once

#include "views/ListCatalog.h"
#include "views/ValueList.h"

#include <QString>

#include <memory>
#include <vector>

// The subject of the ListChanging and ListChanged notifications. In ListChanging both lists are
// alive (oldList is still in the catalogue); in ListChanged oldList has been freed and is nullptr.
struct sListChange
{
    const sValueList* oldList = nullptr; // none: a list is added
    const sValueList* newList = nullptr; // none: the old list is removed
};

// The value lists of the process (see CListCatalog): deflist.xml, usrlist.xml and the site file's
// "usrlist" element; the default list is the setting "DefaultList".
class CValueListCatalog final : public CListCatalog<sValueList, sListChange>
{
public:
    // The process's catalogue (the application binds its environment once).
    static CValueListCatalog& Instance();

    explicit CValueListCatalog(const sListEnvironment& environment = {});

    // Reads, once, deflist.xml (origin 0) and usrlist.xml (origin 1) and puts them before the site
    // lists. When usrlist.xml cannot be read, usrlist.ini is imported and, if that gave a list,
    // usrlist.xml is written at once. Later calls do nothing.
    void Load();

    // Every list in catalogue order. The pointers stay valid until ReplaceList frees the list.
    const CListCatalog::Lists& Lists() const { return All(); }
    // The first list with this title, or nullptr.
    const sValueList* FindByTitle(const QString& title) const { return FindByName(title); }

    // Adds (no old list), changes, or removes (no new list) a list, keeping "DefaultList" on it,
    // and saves by origin (see CListCatalog::Replace).
    bool ReplaceList(const sValueList* oldList, std::unique_ptr<sValueList> newList)
    {
        return Replace(oldList, std::move(newList), true);
    }

    // The first list whose title is "DefaultList"; when none matches, with fallback the first list
    // of the catalogue, else nullptr.
    const sValueList* DefaultList(bool fallbackToFirst) const { return Default(fallbackToFirst); }
    QString DefaultListTitle() const { return DefaultName(); }
    // Makes a list's title the default (an empty title clears it).
    void SetDefaultListTitle(const QString& title) { SetDefaultName(title); }
    // "Benutzerdefinierte Liste %d" in the current language with the smallest number from 1 up
    // whose title no list has.
    QString NewListTitle() const { return NewName(); }
    // Rebuilds every kind-4 list's entries for a device's matrix version (a full panel refill).
    void RebuildVariableUnitLists(const CDevice& device);

private:
    CListCatalog::Lists ReadSiteLists(xmlNodePtr element, const CSite& site) override;
    xmlNodePtr BuildElement(xmlDocPtr doc, const std::vector<const sValueList*>& lists, const CSite* site) const override;
    bool WriteFile(const QString& path, const std::vector<const sValueList*>& lists) const override;
};
