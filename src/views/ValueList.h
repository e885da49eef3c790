#pragma once

#include <QString>

#include <vector>

class CDevice;
class CDeviceValue;
class CDeviceWerte;

// Where a list comes from and is kept.
enum eListOrigin : int {
    LIST_BUILTIN = 0, // deflist.xml in the matrix folder; never written, cannot be edited or deleted
    LIST_USER = 1,    // usrlist.xml in the application data folder
    LIST_SITE = 2,    // the "usrlist" element of the site file
    LIST_GROUP = 3,   // a group of the "Werte" screen, built on the fly and never stored
};

// What a list's entries name.
enum eListKind : int {
    KIND_SELECTED_DEVICE = 0, // values of the device the window shows
    KIND_ALL_DEVICES = 1,     // values for every device of the site
    KIND_SITE_SPECIFIC = 2,   // entries name particular devices of the site
    KIND_NEW_PARAMETERS = 3,  // made from two matrix versions; saved (and read back) as kind 0
    KIND_VARIABLE_UNITS = 4,  // "varunits": entries rebuilt for the selected device
};

// One row of a list: a value and the device(s) it is shown for.
struct sValueListEntry
{
    enum eDeviceKey : int {
        SELECTED_DEVICE = 0, // the device the window shows
        ALL_DEVICES = 1,     // one row per device of the site, in site order
        PARTICULAR_DEVICE = 2,
    };

    eDeviceKey key = SELECTED_DEVICE;
    // PARTICULAR_DEVICE only: the device object itself. Its index in the site is computed only
    // when the list is written, so moving devices keeps the entry on its device.
    CDevice* device = nullptr;
    // A definition of the value's macro (any member of its ring); resolve it for a device's
    // version (CMatrixCatalog::Resolve) before use.
    CDeviceValue* value = nullptr;

    static sValueListEntry Selected(CDeviceValue* value) { return {SELECTED_DEVICE, nullptr, value}; }
    static sValueListEntry All(CDeviceValue* value) { return {ALL_DEVICES, nullptr, value}; }
    static sValueListEntry For(CDevice* device, CDeviceValue* value) { return {PARTICULAR_DEVICE, device, value}; }

    // The same key, device and macro (the definitions may be different members of one ring).
    bool operator==(const sValueListEntry& other) const;
};

// One named, ordered selection of device values.
struct sValueList
{
    int origin = LIST_USER;          // eListOrigin
    int kind = KIND_SELECTED_DEVICE; // eListKind
    QString title;   // the list's key (default list, saved window state) and its English title
    QString titleDe; // German display title, may be empty
    QString titleRu; // Russian display title, may be empty
    std::vector<sValueListEntry> entries;

    // The title of a language (0 German, 1 English, 2 Russian); an empty one falls back to title.
    QString DisplayTitle(int language) const;
    // The same in the current user-interface language.
    QString DisplayTitle() const;
    // True when an entry names all devices or two entries name different particular devices
    // (the grid then shows a device column).
    bool ShowsSeveralDevices() const;
    // User and site lists can be edited and deleted.
    bool IsEditable() const { return origin == LIST_USER || origin == LIST_SITE; }
};

// The entries of a kind-4 list for a device's version: every definition of the version, in its
// order, that has a variable unit and is not a display value ("Anzeigewert"); key selected device.
std::vector<sValueListEntry> VariableUnitEntries(const CDeviceWerte& version);
// The entries of a kind-3 list: every definition of the newer version that is not a display value
// and that the older version lacks or defines with other German menu texts; key selected device.
std::vector<sValueListEntry> NewParameterEntries(const CDeviceWerte& older, const CDeviceWerte& newer);
