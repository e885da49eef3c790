/*
 * Tests how COM port names map to Linux serial device paths, how ports are enumerated and
 * numbered, and how port lists are displayed and compared. CComPortMap parses a text map of
 * `COMn=path` lines and falls back to /dev/ttyS(n-1) for names it has no entry for. The
 * ComPortEnumeration fixture builds a miniature sysfs and /dev tree in a fresh folder and points
 * sComPortSources at it, so EnumerateComPorts sees only that tree. Enumeration may append new
 * adapter entries to the map file, which later runs read back.
 */
#include "modbus/ComPorts.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// Only "COM" followed by a number from 1 to 999, in any letter case, is a port; anything else
// gives 0, including surrounding spaces, a sign, 0 or 1000.
TEST(ComPortMap, PortNumbers)
{
    const struct
    {
        const char* name;
        int number;
    } cases[] = {{"COM1", 1}, {"com12", 12}, {"Com999", 999}, {"COM", 0}, {"COM0", 0}, {"COM1000", 0},
                 {"COMx", 0}, {" COM1", 0}, {"COM1 ", 0}, {"COM-1", 0}, {"LPT1", 0}, {"/dev/ttyS0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CComPortMap::PortNumber(QString::fromUtf8(c.name)), c.number) << c.name;
    // A fullwidth digit one is rejected, so only ASCII digits count.
    EXPECT_EQ(CComPortMap::PortNumber(QStringLiteral("COM\uFF11")), 0);
}

TEST(ComPortMap, FileEntriesAndDefaults)
{
    // Comment lines, blank lines, spaces around name and path, and CRLF endings are tolerated.
    // COM3 (relative path), COM4 (no '=') and LPT1 are dropped, and the second COM8 line replaces
    // the first, which leaves 3 entries.
    const CComPortMap map = CComPortMap::Parse(
        "# adapters\n"
        "COM7=/dev/serial/by-id/usb-FTDI-port0\n"
        "  com20 =  /dev/pts/4  \r\n"
        "\n"
        "COM3=relative/path\n"
        "COM4\n"
        "LPT1=/dev/lp0\n"
        "COM8=/dev/ttyUSB0\n"
        "COM8=/dev/ttyUSB1\n");
    EXPECT_EQ(map.Entries().size(), 3u);
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM7")), QStringLiteral("/dev/serial/by-id/usb-FTDI-port0"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM20")), QStringLiteral("/dev/pts/4"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM8")), QStringLiteral("/dev/ttyUSB1"));
    // COM3's rejected entry leaves it on the default path: 3 - 1 gives /dev/ttyS2.
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("com1")), QStringLiteral("/dev/ttyS0"));
    // A name that is not a COM port yields an empty path, never a passthrough of the text.
    EXPECT_EQ(map.DevicePath(QStringLiteral("/etc/passwd")), QString());
}

TEST(ComPortMap, MissingFileIsAnEmptyMap)
{
    const CComPortMap map = CComPortMap::Load(TestEnv::NewFolder(QStringLiteral("nomap")) + QStringLiteral("/comports.map"));
    EXPECT_TRUE(map.Entries().empty());
    // The numeric overload uses the same default: port 2 gives /dev/ttyS1.
    EXPECT_EQ(map.DevicePath(2), QStringLiteral("/dev/ttyS1"));
}

TEST(ComPortMap, DefaultFileIsInTheApplicationDataFolder)
{
    EXPECT_TRUE(CComPortMap::DefaultFile().endsWith(QStringLiteral("/Kalmeda/comports.map")));
}

