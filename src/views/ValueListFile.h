#pragma once

#include "views/ValueList.h"

#include <QString>
#include <QStringList>

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <vector>

class CMatrixCatalog;
class CSite;

using ValueLists = std::vector<std::unique_ptr<sValueList>>;

// The list files: deflist.xml, usrlist.xml and the site file's "usrlist" element share one
// format, root (or element) "usrlist" with one "vlist" per list and one "entry" per row.
// Entries name their device as "SELECTED_DEVICE", "ALL_DEVICE" or the 0-based index in the site.

// The device key of an entry as the list and plot files write it: "SELECTED_DEVICE",
// "ALL_DEVICE" or the device's index in the site; empty for a device that is not in the site.
QString DeviceKeyText(const sValueListEntry& entry, const CSite* site);
// The entry of a value for such a text; nothing for a text that is no key or an index outside
// the site (none: no devices).
std::optional<sValueListEntry> EntryForDeviceKey(const QString& text, CDeviceValue* value, const CSite* site);

// The lists of a "usrlist" element, with the given origin. An entry with an unknown macro, a
// device text that is no number or an index outside the site (none: no devices) is dropped; a
// "vlist" whose entries are all dropped still gives an empty list. Unknown macros are noted by the
// catalogue's collection of missing macros.
ValueLists ReadValueLists(xmlNodePtr usrlist, int origin, CMatrixCatalog& catalog, const CSite* site);
// A list file; nothing when it is missing, not well-formed or its root is not "usrlist".
std::optional<ValueLists> ReadValueListFile(const QString& path, int origin, CMatrixCatalog& catalog,
                                            const CSite* site);

// A "usrlist" element in doc (not linked into it) with the lists in the order given. Titles are
// always written; kind 4 is marked type="varunits"; an entry naming a device that is not in the
// site is left out.
xmlNodePtr BuildValueListsElement(xmlDocPtr doc, const std::vector<const sValueList*>& lists, const CSite* site);
// Writes a list file through a temporary file and a rename; false when that fails.
bool WriteValueListFile(const QString& path, const std::vector<const sValueList*>& lists, const CSite* site);

// The user lists of older installations (usrlist.ini, 8-bit text: UTF-8 when it is valid UTF-8,
// else Windows-1252). A line not starting with a blank starts a list titled by the line (a leading
// character 1 removed); a line starting with a blank names the macro of an entry for the selected
// device (unknown macros skipped). Lists without entries or with a title in takenTitles (or of an
// earlier list of the file) are left out. The result has origin 1 and kind 0; an unreadable file
// gives none.
ValueLists ImportValueListIni(const QString& path, CMatrixCatalog& catalog, const QStringList& takenTitles);
// The same for the file's content.
ValueLists ParseValueListIni(const QByteArray& bytes, CMatrixCatalog& catalog, const QStringList& takenTitles);

// The text of an .ini file of older installations (usrlist.ini, usrplot.ini): UTF-8 when it is
// valid UTF-8, else Windows-1252.
QString DecodeOldIniText(const QByteArray& bytes);
