/*
 * Builds and runs the simulator. Start checks the event loop and the matrix folder, loads the
 * catalogue, and creates one CSimDevice per configuration; when none is given it uses one TCP
 * device on port 5020 with address 1. It then groups the devices onto shared TCP ports and RTU
 * lines, opening each one when it is first created. After that it applies the faults to the ports'
 * listening state, creates the control interface and starts the one-second tick that calls every
 * device's Tick. The destructor frees control, ports and lines before the devices they point to.
 */
#include "Simulator.h"

#include "SimControl.h"
#include "SimDevice.h"
#include "SimRtuPty.h"
#include "SimTcpServer.h"
#include "matrix/MatrixCatalog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

CSimulator::CSimulator(const sSimOptions& options) : m_options(options)
{
}

CSimulator::~CSimulator()
{
    // The tick callback captures this; cancelling it keeps it from running on a destroyed
    // simulator.
    if (m_tickTimer)
        m_loop.CancelTimer(m_tickTimer);
    // Transports refer to devices: they go first.
    m_control.reset();
    m_ports.clear();
    m_lines.clear();
    m_devices.clear();
}

bool CSimulator::Start(QString* error)
{
    if (!m_loop.IsValid()) {
        *error = QStringLiteral("cannot create the event loop");
        return false;
    }
    const QString folder = m_options.matrixFolder;
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("matrix folder %1 does not exist").arg(folder);
        return false;
    }
    // The catalogue writes its cache file into an application data folder; the simulator
    // keeps that out of every real one.
    QTemporaryDir cacheFolder;
    m_catalogue = std::make_unique<CMatrixCatalog>();
    if (!cacheFolder.isValid() || !m_catalogue->LoadAll(folder, cacheFolder.path())) {
        *error = QStringLiteral("cannot load the matrix from %1: %2").arg(folder, m_catalogue->LastError().message);
        return false;
    }
    const QString archivePath =
        folder + u'/' + CMatrixCatalog::VersionFileName(m_catalogue->HighestVersion(), "Arch.xml");

    qint64 deviceTime = 0;
    if (m_options.startTime.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        // The local wall-clock reading is counted as if it were UTC, e.g. 14:00 local becomes
        // 14:00 UTC in seconds since the epoch.
        deviceTime = QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch();
    } else {
        SimConfig::ParseDeviceTime(m_options.startTime, deviceTime);
    }

    QList<sSimDeviceConfig> configs = m_options.devices;
    if (configs.isEmpty()) {
        sSimDeviceConfig config;
        SimConfig::ParseDevice(QStringLiteral("tcp=5020,addr=1"), config, nullptr);
        configs.append(config);
    }
    for (qsizetype i = 0; i < configs.size(); ++i) {
        sSimDeviceConfig& config = configs[i];
        config.faults = m_options.faults + config.faults;
        for (const auto& other : m_devices) {
            const sSimDeviceConfig& used = other->Config();
            // Two devices share a transport only if both use TCP on the same nonzero port, or both
            // use RTU on the same non-empty link path. Port 0 and an empty link each get a
            // transport of their own and never clash: tcp=5020,addr=1 twice is an error,
            // tcp=0,addr=1 twice is not.
            const bool sameTransport = used.tcp == config.tcp
                && (config.tcp ? used.tcpPort == config.tcpPort && config.tcpPort != 0
                               : !config.rtuLink.isEmpty() && used.rtuLink == config.rtuLink);
            if (sameTransport && used.address == config.address) {
                *error = QStringLiteral("devices %1 and %2 share a port and an address").arg(other->Index()).arg(i + 1);
                return false;
            }
        }
        auto device = std::make_unique<CSimDevice>(int(i + 1), config, *m_catalogue, archivePath, m_options.seed, deviceTime);
        for (const QString& warning : device->Warnings()) {
            const QString text = QStringLiteral("device %1: %2").arg(i + 1).arg(warning);
            // A warning that several devices give is kept only once.
            if (!m_warnings.contains(text))
                m_warnings << text;
        }
        m_devices.push_back(std::move(device));
    }

    for (const auto& device : m_devices) {
        const sSimDeviceConfig& config = device->Config();
        if (config.tcp) {
            CSimTcpPort* port = nullptr;
            for (const auto& existing : m_ports) {
                // Only a nonzero port can be shared; each device on port 0 gets its own
                // system-chosen port.
                if (config.tcpPort != 0 && existing->Port() == config.tcpPort)
                    port = existing.get();
            }
            if (!port) {
                m_ports.push_back(std::make_unique<CSimTcpPort>(m_loop, config.tcpPort));
                port = m_ports.back().get();
                // The device is added before Open because Open calls UpdateListening, which reads
                // the devices' refuse faults.
                port->AddDevice(device.get());
                if (!port->Open(error))
                    return false;
            } else {
                port->AddDevice(device.get());
            }
        } else {
            CSimRtuLine* line = nullptr;
            for (const auto& existing : m_lines) {
                if (!config.rtuLink.isEmpty() && existing->LinkPath() == config.rtuLink)
                    line = existing.get();
            }
            if (!line) {
                m_lines.push_back(std::make_unique<CSimRtuLine>(m_loop, config.rtuLink, config.line));
                line = m_lines.back().get();
                line->AddDevice(device.get());
                if (!line->Open(error))
                    return false;
            } else {
                const sSimLineSettings& shared = line->Settings();
                // Every later device on a line must match the settings the line was created with,
                // which are the first device's settings.
                if (shared.baud != config.line.baud || shared.Format() != config.line.Format()
                    || shared.echo != config.line.echo || shared.lineSpeed != config.line.lineSpeed) {
                    *error = QStringLiteral("device %1: the devices on %2 need the same line settings")
                                 .arg(device->Index())
                                 .arg(config.rtuLink);
                    return false;
                }
                line->AddDevice(device.get());
            }
        }
    }
    // All devices are now on their ports, so each port can follow every refuse fault.
    FaultsChanged();

    m_control = std::make_unique<CSimControl>(*this);
    // Control is always created; its socket is opened only when a path is given.
    if (!m_options.controlPath.isEmpty() && !m_control->OpenSocket(m_options.controlPath, error))
        return false;

    m_nextTick = CSimEventLoop::Clock::now();
    ScheduleTick();
    return true;
}

