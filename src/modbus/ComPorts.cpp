/*
 * Maps COM port names to serial device nodes and lists the ports that are present. A map file
 * holds "COMn=path" lines, and a number it lacks falls back to /dev/ttyS(n-1). EnumerateComPorts
 * loads the map and walks the tty class folder, keeping entries that have a device link and a
 * UART. Each kept entry gets a number from the map or from its ttyS index. Unnumbered
 * ttyUSB/ttyACM adapters get numbers above the highest known one, and those numbers are appended
 * to the map file so the adapters keep them on later runs.
 */
#include "modbus/ComPorts.h"

#include "base/Folders.h"
#include "base/UserPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <set>

namespace {
// How far above a tty's device folder its USB device (with product and manufacturer) lies:
// interface folder, then device folder.
constexpr int kDescriptionLevels = 3;

QString ReadAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 256 bytes; a missing or unreadable file gives an empty text, the same as an
    // empty attribute.
    return QString::fromUtf8(file.read(256)).trimmed();
}

QString UsbDescription(const QString& deviceFolder)
{
    QDir folder(deviceFolder);
    // At each level "product" is tried before "manufacturer" and the first non-empty text wins;
    // the climb stops early when cdUp fails.
    for (int level = 0; level < kDescriptionLevels; ++level) {
        for (const char* attribute : {"product", "manufacturer"}) {
            const QString text = ReadAttribute(folder.filePath(QLatin1String(attribute)));
            if (!text.isEmpty())
                return text;
        }
        if (!folder.cdUp())
            break;
    }
    return {};
}

// A 16550-type port the kernel reserves without hardware reports type 0 (no UART).
bool HasUart(const QString& ttyFolder)
{
    // A missing or unreadable type file yields an empty text, which counts as having a UART.
    return ReadAttribute(ttyFolder + QStringLiteral("/type")) != QStringLiteral("0");
}

QString CanonicalPath(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist, so callers test for empty before
    // comparing; otherwise two missing paths would match.
    return QFileInfo(path).canonicalFilePath();
}

bool IsUsbAdapter(const QString& ttyName)
{
    return ttyName.startsWith(QStringLiteral("ttyUSB")) || ttyName.startsWith(QStringLiteral("ttyACM"));
}

// The adapter's stable name: the by-id link that leads to its node, else the node itself.
QString StablePath(const QString& node, const QString& byIdFolder)
{
    const QString canonical = CanonicalPath(node);
    const QDir byId(byIdFolder);
    // Links are scanned in name order, so when several lead to the node the first by name is
    // returned.
    for (const QString& link : byId.entryList(QDir::Files | QDir::System, QDir::Name)) {
        if (!canonical.isEmpty() && CanonicalPath(byId.filePath(link)) == canonical)
            return byId.filePath(link);
    }
    return node;
}

// Adds "COMn=path" lines to the map file, keeping what it holds.
void RememberInMap(const QString& mapFile, const std::vector<std::pair<int, QString>>& entries)
{
    QFile current(mapFile);
    QByteArray text = current.open(QIODevice::ReadOnly) ? current.readAll() : QByteArray();
    current.close();
    // Without this newline the first appended entry would join the file's last line.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    for (const auto& [number, path] : entries)
        text += (CComPortMap::PortName(number) + u'=' + path + u'\n').toUtf8();
    // QSaveFile replaces the map only on commit, so a failed open or short write leaves the old
    // file untouched.
    QSaveFile file(mapFile);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
}

// The COM number of a detected device node; 0 when it has none.
int NumberOfDevice(const QString& ttyName, const QString& node, const CComPortMap& map)
{
    const QString canonical = CanonicalPath(node);
    // A map entry for the same node wins over the ttyS numbering.
    for (const auto& [number, path] : map.Entries()) {
        if (!canonical.isEmpty() && CanonicalPath(path) == canonical)
            return number;
    }
    static const QRegularExpression serial(QStringLiteral("^ttyS([0-9]{1,3})$"));
    const QRegularExpressionMatch match = serial.match(ttyName);
    if (!match.hasMatch())
        return 0;
    // ttyS0 becomes COM1 and ttyS4 becomes COM5. The result is 0 above kMaxPort or when the map
    // already gives that number to another path, so a mapped number never lands on a different
    // node.
    const int number = match.captured(1).toInt() + 1;
    return number <= CComPortMap::kMaxPort && !map.Entries().count(number) ? number : 0;
}
} // namespace

QString CComPortMap::DefaultFile()
{
    QString folder = CFolders::Instance().AppDataFolder();
    if (folder.isEmpty())
        folder = CFolders::DefaultAppDataFolder();
    return folder + QStringLiteral("/comports.map");
}

