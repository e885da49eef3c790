/*
 * Drives CFlashWorker against simulated boot loader lines and a pty-backed loader, and checks the
 * events a CFlashRecorder collects from each run. Each test builds a job from a port path, an
 * image and a bit set of steps, starts the worker, then waits on the recorder either for the run
 * to finish or for a chosen event before calling Stop. The recorded outcome, the steps entered,
 * the (step, attempt) failure pairs, the loader info and the progress lists are compared with what
 * the simulated device reports in its status text. CForeignLoader answers only connect requests,
 * so a worker on it never gets past connecting.
 */
#include "FlashTestSupport.h"

#include "flash/FlashWorker.h"
#include "modbus/SerialPort.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace FlashTest;

namespace {
// Every step a job can select; FLASH_CONNECT has no bit here, yet in every test the recorded steps
// begin with it, so connecting happens whatever is selected.
constexpr unsigned kAllSteps = FlashStepBit(FLASH_ERASE) | FlashStepBit(FLASH_PROGRAM) | FlashStepBit(FLASH_VERIFY)
                             | FlashStepBit(FLASH_MAKE_VALID) | FlashStepBit(FLASH_START);

// Selects all steps by default; an empty image is accepted here, and Start decides whether the
// chosen steps need one.
sFlashJob Job(const QString& port, sFirmwareImage image, unsigned steps = kAllSteps)
{
    sFlashJob job;
    job.portPath = port;
    job.image = std::move(image);
    job.steps = steps;
    return job;
}

// A load error only marks the test failed through EXPECT; the possibly empty image is still
// returned and the test goes on.
sFirmwareImage SampleImage()
{
    sFirmwareImage image;
    EXPECT_EQ(SRecord::LoadFile(SampleImagePath(), image), eSRecordError::None);
    return image;
}

// True when each value is larger than the one before; an empty or one-element list counts as
// rising. For example {10, 40, 100} passes and {10, 10, 100} fails.
bool StrictlyRising(const QList<int>& values)
{
    for (qsizetype i = 1; i < values.size(); ++i)
        if (values[i] <= values[i - 1])
            return false;
    return true;
}

// A fresh simulated line for every test; an ASSERT failing in SetUp skips the test body.
class FlashOnSimulator : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_line.Start()); }

    CSimulatedLine m_line;
};

TEST_F(FlashOnSimulator, TheSampleImageIsFlashedAndStarted)
{
    // Before flashing the simulator reports firmware 5.12, which the loader shows as version 512;
    // after the run it must report 4.20.
    ASSERT_TRUE(m_line.Status().contains(QStringLiteral("firmware 5.12"))) << m_line.Status().toStdString();
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    ASSERT_TRUE(worker.Start(Job(m_line.Path(), SampleImage())));
    ASSERT_TRUE(recorder.WaitFinished(60000));
    const sFlashEvents& seen = recorder.events;
    EXPECT_EQ(seen.outcome, eFlashOutcome::Completed);
    EXPECT_EQ(seen.steps, (QList<int>{FLASH_CONNECT, FLASH_ERASE, FLASH_PROGRAM, FLASH_VERIFY, FLASH_MAKE_VALID, FLASH_START}));
    // The device enters its boot loader on the first connect request and answers the next one.
    ASSERT_FALSE(seen.answerFailures.isEmpty());
    // Failures are recorded as (step, attempt number), so (FLASH_CONNECT, 1) is the unanswered
    // first connect.
    EXPECT_EQ(seen.answerFailures.first(), std::make_pair(int(FLASH_CONNECT), 1));
    ASSERT_TRUE(seen.info.has_value());
    EXPECT_EQ(seen.info->application, QStringLiteral("Varlix EVC Application"));
    EXPECT_EQ(seen.info->memoryStart, 0x8000u);
    EXPECT_EQ(seen.info->version, 512u);
    EXPECT_TRUE(seen.erased);
    ASSERT_FALSE(seen.programmed.isEmpty());
    // Program progress only moves forward and ends at 100 percent.
    EXPECT_TRUE(StrictlyRising(seen.programmed));
    EXPECT_EQ(seen.programmed.last(), 100);
    ASSERT_FALSE(seen.verified.isEmpty());
    EXPECT_EQ(seen.verified.last()[0], 100);
    EXPECT_EQ(seen.verified.last()[1], seen.verified.last()[2]);
    EXPECT_TRUE(seen.madeValid);
    EXPECT_TRUE(seen.started);
    // The device has left its boot loader and runs the new firmware.
    const QString status = m_line.Status();
    EXPECT_TRUE(status.contains(QStringLiteral("firmware 4.20"))) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("boot loader"))) << status.toStdString();

    // The port is free again, and a verify-only run confirms the image: connect, verify, done.
    CFlashWorker verifier;
    // A new worker opening the same path checks that the first one released the port when its run
    // ended.
    CFlashRecorder verification(verifier);
    ASSERT_TRUE(verifier.Start(Job(m_line.Path(), SampleImage(), FlashStepBit(FLASH_VERIFY))));
    ASSERT_TRUE(verification.WaitFinished(30000));
    EXPECT_EQ(verification.events.outcome, eFlashOutcome::Completed);
    EXPECT_EQ(verification.events.steps, (QList<int>{FLASH_CONNECT, FLASH_VERIFY}));
    EXPECT_FALSE(verification.events.erased);
    ASSERT_FALSE(verification.events.verified.isEmpty());
    EXPECT_EQ(verification.events.verified.last()[0], 100);
    EXPECT_EQ(verification.events.info->version, 420u); // the loader reports the new firmware
}

