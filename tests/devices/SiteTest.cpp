/*
 * Tests CSite on its own, built from an environment over temporary folders: loading and importing
 * site files, adding, renaming, moving, reconfiguring and deleting devices, renaming the site,
 * device-mode file names, and the guard that keeps site files from replacing program files. Most
 * checks read the site file back through Stored() and count DevicesChanged notifications, because
 * each operation is expected to save and broadcast. SiteConnection runs a device against a Modbus
 * peer to see which settings changes open a new TCP connection. SiteMessages checks that a
 * device's notice for the user reaches the background message queue.
 */
#include "DeviceTestSupport.h"
#include "ModbusPeer.h"

#include "base/BackgroundMessages.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/DeviceReference.h"
#include "devices/SitesFile.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// A device entry of a site file, connected to nothing that answers.
sSiteDevice Entry(const QString& name, int port, quint32 visibility = 1)
{
    sSiteDevice device;
    device.name = name;
    device.visibility = visibility;
    // Only the port is set; the address stays as TcpSettings leaves it.
    device.settings = TcpSettings(port);
    return device;
}

// Device names in site order; used to capture the site at each broadcast.
QStringList Names(const CSite& site)
{
    QStringList names;
    for (int i = 0; i < site.DeviceCount(); ++i)
        names.append(site.Device(i)->Name());
    return names;
}

class Site : public ::testing::Test
{
protected:
    // The name determines FilePath(), which Stored() reads.
    void SetUp() override { m_site.SetName(QStringLiteral("Plant")); }

    // The site's file as read back.
    sSiteFile Stored() const
    {
        sSiteFile file;
        // A failed read is reported, but the file object is still returned, so field checks in the
        // caller fail instead of stopping the test.
        EXPECT_TRUE(file.Read(m_site.FilePath()));
        return file;
    }

    // Declared before m_site, so the folders exist when Environment(m_folders) builds the site;
    // the prompts are also constructed before the site and destroyed after it.
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("site"));
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CSite m_site{Environment(m_folders)};
};

TEST_F(Site, ThreeEntriesOverFiveDevicesUpdateTheFirstThreeAndDeleteTheLastTwoLastFirst)
{
    for (int i = 1; i <= 5; ++i)
        m_site.AddDevice(TcpSettings(1), QStringLiteral("D%1").arg(i), 1, 0, 0, false);
    sSiteFile file;
    file.client = QStringLiteral("Stadtwerke");
    for (const char* name : {"A", "B", "C"})
        file.devices.push_back(Entry(QString::fromLatin1(name), 2, 7));
    const QString path = m_folders.root + QStringLiteral("/import.xml");
    ASSERT_TRUE(file.Write(path));

    std::vector<QStringList> broadcasts;
    CNotificationRecorder recorder([&](const sNotification& n) {
        if (n.kind == eNotification::DevicesChanged)
            broadcasts.push_back(Names(m_site));
    });
    // Loading with true imports: the result is also saved under the site's own path, where
    // Stored() finds three devices.
    ASSERT_TRUE(m_site.Load(path, true));

    // One broadcast per step: the entries replace devices 0, 1 and 2 in order, then the surplus is
    // deleted from the end, D5 before D4.
    const std::vector<QStringList> expected = {
        {"A", "D2", "D3", "D4", "D5"}, {"A", "B", "D3", "D4", "D5"}, {"A", "B", "C", "D4", "D5"}, {"A", "B", "C", "D4"}, {"A", "B", "C"}};
    EXPECT_EQ(broadcasts, expected);
    EXPECT_EQ(m_site.Info().client, QStringLiteral("Stadtwerke"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_site.Device(i)->Visibility(), 7u);
        EXPECT_EQ(m_site.Device(i)->Settings().ipPort, 2);
    }
    EXPECT_EQ(Stored().devices.size(), 3u);
}

