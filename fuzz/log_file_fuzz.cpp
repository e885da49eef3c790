// Fuzzes the log player's reader of device log files (".log.csv") for a device on which every
// continuous standard value is active, and moves the play position through the span.

#include "FuzzSupport.h"
#include "devices/DeviceMonitor.h"
#include "recording/LogData.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SilenceUserPrompt();
    CLogData::ActiveValues active{};
    for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
        active[size_t(index)] = CDeviceMonitor::Kind(index) == CDeviceMonitor::KIND_CONTINUOUS;
    CLogData log;
    QString message;
    if (!log.Read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("fuzz.log.csv"),
                  active, &message))
        return 0;
    // Both ends, just outside them and a few seconds between.
    const qint64 step = std::max<qint64>(1, log.Span() / 8);
    for (qint64 time = log.First() - 1; time <= log.Last() + step; time += step) {
        log.SetPosition(time);
        for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
            log.LatestSample(index);
    }
    return 0;
}
