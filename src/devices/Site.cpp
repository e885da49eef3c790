/*
 * CSite owns the ordered devices of one site, their stored entries and the optional list and plot
 * owners. Load reuses existing devices by position, adds extra ones and deletes the surplus, and
 * most changes broadcast DevicesChanged and then save the site file. Tick forwards to each
 * device's monitor, and WaitForFirstContact sleeps and ticks until every device has been
 * identified once. Destruction notifies the owners, stops all devices together and then destroys
 * them from the last.
 */
#include "devices/Site.h"

#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Notifications.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/SiteListsOwner.h"
#include "devices/SitesFile.h"
#include "matrix/BitTables.h"
#include "matrix/MatrixCatalog.h"

#include <QFileInfo>

#include <algorithm>
#include <thread>

CSite::CSite(sSiteEnvironment environment)
    : m_environment(std::move(environment))
{
    // Both owners are optional; each one that is set learns of the site.
    for (ISiteListsOwner* owner : {m_environment.siteLists, m_environment.sitePlots}) {
        if (owner)
            owner->SiteOpened(*this);
    }
}

CSite::~CSite()
{
    for (ISiteListsOwner* owner : {m_environment.siteLists, m_environment.sitePlots}) {
        if (owner)
            owner->SiteClosing(*this);
    }
    // The devices are stopped before they are destroyed.
    StopDevices();
    // Last first, as deleting from the end does.
    while (!m_devices.empty())
        m_devices.pop_back();
}

int CSite::LoginLevel() const
{
    // Without a login-level callback, the site assumes the monitor level.
    return m_environment.loginLevel ? m_environment.loginLevel() : LEVEL_MONITOR;
}

void CSite::SetDeviceMode(const QString& deviceName)
{
    m_deviceMode = true;
    m_deviceModeName = deviceName;
}

QString CSite::FilePath(const QString& siteName) const
{
    // An explicit name wins. In device mode the site is named after its first device, or after the
    // stored name while it has no devices.
    if (!siteName.isEmpty())
        return SiteFilePath(m_environment.matrixFolder, siteName);
    if (m_deviceMode)
        return SiteFilePath(m_environment.matrixFolder, m_devices.empty() ? m_deviceModeName : m_devices.front()->Name());
    return SiteFilePath(m_environment.matrixFolder, m_name);
}

bool CSite::Load(const QString& path, bool saveAfterEachChange)
{
    sSiteFile file;
    if (!file.Read(path))
        return false;
    m_info = {file.client, file.location, file.country, file.imageForReports};
    // Taken before the kept elements join the file's: the file's own lists, or none.
    xmlNodePtr fileLists = file.SiteListsElement(kSiteListElements[0]);
    xmlNodePtr filePlots = file.SiteListsElement(kSiteListElements[1]);
    // The lists and the plots are each taken from the file only when it has them.
    file.KeepMissingSiteLists(m_siteLists);
    m_siteLists = file.siteLists;
    for (size_t n = 0; n < file.devices.size(); ++n) {
        const sSiteDevice& entry = file.devices[n];
        // Devices already present are reused by position and take the entry's name, stored values
        // and settings.
        if (n < m_devices.size()) {
            CDevice& device = *m_devices[n];
            device.SetName(entry.name);
            device.AssignStoredValues(entry.visibility, entry.messwerkNr, entry.messwerkState);
            device.ApplySettings(entry.settings, true);
            BroadcastAndSave();
        } else {
            // New devices broadcast and save only when saveAfterEachChange is set.
            AddDevice(entry.settings, entry.name, entry.visibility, entry.messwerkNr, entry.messwerkState, saveAfterEachChange);
        }
    }
    // The lists name devices by their index in the file, so they are read once the devices exist.
    if (m_environment.siteLists)
        m_environment.siteLists->SiteListsRead(*this, fileLists, saveAfterEachChange);
    if (m_environment.sitePlots)
        m_environment.sitePlots->SiteListsRead(*this, filePlots, saveAfterEachChange);
    // Surplus devices are deleted from the end after the lists were read, so each owner is told
    // through DeleteDevice.
    while (m_devices.size() > file.devices.size())
        DeleteDevice(*m_devices.back());
    return true;
}

sSiteDevice CSite::Entry(const CDevice& device)
{
    sSiteDevice entry;
    entry.name = device.Name();
    entry.visibility = device.Visibility();
    entry.messwerkNr = device.MesswerkNr();
    entry.messwerkState = device.MesswerkState();
    entry.settings = device.Settings();
    return entry;
}

bool CSite::Save(const QString& path)
{
    // A non-persistent site reports success without writing.
    if (!m_environment.persistent)
        return true;
    sSiteFile file;
    file.client = m_info.client;
    file.location = m_info.location;
    file.country = m_info.country;
    file.imageForReports = m_info.imageForReports;
    for (const std::unique_ptr<CDevice>& device : m_devices)
        file.devices.push_back(Entry(*device));
    file.siteLists = m_siteLists;
    // Each replaced element goes first: the plots before the lists keeps the file's order.
    if (ISiteListsOwner* owner = m_environment.sitePlots)
        file.ReplaceSiteListsElement(kSiteListElements[1], [&](xmlNodePtr parent) { owner->AddSiteListsElement(*this, parent); });
    if (ISiteListsOwner* owner = m_environment.siteLists)
        file.ReplaceSiteListsElement(kSiteListElements[0], [&](xmlNodePtr parent) { owner->AddSiteListsElement(*this, parent); });
    const QString target = path.isEmpty() ? FilePath() : path;
    // A device-mode site is named after its device, whatever name that gets: a site file never
    // takes the place of one of the program's own files.
    const QFileInfo targetInfo(target);
    if (targetInfo.absolutePath() == QFileInfo(m_environment.matrixFolder).absoluteFilePath()
        && ProgramFiles::IsProgramFileName(targetInfo.fileName()))
        return false;
    return file.Write(target);
}