// A miniature of /sys/class/tty and /dev.
class ComPortEnumeration : public ::testing::Test
{
protected:
    // ttyS0 has a device link, type 4 and a /dev node; ttyS1 has type 0; ttyS2 has no /dev node;
    // tty0 has neither a link nor a type. The USB descriptions lie in folders above their nodes'
    // device links, and only ttyUSB0 has a by-id link.
    void SetUp() override
    {
        m_root = TestEnv::NewFolder(QStringLiteral("ports"));
        AddTty(QStringLiteral("ttyS0"), QStringLiteral("devices/pnp0/00:00"), QStringLiteral("4"));
        AddTty(QStringLiteral("ttyS1"), QStringLiteral("devices/platform/serial8250"), QStringLiteral("0"));
        AddTty(QStringLiteral("ttyS2"), QString(), QStringLiteral("4"));
        AddTty(QStringLiteral("tty0"), QString(), QString());
        AddTty(QStringLiteral("ttyUSB0"), QStringLiteral("devices/usb1/1-1/1-1:1.0/ttyUSB0"), QString());
        AddTty(QStringLiteral("ttyUSB1"), QStringLiteral("devices/usb1/1-3/1-3:1.0/ttyUSB1"), QString());
        AddTty(QStringLiteral("ttyACM0"), QStringLiteral("devices/usb1/1-2/1-2:1.0"), QString());
        Write(QStringLiteral("sys/devices/usb1/1-1/product"), "FT232R USB UART\n");
        Write(QStringLiteral("sys/devices/usb1/1-1/manufacturer"), "FTDI\n");
        Write(QStringLiteral("sys/devices/usb1/1-2/manufacturer"), "Acme Meters\n");
        for (const char* node : {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyACM0", "pts/3"})
            Write(QStringLiteral("dev/") + QLatin1String(node), "");
        QDir().mkpath(Path(QStringLiteral("dev/serial/by-id")));
        // The relative target resolves from dev/serial/by-id to dev/ttyUSB0.
        QFile::link(QStringLiteral("../../ttyUSB0"), Path(QStringLiteral("dev/serial/by-id/usb-FTDI-port0")));
        m_sources.ttyClassFolder = Path(QStringLiteral("sys/class/tty"));
        m_sources.deviceFolder = Path(QStringLiteral("dev"));
        m_sources.byIdFolder = Path(QStringLiteral("dev/serial/by-id"));
        m_sources.mapFile = Path(QStringLiteral("comports.map"));
    }

    QString Path(const QString& relative) const { return m_root + u'/' + relative; }
    void Write(const QString& relative, const QByteArray& bytes) { ASSERT_TRUE(TestEnv::WriteFile(Path(relative), bytes)); }

    void AddTty(const QString& name, const QString& device, const QString& type)
    {
        const QString folder = Path(QStringLiteral("sys/class/tty/") + name);
        QDir().mkpath(folder);
        if (!device.isEmpty()) {
            QDir().mkpath(Path(QStringLiteral("sys/") + device));
            QFile::link(Path(QStringLiteral("sys/") + device), folder + QStringLiteral("/device"));
        }
        if (!type.isEmpty())
            Write(QStringLiteral("sys/class/tty/") + name + QStringLiteral("/type"), type.toUtf8());
    }

    void WriteMap(const QString& text) { Write(QStringLiteral("comports.map"), text.toUtf8()); }

    QString m_root;
    sComPortSources m_sources;
};

// ttyS0 is the only machine port and stays COM1. The by-id link and ttyACM0 appear under their
// mapped numbers with descriptions from sysfs. COM10 is dropped because its path is missing, yet
// ttyUSB1 still gets 11, one above the highest mapped number.
TEST_F(ComPortEnumeration, DetectedAndMappedPortsMergedByNumber)
{
    WriteMap(QStringLiteral("COM9=%1\nCOM5=%2\nCOM6=%3\nCOM10=%4\n")
                 .arg(Path(QStringLiteral("dev/pts/3")), Path(QStringLiteral("dev/serial/by-id/usb-FTDI-port0")),
                      Path(QStringLiteral("dev/ttyACM0")), Path(QStringLiteral("dev/missing"))));
    const std::vector<sComPort> expected = {
        {1, QString()},
        {5, QStringLiteral("FT232R USB UART")},
        {6, QStringLiteral("Acme Meters")},
        {9, QString()},
        {11, QString()}, // ttyUSB1, an adapter seen for the first time
    };
    EXPECT_EQ(EnumerateComPorts(m_sources), expected);
}

// Once COM1 is mapped, ttyS0 no longer shows as COM1. The adapters are then numbered from 2, above
// mapped number 1.
TEST_F(ComPortEnumeration, AMappedNumberIsNoLongerTheDefaultPort)
{
    WriteMap(QStringLiteral("COM1=%1\n").arg(Path(QStringLiteral("dev/pts/3"))));
    const std::vector<sComPort> expected = {{1, QString()},
                                            {2, QStringLiteral("FT232R USB UART")},
                                            {3, QStringLiteral("Acme Meters")},
                                            {4, QString()}};
    EXPECT_EQ(EnumerateComPorts(m_sources), expected);
}

// USB adapters get numbers of their own the first time they are seen, above the machine's ports
// and every mapped number, remembered under their by-id names: plugged in again, or after a
// restart that numbers the nodes differently, an adapter keeps its number; a removed one is a
// removed port.
TEST_F(ComPortEnumeration, UsbAdaptersKeepTheNumberTheyGotFirst)
{
    // The map has no trailing newline, so appended entries must begin on a line of their own.
    WriteMap(QStringLiteral("# mine\nCOM9=%1").arg(Path(QStringLiteral("dev/pts/3"))));
    const std::vector<sComPort> first = EnumerateComPorts(m_sources);
    const std::vector<sComPort> expected = {
        {1, QString()},
        {9, QString()},
        {10, QStringLiteral("FT232R USB UART")}, // by its by-id name usb-FTDI-port0
        {11, QStringLiteral("Acme Meters")},     // ttyACM0: no by-id link, by its node
        {12, QString()},                         // ttyUSB1: nothing describes it
    };
    ASSERT_EQ(first, expected);
    const QString map = QString::fromUtf8(TestEnv::ReadFile(m_sources.mapFile));
    // The user's existing lines stay at the front, and the new numbers are appended.
    EXPECT_TRUE(map.startsWith(QStringLiteral("# mine\nCOM9=")));
    EXPECT_TRUE(map.contains(QStringLiteral("COM10=") + Path(QStringLiteral("dev/serial/by-id/usb-FTDI-port0"))));
    // A second enumeration reads the saved numbers back and yields the same list.
    EXPECT_EQ(EnumerateComPorts(m_sources), expected);

    // Unplugged, the FTDI adapter is a removed port; plugged in again it is ttyUSB2 and COM10.
    QFile::remove(Path(QStringLiteral("dev/serial/by-id/usb-FTDI-port0")));
    QFile::remove(Path(QStringLiteral("dev/ttyUSB0")));
    const std::vector<sComPort> unplugged = EnumerateComPorts(m_sources);
    EXPECT_EQ(RemovedComPorts(first, unplugged), QStringList{QStringLiteral("COM10")});
    // The same by-id name now links to a new node, ttyUSB2, and the adapter gets COM10 again.
    // ttyACM0 and ttyUSB1 keep 11 and 12 through their node names.
    AddTty(QStringLiteral("ttyUSB2"), QStringLiteral("devices/usb1/1-1/1-1:1.0/ttyUSB2"), QString());
    Write(QStringLiteral("dev/ttyUSB2"), "");
    QFile::link(QStringLiteral("../../ttyUSB2"), Path(QStringLiteral("dev/serial/by-id/usb-FTDI-port0")));
    EXPECT_EQ(EnumerateComPorts(m_sources), expected);
}

// With no adapters present, nothing needs a number and the map file is never created.
TEST_F(ComPortEnumeration, WithoutAdaptersOnlyTheSerialPortsWithAUart)
{
    for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyACM0"})
        QFile::remove(Path(QStringLiteral("dev/") + QLatin1String(node)));
    const std::vector<sComPort> expected = {{1, QString()}};
    EXPECT_EQ(EnumerateComPorts(m_sources), expected);
    EXPECT_FALSE(QFileInfo::exists(m_sources.mapFile));
}

// The name is left-aligned and padded to six characters; a description follows as a space and the
// text in parentheses. "COM123" already fills the width.
TEST(ComPortList, DisplayText)
{
    EXPECT_EQ(ComPortDisplayText({3, QString()}), QStringLiteral("COM3  "));
    EXPECT_EQ(ComPortDisplayText({3, QStringLiteral("USB Serial")}), QStringLiteral("COM3   (USB Serial)"));
    EXPECT_EQ(ComPortDisplayText({12, QStringLiteral("x")}), QStringLiteral("COM12  (x)"));
    EXPECT_EQ(ComPortDisplayText({123, QString()}), QStringLiteral("COM123"));
}

// A port counts as removed when its number is missing from the second list. The new port 6 is
// ignored, and identical lists give nothing.
TEST(ComPortList, RemovedPorts)
{
    const std::vector<sComPort> before = {{1, QString()}, {5, QStringLiteral("FTDI")}, {9, QString()}};
    const std::vector<sComPort> after = {{1, QString()}, {6, QString()}};
    EXPECT_EQ(RemovedComPorts(before, after), (QStringList{QStringLiteral("COM5"), QStringLiteral("COM9")}));
    EXPECT_TRUE(RemovedComPorts(after, after).isEmpty());
}
} // namespace
