#pragma once

#include "SimConfig.h"
#include "SimEventLoop.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CMatrixCatalog;
class CSimControl;
class CSimDevice;
class CSimRtuLine;
class CSimTcpPort;

// The whole simulator: the matrix catalogue, the devices, their TCP ports and serial lines,
// the one-second measuring cycle and the control interface, all on one event loop.
class CSimulator
{
public:
    explicit CSimulator(const sSimOptions& options);
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // Loads the matrix, creates the devices and opens their ports and lines and the control
    // socket. False with a message when anything cannot be set up.
    bool Start(QString* error);

    // One line per device: its identity and where it is reached.
    QStringList StatusLines() const;
    // Problems that did not stop the start (matrix defaults, archive description).
    const QStringList& Warnings() const { return m_warnings; }

    CSimEventLoop& Loop() { return m_loop; }
    CSimControl& Control() { return *m_control; }
    int DeviceCount() const { return int(m_devices.size()); }
    CSimDevice* Device(int index) const { return m_devices[size_t(index)].get(); }
    // The TCP port or serial line of a device (nullptr for the other kind).
    CSimTcpPort* TcpPortOf(const CSimDevice* device) const;
    CSimRtuLine* LineOf(const CSimDevice* device) const;
    // Where a device is reached, as in its status line.
    QString TransportText(const CSimDevice* device) const;

    // After a change of faults: ports follow their devices' "refuse" faults.
    void FaultsChanged();

private:
    void ScheduleTick();

    sSimOptions m_options;
    CSimEventLoop m_loop;
    std::unique_ptr<CMatrixCatalog> m_catalogue;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
    std::vector<std::unique_ptr<CSimTcpPort>> m_ports;
    std::vector<std::unique_ptr<CSimRtuLine>> m_lines;
    std::unique_ptr<CSimControl> m_control;
    QStringList m_warnings;
    CSimEventLoop::Clock::time_point m_nextTick;
    uint64_t m_tickTimer = 0;
};
