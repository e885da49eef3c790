#pragma once

#include "support/TestEnvironment.h"

#include "devices/Device.h"
#include "devices/DeviceMonitor.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace TestEnv {
// Writes a device log of the given seconds from 2026-03-01 12:00 local time into a fresh folder:
// every continuous standard value the device records counts the seconds, registers are 0, and the
// device number is the given one when there is one. Returns the file's path.
inline QString WriteDeviceLog(const CDevice& device, int seconds, const QString& folder,
                              std::optional<quint32> deviceNumber = std::nullopt)
{
    QStringList macros{QStringLiteral("Time")};
    for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
        if (device.Monitor()->Value(index).active && CDeviceMonitor::Kind(index) == CDeviceMonitor::KIND_CONTINUOUS)
            macros.append(CDeviceMonitor::Macro(index));
    // Header, the macro line and an empty unit line.
    QString text = QStringLiteral("OrbiskDEVICE Log File V1 Count=%1\n\nignored\n").arg(seconds) + macros.join(u';')
                 + u'\n' + QString(macros.size() - 1, u';') + u'\n';
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), Qt::LocalTime);
    for (int second = 0; second < seconds; ++second) {
        QStringList fields{start.addSecs(second).toString(QStringLiteral("yyyy-M-d H:m:s"))};
        for (qsizetype column = 1; column < macros.size(); ++column)
            fields.append(deviceNumber && macros[column] == QStringLiteral("DeviceNumber") ? QString::number(*deviceNumber)
                          : macros[column].contains(QStringLiteral("Register"))              ? QStringLiteral("0")
                                                                                             : QString::number(second));
        text += fields.join(u';') + u'\n';
    }
    const QString path = NewFolder(folder) + QStringLiteral("/device.log.csv");
    WriteFile(path, text.toUtf8());
    return path;
}
} // namespace TestEnv