void CSimulator::ScheduleTick()
{
    // A fixed one-second grid: a late tick does not shift the ones after it.
    m_nextTick += std::chrono::seconds(1);
    const auto now = CSimEventLoop::Clock::now();
    // Example: after a 10 s stall the grid would fire ten ticks back to back; instead the next
    // tick runs at once and the grid continues one second apart from now.
    if (m_nextTick < now - std::chrono::seconds(5))
        m_nextTick = now; // after a long stall, go on from now
    m_tickTimer = m_loop.AddTimerAt(m_nextTick, [this] {
        // Cleared first so the destructor never cancels a timer id that has already fired.
        m_tickTimer = 0;
        for (const auto& device : m_devices)
            device->Tick();
        ScheduleTick();
    });
}

QStringList CSimulator::StatusLines() const
{
    QStringList lines;
    for (const auto& device : m_devices)
        lines << device->StatusText(TransportText(device.get()));
    return lines;
}

CSimTcpPort* CSimulator::TcpPortOf(const CSimDevice* device) const
{
    for (const auto& port : m_ports) {
        // QList::contains takes a CSimDevice* const&, so the pointer to const must be cast to
        // match.
        if (port->Devices().contains(const_cast<CSimDevice*>(device)))
            return port.get();
    }
    return nullptr;
}

CSimRtuLine* CSimulator::LineOf(const CSimDevice* device) const
{
    for (const auto& line : m_lines) {
        if (line->Devices().contains(const_cast<CSimDevice*>(device)))
            return line.get();
    }
    return nullptr;
}

QString CSimulator::TransportText(const CSimDevice* device) const
{
    // A TCP port is looked up first, then a line; a device on neither gives an empty string.
    if (const CSimTcpPort* port = TcpPortOf(device))
        return QStringLiteral("tcp 127.0.0.1:%1").arg(port->Port());
    if (const CSimRtuLine* line = LineOf(device)) {
        const sSimLineSettings& settings = line->Settings();
        QString text = QStringLiteral("rtu %1").arg(line->SlavePath());
        if (!line->LinkPath().isEmpty())
            text += QStringLiteral(" (link %1)").arg(line->LinkPath());
        text += QStringLiteral(" %1 %2").arg(settings.baud).arg(settings.Format());
        if (settings.echo)
            text += QStringLiteral(" echo");
        if (settings.lineSpeed)
            text += QStringLiteral(" linespeed");
        return text;
    }
    return QString();
}

void CSimulator::FaultsChanged()
{
    for (const auto& port : m_ports)
        port->UpdateListening();
}
