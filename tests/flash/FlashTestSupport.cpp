/*
 * Helpers for the flash tests: a simulated device run as a separate simulator process on its own
 * line, a recorder that turns a flash worker's signals into lists and flags with timestamps, and a
 * generator of tagged pseudo-random images. A recorder catches only signals sent after it is
 * built, so it is made before a run starts. It is then polled through WaitFor or WaitFinished,
 * which spin the event loop so the worker's signals get delivered.
 */
#include "FlashTestSupport.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace FlashTest {

bool CSimulatedLine::Start(const QString& keys, int seed)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("line"));
    m_link = folder + QStringLiteral("/ttyVarlix");
    // The device runs as RTU address 1 with 8O1 framing on the link in the new folder; extra keys
    // are appended after a comma.
    QString spec = QStringLiteral("rtu=%1,addr=1,format=8O1").arg(m_link);
    if (!keys.isEmpty())
        spec += u',' + keys;
    QString error;
    // The seed is passed on so that faults hit the same requests on every run. A failed start logs
    // the simulator's error and returns false.
    const bool started = m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {spec}, folder,
                                            {QStringLiteral("--seed"), QString::number(seed)}, &error);
    if (!started)
        qWarning("%s", qUtf8Printable(error));
    return started;
}

QString CSimulatedLine::Status() const
{
    return m_simulator.Command(QStringLiteral("status"));
}

CFlashRecorder::CFlashRecorder(CFlashWorker& worker)
{
    m_clock.start();
    // The lambdas have no context object, so they stay connected until the worker is destroyed,
    // and the recorder has to outlive any signal the worker still sends. Times are milliseconds
    // since the recorder was made.
    QObject::connect(&worker, &CFlashWorker::StepStarted, [this](int step) {
        events.steps.append(step);
        events.stepStartMs.append(m_clock.elapsed());
    });
    QObject::connect(&worker, &CFlashWorker::RequestFailed,
                     [this](int step, int count) { events.requestFailures.append({step, count}); });
    QObject::connect(&worker, &CFlashWorker::AnswerFailed,
                     [this](int step, int count) { events.answerFailures.append({step, count}); });
    QObject::connect(&worker, &CFlashWorker::DeviceInfo, [this](const sBootDeviceInfo& info) { events.info = info; });
    QObject::connect(&worker, &CFlashWorker::Erased, [this] { events.erased = true; });
    QObject::connect(&worker, &CFlashWorker::Programmed, [this](int percent) { events.programmed.append(percent); });
    QObject::connect(&worker, &CFlashWorker::Verified, [this](int percent, int deviceCrc, int computedCrc) {
        events.verified.append({percent, deviceCrc, computedCrc});
    });
    QObject::connect(&worker, &CFlashWorker::MadeValid, [this] { events.madeValid = true; });
    QObject::connect(&worker, &CFlashWorker::ApplicationStarted, [this] { events.started = true; });
    QObject::connect(&worker, &CFlashWorker::OutsideMemory, [this] { events.outsideMemory = true; });
    QObject::connect(&worker, &CFlashWorker::Finished, [this](eFlashOutcome outcome) {
        events.outcome = outcome;
        events.finishedMs = m_clock.elapsed();
    });
}

bool CFlashRecorder::WaitFor(const std::function<bool(const sFlashEvents&)>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass runs a nested event loop for 20 ms so signals are delivered while waiting. The
    // condition is checked again after the loop, so one met in the last slice still counts. For a
    // 50 ms timeout, passes start at about 0, 20 and 40 ms.
    while (!condition(events) && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition(events);
}

bool CFlashRecorder::WaitFinished(int timeoutMs)
{
    return WaitFor([](const sFlashEvents& seen) { return seen.outcome.has_value(); }, timeoutMs);
}

sFirmwareImage TaggedImage(int size, int version, uint32_t start)
{
    sFirmwareImage image;
    image.start = start;
    image.bytes.resize(size);
    // Seeding with the version gives the same bytes whenever the same version and size are asked
    // for.
    QRandomGenerator random{quint32(version)};
    for (char& byte : image.bytes)
        byte = char(random.bounded(256));
    const QByteArray tag = "FWVER=" + QByteArray::number(version) + '\0';
    // The tag, with its terminating zero, overwrites bytes from offset 0x10 without changing the
    // size. Version 420 gives "FWVER=420" plus the zero, ten bytes at 0x10 to 0x19.
    image.bytes.replace(0x10, tag.size(), tag);
    return image;
}

QString SampleImagePath()
{
    return TestEnv::SourcePath(QStringLiteral("data/firmware/varlix-evc-4.20.srec"));
}

} // namespace FlashTest
