// Reading the interval archive (744 records of 20 registers) of a simulated EVC through the
// device master's function 20 jobs, as the logs screen and "kalmeda-cli archive export" do.
//
//   archive_read_bench [rounds, default 2]
//
// Per transport: the time of a whole read, the longest gap between two progress reports (goal:
// at most one second) and the longest delay of a 10 ms timer on the reading thread (the window
// thread stays responsive). The limit the protocol rules set for the same requests: over TCP the
// master pauses 50 ms after every answer, so each request costs at least that; over RTU at 38400
// 8N1 each request and answer take their bytes' wire time plus two silent intervals of 1.75 ms.
// The master also runs one polling block of the device's monitor between two jobs, which the
// limit does not count: the figures show how far that and everything else lie above it.

#include "../support/SimulatedSite.h"

#include "devices/Device.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/ArchiveReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {
constexpr double kBitsPerByte = 10; // 8N1
constexpr int kBaud = 38400;
constexpr double kTcpPauseSeconds = 0.050;
constexpr double kRtuGapSeconds = 0.00175; // 3.5 characters, fixed above 19200 baud

struct sRead
{
    double seconds = 0;
    double longestProgressGap = 0;
    double longestTimerDelay = 0;
    int requests = 0;
    int registers = 0; // answered registers of all requests
    bool complete = false;
};

sRead ReadOnce(CDevice& device, const CArchiveCfg& archive)
{
    sRead result;
    CArchiveReader reader;
    bool finished = false;
    QElapsedTimer clock;
    qint64 lastProgress = 0;
    QObject::connect(&reader, &CArchiveReader::Progress, [&] {
        result.longestProgressGap = std::max(result.longestProgressGap, double(clock.elapsed() - lastProgress) / 1000);
        lastProgress = clock.elapsed();
    });
    QObject::connect(&reader, &CArchiveReader::Finished, [&](eArchiveReadEnd end) {
        finished = true;
        result.complete = end == eArchiveReadEnd::Complete;
    });
    QTimer probe;
    qint64 lastTick = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        result.longestTimerDelay = std::max(result.longestTimerDelay, double(clock.elapsed() - lastTick - 10) / 1000);
        lastTick = clock.elapsed();
    });
    clock.start();
    probe.start(10);
    if (!reader.Start(device.Master(), archive, device.Werte()))
        return result;
    RunUntil([&] { return finished; }, 600000);
    result.seconds = double(clock.elapsed()) / 1000;
    result.requests = reader.Requests();
    const int header = archive.headerCount;
    result.registers = header * reader.Data().HeaderLength() + reader.RecordsToRead() * reader.Data().DataLength();
    return result;
}

// The requests of a read: one header request, then the data records in requests of at most 100
// registers (a wrapped window is read in two runs; the count of requests comes from the read).
double TcpLimit(const sRead& read)
{
    return read.requests * kTcpPauseSeconds;
}

double RtuLimit(const sRead& read)
{
    // Function 20 request: address, function, byte count, 7 bytes of sub-request, CRC = 12 bytes.
    // Answer: address, function, length, sub-length, reference type, the registers, CRC.
    const double bytes = read.requests * (12.0 + 7.0) + 2.0 * read.registers;
    return bytes * kBitsPerByte / kBaud + read.requests * 2 * kRtuGapSeconds;
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!PrepareBenchmark(home, false))
        return 2;
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;
    QString error;
    CSimulatedSite simulated;
    if (!simulated.StartTcpAndRtu(binFolder, home.path(), kBaud, {}, &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    const CArchiveCfg* archive = simulated.Catalog().Archives().Find(QStringLiteral("IntervalArchive"));
    if (!archive) {
        Out() << "no interval archive in the description" << Qt::endl;
        return 1;
    }
    const char* names[] = {"TCP (loopback)", "RTU at 38400 8N1 (pty, line speed emulated)"};
    for (int device = 0; device < 2; ++device) {
        Out() << names[device] << '\n';
        for (int round = 0; round < rounds; ++round) {
            const sRead read = ReadOnce(*simulated.Site().Device(device), *archive);
            const double limit = device == 0 ? TcpLimit(read) : RtuLimit(read);
            Out() << QString::asprintf("  read %s in %.2f s, %d requests, %d registers; limit of the protocol rules %.2f s "
                                       "(%.0f %% above it); progress at least every %.2f s; timer delay at most %.0f ms\n",
                                       read.complete ? "complete" : "INCOMPLETE", read.seconds, read.requests, read.registers,
                                       limit, 100 * (read.seconds / limit - 1), read.longestProgressGap,
                                       read.longestTimerDelay * 1000);
            Out().flush();
        }
    }
    simulated.Close();
    return 0;
}