TEST_F(FlashOnSimulator, AnImageThatDiffersFromTheDeviceNeverVerifies)
{
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    // The tagged image does not match what the device holds, so every verify pass fails and the
    // worker keeps retrying; the wait ends at the second verify failure, and only Stop ends the
    // run.
    ASSERT_TRUE(worker.Start(Job(m_line.Path(), TaggedImage(0x800, 777), FlashStepBit(FLASH_VERIFY))));
    ASSERT_TRUE(recorder.WaitFor([](const sFlashEvents& seen) { return seen.answerFailures.contains({FLASH_VERIFY, 2}); }, 20000));
    worker.Stop();
    ASSERT_TRUE(recorder.WaitFinished(5000));
    EXPECT_EQ(recorder.events.outcome, eFlashOutcome::StoppedByUser);
    // No verify report may reach 100 percent, since no pass ever matched.
    for (const auto& verified : recorder.events.verified)
        EXPECT_LT(verified[0], 100);
}

TEST(FlashOnSlowLine, StopInTheMiddleLeavesTheDeviceInItsBootLoader)
{
    // At the line's real speed programming takes seconds.
    CSimulatedLine line;
    // linespeed=on slows the simulated line so that Stop lands while programming is still under
    // way.
    ASSERT_TRUE(line.Start(QStringLiteral("linespeed=on")));
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    ASSERT_TRUE(worker.Start(Job(line.Path(), SampleImage())));
    ASSERT_TRUE(recorder.WaitFor([](const sFlashEvents& seen) { return !seen.programmed.isEmpty() && seen.programmed.last() >= 20; }, 30000));
    QElapsedTimer stopping;
    stopping.start();
    // Stop must return within a second and leave the worker not running at once, even in the
    // middle of a transfer.
    worker.Stop();
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(recorder.WaitFinished(5000));
    EXPECT_EQ(recorder.events.outcome, eFlashOutcome::StoppedByUser);
    // Stopped before the make-valid step, the device is still in its boot loader.
    EXPECT_FALSE(recorder.events.madeValid);
    EXPECT_TRUE(line.Status().contains(QStringLiteral("in boot loader")));
    // The port is closed: it can be opened (exclusively) at once.
    CSerialPort port;
    int error = 0;
    EXPECT_EQ(port.Open(line.Path(), &error), CSerialPort::eOpen::Ok) << error;
}

TEST_F(FlashOnSimulator, AnImageOutsideTheDeviceMemoryIsRefusedBeforeErasing)
{
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    // This image lies outside the memory the loader reports, so the worker refuses right after
    // connecting: nothing is erased and only FLASH_CONNECT is entered.
    ASSERT_TRUE(worker.Start(Job(m_line.Path(), TaggedImage(0x100, 777, 0x1000))));
    ASSERT_TRUE(recorder.WaitFinished(10000));
    EXPECT_EQ(recorder.events.outcome, eFlashOutcome::Refused);
    EXPECT_TRUE(recorder.events.outsideMemory);
    EXPECT_FALSE(recorder.events.erased);
    EXPECT_EQ(recorder.events.steps, QList<int>{FLASH_CONNECT});
}

