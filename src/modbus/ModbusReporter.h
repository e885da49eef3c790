#pragma once

#include "modbus/ModbusStatistics.h"

#include <QString>

#include <mutex>

class CBackgroundMessages;
class CModbusLog;

// Where one device's communication reports go: the Modbus message log under the device's
// name, and, for the few texts the user must see at once, the background message queue.
// The name may change on the window thread while the worker logs.
class CModbusReporter
{
public:
    // Without a queue the texts for the user go to the message log only.
    explicit CModbusReporter(QString deviceName, CModbusLog* log = nullptr, CBackgroundMessages* background = nullptr);

    void SetDeviceName(const QString& name);
    QString DeviceName() const;

    void Log(const QString& text) const;
    void NotifyUser(const QString& text) const;
    // The device's request, answer and failure counts, kept by the master and its transports.
    CModbusStatistics& Statistics() const { return m_statistics; }

private:
    mutable std::mutex m_nameLock;
    QString m_deviceName;
    CModbusLog& m_log;
    CBackgroundMessages* m_background;
    mutable CModbusStatistics m_statistics;
};
