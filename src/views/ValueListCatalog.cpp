/*
 * Binds the generic list catalogue to value lists. The constructor passes the two notifications,
 * the title member as the list name, the default-list setting, the text for new names and the user
 * file. The overrides route site lists and file writes to the value-list file functions.
 */
#include "views/ValueListCatalog.h"

#include "base/Folders.h"
#include "devices/Device.h"
#include "views/ValueListFile.h"
#include "views/ViewsTexts.h"

CValueListCatalog& CValueListCatalog::Instance()
{
    // A function-local static, built with the default environment on the first call.
    static CValueListCatalog catalog;
    return catalog;
}

CValueListCatalog::CValueListCatalog(const sListEnvironment& environment)
    : CListCatalog({eNotification::ListChanging, eNotification::ListChanged, &sValueList::title, &sSettings::defaultList,
                    TXT_VIEW_NEW_LIST_NAME, ProgramFiles::kUserLists},
                   environment)
{
}

void CValueListCatalog::Load()
{
    // When StartLoad refuses, nothing is read.
    if (!StartLoad())
        return;
    CMatrixCatalog& catalog = *Environment().catalog;
    // A missing or unreadable deflist.xml yields no built-in lists instead of failing the load.
    ValueLists own = ReadValueListFile(FolderFile(Environment().matrixFolder, ProgramFiles::kDefaultLists), LIST_BUILTIN,
                                       catalog, Site())
                         .value_or(ValueLists{});
    bool imported = false;
    // The user lists follow the built-in ones, in file order.
    if (std::optional<ValueLists> user = ReadValueListFile(UserFilePath(), LIST_USER, catalog, Site())) {
        std::move(user->begin(), user->end(), std::back_inserter(own));
    } else {
        UserFileUnreadable();
        ValueLists old =
            ImportValueListIni(FolderFile(Environment().matrixFolder, ProgramFiles::kOldUserLists), catalog, TakenNames(own));
        // imported is true only when the import gave at least one list; FinishLoad receives it.
        imported = !old.empty();
        std::move(old.begin(), old.end(), std::back_inserter(own));
    }
    FinishLoad(std::move(own), imported);
}

void CValueListCatalog::RebuildVariableUnitLists(const CDevice& device)
{
    const CDeviceWerte* version = device.Werte();
    // A device without a matrix version leaves every list unchanged.
    if (!version)
        return;
    for (const auto& list : All()) {
        // Every kind-4 list receives the same entries, those of this device's version.
        if (list->kind == KIND_VARIABLE_UNITS)
            list->entries = VariableUnitEntries(*version);
    }
}

CListCatalog<sValueList, sListChange>::Lists CValueListCatalog::ReadSiteLists(xmlNodePtr element, const CSite& site)
{
    return ReadValueLists(element, LIST_SITE, *Environment().catalog, &site);
}

xmlNodePtr CValueListCatalog::BuildElement(xmlDocPtr doc, const std::vector<const sValueList*>& lists,
                                           const CSite* site) const
{
    return BuildValueListsElement(doc, lists, site);
}

bool CValueListCatalog::WriteFile(const QString& path, const std::vector<const sValueList*>& lists) const
{
    return WriteValueListFile(path, lists, Site());
}
