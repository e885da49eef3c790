#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>

namespace ModbusTest {
// The device simulator varlix-sim as a program of its own, with a control socket. TCP devices
// are best given port 0 (any free port); their port is read from the simulator's start-up
// lines. Ends the simulator when destroyed.
class CSimulatorRun
{
public:
    CSimulatorRun() = default;
    ~CSimulatorRun();
    CSimulatorRun(const CSimulatorRun&) = delete;
    CSimulatorRun& operator=(const CSimulatorRun&) = delete;

    // program: path of varlix-sim; devices: one "--device" argument each; folder: where
    // the control socket goes. Waits until the simulator is ready; false with *error else.
    bool Start(const QString& program, const QStringList& devices, const QString& folder, const QStringList& extra,
               QString* error);
    // TCP port of a device (1-based), 0 for a device without TCP.
    int TcpPort(int device) const;
    // Runs a control command; returns the answer (empty when the simulator did not answer).
    QString Command(const QString& line) const;
    // The start-up lines the simulator printed.
    const QStringList& Lines() const { return m_lines; }

private:
    QProcess m_process;
    QString m_controlPath;
    QStringList m_lines;
    std::map<int, int> m_ports;
};
} // namespace ModbusTest
