/*
 * Implements the "flash" command, which writes an S-record image through a device's boot loader.
 * RunFlash parses the options and loads the file, then maps the port name to a device path through
 * the port map. It runs a CFlashWorker inside a local QEventLoop. CFlashReport turns the worker's
 * signals into progress on standard error, device data on standard output and an exit code. A 100
 * ms timer stops the worker on Ctrl-C or when the time is up, and the worker's Finished signal
 * ends the loop.
 */
#include "cli/CliCommand.h"
#include "cli/CliDeviceSession.h"

#include "base/Folders.h"
#include "flash/FlashMessages.h"
#include "flash/FlashWorker.h"
#include "modbus/ComPorts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>

namespace {
const char* const kUsage =
    "flash FILE.srec --port COMn [--steps erase,program,verify,valid,start] [--timeout S]\n"
    "       write a firmware image through the device's boot loader (38400 8O1); progress goes to\n"
    "       standard error. --steps: the steps after connecting (default all), --timeout: the time\n"
    "       the whole run may take (default 600 s). Exit codes: 0 every step done, 1 stopped before\n"
    "       the end (timeout or Ctrl-C; the device stays in its boot loader), 2 wrong arguments,\n"
    "       3 file loading failed, 4 the port cannot be opened or written, 5 the image lies outside\n"
    "       the device's memory (nothing changed)";

// These codes are the exit codes listed in the usage text.
enum eFlashExit : int {
    EXIT_DONE = 0,
    EXIT_STOPPED = 1,
    EXIT_USAGE = 2,
    EXIT_FILE = 3,
    EXIT_PORT = 4,
    EXIT_OUTSIDE_MEMORY = 5,
};

constexpr int kDefaultTimeoutSeconds = 600;

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

struct sFlashOptions
{
    QString file;
    QString port;
    // A bit mask built with FlashStepBit; ParseOptions sets all five steps before parsing.
    unsigned steps = 0;
    int timeoutSeconds = kDefaultTimeoutSeconds;
};

// A word's list position is added to FLASH_ERASE, which relies on the step constants being
// consecutive in this order. "erase,verify" sets the bits of FLASH_ERASE and FLASH_ERASE + 2. An
// unknown or empty word, such as one left by a trailing comma, fails the whole list. Starting from
// zero makes --steps replace the default rather than add to it.
bool ParseSteps(const QString& text, unsigned& steps)
{
    const QStringList names{QStringLiteral("erase"), QStringLiteral("program"), QStringLiteral("verify"),
                            QStringLiteral("valid"), QStringLiteral("start")};
    steps = 0;
    for (const QString& word : text.split(u',')) {
        const qsizetype index = names.indexOf(word.trimmed());
        if (index < 0)
            return false;
        steps |= FlashStepBit(FLASH_ERASE + int(index));
    }
    return true;
}

bool ParseOptions(const QStringList& arguments, sFlashOptions& options, QString& error)
{
    options.steps = FlashStepBit(FLASH_ERASE) | FlashStepBit(FLASH_PROGRAM) | FlashStepBit(FLASH_VERIFY)
                  | FlashStepBit(FLASH_MAKE_VALID) | FlashStepBit(FLASH_START);
    QStringList files;
    const bool parsed = ParseCliOptions(
        arguments, {}, [&files](const QString& word) { files.append(word); },
        [&options](const QString& option, const QString& value) {
            if (option == QStringLiteral("--port")) {
                // Only port names: paths come from the port map, never from the command line.
                options.port = value;
                // Only names the port map gives a port number above zero are accepted.
                return CComPortMap::PortNumber(value) > 0 ? eCliOption::Taken : eCliOption::BadValue;
            }
            if (option == QStringLiteral("--steps"))
                return ParseSteps(value, options.steps) ? eCliOption::Taken : eCliOption::BadValue;
            if (option == QStringLiteral("--timeout"))
                return ParseCliNumber(value, 1, 86400, options.timeoutSeconds) ? eCliOption::Taken : eCliOption::BadValue;
            return eCliOption::Unknown;
        },
        error);
    if (!parsed)
        return false;
    // Exactly one positional word, the file, is allowed.
    if (files.size() != 1 || options.port.isEmpty()) {
        error = QStringLiteral("a file and --port are needed");
        return false;
    }
    options.file = files.first();
    return true;
}

// Shows the run on standard error (progress) and standard output (the device's data) and
// decides the exit code.
class CFlashReport
{
public:
    CFlashReport(sCliContext& context, CFlashWorker& worker, QEventLoop& loop)
        : m_context(context)
    {
        // Each connection uses the loop as its context object, so the lambdas run on the loop's
        // thread and are disconnected when the loop is destroyed.
        QObject::connect(&worker, &CFlashWorker::StepStarted, &loop, [this](int step) { Progress(FlashMessages::StepStarted(step)); });
        QObject::connect(&worker, &CFlashWorker::RequestFailed, &loop, [this, &worker](int step, int count) {
            Progress(FlashMessages::RequestFailed(step, count));
            // A request that cannot even be sent means the port is unusable; waiting helps nobody.
            m_exit = EXIT_PORT;
            worker.Stop();
        });
        QObject::connect(&worker, &CFlashWorker::AnswerFailed, &loop,
                         [this](int step, int count) { Progress(FlashMessages::AnswerFailed(step, count)); });
        QObject::connect(&worker, &CFlashWorker::DeviceInfo, &loop, [this](const sBootDeviceInfo& info) {
            // The device data is printed only once, however often the worker reports it.
            if (m_infoShown)
                return;
            m_infoShown = true;
            m_context.out << "application: " << info.application << "\nprocessor: " << info.processor
                          << "\nversion: " << FlashMessages::Version(info.version)
                          << "\nmemory: " << FlashMessages::MemoryRange(info) << '\n';
            m_context.out.flush();
        });
        QObject::connect(&worker, &CFlashWorker::Erased, &loop, [this] { Progress(FlashMessages::Erased()); });
        QObject::connect(&worker, &CFlashWorker::Programmed, &loop,
                         [this](int percent) { Progress(FlashMessages::Programming(percent)); });
        QObject::connect(&worker, &CFlashWorker::Verified, &loop, [this](int percent, int deviceCrc, int computedCrc) {
            Progress(FlashMessages::Verifying(percent, deviceCrc, computedCrc));
        });
        QObject::connect(&worker, &CFlashWorker::MadeValid, &loop, [this] { Progress(FlashMessages::MadeValid()); });
        QObject::connect(&worker, &CFlashWorker::ApplicationStarted, &loop,
                         [this] { Progress(FlashMessages::ApplicationStarted()); });
        QObject::connect(&worker, &CFlashWorker::OutsideMemory, &loop,
                         [this](const sBootDeviceInfo& info, quint32 imageStart, quint64 imageEnd) {
                             Progress(FlashMessages::OutsideMemory(imageStart, imageEnd, info));
                         });
        // Completed gives 0 and Refused gives 5. Any other outcome gives 1, unless a send failure
        // has already chosen 4.
        QObject::connect(&worker, &CFlashWorker::Finished, &loop, [this, &loop](eFlashOutcome outcome) {
            if (outcome == eFlashOutcome::Completed)
                m_exit = EXIT_DONE;
            else if (outcome == eFlashOutcome::Refused)
                m_exit = EXIT_OUTSIDE_MEMORY;
            else if (m_exit != EXIT_PORT)
                m_exit = EXIT_STOPPED;
            // For Refused, the OutsideMemory message has already told the reason.
            if (outcome != eFlashOutcome::Refused)
                Progress(FlashMessages::Finished(outcome));
            // Ends loop.exec() in RunFlash, which then reads Exit().
            loop.quit();
        });
    }

