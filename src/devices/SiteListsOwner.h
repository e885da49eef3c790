#pragma once

#include <libxml/tree.h>

class CDevice;
class CSite;

// The owner of a site's value lists (the "usrlist" element of the site file). The site knows
// nothing of lists beyond these calls; the devices layer never includes the views. All calls run
// on the UI thread.
class ISiteListsOwner
{
public:
    virtual ~ISiteListsOwner() = default;

    // A site was created (its devices follow) or is being destroyed (before its devices go): the
    // owner starts or stops keeping lists for it.
    virtual void SiteOpened(CSite& site) = 0;
    virtual void SiteClosing(CSite& site) = 0;
    // The site read its file and took its devices: element is the file's "usrlist" element, or
    // nullptr when the file has none (the site's lists then stay as they are). With save (an
    // import into the open site) the site file is written again once the lists were taken.
    virtual void SiteListsRead(CSite& site, xmlNodePtr element, bool save) = 0;
    // The site saves: appends the site's "usrlist" element to parent; nothing when the site has
    // no lists.
    virtual void AddSiteListsElement(const CSite& site, xmlNodePtr parent) = 0;
    // A device leaves the site; called while the device object still exists. The site saves its
    // file afterwards.
    virtual void DeviceRemoving(CSite& site, const CDevice& device) = 0;
};
