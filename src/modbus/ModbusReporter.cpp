/*
 * Routes a device's texts to the message log or the background queue, tagging each with the device
 * name as read under its lock at that moment.
 */
#include "modbus/ModbusReporter.h"

#include "base/BackgroundMessages.h"
#include "modbus/ModbusLog.h"

CModbusReporter::CModbusReporter(QString deviceName, CModbusLog* log, CBackgroundMessages* background)
    : m_deviceName(std::move(deviceName))
    , m_log(log ? *log : CModbusLog::Instance())
    , m_background(background)
{
}

void CModbusReporter::SetDeviceName(const QString& name)
{
    std::lock_guard guard(m_nameLock);
    m_deviceName = name;
}

QString CModbusReporter::DeviceName() const
{
    std::lock_guard guard(m_nameLock);
    return m_deviceName;
}

void CModbusReporter::Log(const QString& text) const
{
    m_log.Log(DeviceName(), text);
}

void CModbusReporter::NotifyUser(const QString& text) const
{
    if (m_background)
        m_background->Post(DeviceName(), text);
}
