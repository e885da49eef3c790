#pragma once

#include "devices/SiteFile.h"
#include "modbus/ComPorts.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class CDevice;
class CDeviceHistory;
class CBackgroundMessages;
class CMatrixCatalog;
class ISiteListsOwner;

// What a site and its devices use from the program.
struct sSiteEnvironment
{
    CMatrixCatalog* catalog = nullptr;
    QString matrixFolder;             // site files and the sites file
    QString appDataFolder;            // reference files of the devices
    std::function<int()> loginLevel;   // the current login level; none: Monitor
    CBackgroundMessages* backgroundMessages = nullptr; // texts the user must see; none: dropped
    const CDeviceHistory* history = nullptr; // where written values are entered; none: not entered
    // false for the transient sites of command-line tools: neither the site file nor reference
    // files are written.
    bool persistent = true;
    QString portMapFile = CComPortMap::DefaultFile();
    // Keeps the site's value lists; none: the file's "usrlist" element is written back as read.
    ISiteListsOwner* siteLists = nullptr;
    // Keeps the site's plots (the "usrplot" element) the same way.
    ISiteListsOwner* sitePlots = nullptr;
};

// The site's descriptive data.
struct sSiteInfo
{
    QString client;
    QString location;
    QString country;
    QString imageForReports;
};

// The current site: its name and descriptive data, its devices in site order and the site's
// own lists and plots as read from its file (the lists go to the environment's lists owner when
// there is one). Every change to the devices ends with the devices-changed broadcast and saving
// the site file. UI thread only.
class CSite
{
public:
    explicit CSite(sSiteEnvironment environment);
    // Stops and deletes the devices.
    ~CSite();
    CSite(const CSite&) = delete;
    CSite& operator=(const CSite&) = delete;

    const sSiteEnvironment& Environment() const { return m_environment; }
    CMatrixCatalog& Catalog() const { return *m_environment.catalog; }
    int LoginLevel() const;

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const sSiteInfo& Info() const { return m_info; }
    void SetInfo(const sSiteInfo& info) { m_info = info; }
    // Command-line device mode: the site file is named after the first device (deviceName
    // until there is one).
    void SetDeviceMode(const QString& deviceName);

    // The site file of a site name; without a name the current site's.
    QString FilePath(const QString& siteName = {}) const;

    // Reads a site file and takes its data and devices: the n-th device entry updates the n-th
    // device (broadcast and save), further entries add devices (broadcast and save only with
    // saveAfterEachChange), devices beyond the entries are deleted from the last one back.
    // False, with nothing changed, when the file cannot be read or is no site file.
    bool Load(const QString& path, bool saveAfterEachChange);
    // Writes the site file (default: the current site's); true without writing for a
    // transient site. False, without writing, for one of the program's own files in the matrix
    // folder.
    bool Save(const QString& path = {});
    // Renames the current site: moves its file and renames it in the sites file unless a site of
    // the new name is listed there (failure of either: false, nothing changed).
    bool Rename(const QString& newName);

    // Device operations, each ending with the devices-changed broadcast and a save (Add only
    // when asked).
    CDevice* AddDevice(const sDeviceSettings& settings, const QString& name, quint32 visibility, quint32 messwerkNr,
                       int messwerkState, bool broadcastAndSave = true);
    void RenameDevice(CDevice& device, const QString& name);
    void DeleteDevice(CDevice& device);
    void MoveDevice(int from, int to);
    // Reconnects when a connection field changed; the ignore flag is taken in any case.
    void ApplySettings(CDevice& device, const sDeviceSettings& settings);

    int DeviceCount() const { return int(m_devices.size()); }
    CDevice* Device(int index) const;
    CDevice* FindDevice(const QString& name) const;
    int IndexOf(const CDevice* device) const;

    // One monitor tick of every device, in site order.
    void Tick();
    // Up to `passes` rounds of waiting `pause` and ticking every device; stops early once every
    // device has completed its first identification. True when all have.
    bool WaitForFirstContact(int passes = 10, std::chrono::milliseconds pause = std::chrono::milliseconds(100));
    bool AllIdentifiedOnce() const;
    // Stops every device's master (shut-down; the devices stay until the site is deleted).
    void StopDevices();

    // True only on the first call: a non-finite sampled number is reported once per run.
    bool TakeNonFiniteReport();

    // A device as its site file entry.
    static sSiteDevice Entry(const CDevice& device);

private:
    void BroadcastAndSave();

    sSiteEnvironment m_environment;
    QString m_name;
    QString m_deviceModeName;
    bool m_deviceMode = false;
    sSiteInfo m_info;
    std::shared_ptr<xmlDoc> m_siteLists;
    std::vector<std::unique_ptr<CDevice>> m_devices;
    bool m_nonFiniteReported = false;
};