// Importing a file takes the site's lists and its plots each from the file only when the file has
// them: a file with lists alone keeps the plots, and the reverse.
TEST_F(Site, ImportReplacesTheListsAndThePlotsEachOnlyWhenTheFileHasThem)
{
    m_site.AddDevice(TcpSettings(1), QStringLiteral("D1"), 1, 0, 0, false);
    const QString folder = m_folders.root;
    // Each import writes the same one-device site and varies only the list and plot elements
    // appended after it.
    const auto import = [&](const char* name, const char* lists) {
        const QString path = folder + u'/' + QLatin1StringView(name);
        EXPECT_TRUE(TestEnv::WriteFile(path, QByteArray("<site><devices><device><name>D1</name><ipadresse>127.0.0.1</ipadresse>"
                                                         "<ipport>1</ipport></device></devices>") + lists + "</site>"));
        EXPECT_TRUE(m_site.Load(path, true));
    };
    const auto listName = [&](const char* element, const char* child) {
        // Reads the name attribute of the first child in the stored site's lists or plots element.
        return XmlAttribute(XmlChild(Stored().SiteListsElement(element), child), "name");
    };
    import("both.xml", R"(<usrlist><list name="L1"/></usrlist><usrplot><plot name="P1"/></usrplot>)");
    EXPECT_EQ(listName("usrlist", "list"), QStringLiteral("L1"));
    EXPECT_EQ(listName("usrplot", "plot"), QStringLiteral("P1"));
    import("lists.xml", R"(<usrlist><list name="L2"/></usrlist>)");
    EXPECT_EQ(listName("usrlist", "list"), QStringLiteral("L2"));
    EXPECT_EQ(listName("usrplot", "plot"), QStringLiteral("P1"));
    import("plots.xml", R"(<usrplot><plot name="P3"/></usrplot>)");
    EXPECT_EQ(listName("usrlist", "list"), QStringLiteral("L2"));
    EXPECT_EQ(listName("usrplot", "plot"), QStringLiteral("P3"));
    import("neither.xml", "");
    EXPECT_EQ(listName("usrlist", "list"), QStringLiteral("L2"));
    EXPECT_EQ(listName("usrplot", "plot"), QStringLiteral("P3"));
}

TEST_F(Site, AnUnreadableFileChangesNothing)
{
    m_site.AddDevice(TcpSettings(1), QStringLiteral("D1"), 1, 0, 0, false);
    const QString path = m_folders.root + QStringLiteral("/broken.xml");
    // A cut-off document, a root that is not a site, and a missing file: none of them may change
    // the devices, broadcast or show a prompt.
    ASSERT_TRUE(TestEnv::WriteFile(path, "<site><devices>"));
    CNotificationRecorder recorder;
    EXPECT_FALSE(m_site.Load(path, true));
    ASSERT_TRUE(TestEnv::WriteFile(path, "<sites/>"));
    EXPECT_FALSE(m_site.Load(path, true));
    EXPECT_FALSE(m_site.Load(m_folders.root + QStringLiteral("/missing.xml"), true));
    EXPECT_EQ(Names(m_site), QStringList{QStringLiteral("D1")});
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_TRUE(m_prompt.messages.isEmpty());
}

TEST_F(Site, StartUpLoadingDoesNotWriteTheFileAndRoundTrips)
{
    sSiteFile file;
    file.client = QStringLiteral("Stadtwerke");
    file.location = QStringLiteral("Nord");
    file.country = QStringLiteral("Deutschland");
    // Every site field is set, plus a serial device next to a TCP one, so the round trip covers
    // both connection kinds.
    file.imageForReports = QStringLiteral("/tmp/logo.jpg");
    file.devices.push_back(Entry(QStringLiteral("North"), 1, 3));
    file.devices.back().messwerkNr = 4711;
    file.devices.back().messwerkState = CDevice::MESSWERK_CONFIRMED;
    sSiteDevice serial = Entry(QStringLiteral("South"), 1);
    serial.settings.isTcp = false;
    serial.settings.comPort = QStringLiteral("COM4");
    serial.settings.baud = 9600;
    serial.settings.lineFormat = QStringLiteral("7E1");
    serial.settings.timeoutMs = 200;
    serial.settings.ignoreMesswerkNr = true;
    file.devices.push_back(serial);
    ASSERT_TRUE(file.Write(m_site.FilePath()));
    const QByteArray written = TestEnv::ReadFile(m_site.FilePath());

    // Loading with false must leave the file byte for byte as written.
    ASSERT_TRUE(m_site.Load(m_site.FilePath(), false));
    EXPECT_EQ(TestEnv::ReadFile(m_site.FilePath()), written) << "loading at start-up saves nothing";
    // Save then writes the loaded state back, which must match every field written above.
    ASSERT_TRUE(m_site.Save());
    const sSiteFile stored = Stored();
    EXPECT_EQ(stored.client, file.client);
    EXPECT_EQ(stored.location, file.location);
    EXPECT_EQ(stored.country, file.country);
    EXPECT_EQ(stored.imageForReports, file.imageForReports);
    ASSERT_EQ(stored.devices.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored.devices[i].name, file.devices[i].name);
        EXPECT_EQ(stored.devices[i].visibility, file.devices[i].visibility);
        EXPECT_EQ(stored.devices[i].messwerkNr, file.devices[i].messwerkNr);
        EXPECT_EQ(stored.devices[i].messwerkState, file.devices[i].messwerkState);
        EXPECT_FALSE(stored.devices[i].settings.ConnectionDiffers(file.devices[i].settings));
        EXPECT_EQ(stored.devices[i].settings.ignoreMesswerkNr, file.devices[i].settings.ignoreMesswerkNr);
    }
}

