#pragma once

#include "base/XmlFile.h"
#include "devices/DeviceSettings.h"

#include <QString>

#include <functional>
#include <vector>

// The site's own value lists and plots, kept as elements of the site file.
inline constexpr const char* kSiteListElements[] = {"usrlist", "usrplot"};

// One "device" entry of a site file.
struct sSiteDevice
{
    QString name;
    quint32 visibility = 2;
    quint32 messwerkNr = 0;
    int messwerkState = 0; // 0 unknown, 1 confirmed; a stored 2 reads as 0
    sDeviceSettings settings;
};

// A site file: the site's descriptive data, its devices in order, and the site's own value
// lists and plots ("usrlist", "usrplot"), which are kept as they were read until their
// owners replace them.
struct sSiteFile
{
    QString client;
    QString location;
    QString country;
    QString imageForReports;
    std::vector<sSiteDevice> devices;
    std::shared_ptr<xmlDoc> siteLists; // root holds copies of "usrlist" and "usrplot"

    // False when the file cannot be read or its root element is not "site"; with Show, the user
    // is told why (the XML read-error message).
    bool Read(const QString& path, eXmlWarning warning = eXmlWarning::Silent);
    // Writes the file through a temporary file and a rename.
    bool Write(const QString& path) const;

    xmlNodePtr SiteListsElement(const char* name) const;
    // The lists and plots of the site as it was, where the file read has none of its own.
    void KeepMissingSiteLists(const std::shared_ptr<xmlDoc>& kept);
    // The element of this name replaced by what add appends to the given parent (nothing: the file
    // has none); the other elements are kept.
    void ReplaceSiteListsElement(const char* name, const std::function<void(xmlNodePtr parent)>& add);

private:
    void AddSiteListsElement(xmlNodePtr element);
};

// A name with every \ / : * ? " < > | replaced by "_", so that it names a file of the folder it is
// put in and nothing else.
QString ReplaceFileNameCharacters(QString name);
// The site file name of a site: the trimmed name with \ / : * ? " < > | replaced by "_",
// followed by ".xml".
QString SiteFileName(const QString& siteName);
QString SiteFilePath(const QString& matrixFolder, const QString& siteName);

// Gives a site file a new name so that the sites file and the site files agree on disk at every
// moment, also after a crash: the file is copied to the new name, listNewName records the new name
// in the sites file, and only then the old file goes. Without a file only listNewName runs.
// False, with the files as they were, when the copy or listNewName fails.
bool MoveSiteFile(const QString& from, const QString& to, const std::function<bool()>& listNewName);
