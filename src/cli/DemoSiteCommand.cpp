/*
 * Implements the "demo-site" command. It writes a site file named by the first argument, listing
 * one device for each further argument together with its Modbus TCP or RTU settings. Every device
 * argument is parsed before any folder is touched, and an existing site file is left as it is.
 */
#include "cli/CliCommand.h"

#include "base/Folders.h"
#include "devices/SiteFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr const char* kUsage =
    "demo-site NAME DEVICE...  writes the site file of NAME unless it exists; DEVICE is\n"
    "                          NAME=tcp:HOST:PORT:ADDR or NAME=rtu:COMn:BAUD:ADDR";

// One "NAME=tcp:HOST:PORT:ADDR" or "NAME=rtu:COMn:BAUD:ADDR" argument.
bool ParseDevice(const QString& argument, sSiteDevice* device)
{
    // Without '=', equals is -1 and the whole argument is split; the check below rejects it.
    // "Pump=rtu:COM3:19200:5" gives the name Pump, port COM3, baud 19200 and address 5.
    const qsizetype equals = argument.indexOf(u'=');
    const QStringList parts = argument.mid(equals + 1).split(u':');
    if (equals <= 0 || parts.size() != 4)
        return false;
    bool numberOk = false;
    bool addressOk = false;
    const int number = parts[2].toInt(&numberOk);
    const int address = parts[3].toInt(&addressOk);
    // 1 to 247 is the Modbus range of single-device addresses. The third field is the TCP port or
    // the baud rate, and its range is not checked.
    if (!numberOk || !addressOk || address < 1 || address > 247)
        return false;
    // These fields are filled before the transport check; on false the caller drops the device.
    device->name = argument.left(equals);
    device->settings.modbusAddress = quint8(address);
    if (parts[0] == QStringLiteral("tcp") && !parts[1].isEmpty()) {
        device->settings.isTcp = true;
        device->settings.ipAddress = parts[1];
        device->settings.ipPort = number;
        return true;
    }
    if (parts[0] == QStringLiteral("rtu") && parts[1].startsWith(QStringLiteral("COM"))) {
        device->settings.isTcp = false;
        device->settings.comPort = parts[1];
        device->settings.baud = number;
        return true;
    }
    return false;
}

// Writes a site file for a demonstration or a training room in the user's matrix folder; an
// existing site is never touched, so the user's changes to it stay.
int RunDemoSite(sCliContext& context)
{
    // A site name and at least one device are needed.
    if (context.arguments.size() < 2) {
        context.err << "usage: kalmeda-cli " << kUsage << '\n';
        return 2;
    }
    sSiteFile file;
    // All devices are parsed first, so one bad argument leaves no file behind.
    for (const QString& argument : context.arguments.mid(1)) {
        sSiteDevice device;
        if (!ParseDevice(argument, &device)) {
            context.err << "kalmeda-cli demo-site: bad device " << argument << "\nusage: kalmeda-cli " << kUsage << '\n';
            return 2;
        }
        file.devices.push_back(device);
    }
    CFolders& folders = CFolders::Instance();
    if (!folders.Init(QCoreApplication::applicationDirPath())) {
        context.err << "kalmeda-cli demo-site: cannot create " << folders.AppDataFolder() << '\n';
        return 1;
    }
    const QString path = SiteFilePath(folders.MatrixFolder(), context.arguments.first());
    if (QFileInfo::exists(path)) {
        context.out << "site file exists: " << path << '\n';
        return 0;
    }
    // Creates the matrix folder in case it does not exist yet.
    if (!QDir().mkpath(folders.MatrixFolder()) || !file.Write(path)) {
        context.err << "kalmeda-cli demo-site: cannot write " << path << '\n';
        return 1;
    }
    context.out << "site file written: " << path << '\n';
    return 0;
}

const CCliRegistration registration("demo-site", kUsage, &RunDemoSite);
} // namespace
