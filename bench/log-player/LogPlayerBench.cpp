// Loading a device log of 24 hours (86,400 lines, the sixteen standard values) into the log
// player's data, as opening the player does.
//
//   log_player_bench [rounds, default 3]
//
// Prints the file size, the time of each load and the memory the loaded data hold (resident
// set after the load minus before it) and the peak of the process during the loads, each as a
// multiple of the file size (goal: load under 1 s, memory under 3 times the file size).

#include "devices/DeviceMonitor.h"
#include "recording/LogData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {
constexpr int kLines = 86400;

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 StatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool WriteLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "OrbiskDEVICE Log File V1 Count=" << kLines << "\n1;MatrixVersion;Matrixversion;-\n\nbench\nTime";
    for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
        out << ';' << CDeviceMonitor::Macro(index);
    out << '\n';
    for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
        out << ';';
    out << '\n';
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime);
    for (int line = 0; line < kLines; ++line) {
        out << start.addSecs(line).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index)
            out << ';' << QString::number(1000.0 + index * 3.25 + (line % 600) * 0.125, 'f', 3);
        out << '\n';
    }
    return out.status() == QTextStream::Ok;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/day.log.csv");
    if (!folder.isValid() || !WriteLog(path)) {
        std::fprintf(stderr, "cannot write the log file\n");
        return 1;
    }
    const double fileKb = double(QFile(path).size()) / 1024.0;
    std::printf("log file: %d lines of %d values, %.0f kB\n", kLines, CDeviceMonitor::kStandardValueCount, fileKb);

    CLogData::ActiveValues active{};
    active.fill(true);
    for (int round = 1; round <= rounds; ++round) {
        const qint64 before = StatusKb("VmRSS");
        QElapsedTimer clock;
        clock.start();
        CLogData data;
        QString message;
        const bool loaded = data.Load(path, active, &message);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const qint64 held = StatusKb("VmRSS") - before;
        if (!loaded) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(message));
            return 1;
        }
        std::printf("round %d: %.1f ms, %d samples per value, data held %lld kB (%.2f x file)\n", round, ms,
                    data.Span(), held, double(held) / fileKb);
    }
    const qint64 peak = StatusKb("VmHWM");
    std::printf("process peak resident %lld kB (%.2f x file, including the program itself)\n", peak,
                double(peak) / fileKb);
    return 0;
}