TEST_F(Site, EveryDeviceOperationBroadcastsOnceAndSaves)
{
    CNotificationRecorder recorder;
    auto changes = [&] { return recorder.Count(eNotification::DevicesChanged); };

    // Each add is broadcast once and saved at once, so the file holds three devices after three
    // adds.
    CDevice* north = m_site.AddDevice(TcpSettings(1), QStringLiteral("North"), 1, 0, 0);
    CDevice* south = m_site.AddDevice(TcpSettings(1), QStringLiteral("South"), 1, 0, 0);
    m_site.AddDevice(TcpSettings(1), QStringLiteral("East"), 1, 0, 0);
    EXPECT_EQ(changes(), 3);
    EXPECT_EQ(Stored().devices.size(), 3u);

    // A reference file under the old name; renaming the device moves it to West.ref.csv in the app
    // data folder.
    ASSERT_TRUE(TestEnv::WriteFile(north->Reference().FilePath(), "reference"));
    m_site.RenameDevice(*north, QStringLiteral("West"));
    EXPECT_EQ(changes(), 4);
    EXPECT_EQ(Stored().devices[0].name, QStringLiteral("West"));
    EXPECT_EQ(TestEnv::ReadFile(m_folders.appDataFolder + QStringLiteral("/West.ref.csv")), "reference");
    EXPECT_FALSE(QFileInfo::exists(m_folders.appDataFolder + QStringLiteral("/North.ref.csv")));

    // Moves the device at index 0 to index 2, which shifts the other two up.
    m_site.MoveDevice(0, 2);
    EXPECT_EQ(changes(), 5);
    EXPECT_EQ(Names(m_site), (QStringList{"South", "East", "West"}));
    EXPECT_EQ(Stored().devices[2].name, QStringLiteral("West"));

    sDeviceSettings settings = south->Settings();
    settings.ipAddress = QStringLiteral("127.0.0.2");
    // Only the IP address changes; after the move, South is at index 0 in the stored file.
    m_site.ApplySettings(*south, settings);
    EXPECT_EQ(changes(), 6);
    EXPECT_EQ(Stored().devices[0].settings.ipAddress, QStringLiteral("127.0.0.2"));

    // Deleting South leaves East and West in order, and the file is saved with two devices.
    m_site.DeleteDevice(*south);
    EXPECT_EQ(changes(), 7);
    EXPECT_EQ(Names(m_site), (QStringList{"East", "West"}));
    EXPECT_EQ(Stored().devices.size(), 2u);
}