// Answers that arrive garbled (a wrong acknowledge byte, a wrong frame checksum) fail: every
// failed block is sent or verified again, so the run ends with the whole image confirmed.
TEST(FlashOnFaultyLine, GarbledAnswersAreRepeatedUntilEveryBlockIsConfirmed)
{
    CSimulatedLine line;
    // With this seed both program and verify answers are hit.
    ASSERT_TRUE(line.Start(QStringLiteral("fault=badcrc@0.2"), 2));
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    // Without "start application": a garbled acknowledge of a start that happened cannot be
    // repeated, the device has left its boot loader.
    ASSERT_TRUE(worker.Start(Job(line.Path(), SampleImage(), kAllSteps & ~FlashStepBit(FLASH_START))));
    // Garbled answers cost many repeats, so this run gets up to two minutes.
    ASSERT_TRUE(recorder.WaitFinished(120000));
    const sFlashEvents& seen = recorder.events;
    EXPECT_EQ(seen.outcome, eFlashOutcome::Completed);
    EXPECT_TRUE(std::any_of(seen.answerFailures.cbegin(), seen.answerFailures.cend(),
                            [](const auto& failure) { return failure.first == FLASH_PROGRAM; }));
    EXPECT_TRUE(std::any_of(seen.answerFailures.cbegin(), seen.answerFailures.cend(),
                            [](const auto& failure) { return failure.first == FLASH_VERIFY; }));
    // A failed verify answer starts verifying again from the first request.
    const auto restart = std::adjacent_find(seen.verified.cbegin(), seen.verified.cend(),
                                            [](const auto& before, const auto& after) { return after[0] < before[0]; });
    // A drop in the verify percentage between two consecutive reports marks the restart from the
    // first request.
    EXPECT_NE(restart, seen.verified.cend());
    ASSERT_FALSE(seen.verified.isEmpty());
    EXPECT_EQ(seen.verified.last()[0], 100);
    EXPECT_EQ(seen.verified.last()[1], seen.verified.last()[2]);
    EXPECT_TRUE(line.Status().contains(QStringLiteral("firmware 4.20"))) << line.Status().toStdString();
}

// Requests swallowed on the line cost the acknowledge's full waiting time (25 s) each; a small
// image keeps the run short.
TEST(FlashOnFaultyLine, DroppedAnswersStillComplete)
{
    CSimulatedLine line;
    // With this seed one program request is swallowed.
    ASSERT_TRUE(line.Start(QStringLiteral("fault=noanswer@0.05"), 8));
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    // The image tagged 733 is the one the status later reports as firmware 7.33.
    ASSERT_TRUE(worker.Start(Job(line.Path(), TaggedImage(0x400, 733))));
    ASSERT_TRUE(recorder.WaitFinished(120000));
    const sFlashEvents& seen = recorder.events;
    EXPECT_EQ(seen.outcome, eFlashOutcome::Completed);
    // The swallowed program request counts as one answer failure, and the run still completes.
    EXPECT_TRUE(seen.answerFailures.contains({FLASH_PROGRAM, 1}));
    ASSERT_FALSE(seen.verified.isEmpty());
    EXPECT_EQ(seen.verified.last()[0], 100);
    EXPECT_TRUE(line.Status().contains(QStringLiteral("firmware 7.33"))) << line.Status().toStdString();
}

TEST(FlashWorker, APortThatCannotBeOpenedFailsEveryRequestUntilStopped)
{
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    // The path does not exist, so no connect attempt can open the port; an erase-only job needs no
    // image, so Start accepts it.
    ASSERT_TRUE(worker.Start(Job(TestEnv::Home() + QStringLiteral("/no-such-port"), {}, FlashStepBit(FLASH_ERASE))));
    ASSERT_TRUE(recorder.WaitFor([](const sFlashEvents& seen) { return seen.requestFailures.size() >= 2; }, 5000));
    worker.Stop();
    ASSERT_TRUE(recorder.WaitFinished(5000));
    // Failures before any answer go to requestFailures, with a rising attempt counter:
    // (FLASH_CONNECT, 1), then (FLASH_CONNECT, 2).
    EXPECT_EQ(recorder.events.requestFailures.first(), std::make_pair(int(FLASH_CONNECT), 1));
    EXPECT_EQ(recorder.events.requestFailures[1], std::make_pair(int(FLASH_CONNECT), 2));
    // Ending by Stop is reported as StoppedByUser even though the port was never opened.
    EXPECT_EQ(recorder.events.outcome, eFlashOutcome::StoppedByUser);
}

