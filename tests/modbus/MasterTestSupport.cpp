/*
 * Helpers for the Modbus master tests: a test device that owns a master and supplies block end
 * registers, a QObject that records result events, waits that pump the calling thread's events,
 * queries of the shared CModbusLog, a catalogue loaded once per process, a selection of
 * registerable value ranges, and creation of job buffers. WaitUntil underlies RunEvents and is the
 * place where queued events are processed, so a CResultRecorder receives results only while one of
 * these waits runs.
 */
#include "MasterTestSupport.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ComPorts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace ModbusTest {
CTestDevice::CTestDevice(QString name, QString portMapFile)
    : m_name(std::move(name))
    , m_master(*this, portMapFile.isEmpty() ? CComPortMap::DefaultFile() : portMapFile)
{
}

int CTestDevice::BlockEndRegister(int registerNumber) const
{
    std::lock_guard guard(m_lock);
    // Returns 0 when no block-end function is set; the lock stops SetBlockEnd from replacing the
    // function while it is being called.
    return m_blockEnd ? m_blockEnd(registerNumber) : 0;
}

void CTestDevice::SetBlockEnd(std::function<int(int)> blockEnd)
{
    std::lock_guard guard(m_lock);
    m_blockEnd = std::move(blockEnd);
}

void CTestDevice::UseBlockEnds(const CDeviceWerte& version)
{
    // Captures version by reference, so the version must stay alive for as long as the device can
    // be asked for block ends.
    SetBlockEnd([&version](int registerNumber) { return version.BlockEndRegister(registerNumber); });
}

void CTestDevice::UseTcp(int port)
{
    sModbusSettings settings = m_master.Settings();
    settings.useTcp = true;
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    m_master.SetSettings(settings);
}

void CTestDevice::UseSerial(const QString& portName)
{
    sModbusSettings settings = m_master.Settings();
    settings.useTcp = false;
    settings.serial.portName = portName;
    settings.serial.baudRate = 38400;
    settings.serial.lineFormat = QStringLiteral("8N1");
    // The settings are read, changed and written back as a whole, so fields this helper does not
    // touch keep their earlier values.
    settings.serial.timeoutMs = 50;
    m_master.SetSettings(settings);
}

int CResultRecorder::CountOf(qintptr cookie) const
{
    return int(std::count_if(results.begin(), results.end(), [cookie](const auto& result) { return result.second == cookie; }));
}

void CResultRecorder::customEvent(QEvent* event)
{
    // Other custom events are ignored and add no result.
    if (event->type() != UM_MODBUS_RESULT)
        return;
    const auto* result = static_cast<CModbusResultEvent*>(event);
    results.emplace_back(result->Status(), result->Cookie());
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Events are processed before each check, so a condition that already holds returns after
        // one pass, and a zero timeout still checks once.
        QCoreApplication::processEvents();
        if (condition())
            return true;
        if (timer.elapsed() > timeout.count())
            return false;
        // A 2 ms pause between passes keeps the loop from spinning at full speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunEvents(std::chrono::milliseconds duration)
{
    // The condition is never true, so the loop runs for the full duration.
    WaitUntil([] { return false; }, duration);
}

int CountLogged(const QString& device, const QString& text)
{
    const std::vector<CModbusLog::sEntry> entries = CModbusLog::Instance().Entries();
    return int(std::count_if(entries.begin(), entries.end(),
                             [&](const CModbusLog::sEntry& entry) { return entry.device == device && entry.text == text; }));
}

QStringList LoggedTexts(const QString& device)
{
    QStringList texts;
    for (const CModbusLog::sEntry& entry : CModbusLog::Instance().Entries()) {
        if (entry.device == device)
            texts.append(entry.text);
    }
    return texts;
}

const CMatrixCatalog* InstalledCatalogue(const QString& matrixFolder)
{
    // Static state: the first call's outcome is kept, a later call's matrixFolder is ignored, and
    // a failed load keeps returning nullptr because the catalogue already exists.
    static std::unique_ptr<CMatrixCatalog> catalogue;
    static bool loaded = false;
    if (!catalogue) {
        catalogue = std::make_unique<CMatrixCatalog>();
        // The cache folder is named after the process id and is removed right after loading.
        const QString cache = QDir::tempPath() + QStringLiteral("/kalmeda-master-cache-") + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(cache);
        loaded = catalogue->LoadAll(matrixFolder, cache);
        QDir(cache).removeRecursively();
    }
    return loaded ? catalogue.get() : nullptr;
}

std::vector<std::pair<int, int>> ValueRanges(const CDeviceWerte& version, int limit)
{
    // Keyed by start register: emplace keeps the first count seen for a start, and iteration then
    // yields the starts in ascending order. Values at (10,2) and then (10,10) give only (10,2).
    std::map<int, int> ranges;
    for (const CDeviceValue* value : version.Values()) {
        if (value->registerNumber >= 1 && value->registerCount >= 1 && value->registerCount <= CModbusMaster::kMaxBlockRegisters)
            ranges.emplace(value->registerNumber, value->registerCount);
    }
    std::vector<std::pair<int, int>> result;
    for (const auto& range : ranges) {
        if (int(result.size()) >= limit)
            break;
        result.push_back(range);
    }
    return result;
}

CModbusMaster::sMbBuffer* NewBuffer(const QByteArray& bytes, bool withEvent)
{
    CModbusMaster::sMbBuffer* buffer = CModbusMaster::sMbBuffer::Create(withEvent);
    // Copies at most sizeof data bytes, and the rest of data is left as Create made it.
    std::memcpy(buffer->data, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), sizeof buffer->data)));
    return buffer;
}
} // namespace ModbusTest
