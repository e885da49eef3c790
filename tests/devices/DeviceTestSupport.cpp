/*
 * Builds the fixtures that device tests share: one catalogue loaded from the installed matrix
 * folder, fresh site folders with an environment pointing at them, loopback TCP settings, and a
 * Modbus peer filled with the registers of a given matrix version. Values reach the peer as text
 * or as host-order bytes. They are turned into wire order by the value's type and stored as 16-bit
 * registers starting at the value's register number. TickUntil drives a site by polling, and two
 * RAII helpers install a scripted measuring-unit prompt and a notification receiver that their
 * destructors remove again.
 */
#include "DeviceTestSupport.h"

#include "ModbusPeer.h"

#include "base/Ini.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueBytes.h"
#include "matrix/ValueConversion.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace DeviceTest {
QString InstalledMatrixFolder()
{
    return TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx"));
}

CMatrixCatalog& Catalogue()
{
    // The catalogue is created on the first call and never deleted, so the returned reference
    // stays valid to the end of the test binary. A load failure is only a non-fatal test failure,
    // and the catalogue is still returned.
    static CMatrixCatalog* catalogue = [] {
        auto* loaded = new CMatrixCatalog;
        if (!loaded->LoadAll(InstalledMatrixFolder(), TestEnv::NewFolder(QStringLiteral("catalogue-cache"))))
            ADD_FAILURE() << "the installed catalogue cannot be loaded";
        return loaded;
    }();
    return *catalogue;
}

sSiteFolders NewSiteFolders(const QString& name)
{
    sSiteFolders folders;
    folders.root = TestEnv::NewFolder(name);
    folders.matrixFolder = folders.root + QStringLiteral("/dmx");
    folders.appDataFolder = folders.root + QStringLiteral("/appdata");
    folders.portMapFile = folders.root + QStringLiteral("/comports.map");
    // Only the two folders are created; the port map file is just a path and is not written here.
    QDir().mkpath(folders.matrixFolder);
    QDir().mkpath(folders.appDataFolder);
    return folders;
}

sSiteEnvironment Environment(const sSiteFolders& folders)
{
    sSiteEnvironment environment;
    // Every environment points at the one shared catalogue, so sites in different tests read the
    // same loaded versions.
    environment.catalog = &Catalogue();
    environment.matrixFolder = folders.matrixFolder;
    environment.appDataFolder = folders.appDataFolder;
    environment.portMapFile = folders.portMapFile;
    return environment;
}

sDeviceSettings TcpSettings(int port, int address)
{
    sDeviceSettings settings;
    settings.isTcp = true;
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    // The address is narrowed to 8 bits, so 257 would become 1.
    settings.modbusAddress = quint8(address);
    return settings;
}

bool TickUntil(CSite& site, const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the first tick, so one that already holds returns true
    // without ticking the site.
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Queued Qt events are delivered before each tick of the site.
        QCoreApplication::processEvents();
        site.Tick();
    }
    return true;
}

void SetPeerRaw(ModbusTest::CModbusPeer& peer, const CDeviceWerte& version, const QString& macro, const QByteArray& hostBytes)
{
    const CDeviceValue* value = version.Find(macro);
    // ASSERT_NE in a void function returns from it on failure, so the peer is left untouched when
    // the macro is unknown.
    ASSERT_NE(value, nullptr) << macro.toStdString();
    const QByteArray wire = SwapWireOrder(value->type, hostBytes);
    std::vector<uint16_t> words;
    // Wire bytes are paired big-endian: the bytes 12 34 56 78 give the words 0x1234 and 0x5678.
    // The loop takes only full pairs, so a trailing odd byte forms no word.
    for (qsizetype i = 0; i + 1 < wire.size(); i += 2)
        words.push_back(uint16_t((quint8(wire[i]) << 8) | quint8(wire[i + 1])));
    peer.SetRegisters(value->registerNumber, words);
}

void SetPeerValue(ModbusTest::CModbusPeer& peer, const CDeviceWerte& version, const QString& macro, const QString& text)
{
    const CDeviceValue* value = version.Find(macro);
    ASSERT_NE(value, nullptr) << macro.toStdString();
    QByteArray host;
    // A failed conversion fails the test and returns before any register is written.
    ASSERT_TRUE(TextToRaw({version.VersionBit(), 1.0f, nullptr}, value, text, host)) << macro.toStdString();
    SetPeerRaw(peer, version, macro, host);
}