bool CSite::Rename(const QString& newName)
{
    const QString trimmed = newName.trimmed();
    const QString sitesPath = CSitesFile::FilePath(m_environment.matrixFolder);
    // Returns true when the sites file has no entry to rename or the changed list was written.
    const auto listNewName = [&] {
        std::vector<sSiteTreeItem> items = CSitesFile::Read(sitesPath);
        return !CSitesFile::RenameSite(items, m_name, trimmed) || CSitesFile::Write(sitesPath, items);
    };
    // FilePath() still uses the old name here, so the move goes from the old path to the new one.
    if (!MoveSiteFile(FilePath(), FilePath(trimmed), listNewName))
        return false;
    m_name = trimmed;
    BroadcastAndSave();
    return true;
}

void CSite::BroadcastAndSave()
{
    CNotifier::Instance().Broadcast(eNotification::DevicesChanged);
    Save();
}

CDevice* CSite::AddDevice(const sDeviceSettings& settings, const QString& name, quint32 visibility, quint32 messwerkNr,
                          int messwerkState, bool broadcastAndSave)
{
    // Devices live behind unique_ptr, so the returned pointer stays valid when the vector grows or
    // is reordered. The device starts only after its settings and bit states are set.
    m_devices.push_back(std::make_unique<CDevice>(*this, name, visibility, messwerkNr, messwerkState));
    CDevice* device = m_devices.back().get();
    device->ApplySettings(settings, false);
    // Every device keeps its error and status bit states, also one added while the program runs.
    device->CreateBitStates(Catalog().ErrorBits(), Catalog().StatusBits());
    device->Start();
    if (broadcastAndSave)
        BroadcastAndSave();
    return device;
}

void CSite::RenameDevice(CDevice& device, const QString& name)
{
    device.SetName(name);
    BroadcastAndSave();
}

void CSite::DeleteDevice(CDevice& device)
{
    // A device that is not in this site is ignored.
    const int index = IndexOf(&device);
    if (index < 0)
        return;
    // The lists let the device go while it still exists and its index is still valid.
    for (ISiteListsOwner* owner : {m_environment.siteLists, m_environment.sitePlots}) {
        if (owner)
            owner->DeviceRemoving(*this, device);
    }
    // The order is owners first, then removal, broadcast, stop and destruction. The save runs
    // last, so the file no longer lists the device.
    std::unique_ptr<CDevice> removed = std::move(m_devices[size_t(index)]);
    m_devices.erase(m_devices.begin() + index);
    // Consumers let the device go on the broadcast, before it stops and goes.
    CNotifier::Instance().Broadcast(eNotification::DevicesChanged);
    removed->Stop();
    removed.reset();
    Save();
}

void CSite::MoveDevice(int from, int to)
{
    const int count = DeviceCount();
    // Out-of-range or equal indices do nothing. For example, moving 0 to 2 in [A,B,C] erases A to
    // give [B,C] and inserts it at 2 to give [B,C,A].
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    std::unique_ptr<CDevice> moved = std::move(m_devices[size_t(from)]);
    m_devices.erase(m_devices.begin() + from);
    m_devices.insert(m_devices.begin() + to, std::move(moved));
    BroadcastAndSave();
}

void CSite::ApplySettings(CDevice& device, const sDeviceSettings& settings)
{
    device.ApplySettings(settings, true);
    BroadcastAndSave();
}

CDevice* CSite::Device(int index) const
{
    return index >= 0 && index < DeviceCount() ? m_devices[size_t(index)].get() : nullptr;
}

CDevice* CSite::FindDevice(const QString& name) const
{
    for (const std::unique_ptr<CDevice>& device : m_devices) {
        // The first device with a matching name wins when names repeat.
        if (device->Name() == name)
            return device.get();
    }
    return nullptr;
}

int CSite::IndexOf(const CDevice* device) const
{
    for (int i = 0; i < DeviceCount(); ++i) {
        if (m_devices[size_t(i)].get() == device)
            return i;
    }
    return -1;
}

void CSite::Tick()
{
    for (const std::unique_ptr<CDevice>& device : m_devices) {
        if (CDeviceMonitor* monitor = device->Monitor())
            monitor->Tick();
    }
}

bool CSite::AllIdentifiedOnce() const
{
    return std::all_of(m_devices.begin(), m_devices.end(), [](const std::unique_ptr<CDevice>& device) {
        // An empty site counts as identified; a device without a monitor never does.
        return device->Monitor() && device->Monitor()->FirstIdentificationDone();
    });
}

bool CSite::WaitForFirstContact(int passes, std::chrono::milliseconds pause)
{
    // At most `passes` sleep-and-tick rounds run; with 0 passes only the current state is
    // returned.
    for (int pass = 0; pass < passes && !AllIdentifiedOnce(); ++pass) {
        std::this_thread::sleep_for(pause);
        Tick();
    }
    return AllIdentifiedOnce();
}

void CSite::StopDevices()
{
    // All workers are told first, so that they end together rather than one after another.
    for (const std::unique_ptr<CDevice>& device : m_devices)
        device->Master().RequestStop();
    for (const std::unique_ptr<CDevice>& device : m_devices)
        device->Stop();
}

bool CSite::TakeNonFiniteReport()
{
    // Returns true only on the first call in the site's lifetime, so each site reports one
    // non-finite value at most.
    if (m_nonFiniteReported)
        return false;
    m_nonFiniteReported = true;
    return true;
}