CComPortMap CComPortMap::Load(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    return Parse(input.readAll());
}

CComPortMap CComPortMap::Parse(const QByteArray& text)
{
    CComPortMap map;
    // A later line for the same number overwrites an earlier one; lines without "=", with a bad
    // name or with a relative path are skipped.
    for (const QString& rawLine : QString::fromUtf8(text).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const int number = PortNumber(line.left(equals).trimmed());
        const QString path = line.mid(equals + 1).trimmed();
        if (number > 0 && QDir::isAbsolutePath(path))
            map.m_paths[number] = path;
    }
    return map;
}

int CComPortMap::PortNumber(const QString& name)
{
    // The prefix is matched in any case with one to three digits; "COM0" and numbers above
    // kMaxPort give 0.
    static const QRegularExpression pattern(QStringLiteral("^[Cc][Oo][Mm]([0-9]{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return 0;
    const int number = match.captured(1).toInt();
    return number >= 1 && number <= kMaxPort ? number : 0;
}

QString CComPortMap::PortName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

QString CComPortMap::DevicePath(const QString& portName) const
{
    const int number = PortNumber(portName);
    return number > 0 ? DevicePath(number) : QString();
}

QString CComPortMap::DevicePath(int number) const
{
    const auto mapped = m_paths.find(number);
    if (mapped != m_paths.end())
        return mapped->second;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

std::vector<sComPort> EnumerateComPorts(const sComPortSources& sources)
{
    const CComPortMap map = CComPortMap::Load(sources.mapFile);
    std::map<int, QString> detected;
    // Adapters without a number yet, by stable name: path and description.
    std::map<QString, QString> newAdapters;
    // Starting from the largest mapped number (the map is ordered) keeps new adapters off numbers
    // the map already holds, even for devices that are gone.
    int highestNumber = map.Entries().empty() ? 0 : map.Entries().rbegin()->first;
    const QDir ttyClass(sources.ttyClassFolder);
    for (const QString& name : ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString folder = ttyClass.filePath(name);
        const QFileInfo device(folder + QStringLiteral("/device"));
        if (!device.exists() || !HasUart(folder))
            continue;
        const QString node = sources.deviceFolder + u'/' + name;
        const int number = NumberOfDevice(name, node, map);
        // When two ttys resolve to one number, the first in name order keeps it and the later one
        // is dropped.
        if (number > 0 && !detected.count(number)) {
            detected[number] = UsbDescription(device.canonicalFilePath());
            highestNumber = std::max(highestNumber, number);
        } else if (number == 0 && IsUsbAdapter(name) && QFileInfo::exists(node)) {
            newAdapters[StablePath(node, sources.byIdFolder)] = UsbDescription(device.canonicalFilePath());
        }
    }
    std::vector<std::pair<int, QString>> remembered;
    // New adapters are numbered in the order of their stable paths; once kMaxPort is reached the
    // rest get no number and are not remembered.
    for (const auto& [path, description] : newAdapters) {
        if (highestNumber >= CComPortMap::kMaxPort)
            break;
        detected[++highestNumber] = description;
        remembered.emplace_back(highestNumber, path);
    }
    if (!remembered.empty())
        RememberInMap(sources.mapFile, remembered);
    std::vector<sComPort> ports;
    std::set<int> listed;
    for (const auto& [number, description] : detected) {
        ports.push_back({number, description});
        listed.insert(number);
    }
    // Mapped paths that exist but were not detected in the tty class folder are still listed, with
    // an empty description.
    for (const auto& [number, path] : map.Entries()) {
        if (!listed.count(number) && QFileInfo::exists(path))
            ports.push_back({number, QString()});
    }
    // Detected ports arrive in order, but the mapped-only ones appended after them need the sort
    // to fall into place.
    std::stable_sort(ports.begin(), ports.end(), [](const sComPort& a, const sComPort& b) { return a.number < b.number; });
    return ports;
}

QString ComPortDisplayText(const sComPort& port)
{
    QString text = FormatText(QStringLiteral("COM%-3d"), port.number);
    if (!port.description.isEmpty())
        text += FormatText(QStringLiteral(" (%s)"), port.description);
    return text;
}

// Names of ports that are in before but not in after, each once and in ascending number order.
QStringList RemovedComPorts(const std::vector<sComPort>& before, const std::vector<sComPort>& after)
{
    std::set<int> present;
    for (const sComPort& port : after)
        present.insert(port.number);
    std::set<int> removed;
    for (const sComPort& port : before) {
        if (!present.count(port.number))
            removed.insert(port.number);
    }
    QStringList names;
    for (int number : removed)
        names.append(CComPortMap::PortName(number));
    return names;
}
