/*
 * Implements the "read" and "write" commands for a connected device. Both share one ParseOptions,
 * in which sCliDeviceOptions handles the connection options. read accepts no positional words;
 * write needs exactly two, the macro and the text. Each command adds its values' register ranges
 * to a CMbId handle, waits in CCliDeviceSession until they are polled, and converts them through
 * CPolledRegisters. write logs in before connecting, sends the value, and runs the session's
 * events until CWriteResult receives the job status or the time runs out.
 */
#include "cli/CliDeviceSession.h"

#include "base/LoginLevel.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/PolledRegisters.h"
#include "devices/ValueUnits.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusMaster.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>

namespace {
const char* const kReadUsage =
    "read (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N] [--format 8N1]) [--addr N]\n"
    "       [--devicename NAME] [--macro MACRO]... [--follow] [--stats] [--timeout S]\n"
    "       read values of a device (--follow: every second until Ctrl-C; --stats: with the communication figures)";
const char* const kWriteUsage =
    "write (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N] [--format 8N1]) [--addr N]\n"
    "       [--devicename NAME] --level Configurator|Expert --password TEXT|- [--timeout S] MACRO TEXT\n"
    "       write one value (\"--password -\": the password from standard input)";

// What the user asked for.
struct sReadOptions
{
    // Every option not handled in this file is passed on to these connection options.
    sCliDeviceOptions device;
    QStringList macros;
    bool follow = false;
    bool stats = false;
    QStringList positional;
};

bool ParseOptions(const QStringList& arguments, sReadOptions& options, QString& error)
{
    const auto take = [&options](const QString& option, const QString& value) {
        if (option == QStringLiteral("--follow"))
            options.follow = true;
        else if (option == QStringLiteral("--stats"))
            options.stats = true;
        else if (option == QStringLiteral("--macro"))
            options.macros.append(value);
        else
            return options.device.Take(option, value);
        return eCliOption::Taken;
    };
    // --follow and --stats take no value. The connection options are checked only after parsing
    // has succeeded.
    return ParseCliOptions(arguments, {QStringLiteral("--follow"), QStringLiteral("--stats")},
                           [&options](const QString& word) { options.positional.append(word); }, take, error)
        && options.device.Check(error);
}

// Set by the SIGINT handler and polled by the --follow loop in RunRead.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

// The receiver of a queued write's end.
class CWriteResult : public QObject
{
public:
    // Stays -1 until a result event arrives; RunWrite polls this field.
    int status = -1;

protected:
    // Events of any other type are ignored.
    void customEvent(QEvent* event) override
    {
        if (event->type() == UM_MODBUS_RESULT)
            status = static_cast<CModbusResultEvent*>(event)->Status();
    }
};

// The definitions to show: the named macros or the sixteen standard values.
QList<CDeviceValue*> Definitions(CCliDeviceSession& session, const QStringList& macros)
{
    QList<CDeviceValue*> values;
    for (const QString& macro : macros)
        values.append(session.Catalog().FindHead(macro));
    return values;
}

void PrintValues(CCliDeviceSession& session, const QStringList& macros, const QList<CDeviceValue*>& values,
                 const CMbId& handle, QTextStream& out)
{
    CDevice& device = session.Device();
    const sConversionDevice conversion = device.ConversionDevice();
    const CPolledRegisters source(device, handle);
    int width = 0;
    for (const QString& macro : macros)
        width = std::max(width, int(macro.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The unit comes from the definition for the device's matrix version, while DisplayText is
        // given the head.
        const CDeviceValue* resolved = CMatrixCatalog::Resolve(values[i], device.Werte());
        const QString text = DisplayText(conversion, values[i], source, sOutputForm::Screen());
        const QString unit = DisplayUnit(conversion, resolved, source);
        out << macros[i].leftJustified(width + 2) << text;
        if (!unit.isEmpty())
            out << ' ' << unit;
        out << '\n';
    }
    // Flushed so that each round of --follow appears at once.
    out.flush();
}

int RunRead(sCliContext& context)
{
    sReadOptions options;
    QString error;
    // An empty error after a failed check means the parse succeeded and a stray positional word
    // was the cause.
    if (!ParseOptions(context.arguments, options, error) || !options.positional.isEmpty()) {
        if (error.isEmpty())
            error = QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first());
        context.err << "kalmeda-cli read: " << error << "\nusage: kalmeda-cli " << kReadUsage << '\n';
        return 2;
    }
    CCliDeviceSession session(context, options.device);
    if (!session.Start())
        return 1;
    // A non-zero result from Connect is passed on as the exit code.
    if (const int exit = session.Connect())
        return exit;

    QStringList macros = options.macros;
    if (macros.isEmpty()) {
        // Without --macro, the device monitor's standard macros are read.
        for (int i = 0; i < CDeviceMonitor::kStandardValueCount; ++i)
            macros.append(CDeviceMonitor::Macro(i));
    }
    const QList<CDeviceValue*> values = Definitions(session, macros);
    CMbId handle;
    for (const CDeviceValue* value : values) {
        if (value)
            session.Device().AddValueRanges(handle, value);
    }
    // The first print waits until the handle's registers have been polled once.
    if (!session.WaitForValues(handle))
        return 1;
    const auto print = [&] {
        if (options.stats)
            context.out << "stats: " << session.Device().Master().Reporter().Statistics().Snapshot().Text() << '\n';
        PrintValues(session, macros, values, handle, context.out);
    };
    if (!options.follow) {
        print();
        return 0;
    }
    // Cleared before the handler is installed; the previous handler is put back after the loop.
    g_interrupted = 0;
    const auto previous = std::signal(SIGINT, OnInterrupt);
    QElapsedTimer clock;
    clock.start();
    // next moves by exactly 1000 ms each round, so prints stay on a one-second grid. After a late
    // round, the following passes print again until next is ahead of the clock.
    qint64 next = 0;
    while (!g_interrupted) {
        if (clock.elapsed() >= next) {
            context.out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\n';
            print();
            next += 1000;
        }
        // Runs the session's events for 100 ms, which keeps polling going and notices Ctrl-C
        // within about that time.
        session.Pass(std::chrono::milliseconds(100));
    }
    std::signal(SIGINT, previous);
    return 0;
}

int RunWrite(sCliContext& context)
{
    sReadOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error) || options.positional.size() != 2) {
        if (error.isEmpty())
            error = QStringLiteral("the value's macro and text are needed");
        context.err << "kalmeda-cli write: " << error << "\nusage: kalmeda-cli " << kWriteUsage << '\n';
        return 2;
    }
    const QString macro = options.positional[0];
    const QString text = options.positional[1];
    CCliDeviceSession session(context, options.device);
    if (!session.Start())
        return 1;
    // Writing device values needs Configurator or Expert, opened by that level's password.
    if (!session.LogIn(LEVEL_CONFIGURATOR, QStringLiteral("writing")))
        return 1;
    if (const int exit = session.Connect())
        return exit;

    CDevice& device = session.Device();
    CDeviceValue* value = session.Catalog().FindHead(macro);
    // Resolve gives null when the macro is unknown or has no definition for the device's matrix
    // version.
    if (!CMatrixCatalog::Resolve(value, device.Werte()))
        return session.Error(QStringLiteral("%1 is no value of matrix version %2").arg(macro).arg(device.Werte()->VersionNumber()));
    CMbId handle;
    device.AddValueRanges(handle, value);
    if (!session.WaitForValues(handle))
        return 1;

    // The old text is taken from the poll before the write, for the "old -> new" line.
    const QString oldText = DisplayText(device.ConversionDevice(), value, CPolledRegisters(device, handle), sOutputForm::Screen());
    CWriteResult result;
    // A false return means the text was refused before anything was sent.
    if (!device.WriteValue(value, text, &handle, true, &result, 1))
        return session.Error(QStringLiteral("\"%1\" is no valid value for %2").arg(text, macro));
    // Runs events in 20 ms steps. If no status arrives in time, it stays -1 and reaches the
    // default branch as a timeout.
    while (result.status < 0 && session.RemainingMs() > 0)
        session.Pass(std::chrono::milliseconds(20));
    switch (result.status) {
    case MB_JOB_OK:
        context.out << macro << ": " << oldText << " -> " << text << '\n';
        return 0;
    case MB_JOB_REJECTED:
        return session.Error(QStringLiteral("%1 refused %2 = %3 (not allowed now or out of range)").arg(session.Where(), macro, text));
    case MB_JOB_FAILED:
        return session.Error(QStringLiteral("writing %1 to %2 failed%3").arg(macro, session.Where(), session.LastMessage()));
    default:
        return session.Error(QStringLiteral("writing %1 to %2 did not end within %3 s").arg(macro, session.Where()).arg(options.device.timeoutSeconds));
    }
}

const CCliRegistration readRegistration("read", kReadUsage, &RunRead);
const CCliRegistration writeRegistration("write", kWriteUsage, &RunWrite);
} // namespace