    int Exit() const { return m_exit; }

private:
    void Progress(const QString& text)
    {
        // Trimmed and flushed, so each progress line shows at once as a single line.
        m_context.err << text.trimmed() << '\n';
        m_context.err.flush();
    }

    sCliContext& m_context;
    // Stays EXIT_STOPPED unless Finished or a send failure sets another code.
    int m_exit = EXIT_STOPPED;
    bool m_infoShown = false;
};

// Connects to the boot loader on the port and runs the requested steps; a step that fails is
// tried again until it succeeds or the time is up.
int RunFlash(sCliContext& context)
{
    sFlashOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error)) {
        context.err << "kalmeda-cli flash: " << error << "\nusage: kalmeda-cli " << kUsage << '\n';
        return EXIT_USAGE;
    }
    sFlashJob job;
    job.steps = options.steps;
    // The file is loaded before the port is looked up, so a bad file exits with 3 without opening
    // the port.
    if (const eSRecordError loadError = SRecord::LoadFile(options.file, job.image); loadError != eSRecordError::None) {
        context.err << options.file << ": " << FlashMessages::FileLoadingFailed(loadError) << '\n';
        return EXIT_FILE;
    }
    // Initialises the folders first, because the port map's default file is looked up through
    // them.
    CFolders::Instance().Init(QCoreApplication::applicationDirPath());
    job.portPath = CComPortMap::Load(CComPortMap::DefaultFile()).DevicePath(options.port);

    CFlashWorker worker;
    QEventLoop loop;
    // The report is connected before the worker starts, so no early signal is lost.
    CFlashReport report(context, worker, loop);
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    const auto previous = std::signal(SIGINT, OnInterrupt);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // The limit is compared in milliseconds; 600 s gives 600000.
        if (g_interrupted || clock.elapsed() > qint64(options.timeoutSeconds) * 1000)
            worker.Stop();
    });
    watch.start(100);
    worker.Start(std::move(job));
    loop.exec();
    // The previous SIGINT handler is put back once the loop has ended.
    std::signal(SIGINT, previous);
    return report.Exit();
}

const CCliRegistration registration("flash", kUsage, &RunFlash);
} // namespace