TEST_F(Site, RenamingTheSiteMovesItsFileAndItsEntryInTheSitesFile)
{
    m_site.AddDevice(TcpSettings(1), QStringLiteral("North"), 1, 0, 0);
    const QString sitesPath = CSitesFile::FilePath(m_folders.matrixFolder);
    // The sites file nests Plant under the entry Region; the rename must update that nested entry.
    ASSERT_TRUE(CSitesFile::Write(sitesPath, {{true, QStringLiteral("Region"), {{false, QStringLiteral("Plant"), {}}}}}));
    const QString oldPath = m_site.FilePath();
    int broadcasts = 0;
    CNotificationRecorder recorder([&](const sNotification& n) { broadcasts += n.kind == eNotification::DevicesChanged; });

    ASSERT_TRUE(m_site.Rename(QStringLiteral("Plant 2")));
    EXPECT_EQ(broadcasts, 1);
    EXPECT_EQ(m_site.Name(), QStringLiteral("Plant 2"));
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_EQ(Stored().devices.size(), 1u);
    EXPECT_NE(CSitesFile::FindSite(CSitesFile::Read(sitesPath), QStringLiteral("Plant 2")), nullptr);

    // The file cannot be moved over another site's file: nothing changes.
    ASSERT_TRUE(TestEnv::WriteFile(m_site.FilePath(QStringLiteral("Other")), "<site/>"));
    EXPECT_FALSE(m_site.Rename(QStringLiteral("Other")));
    EXPECT_EQ(broadcasts, 1);
    EXPECT_EQ(m_site.Name(), QStringLiteral("Plant 2"));
    EXPECT_EQ(Stored().devices.size(), 1u);
    EXPECT_EQ(CSitesFile::FindSite(CSitesFile::Read(sitesPath), QStringLiteral("Other")), nullptr);
}

TEST_F(Site, DeviceModeNamesTheFileAfterTheFirstDevice)
{
    CSite site(Environment(m_folders));
    site.SetName(QStringLiteral("Shown name"));
    // Before any device exists, the device-mode name gives the file name, with the colon turned
    // into an underscore; after AddDevice, the first device's name gives it, never the shown name.
    site.SetDeviceMode(QStringLiteral("Meter:1"));
    EXPECT_EQ(site.FilePath(), m_folders.matrixFolder + QStringLiteral("/Meter_1.xml"));
    site.AddDevice(TcpSettings(1), QStringLiteral("Meter 2"), 1, 0, 0);
    EXPECT_EQ(site.FilePath(), m_folders.matrixFolder + QStringLiteral("/Meter 2.xml"));
    // Adding the device also wrote the file.
    EXPECT_TRUE(QFileInfo::exists(site.FilePath()));
}

TEST_F(Site, ASiteFileNeverTakesThePlaceOfAProgramFile)
{
    const QString sitesPath = CSitesFile::FilePath(m_folders.matrixFolder);
    ASSERT_TRUE(CSitesFile::Write(sitesPath, {{false, QStringLiteral("Plant"), {}}}));
    const QByteArray sitesBefore = TestEnv::ReadFile(sitesPath);
    CSite site(Environment(m_folders));
    site.SetDeviceMode(QStringLiteral("Meter 1"));
    CDevice* device = site.AddDevice(TcpSettings(1), QStringLiteral("Meter 1"), 1, 0, 0);
    // Device mode names the site file after the device, whatever name the device gets.
    site.RenameDevice(*device, QStringLiteral("sites"));
    // The file would become sites.xml in the matrix folder, so Save refuses and the sites file
    // stays byte for byte.
    EXPECT_FALSE(site.Save());
    EXPECT_EQ(TestEnv::ReadFile(sitesPath), sitesBefore);
    // Compared without case, as for the built-in plots.
    site.RenameDevice(*device, QStringLiteral("DEFPLOT"));
    EXPECT_FALSE(site.Save());
    EXPECT_FALSE(QFileInfo::exists(m_folders.matrixFolder + QStringLiteral("/DEFPLOT.xml")));
    // Elsewhere the name is an ordinary file, as for an export.
    EXPECT_TRUE(site.Save(m_folders.root + QStringLiteral("/sites.xml")));
    EXPECT_TRUE(QFileInfo::exists(m_folders.root + QStringLiteral("/sites.xml")));
}

TEST_F(Site, TransientSitesWriteNoFiles)
{
    sSiteEnvironment environment = Environment(m_folders);
    // With persistent false, Save still reports success, but neither the site file nor the
    // reference file is written.
    environment.persistent = false;
    CSite site(environment);
    site.SetName(QStringLiteral("Plant"));
    CDevice* device = site.AddDevice(TcpSettings(1), QStringLiteral("North"), 1, 0, 0);
    EXPECT_TRUE(site.Save());
    device->Reference().Write();
    EXPECT_FALSE(QFileInfo::exists(site.FilePath()));
    EXPECT_FALSE(QFileInfo::exists(device->Reference().FilePath()));
}