void FillPeer(ModbusTest::CModbusPeer& peer, const CDeviceWerte& version, int typeCode, int reportedVersion)
{
    // The type code goes to register 16 and the reported version to register 200, one word each,
    // written as plain registers rather than through catalogue values.
    peer.SetRegisters(16, {uint16_t(typeCode)});
    peer.SetRegisters(200, {uint16_t(reportedVersion)});
    SetPeerValue(peer, version, QStringLiteral("CounterFactorModbus"), QStringLiteral("1"));
    // The four bytes are taken from the integer's memory, which is host order, as SetPeerRaw
    // expects.
    const quint32 visibility = 0x1E;
    SetPeerRaw(peer, version, QStringLiteral("Visibility"), QByteArray(reinterpret_cast<const char*>(&visibility), 4));
}

bool PrepareCliHome(const QStringList& masterPasswordLevels)
{
    CIni ini;
    ini.WriteInt(QStringLiteral("Settings"), QStringLiteral("Sprache"), 0);
    // The settings are flushed before any CLI run, so the child process can read them.
    ini.Sync();
    for (const QString& level : masterPasswordLevels) {
        // Any level other than "Expert" gets the second password.
        const QByteArray password = level == QStringLiteral("Expert") ? "demo-experte\n" : "demo-konfigurator\n";
        // The password is passed in as the process input. The first run that exits non-zero ends
        // the loop with false and leaves the later levels unset.
        if (TestEnv::RunCli({QStringLiteral("master-password"), level, QStringLiteral("-")}, password).exitCode != 0)
            return false;
    }
    return true;
}

const CDeviceWerte* ServeVersion5Peer(ModbusTest::CModbusPeer& peer, int& port)
{
    port = peer.ServeTcp();
    const CDeviceWerte* version = Catalogue().FindVersion(5);
    // The peer is filled only when it listens and the version is installed, but the version is
    // returned either way, so callers must check both the port and the pointer.
    if (port > 0 && version) {
        FillPeer(peer, *version, 1004, 5);
        SetPeerValue(peer, *version, QStringLiteral("DeviceNumber"), QStringLiteral("4711"));
        SetPeerValue(peer, *version, QStringLiteral("Qm"), QStringLiteral("12.5"));
    }
    return version;
}

void FillPeerWithKnownValues(ModbusTest::CModbusPeer& peer)
{
    const CDeviceWerte* version = Catalogue().FindVersion(5);
    ASSERT_NE(version, nullptr);
    FillPeer(peer, *version, 1004, 5);
    SetPeerValue(peer, *version, QStringLiteral("Qm"), QStringLiteral("12.5"));
    // This runs after FillPeer, so it overrides the factor 1 written there. VbPreset's 130000 at
    // factor 0.01 gives 1300.00.
    SetPeerValue(peer, *version, QStringLiteral("CounterFactorModbus"), QStringLiteral("0.01"));
    SetPeerValue(peer, *version, QStringLiteral("VbPreset"), QStringLiteral("130000"));
}

CScriptedMesswerkNrPrompt::CScriptedMesswerkNrPrompt()
    : m_previous(&MesswerkNrPrompt())
{
    SetMesswerkNrPrompt(this);
}

CScriptedMesswerkNrPrompt::~CScriptedMesswerkNrPrompt()
{
    SetMesswerkNrPrompt(m_previous);
}

eMesswerkNrChoice CScriptedMesswerkNrPrompt::Ask(const sMesswerkNrQuestion& question)
{
    questions.push_back(question);
    // When the scripted choices run out, the answer is CheckConnection, so a test that scripts
    // nothing still gets an answer.
    if (choices.empty())
        return eMesswerkNrChoice::CheckConnection;
    const eMesswerkNrChoice choice = choices.front();
    choices.pop_front();
    return choice;
}

CNotificationRecorder::CNotificationRecorder(std::function<void(const sNotification&)> onEach)
    : m_onEach(std::move(onEach))
{
    // The receiver captures this, so the recorder must stay at its address while it is registered;
    // the destructor removes it by the id returned here.
    m_id = CNotifier::Instance().AddReceiver([this](sNotification& notification) {
        // Each notification is stored before the optional callback runs, so the callback already
        // finds it in received.
        received.push_back(notification);
        if (m_onEach)
            m_onEach(notification);
    });
}

CNotificationRecorder::~CNotificationRecorder()
{
    CNotifier::Instance().RemoveReceiver(m_id);
}

int CNotificationRecorder::Count(eNotification kind) const
{
    return int(std::count_if(received.begin(), received.end(), [kind](const sNotification& n) { return n.kind == kind; }));
}
} // namespace DeviceTest
