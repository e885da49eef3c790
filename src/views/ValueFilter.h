#pragma once

#include "views/ValueList.h"

#include <QString>

#include <vector>

class CDevice;
class CDeviceValue;
class CDeviceWerte;

// Whether part occurs in text, ignoring the case of ASCII letters only (the filters' comparison).
bool ContainsIgnoringAsciiCase(const QString& text, const QString& part);

// The value filter of the search fields, the list panels and the editor's value tree.
struct sValueFilter
{
    QString searchText;
    bool useMacro = false; // "UseMacroForFiltering": search the macro instead of the display text
    bool expert = false;   // login level Expert: every value with a visibility class is visible
    int language = 0;      // language of the display texts searched (0 German, 1 English, 2 Russian)

    // The filter of a search field: the current language; Expert from the login level (eLoginLevel);
    // useMacro is the "UseMacroForFiltering" setting.
    static sValueFilter Current(const QString& searchText, bool useMacro, int loginLevel);

    // Step 1: the definition valid for the device's matrix version when the version has the value
    // and the device's visibility word shows it; nullptr otherwise.
    static CDeviceValue* Visible(CDeviceValue* value, const CDevice& device, bool expert);
    // Step 2 alone, on a resolved definition: the search text is empty or occurs in the display
    // text (or macro), ignoring the case of ASCII letters only.
    bool TextMatches(const CDeviceValue& resolved) const;
    // Both steps for a device.
    bool Passes(CDeviceValue* value, const CDevice& device) const;
    // A list passes when one of its entries' values passes for the window's device (the entry's
    // own device is not used for this test).
    bool ListPasses(const sValueList& list, const CDevice& device) const;
};

// A group of the "Werte" screen: the values of one menu column of a version.
struct sValueGroup
{
    QString key;     // the coordinate letters, e.g. "C"
    sValueList list; // origin LIST_GROUP, kind 0, titled with the column heading; key selected device
};

// The groups of a version: a new group each time the coordinate letters change in the version's
// order, titled with that column's heading in the language (all three titles are filled).
std::vector<sValueGroup> BuildValueGroups(const CDeviceWerte& version);
