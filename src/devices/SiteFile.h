#pragma once

#include "base/XmlFile.h"
#include "devices/DeviceSettings.h"

#include <QString>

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

    // False when the file cannot be read or its root element is not "site".
    bool Read(const QString& path);
    // Writes the file through a temporary file and a rename.
    bool Write(const QString& path) const;

    xmlNodePtr SiteListsElement(const char* name) const;
    // The lists and plots of the site as it was, where the file read has none of its own.
    void KeepMissingSiteLists(const std::shared_ptr<xmlDoc>& kept);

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
