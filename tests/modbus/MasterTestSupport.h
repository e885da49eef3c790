#pragma once

#include "modbus/ModbusDevice.h"
#include "modbus/ModbusLog.h"
#include "modbus/ModbusMaster.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class CDeviceWerte;
class CMatrixCatalog;

namespace ModbusTest {
// A device as the master sees it: a name, an online test (the master's error state and an
// identified flag) and block end registers from a table.
class CTestDevice : public IModbusDevice
{
public:
    explicit CTestDevice(QString name = QStringLiteral("EVC 1"), QString portMapFile = QString());

    CModbusMaster& Master() override { return m_master; }
    bool IsOnline() const override { return !m_master.ErrorState() && m_identified; }
    int BlockEndRegister(int registerNumber) const override;
    QString Name() const override { return m_name; }

    void SetIdentified(bool identified) { m_identified = identified; }
    void SetBlockEnd(std::function<int(int)> blockEnd);
    // Block end registers of a matrix version (which must outlive the device).
    void UseBlockEnds(const CDeviceWerte& version);
    // TCP to 127.0.0.1:port, or RTU on the mapped COM port at 38400 8N1.
    void UseTcp(int port);
    void UseSerial(const QString& portName);

private:
    const QString m_name;
    std::atomic<bool> m_identified{true};
    mutable std::mutex m_lock;
    std::function<int(int)> m_blockEnd;
    // Last, so that its worker ends before the rest of the device goes.
    CModbusMaster m_master;
};

// A window of the UI thread that records the results of its jobs.
class CResultRecorder : public QObject
{
public:
    // (status, cookie) in the order of arrival.
    std::vector<std::pair<int, qintptr>> results;
    int CountOf(qintptr cookie) const;

protected:
    void customEvent(QEvent* event) override;
};

// Runs the UI thread's events until the condition holds or the time is up; returns the
// condition's last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
// Runs the UI thread's events for a while.
void RunEvents(std::chrono::milliseconds duration);

// How often a text was logged for a device.
int CountLogged(const QString& device, const QString& text);
// The texts logged for a device, oldest first.
QStringList LoggedTexts(const QString& device);

// The catalogue of an installed matrix folder, loaded once per process; nullptr when it cannot
// be loaded.
const CMatrixCatalog* InstalledCatalogue(const QString& matrixFolder);
// The ranges (register, count) of a version's values that a read can carry, ascending, one
// per start register, at most limit of them.
std::vector<std::pair<int, int>> ValueRanges(const CDeviceWerte& version, int limit);

// A buffer holding these bytes (and the creator's reference).
CModbusMaster::sMbBuffer* NewBuffer(const QByteArray& bytes = QByteArray(), bool withEvent = true);
} // namespace ModbusTest
