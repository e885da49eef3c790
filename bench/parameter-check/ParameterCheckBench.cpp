// The parameter check of one simulated EVC with all its parameters, over TCP and over RTU at
// 38400 8N1 with the simulator's line-speed emulation.
//
//   parameter_check_bench [checks per device, default 3]
//
// A check reads every parameter once while the device's monitor goes on polling; the reads it
// cannot do faster than one full polling cycle of the device's registered ranges (the master's
// blocks of at most 100 registers, as it builds them with the check's ranges added). The limit the
// protocol rules set for those reads: over TCP a 50 ms pause after each answer, so blocks x 50 ms;
// over RTU the wire time of the requests and answers plus the 3.5-character gap before each frame.
// Printed: the check (start to result, files and comparison included) and its read step alone.
#include "../support/SimulatedSite.h"

#include "base/Folders.h"
#include "devices/Device.h"
#include "matrix/DeviceWerte.h"
#include "modbus/ModbusMaster.h"
#include "protocols/ConfigFile.h"
#include "protocols/ParameterCheck.h"
#include "protocols/ParameterReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <vector>

namespace {
constexpr int kBaud = 38400;
constexpr double kBitsPerByte = 10; // 8N1
constexpr double kTcpPauseSeconds = 0.05;

struct sCycle
{
    int blocks = 0;
    int registers = 0;
    double wireBytes = 0;
};

// The master's blocks for everything registered now, one full cycle.
sCycle Cycle(CModbusMaster& master)
{
    sCycle cycle;
    CModbusMaster::sReadBlock block;
    for (master.BuildNextBlock(block); block.count > 0; master.BuildNextBlock(block)) {
        ++cycle.blocks;
        cycle.registers += block.count;
        cycle.wireBytes += 8 + 5 + 2 * block.count; // request and answer with CRC
    }
    return cycle;
}

double LimitSeconds(const sCycle& cycle, bool tcp)
{
    if (tcp)
        return cycle.blocks * kTcpPauseSeconds;
    const double gap = 0.00175; // 3.5 characters, fixed above 19200 baud; two per exchange
    return cycle.wireBytes * kBitsPerByte / kBaud + cycle.blocks * 2 * gap;
}

void Measure(CDevice& device, bool tcp, int runs)
{
    // The reference: the device as it is now. Its reader lets its ranges go before the
    // measurements, so that each of them starts with unread ranges.
    sCycle cycle;
    int parameters = 0;
    {
        CParameterReader first(device);
        first.Start();
        cycle = Cycle(device.Master());
        parameters = first.ValueCount();
        RunUntil([&] { return first.State() != CParameterReader::eState::Running; }, 60000);
        QString message;
        if (first.State() != CParameterReader::eState::Finished
            || !WriteConfigFile(CParameterCheck::ReferencePath(device), device.ConversionDevice(), first.Result({}),
                                device.Werte()->VersionNumber(), {}, &message)) {
            Out() << device.Name() << ": the reference could not be made " << message << Qt::endl;
            return;
        }
    }
    const double limit = LimitSeconds(cycle, tcp);
    Out() << QString::asprintf("%s: %d parameters; one polling cycle with them: %d blocks, %d registers; limit %.1f ms\n",
                               tcp ? "TCP" : "RTU 38400 8N1", parameters, cycle.blocks, cycle.registers, limit * 1000);

    std::vector<double> reads;
    for (int run = 0; run < runs; ++run) {
        CParameterReader reader(device);
        QElapsedTimer timer;
        timer.start();
        reader.Start();
        RunUntil([&] { return reader.State() != CParameterReader::eState::Running; }, 60000);
        reads.push_back(timer.elapsed() / 1000.0);
    }
    std::vector<double> checks;
    QString result;
    CParameterCheck& check = CParameterCheck::For(device);
    // Its end wakes the event loop, as it does the status display's.
    QObject::connect(&check, &CParameterCheck::StatusChanged, &check, [] {});
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        check.Start();
        RunUntil([&] { return !check.IsRunning(); }, 60000);
        checks.push_back(timer.elapsed() / 1000.0);
        result = CParameterCheck::ShortText(check.Status());
    }
    const sStats read = Stats(reads);
    const sStats whole = Stats(checks);
    Out() << QString::asprintf("    read step: median %.1f ms, max %.1f ms (%+.0f %% against the limit)\n", read.median * 1000,
                               read.max * 1000, 100 * (read.median / limit - 1));
    Out() << QString::asprintf("    whole check: median %.1f ms, max %.1f ms (%+.0f %% against the limit); result: %s\n",
                               whole.median * 1000, whole.max * 1000, 100 * (whole.median / limit - 1), qPrintable(result));
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!PrepareBenchmark(home, false))
        return 2;
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;
    QString error;
    CSimulatedSite simulated;
    if (!simulated.StartTcpAndRtu(binFolder, home.path(), kBaud, QStringLiteral("visibility=30"), &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    QDir().mkpath(CFolders::Instance().MatrixFolder());
    CSite& site = simulated.Site();
    for (int index = 0; index < site.DeviceCount(); ++index) {
        CDevice& device = *site.Device(index);
        if (!RunUntil([&] { return device.IsOnline(); }, 15000)) {
            Out() << device.Name() << " was not identified" << Qt::endl;
            continue;
        }
        Measure(device, device.IsTcp(), runs);
    }
    simulated.Close();
    return 0;
}