TEST(SiteConnection, OnlyAChangedConnectionReconnects)
{
    CScriptedPrompt prompt;
    CScriptedMesswerkNrPrompt messwerkPrompt;
    ModbusTest::CModbusPeer peer;
    const int port = peer.ServeTcp();
    ASSERT_GT(port, 0);
    // Fills the peer with register contents for the newest catalogue version, so the device can
    // identify itself against it.
    FillPeer(peer, *Catalogue().NewestVersion(), 1004, Catalogue().NewestVersion()->VersionNumber());
    const sSiteFolders folders = NewSiteFolders(QStringLiteral("connection"));
    CSite site(Environment(folders));
    site.SetName(QStringLiteral("Plant"));
    CDevice& device = *site.AddDevice(TcpSettings(port), QStringLiteral("EVC 1"), 0x1E, 0, 0);
    // Ticks the site for up to ten seconds until the first identification, before any connection
    // count is taken.
    ASSERT_TRUE(TickUntil(site, [&] { return device.Monitor()->FirstIdentificationDone(); }, 10s));
    // A reconnection is a new TCP connection at the peer, some time after the change.
    const auto reconnectsAfter = [&](const std::function<void()>& change, std::chrono::milliseconds span) {
        // Counts the peer's connections before the change, then polls every 5 ms until the span
        // runs out; a higher count means the device reconnected.
        const int before = peer.Connections();
        change();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < span.count()) {
            if (peer.Connections() > before)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };

    // Applying unchanged settings, and reloading the saved file without import, must not reconnect
    // within 300 ms.
    EXPECT_FALSE(reconnectsAfter([&] { site.ApplySettings(device, device.Settings()); }, 300ms));
    ASSERT_TRUE(site.Save());
    EXPECT_FALSE(reconnectsAfter([&] { site.Load(site.FilePath(), false); }, 300ms));
    // The device is still identified after both, so the reload did not restart its monitor.
    EXPECT_EQ(device.Monitor()->State(), CDeviceMonitor::STATE_IDENTIFIED);

    sDeviceSettings ignoring = device.Settings();
    ignoring.ignoreMesswerkNr = true;
    // ignoreMesswerkNr takes effect on the device without a reconnect.
    EXPECT_FALSE(reconnectsAfter([&] { site.ApplySettings(device, ignoring); }, 300ms));
    EXPECT_TRUE(device.IgnoreMesswerkNr());

    sDeviceSettings changed = device.Settings();
    changed.timeoutMs = 100;
    // A changed timeout counts as a connection change; the 3000 ms span leaves time for the
    // reconnection to happen.
    EXPECT_TRUE(reconnectsAfter([&] { site.ApplySettings(device, changed); }, 3000ms));
}
} // namespace

TEST(SiteMessages, ADevicesNoticesForTheUserReachTheSitesMessageQueue)
{
    CScriptedPrompt prompt;
    CScriptedMesswerkNrPrompt messwerkPrompt;
    CBackgroundMessages background;
    const sSiteFolders folders = NewSiteFolders(QStringLiteral("messages"));
    sSiteEnvironment environment = Environment(folders);
    // Sends the site's device notices to this queue.
    environment.backgroundMessages = &background;
    CSite site(environment);
    site.SetName(QStringLiteral("Plant"));
    CDevice& device = *site.AddDevice(TcpSettings(1), QStringLiteral("EVC 1"), 1, 0, 0, false);
    // The device name is passed to the master before the notice, and the posted message is
    // expected to carry it.
    device.Master().UpdateDeviceName();

    device.Master().Reporter().NotifyUser(QStringLiteral("Wert unzulässig"));

    // Exactly one message, the notice with its device name and text, is expected in the queue.
    const std::vector<CBackgroundMessages::sMessage> posted = background.TakeAll();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].deviceName, QStringLiteral("EVC 1"));
    EXPECT_EQ(posted[0].text, QStringLiteral("Wert unzulässig"));
}
