#pragma once

#include "base/Notifications.h"
#include "devices/DevicePrompts.h"
#include "devices/Site.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CDeviceWerte;
class CMatrixCatalog;

namespace ModbusTest {
class CModbusPeer;
}

namespace DeviceTest {
// The installed catalogue of the build (versions 3 to 5), loaded once per test binary.
CMatrixCatalog& Catalogue();
QString InstalledMatrixFolder();

// A site on fresh folders (matrix folder, application data folder, an empty COM port map).
struct sSiteFolders
{
    QString root;
    QString matrixFolder;
    QString appDataFolder;
    QString portMapFile;
};
sSiteFolders NewSiteFolders(const QString& name);
sSiteEnvironment Environment(const sSiteFolders& folders);

// TCP settings for a device on 127.0.0.1.
sDeviceSettings TcpSettings(int port, int address = 1);

// Runs the UI thread's events and ticks the site every 20 ms until the condition holds or the
// time is up; returns the condition's last value.
bool TickUntil(CSite& site, const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Fills a Modbus peer with a Varlix device of a version: identification (type code, matrix
// version), every value's matrix default, and the given texts of values.
void FillPeer(ModbusTest::CModbusPeer& peer, const CDeviceWerte& version, int typeCode, int reportedVersion);
// Prepares the test's home for kalmeda-cli runs: German texts and, set the way the demo sets them,
// the demo's master password of each level named ("Configurator", "Expert"). False when that fails.
bool PrepareCliHome(const QStringList& masterPasswordLevels);
// Serves peer on loopback TCP as an EVC of matrix version 5 (type 1004, device number 4711,
// Qm 12.5). The version, nullptr when it is not installed; port is 0 when the peer cannot listen.
const CDeviceWerte* ServeVersion5Peer(ModbusTest::CModbusPeer& peer, int& port);
// A Varlix device of matrix version 5 with two known values: Qm (a float) 12.5 m3/h and VbPreset
// (a counter) 1300.00 m3 at counter factor 0.01.
void FillPeerWithKnownValues(ModbusTest::CModbusPeer& peer);
// Sets one value of a version in the peer from its text (as the device would hold it).
void SetPeerValue(ModbusTest::CModbusPeer& peer, const CDeviceWerte& version, const QString& macro, const QString& text);
// Sets raw host-order bytes of a value (numbers a text cannot give, such as NaN).
void SetPeerRaw(ModbusTest::CModbusPeer& peer, const CDeviceWerte& version, const QString& macro, const QByteArray& hostBytes);

// A measuring-unit prompt with scripted choices; records the questions.
class CScriptedMesswerkNrPrompt : public IMesswerkNrPrompt
{
public:
    CScriptedMesswerkNrPrompt();
    ~CScriptedMesswerkNrPrompt() override;
    eMesswerkNrChoice Ask(const sMesswerkNrQuestion& question) override;

    // Answered in order; CheckConnection once they have run out.
    std::deque<eMesswerkNrChoice> choices;
    std::vector<sMesswerkNrQuestion> questions;

private:
    IMesswerkNrPrompt* m_previous;
};

// Records the notifications broadcast during its life.
class CNotificationRecorder
{
public:
    explicit CNotificationRecorder(std::function<void(const sNotification&)> onEach = {});
    ~CNotificationRecorder();
    int Count(eNotification kind) const;
    std::vector<sNotification> received;

private:
    int m_id;
    std::function<void(const sNotification&)> m_onEach;
};
} // namespace DeviceTest
