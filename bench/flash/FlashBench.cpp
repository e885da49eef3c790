// Flashing the sample firmware image into varlix-sim over its emulated serial line (38400 baud,
// 8O1: 11 bits a character, line-speed emulation on), step by step, against the wire time of
// the frames the step sends and receives: what a perfect implementation would need on a real
// line. The erase step also waits for the device's own erase time (the simulator takes 300 ms).
//
//   flash_bench [runs, default 3]
//
// Before the measured runs a connect-only run puts the device into its boot loader, so that the
// connect step measures one exchange and not the device's restart.
#include "FlashTestSupport.h"

#include "flash/BootLoaderFrame.h"
#include "flash/FlashWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <cstdlib>

using namespace FlashTest;

namespace {
constexpr double kCharacterMicros = 1e6 * 11 / 38400;
constexpr int kEraseDeviceMs = 300; // the simulator's erase time
constexpr int kStepCount = FLASH_FINISHED;
const char* const kStepNames[kStepCount] = {"connect", "erase", "program", "verify", "make valid", "start"};

QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Characters on the line per step for one run without failures.
std::array<qint64, kStepCount> WireCharacters(const sFirmwareImage& image, const sBootDeviceInfo& info)
{
    constexpr qint64 kEmptyFrame = BootLoader::kFrameOverhead;
    constexpr qint64 kAck = 1;
    std::array<qint64, kStepCount> characters{};
    const qint64 processor = info.processor.size();
    const qint64 application = info.application.size();
    characters[FLASH_CONNECT] = kEmptyFrame + kEmptyFrame + 1 + 4 + 1 + processor + 1 + application + 16;
    characters[FLASH_ERASE] = kEmptyFrame + kAck + kEmptyFrame;
    for (uint32_t offset = 0;;) {
        uint32_t length = 0;
        offset = CFlashWorker::ProgramBlockAt(image, offset, &length);
        if (length == 0)
            break;
        characters[FLASH_PROGRAM] += kEmptyFrame + 4 + length + kAck;
        offset += length;
    }
    const qint64 verifyAnswer = kAck + kEmptyFrame + 3;
    const qint64 verifyBlocks = (image.Size() + BootLoader::kMaxVerifyBytes - 1) / BootLoader::kMaxVerifyBytes;
    characters[FLASH_VERIFY] = kEmptyFrame + verifyAnswer + verifyBlocks * (kEmptyFrame + 8 + verifyAnswer);
    characters[FLASH_MAKE_VALID] = kEmptyFrame + kAck;
    characters[FLASH_START] = kEmptyFrame + kAck;
    return characters;
}

// Step durations from the step starts and the end of the run.
std::array<double, kStepCount> StepMs(const sFlashEvents& events)
{
    std::array<double, kStepCount> ms{};
    for (qsizetype i = 0; i < events.steps.size(); ++i) {
        const qint64 end = i + 1 < events.steps.size() ? events.stepStartMs[i + 1] : events.finishedMs;
        ms[size_t(events.steps[i])] = double(end - events.stepStartMs[i]);
    }
    return ms;
}
} // namespace

int main(int argc, char** argv)
{
    // The simulator's folders go to a private home, removed at the end.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    sFirmwareImage image;
    if (SRecord::LoadFile(SampleImagePath(), image) != eSRecordError::None) {
        Out() << "cannot load " << SampleImagePath() << '\n';
        return 1;
    }
    CSimulatedLine line;
    if (!line.Start(QStringLiteral("linespeed=on")))
        return 1;

    const auto run = [&line](sFlashJob job) {
        job.portPath = line.Path();
        CFlashWorker worker;
        CFlashRecorder recorder(worker);
        worker.Start(std::move(job));
        recorder.WaitFinished(600000);
        return recorder.events;
    };
    const sFlashEvents warmUp = run(sFlashJob{});
    if (warmUp.outcome != eFlashOutcome::Completed || !warmUp.info) {
        Out() << "the simulator's boot loader did not answer\n";
        return 1;
    }
    const std::array<qint64, kStepCount> characters = WireCharacters(image, *warmUp.info);

    Out() << "Flashing " << image.Size() << " bytes at 0x" << QString::number(image.start, 16)
          << " over the emulated line (38400 8O1, " << QString::number(kCharacterMicros, 'f', 1) << " us a character), "
          << runs << " runs\n\n";
    std::array<double, kStepCount> total{};
    for (int i = 0; i < runs; ++i) {
        sFlashJob job;
        job.image = image;
        job.steps = FlashStepBit(FLASH_ERASE) | FlashStepBit(FLASH_PROGRAM) | FlashStepBit(FLASH_VERIFY)
                  | FlashStepBit(FLASH_MAKE_VALID) | FlashStepBit(FLASH_START);
        const sFlashEvents events = run(job);
        if (events.outcome != eFlashOutcome::Completed || !events.answerFailures.isEmpty()) {
            Out() << "run " << i + 1 << " did not complete cleanly (" << events.answerFailures.size() << " failed answers)\n";
            return 1;
        }
        const std::array<double, kStepCount> ms = StepMs(events);
        for (int step = 0; step < kStepCount; ++step)
            total[size_t(step)] += ms[size_t(step)];
        // The started application leaves the boot loader; the next run's connect enters it again.
        if (i + 1 < runs)
            run(sFlashJob{});
    }

    Out() << QStringLiteral("%1 %2 %3 %4 %5\n")
                 .arg(QStringLiteral("step"), -12)
                 .arg(QStringLiteral("measured ms"), 12)
                 .arg(QStringLiteral("wire ms"), 10)
                 .arg(QStringLiteral("device ms"), 10)
                 .arg(QStringLiteral("over wire+device"), 17);
    double measuredSum = 0;
    double referenceSum = 0;
    for (int step = 0; step < kStepCount; ++step) {
        const double measured = total[size_t(step)] / runs;
        const double wire = double(characters[size_t(step)]) * kCharacterMicros / 1000.0;
        const double device = step == FLASH_ERASE ? kEraseDeviceMs : 0.0;
        const double reference = wire + device;
        measuredSum += measured;
        referenceSum += reference;
        Out() << QStringLiteral("%1 %2 %3 %4 %5\n")
                     .arg(QString::fromLatin1(kStepNames[step]), -12)
                     .arg(measured, 12, 'f', 1)
                     .arg(wire, 10, 'f', 1)
                     .arg(device, 10, 'f', 0)
                     .arg(QStringLiteral("%1 %").arg(100.0 * (measured - reference) / reference, 0, 'f', 1), 17);
    }
    Out() << QStringLiteral("%1 %2 %3\n")
                 .arg(QStringLiteral("whole run"), -12)
                 .arg(measuredSum, 12, 'f', 1)
                 .arg(QStringLiteral("%1 %").arg(100.0 * (measuredSum - referenceSum) / referenceSum, 0, 'f', 1), 39);
    return 0;
}
