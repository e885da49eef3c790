#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// COM ports keep their names ("COM" and a number) in every file and message; a port map turns
// a name into a device path.
//
// By default COMn is /dev/ttyS(n-1). The user's map file "comports.map" in the application data
// folder names any path for a COM number, such as a USB adapter or a pseudo terminal:
//
//     # comments start with "#"
//     COM7=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
//     COM20 = /dev/pts/4
//
// One entry per line, "COM" in any case, numbers 1 to 999, absolute paths only; blanks around
// the name and the path are ignored; a later line for the same number replaces an earlier one;
// lines that do not fit are ignored.
class CComPortMap
{
public:
    static constexpr int kMaxPort = 999;

    // <application data folder>/comports.map
    static QString DefaultFile();
    // A missing or unreadable file gives an empty map.
    static CComPortMap Load(const QString& file);
    static CComPortMap Parse(const QByteArray& text);

    // The port number of a name "COM<digits>" (any case), 0 for any other name.
    static int PortNumber(const QString& name);
    static QString PortName(int number);

    // Device path of a port: the mapped path, else /dev/ttyS(n-1); empty for a name that is
    // no COM port name.
    QString DevicePath(const QString& portName) const;
    QString DevicePath(int number) const;

    const std::map<int, QString>& Entries() const { return m_paths; }

private:
    std::map<int, QString> m_paths;
};

// One port of the machine, for the serial settings.
struct sComPort
{
    int number = 0;
    QString description;

    bool operator==(const sComPort&) const = default;
};

// Where the ports are looked for; tests point these at a fixture tree.
struct sComPortSources
{
    QString ttyClassFolder = QStringLiteral("/sys/class/tty");
    QString deviceFolder = QStringLiteral("/dev");
    QString byIdFolder = QStringLiteral("/dev/serial/by-id"); // stable names of USB adapters
    QString mapFile = CComPortMap::DefaultFile();
};

// The ports that exist, by ascending number without duplicates: first the detected serial
// devices (those the system lists with a device behind them; a 16550-type port only when
// a UART is present) that have a COM number, described by their USB product or manufacturer
// where known; then the mapped paths that exist and are not yet listed, without description.
// A detected device has the number its map entry gives, or for /dev/ttySk the number k+1
// unless the map gives that number to another path. A USB adapter (ttyUSB, ttyACM) seen for the
// first time gets the next number above the machine's own ports and every mapped number, and
// the map remembers it under the adapter's stable by-id name, so that it keeps its number when
// it is plugged in again or the machine restarts.
std::vector<sComPort> EnumerateComPorts(const sComPortSources& sources = {});

// "COM%-3d" followed by " (%s)" with the description when there is one.
QString ComPortDisplayText(const sComPort& port);

// Names ("COM7") of the ports of `before` that are missing in `after`, ascending.
QStringList RemovedComPorts(const std::vector<sComPort>& before, const std::vector<sComPort>& after);
