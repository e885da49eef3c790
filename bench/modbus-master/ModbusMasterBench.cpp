// Polling throughput of the Modbus master against varlix-sim, with mbpoll on the same
// registers as the reference a user would otherwise pick, and the CPU time of masters.
//
//   modbus_master_bench [seconds per measurement, default 4]
//
// TCP: registers per second with 10, 100 and 1000 registered values, against the limit the
// protocol rules set (one block of at most 100 registers per request and a 50 ms pause after
// each answer: at most 2000 registers a second, and blocks x 50 ms per cycle for the layout at
// hand). RTU on the simulator's ptys with line-speed emulation at 38400 and 9600 8N1: cycle time
// against the wire time of the same requests and answers. CPU: an idle master (connected, nothing
// registered) and 20 masters polling 100 values each.
#include "MasterTestSupport.h"
#include "ModbusPeer.h"
#include "SimulatorRun.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <memory>
#include <set>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <thread>

using namespace ModbusTest;
using namespace std::chrono_literals;

namespace {
using Ranges = std::vector<std::pair<int, int>>;

// One stream on standard output serves every report of this program. Being static, it stays alive
// across calls, and the code flushes it itself after each group so results appear while later
// measurements still run.
QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The RTU lines in order: entry i becomes the simulator's link evc<i> and the port COM<4+i> in the
// map file, and the RTU loop in main uses the same index for both.
constexpr int kBaudRates[] = {38400, 9600};
// At 38400 baud one byte takes 10 / 38400 s, about 0.26 ms.
constexpr double kBitsPerByte = 10; // 8N1: start, 8 data, stop
// The pause required after each TCP answer. With at most 100 registers per request it caps a
// master at 100 / 0.05 = 2000 registers a second.
constexpr double kTcpPauseSeconds = 0.05;

// N values of the version; beyond its values, N single registers of the space it serves
// (each value's registers and its memory area up to the block end register).
Ranges Registrations(const CDeviceWerte& version, int n, QString* kind)
{
    // If the version has at least n values, the ranges of ValueRanges are used as they are;
    // otherwise the code falls back to single registers below.
    const Ranges values = ValueRanges(version, n);
    if (int(values.size()) >= n) {
        *kind = QStringLiteral("matrix values");
        return values;
    }
    // A std::set, so that registers shared by several values count once and come out in ascending
    // order.
    std::set<int> served;
    for (const CDeviceValue* value : version.Values()) {
        // Values without a register number (below 1) serve nothing and are skipped.
        if (value->registerNumber < 1)
            continue;
        // The range ends at the later of the value's own last register and its block end register.
        // For example, a value at 200 with 2 registers and block end 205 adds registers 200 to
        // 205.
        const int end = std::max(value->registerNumber + value->registerCount - 1, int(value->blockEndRegister));
        for (int r = value->registerNumber; r <= end; ++r)
            served.insert(r);
    }
    Ranges singles;
    for (int r : served) {
        // Stops after n registers. If the space holds fewer, the result is shorter than asked, and
        // main prints the count actually used.
        if (int(singles.size()) >= n)
            break;
        singles.emplace_back(r, 1);
    }
    *kind = QStringLiteral("single registers (the matrix has %1 values)").arg(ValueRanges(version, 100000).size());
    return singles;
}

// The blocks of one polling cycle for these registrations.
Ranges Blocks(const CDeviceWerte& version, const Ranges& ranges)
{
    // A throwaway device that carries the version's block ends and is never started here. Its
    // master only plans, so the blocks come out as the measured master builds them from the same
    // ranges.
    CTestDevice device;
    device.UseBlockEnds(version);
    // The handle holds the registrations and stays in scope while the blocks are built, because
    // the master plans from what is registered.
    CMbId handle;
    for (const auto& [start, count] : ranges)
        handle.Add(device, start, count);
    Ranges blocks;
    CModbusMaster::sReadBlock block;
    // Blocks are requested until one comes back with a count of 0, which ends the cycle. Each pair
    // is the start register and count of one request.
    for (device.Master().BuildNextBlock(block); block.count; device.Master().BuildNextBlock(block))
        blocks.emplace_back(block.start, block.count);
    return blocks;
}

// Counted from the blocks rather than the ranges, so it is the number of registers the requests
// actually fetch.
int RegisterSum(const Ranges& blocks)
{
    int sum = 0;
    for (const auto& block : blocks)
        sum += block.second;
    return sum;
}

double WireSeconds(const Ranges& blocks, int baud)
{
    double bytes = 0;
    // The request is 8 bytes: address, function, start (2), count (2) and CRC (2). The answer is
    // address, function, byte count and CRC (5) plus 2 bytes per register. For a block of 100
    // registers: 213 bytes, 2130 bits, 55.5 ms at 38400 and 221.9 ms at 9600.
    for (const auto& block : blocks)
        bytes += 8 + 5 + 2 * block.second; // request and answer with CRC
    return bytes * kBitsPerByte / baud;
}

// The silent interval of 3.5 characters that must precede every RTU frame (fixed at 1.75 ms
// above 19200 baud); a request and its answer need two of them.
double FrameGapSeconds(int baud)
{
    // At 9600: 3.5 × 10 / 9600 = 3.65 ms. At 38400 the fixed 1.75 ms applies instead of 0.91 ms.
    return baud > 19200 ? 0.00175 : 3.5 * kBitsPerByte / baud;
}

// A stop ends the master's exchange under way at once, and the answer still on its way stays in
// the line's input; mbpoll would take it for its own answer. Let it arrive, then drop it.
void DrainLine(const QString& path)
{
    // The 300 ms give the late answer time to reach the input before it is discarded.
    std::this_thread::sleep_for(300ms);
    // O_NOCTTY keeps the pty from becoming the controlling terminal, and O_NONBLOCK keeps the open
    // from blocking. If the open fails, nothing is drained and mbpoll runs anyway.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    // TCIFLUSH discards only data received and not yet read; pending output is untouched.
    tcflush(fd, TCIFLUSH);
    ::close(fd);
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds user and system time over all threads of this process. For example, 1 s + 0 s plus
    // 500000 µs + 250000 µs gives 1.75 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the master, waits for its connection to be confirmed, then measures the cycle time
// (seconds; 0 when no cycle completed).
double MeasureCycle(CTestDevice& device, const CDeviceWerte& version, const Ranges& ranges, double seconds)
{
    // Block ends first, then the registrations, then Start: the same order as Blocks, so this
    // master builds the blocks that main prints for it.
    device.UseBlockEnds(version);
    CMbId handle;
    for (const auto& [start, count] : ranges)
        handle.Add(device, start, count);
    CModbusMaster& master = device.Master();
    master.Start();
    // Two completed cycles with no error state mean the link answers and polling runs in its
    // steady rhythm.
    WaitUntil([&] { return !master.ErrorState() && master.CompletedCycles() >= 2; }, 30s);
    // Whole cycles only: the measurement starts and ends at a cycle's end.
    auto waitForCycleEnd = [&master] {
        // The target is the next count, so the lambda returns just after one more cycle completes,
        // checking every millisecond.
        const uint64_t target = master.CompletedCycles() + 1;
        while (master.CompletedCycles() < target)
            std::this_thread::sleep_for(1ms);
    };
    waitForCycleEnd();
    const uint64_t firstCycles = master.CompletedCycles();
    QElapsedTimer timer;
    timer.start();
    // Sleeps the requested time. The wait that follows extends it to the next cycle end, so the
    // elapsed time covers whole cycles only, to within the 1 ms checking step.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    waitForCycleEnd();
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    const uint64_t cycles = master.CompletedCycles() - firstCycles;
    master.Stop();
    // For example, 4.02 s over 67 cycles gives 60 ms per cycle.
    return cycles ? elapsed / double(cycles) : 0;
}

// One cycle of the same blocks read by mbpoll, one call per block, as a script would do it;
// the seconds per cycle (mean of three), 0 when mbpoll is missing or fails.
double MbpollCycle(const QStringList& linkArguments, const Ranges& blocks)
{
    const QString program = QStringLiteral("/usr/bin/mbpoll");
    // Without mbpoll at this path the result is 0, and main prints no mbpoll line.
    if (!QFileInfo::exists(program))
        return 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 3; ++round) {
        for (const auto& [start, count] : blocks) {
            QProcess mbpoll;
            QStringList arguments = linkArguments;
            // The options go before the last argument, the host or device that the link arguments
            // end with: -r gives the start register and -c the count.
            arguments.insert(arguments.size() - 1, QStringLiteral("-r"));
            arguments.insert(arguments.size() - 1, QString::number(start));
            arguments.insert(arguments.size() - 1, QStringLiteral("-c"));
            arguments.insert(arguments.size() - 1, QString::number(count));
            mbpoll.start(program, arguments);
            // A call that takes over 10 s or exits non-zero ends the whole measurement. Its
            // command and standard error are printed, and the result is 0.
            if (!mbpoll.waitForFinished(10000) || mbpoll.exitCode() != 0) {
                Out() << "    mbpoll failed: " << arguments.join(u' ') << ": " << mbpoll.readAllStandardError().trimmed() << "\n";
                return 0;
            }
        }
    }
    // Process start-up counts in, as it would for a script. For example, three rounds of 10 blocks
    // taking 1.5 s in all give 0.5 s per cycle.
    return double(timer.nsecsElapsed()) / 1e9 / 3;
}

// mbpoll polling one block continuously at its fastest rate (10 ms); requests per second.
double MbpollContinuous(const QStringList& linkArguments, const std::pair<int, int>& block, double seconds, const QString& folder)
{
    // Its output goes to a file: a pipe nobody reads would hold it up.
    const QString outputFile = folder + QStringLiteral("/mbpoll.out");
    QProcess mbpoll;
    mbpoll.setStandardOutputFile(outputFile);
    QStringList arguments = linkArguments;
    // Dropping -1 (one poll only) makes mbpoll poll until it is terminated; -l 10 sets its 10 ms
    // pause between polls.
    arguments.removeAll(QStringLiteral("-1"));
    arguments.insert(arguments.size() - 1, QStringLiteral("-l"));
    arguments.insert(arguments.size() - 1, QStringLiteral("10"));
    arguments.insert(arguments.size() - 1, QStringLiteral("-r"));
    arguments.insert(arguments.size() - 1, QString::number(block.first));
    arguments.insert(arguments.size() - 1, QStringLiteral("-c"));
    arguments.insert(arguments.size() - 1, QString::number(block.second));
    mbpoll.start(QStringLiteral("/usr/bin/mbpoll"), arguments);
    if (!mbpoll.waitForStarted(5000))
        return 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // terminate sends SIGTERM; the wait then gives mbpoll up to 5 s to end before the file is
    // read.
    mbpoll.terminate();
    mbpoll.waitForFinished(5000);
    QFile file(outputFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray output = file.readAll();
    // Each poll prints the block's first register as "[start]:" at the start of a line, so
    // counting that marker counts answered requests. For example, 380 markers in 4 s give 95
    // requests a second.
    const QByteArray marker = "\n[" + QByteArray::number(block.first) + "]:";
    return double(output.count(marker)) / seconds;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // A measurement lasts at least 0.5 s. An argument that is not a number reads as 0 and so also
    // gives 0.5 s.
    const double seconds = argc > 1 ? std::max(0.5, QString::fromLocal8Bit(argv[1]).toDouble()) : 4.0;
    const QString binFolder = QCoreApplication::applicationDirPath();
    const QString simulatorProgram = binFolder + QStringLiteral("/varlix-sim");
    const CMatrixCatalog* catalogue = InstalledCatalogue(QDir::cleanPath(binFolder + QStringLiteral("/../share/kalmeda/dmx")));
    if (!catalogue) {
        Out() << "cannot load the installed matrix data\n";
        return 1;
    }
    const CDeviceWerte& version = *catalogue->NewestVersion();
    QTemporaryDir folder;
    // One simulated line per baud rate: COM4, COM5, ...
    const QString mapFile = folder.path() + QStringLiteral("/comports.map");
    // Spec 1 is the TCP device at address 1. The RTU devices that follow use address 2, which the
    // RTU masters and mbpoll below are set to.
    QStringList devices{QStringLiteral("tcp=0,addr=1")};
    QString mapText;
    for (size_t i = 0; i < std::size(kBaudRates); ++i) {
        const QString link = folder.path() + QStringLiteral("/evc%1").arg(i);
        devices.append(QStringLiteral("rtu=%1,addr=2,baud=%2,linespeed=on").arg(link).arg(kBaudRates[i]));
        // The loop yields COM4 and COM5. Every CTestDevice gets the map file, so that UseSerial
        // with these names reaches the simulator's ptys.
        mapText += QStringLiteral("COM%1=%2\n").arg(4 + i).arg(link);
    }
    QFile map(mapFile);
    // A map that cannot be written ends the program with 1 and no message.
    if (!map.open(QIODevice::WriteOnly) || map.write(mapText.toUtf8()) <= 0)
        return 1;
    map.close();

    CSimulatorRun simulator;
    QString error;
    if (!simulator.Start(simulatorProgram, devices, folder.path(), {}, &error)) {
        Out() << error << "\n";
        return 1;
    }
    // TcpPort(1) is the port of the first spec, the TCP device.
    const int port = simulator.TcpPort(1);
    // The list ends with the host, the slot the register options are inserted before; -1 asks for
    // a single poll.
    const QStringList tcpArguments{QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-p"), QString::number(port),
                                   QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("127.0.0.1")};

    Out() << "Modbus master against varlix-sim, matrix version " << version.VersionNumber() << ", " << seconds
          << " s per measurement\n\n";
    Out() << "TCP on loopback (limit: 100 registers per request, 50 ms pause after each answer = 2000 registers/s)\n";
    for (int n : {10, 100, 1000}) {
        QString kind;
        const Ranges ranges = Registrations(version, n, &kind);
        const Ranges blocks = Blocks(version, ranges);
        const int registers = RegisterSum(blocks);
        // A fresh device for each size, so no registration carries over from the previous size.
        CTestDevice device(QStringLiteral("bench tcp"), mapFile);
        device.UseTcp(port);
        const double cycle = MeasureCycle(device, version, ranges, seconds);
        const double perSecond = cycle > 0 ? registers / cycle : 0;
        // The best this block layout allows. For example, 1000 registers in 10 blocks give 1000 /
        // (10 × 0.05) = 2000 registers a second, and 40 registers in one block give 800.
        const double layoutLimit = registers / (double(blocks.size()) * kTcpPauseSeconds);
        Out() << QString::asprintf("  %4d ranges (%s): %zu blocks, %d registers per cycle\n", int(ranges.size()),
                                   kind.toUtf8().constData(), blocks.size(), registers);
        Out() << QString::asprintf("    master: cycle %.1f ms, %.0f registers/s, %.1f requests/s; limit for this layout %.0f registers/s "
                                   "(%.1f %%), protocol limit 2000 registers/s (%.1f %%)\n",
                                   cycle * 1000, perSecond, blocks.size() / cycle, layoutLimit,
                                   100 * perSecond / layoutLimit, 100 * perSecond / 2000);
        const double mbpoll = MbpollCycle(tcpArguments, blocks);
        if (mbpoll > 0)
            Out() << QString::asprintf("    mbpoll, one call per block: cycle %.1f ms, %.0f registers/s\n", mbpoll * 1000, registers / mbpoll);
        Out().flush();
    }
    {
        // The simulator serves fewer than 1000 registers; a peer that serves all of them
        // takes 1000 adjacent one-register values.
        CModbusPeer peer;
        Ranges ranges;
        // Registers 1001 to 2000, each a range of one register; the peer answers all of them.
        for (int i = 0; i < 1000; ++i)
            ranges.emplace_back(1001 + i, 1);
        // Still planned with the version's block ends, as MeasureCycle does below.
        const Ranges blocks = Blocks(version, ranges);
        CTestDevice device(QStringLiteral("bench peer"), mapFile);
        device.UseTcp(peer.ServeTcp());
        const double cycle = MeasureCycle(device, version, ranges, seconds);
        const int registers = RegisterSum(blocks);
        Out() << QString::asprintf("  1000 ranges of one register on the test's own peer: %zu blocks, %d registers per cycle\n",
                                   blocks.size(), registers);
        Out() << QString::asprintf("    master: cycle %.1f ms, %.0f registers/s, %.1f requests/s; protocol limit 2000 registers/s (%.1f %%)\n",
                                   cycle * 1000, registers / cycle, blocks.size() / cycle, 100 * registers / cycle / 2000);
        // The peer's port is read back from the master settings that UseTcp set.
        const double mbpoll = MbpollCycle({QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-p"), QString::number(device.Master().Settings().ipPort),
                                           QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("127.0.0.1")},
                                          blocks);
        if (mbpoll > 0)
            Out() << QString::asprintf("    mbpoll, one call per block: cycle %.1f ms, %.0f registers/s\n", mbpoll * 1000, registers / mbpoll);
    }
    {
        QString kind;
        const Ranges blocks = Blocks(version, Registrations(version, 1000, &kind));
        // The block with the most registers; if several are equal, the first of them is taken.
        const auto largest = *std::max_element(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        const double rate = MbpollContinuous(tcpArguments, largest, seconds, folder.path());
        Out() << QString::asprintf("  mbpoll polling one block of %d registers at its fastest rate (-l 10): %.1f requests/s, %.0f registers/s\n",
                                   largest.second, rate, rate * largest.second);
    }

    for (size_t line = 0; line < std::size(kBaudRates); ++line) {
        const int baud = kBaudRates[line];
        // COM4 + line and the link evc<line> are the same pty, the one the simulator's spec for
        // this baud rate created.
        const QString port = QStringLiteral("COM%1").arg(4 + line);
        const QStringList rtuArguments{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QString::number(baud),
                                       QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("2"),
                                       QStringLiteral("-1"), folder.path() + QStringLiteral("/evc%1").arg(line)};
        Out() << "\nRTU on the simulator's pty, line speed emulated at " << baud << " 8N1\n";
        for (int n : {10, 100, 1000}) {
            QString kind;
            const Ranges ranges = Registrations(version, n, &kind);
            const Ranges blocks = Blocks(version, ranges);
            CTestDevice device(QStringLiteral("bench rtu"), mapFile);
            device.UseSerial(port);
            sModbusSettings settings = device.Master().Settings();
            // Address 2 and the line's baud rate match the simulator's spec; the other settings
            // stay as UseSerial left them.
            settings.address = 2;
            settings.serial.baudRate = baud;
            device.Master().SetSettings(settings);
            const double cycle = MeasureCycle(device, version, ranges, seconds);
            const double wire = WireSeconds(blocks, baud);
            // Two frame gaps per block, one before the request and one before the answer. For
            // example, 10 blocks at 9600 add 10 × 2 × 3.65 = 72.9 ms.
            const double withGaps = wire + double(blocks.size()) * 2 * FrameGapSeconds(baud);
            Out() << QString::asprintf("  %4d ranges (%s): %zu blocks, %d registers per cycle\n", int(ranges.size()),
                                       kind.toUtf8().constData(), blocks.size(), RegisterSum(blocks));
            Out() << QString::asprintf("    master: cycle %.1f ms; wire time %.1f ms (%.1f %% above it); with the 3.5-character "
                                       "frame gaps %.1f ms (%.1f %% above it)\n",
                                       cycle * 1000, wire * 1000, 100 * (cycle / wire - 1), withGaps * 1000, 100 * (cycle / withGaps - 1));
            // The last RTU argument is the pty path, emptied here of the answer to the stopped
            // master's last request.
            DrainLine(rtuArguments.last());
            const double mbpoll = MbpollCycle(rtuArguments, blocks);
            if (mbpoll > 0)
                Out() << QString::asprintf("    mbpoll, one call per block: cycle %.1f ms (%.1f %% above the wire time); master/mbpoll %.2f\n",
                                           mbpoll * 1000, 100 * (mbpoll / wire - 1), cycle / mbpoll);
            Out().flush();
        }
    }

    Out() << "\nCPU time (user + system of this process, " << seconds << " s)\n";
    {
        // Nothing is registered, so the passes show how often the master runs with nothing to
        // read.
        CTestDevice device(QStringLiteral("bench idle"), mapFile);
        device.UseTcp(port);
        device.Master().Start();
        WaitUntil([&] { return device.Master().CompletedCycles() >= 2; }, 10s);
        // Only this process's CPU time is measured.
        const double before = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double used = CpuSeconds() - before;
        // Passes are counted from Start, not only within the measured window.
        const uint64_t cycles = device.Master().CompletedCycles();
        device.Master().Stop();
        Out() << QString::asprintf("  idle master (connected, nothing registered): %.2f ms CPU per second (%.3f %%), %llu passes\n",
                                   1000 * used / seconds, 100 * used / seconds, static_cast<unsigned long long>(cycles));
    }
    {
        QStringList devices;
        for (int i = 0; i < 20; ++i)
            devices << QStringLiteral("tcp=0,addr=1");
        // The second simulator serves 20 TCP devices at address 1 from its own folder below the
        // temporary one.
        const QString manyFolder = folder.path() + QStringLiteral("/many");
        QDir().mkpath(manyFolder);
        CSimulatorRun many;
        if (!many.Start(simulatorProgram, devices, manyFolder, {}, &error)) {
            Out() << error << "\n";
            return 1;
        }
        QString kind;
        const Ranges ranges = Registrations(version, 100, &kind);
        std::vector<std::unique_ptr<CTestDevice>> masters;
        std::vector<std::unique_ptr<CMbId>> handles;
        for (int i = 0; i < 20; ++i) {
            masters.push_back(std::make_unique<CTestDevice>(QStringLiteral("bench %1").arg(i), mapFile));
            // Master i talks to device i + 1 of the second simulator.
            masters.back()->UseTcp(many.TcpPort(i + 1));
            masters.back()->UseBlockEnds(version);
            // Each handle stays in this vector, so its registrations last through the measurement.
            handles.push_back(std::make_unique<CMbId>());
            for (const auto& [start, count] : ranges)
                handles.back()->Add(*masters.back(), start, count);
            masters.back()->Master().Start();
        }
        // Waits only until no master is in an error state; completed cycles are not required here.
        WaitUntil([&] { return std::all_of(masters.begin(), masters.end(), [](const auto& m) { return !m->Master().ErrorState(); }); }, 30s);
        uint64_t cycles = 0;
        for (const auto& m : masters)
            cycles -= m->Master().CompletedCycles();
        const double before = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double used = CpuSeconds() - before;
        for (const auto& m : masters)
            cycles += m->Master().CompletedCycles();
        // The handles are released while their masters still exist, and only then are the masters
        // stopped.
        handles.clear();
        for (const auto& m : masters)
            m->Master().Stop();
        Out() << QString::asprintf("  20 masters polling 100 values each: %.1f ms CPU per second (%.2f %% of one core), %.0f cycles/s in all\n",
                                   1000 * used / seconds, 100 * used / seconds, double(cycles) / seconds);
    }
    Out().flush();
    return 0;
}