// A boot loader of another application on a pty: it answers every connect request and counts
// them.
class CForeignLoader
{
public:
    // Opens a pty pair in raw mode and starts the answering thread at once; the slave's name
    // becomes the port path handed to the worker.
    CForeignLoader()
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        m_ok = openpty(&m_master, &m_slave, name, &raw, nullptr) == 0;
        m_path = QString::fromLocal8Bit(name);
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve polls with a 20 ms timeout, so setting m_stop lets the join finish within about one
    // poll period; the descriptors are closed only after the thread is done with m_master.
    ~CForeignLoader()
    {
        m_stop = true;
        m_thread.join();
        close(m_master);
        close(m_slave);
    }
    bool Ok() const { return m_ok; }
    QString Path() const { return m_path; }
    int Connects() const { return m_connects.load(); }
    // Reads the settings now on the slave side, which are the ones the worker applied when it
    // opened the port.
    termios Line() const
    {
        termios line{};
        tcgetattr(m_slave, &line);
        return line;
    }

private:
    // Builds one fixed answer frame, then sends it once for each connect request found at the
    // front of the received bytes.
    void Serve()
    {
        QByteArray data = QByteArray::fromHex("00" "39010000") + char(2) + "RX" + char(12) + "Other loader";
        data += QByteArray::fromHex("00800000" "00800700");
        // Frame layout: 0x68, the payload length twice, 0x68, three zero bytes, the payload, then
        // a checksum and 0x16.
        QByteArray frame = QByteArray::fromHex("68") + char(data.size()) + char(data.size()) + QByteArray::fromHex("68000000") + data;
        // The checksum is the sum modulo 256 of every byte from index 4, that is the three zero
        // bytes and the payload.
        uint8_t sum = 0;
        for (qsizetype i = 4; i < frame.size(); ++i)
            sum = uint8_t(sum + uint8_t(frame[i]));
        frame += char(sum);
        frame += char(0x16);
        QByteArray received;
        while (!m_stop) {
            pollfd entry{m_master, POLLIN, 0};
            // On timeout or error, loop again so a set m_stop is seen.
            if (poll(&entry, 1, 20) <= 0)
                continue;
            char buffer[64];
            const ssize_t count = read(m_master, buffer, sizeof buffer);
            if (count > 0)
                received.append(buffer, count);
            // Several requests may arrive in one read, so each complete one at the buffer's front
            // is answered; a partial request stays buffered until the rest arrives.
            while (received.startsWith(BootLoader::Request(BOOT_CMD_CONNECT))) {
                // The connect request is taken to be kFrameOverhead bytes long.
                received.remove(0, BootLoader::kFrameOverhead);
                ++m_connects;
                (void)!write(m_master, frame.constData(), size_t(frame.size()));
            }
        }
    }

    bool m_ok = false;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    // Atomic because the destructor and the test thread use these while Serve runs on its own
    // thread.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connects{0};
    std::thread m_thread;
};

TEST(FlashWorker, AnotherApplicationsLoaderIsShownButNotTaken)
{
    CForeignLoader loader;
    ASSERT_TRUE(loader.Ok());
    CFlashWorker worker;
    CFlashRecorder recorder(worker);
    ASSERT_TRUE(worker.Start(Job(loader.Path(), {}, FlashStepBit(FLASH_ERASE))));
    // The loader names another application, so the worker keeps reconnecting; three connects show
    // it retries instead of moving on to erase.
    ASSERT_TRUE(recorder.WaitFor([&loader](const sFlashEvents&) { return loader.Connects() >= 3; }, 5000));
    // The boot loader's line: 38400 baud, 8 data bits, odd parity, 1 stop bit. A pty drops the
    // parity enable flag of whatever it is given, so that flag is checked on the settings made.
    const termios line = loader.Line();
    EXPECT_EQ(cfgetospeed(&line), speed_t(B38400));
    EXPECT_EQ(line.c_cflag & (CSIZE | PARODD | CSTOPB), tcflag_t(CS8 | PARODD));
    // Applying the worker's settings to an empty termios shows exactly which flags they set,
    // parity enable included.
    const termios made = CSerialPort::LineFor(termios{}, CFlashWorker::LineSettings());
    EXPECT_EQ(made.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), tcflag_t(CS8 | PARENB | PARODD));
    worker.Stop();
    ASSERT_TRUE(recorder.WaitFinished(5000));
    ASSERT_TRUE(recorder.events.info.has_value());
    // The foreign loader's info is still recorded, though the run never leaves FLASH_CONNECT.
    EXPECT_EQ(recorder.events.info->application, QStringLiteral("Other loader"));
    EXPECT_EQ(recorder.events.steps, QList<int>{FLASH_CONNECT});
    EXPECT_FALSE(recorder.events.erased);
    EXPECT_EQ(recorder.events.outcome, eFlashOutcome::StoppedByUser);
}

TEST(FlashWorker, StepsThatNeedAnImageAreRefusedWithoutOne)
{
    CFlashWorker worker;
    // With an empty image Start returns false for each of these steps, and no run begins.
    for (const int step : {FLASH_PROGRAM, FLASH_VERIFY, FLASH_MAKE_VALID})
        EXPECT_FALSE(worker.Start(Job(QStringLiteral("/dev/null"), {}, FlashStepBit(step)))) << step;
    EXPECT_FALSE(worker.IsRunning());
}
} // namespace
