/*
 * Implements the config command, which saves a device's parameters to a file, compares the device
 * with a file, or writes a file into the device. RunConfig parses the options, makes the file path
 * absolute, starts a CCliDeviceSession, logs in when writing, connects, and hands over to Save,
 * Compare or Write. Save and Compare read the parameters through the session within its deadline.
 * Write loads an optional blacklist, reads the file, waits for the monitor's status word so it can
 * check that the calibration switch is open, and runs a CParameterWriteSequence, pumping the
 * session every 5 ms until the sequence stops. The exit codes come from eExit.
 */
#include "cli/CliDeviceSession.h"

#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "protocols/ConfigComparison.h"
#include "protocols/ConfigFile.h"
#include "protocols/ParameterFile.h"
#include "protocols/ParameterWriteSequence.h"
#include "protocols/ProtocolsTexts.h"
#include "views/ValueListCatalog.h"

#include <QFileInfo>

namespace {
const char* const kUsage =
    "config save|compare|write FILE (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N]\n"
    "       [--format 8N1]) [--addr N] [--devicename NAME] [--timeout S]\n"
    "       [--blacklist LIST] [--level Configurator|Expert --password TEXT|-]\n"
    "       save: the device's parameters as a configuration file; compare: the device with a configuration file\n"
    "       (the differences on standard output); write: a configuration file or parameter protocol into the device,\n"
    "       without the values of the value list LIST (needs the calibration switch open, a login, and\n"
    "       \"--password -\" reads the password from standard input)\n"
    "       exit codes: 0 saved, equal or all written; 3 the device differs from the file; 1 failed; 2 bad usage";

enum eExit : int { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_DIFFERENT = 3 };

struct sConfigOptions
{
    sCliDeviceOptions device;
    QString blacklist;
    QStringList positional;
};

bool ParseOptions(const QStringList& arguments, sConfigOptions& options, QString& error)
{
    // --blacklist is claimed here; every other option goes to the device options, which report
    // Unknown for anything they do not know.
    const auto take = [&options](const QString& option, const QString& value) {
        if (option == QStringLiteral("--blacklist")) {
            options.blacklist = value;
            return eCliOption::Taken;
        }
        return options.device.Take(option, value);
    };
    // Check runs for every action, so save and compare also need exactly one way to the device.
    if (!ParseCliOptions(arguments, {}, [&options](const QString& word) { options.positional.append(word); }, take, error)
        || !options.device.Check(error))
        return false;
    static const QStringList actions{QStringLiteral("save"), QStringLiteral("compare"), QStringLiteral("write")};
    if (options.positional.size() != 2 || !actions.contains(options.positional[0])) {
        error = QStringLiteral("an action (save, compare or write) and a file are needed");
        return false;
    }
    // --blacklist is refused for save and compare instead of being ignored.
    if (!options.blacklist.isEmpty() && options.positional[0] != QStringLiteral("write")) {
        error = QStringLiteral("--blacklist belongs to write");
        return false;
    }
    return true;
}

sParameterFileDevice FileDevice(CCliDeviceSession& session)
{
    CDevice& device = session.Device();
    // Gives the parameter file reader the catalogue, the device's values and its conversion
    // device.
    return {&session.Catalog(), device.Werte(), device.ConversionDevice()};
}

int Save(CCliDeviceSession& session, const QString& path, sCliContext& context)
{
    ParameterSet set;
    // true reads the parameters only, not all values.
    if (!session.ReadParameters(true, set))
        return EXIT_FAILED;
    QString message;
    if (!WriteConfigFile(path, session.Device().ConversionDevice(), set, session.Device().Werte()->VersionNumber(),
                         UserConfigFileForm(), &message))
        return session.Error(message);
    context.out << set.size() << " parameters of " << session.Where() << " saved in " << path << '\n';
    return EXIT_OK;
}

int Compare(CCliDeviceSession& session, const QString& path, sCliContext& context)
{
    // The file is read before the device, so a broken file fails without spending device time.
    // Unlike write, invalid lines end the comparison.
    const sParameterFileRead file = ReadParameterFile(path, FileDevice(session), true);
    if (file.outcome == eParFileOutcome::Stopped)
        return session.Error(file.message);
    if (file.outcome == eParFileOutcome::LineErrors)
        return session.Error(QStringLiteral("%1 has invalid lines:\n%2").arg(path, file.errorLines.trimmed()));
    ParameterSet current;
    if (!session.ReadParameters(true, current))
        return EXIT_FAILED;
    const QString differences = CompareConfigurations(current, file.set, true);
    if (differences.isEmpty()) {
        context.out << LoadUiText(TXT_PROT_CHECK_PASSED) << '\n';
        return EXIT_OK;
    }
    // The differences use CRLF line ends, which are turned into plain newlines for standard
    // output.
    context.out << QString(differences).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return EXIT_DIFFERENT;
}

// The calibration switch as the device reports it in its status word, once the monitor has
// sampled it.
bool WaitForStatusWord(CCliDeviceSession& session)
{
    while (!session.Device().Monitor()->LatestSample(CDeviceMonitor::SV_STATUS_REGISTER0)) {
        if (session.RemainingMs() == 0)
            return session.Fail(QStringLiteral("the status word of %1 could not be read%2").arg(session.Where(), session.LastMessage()));
        session.Pass(std::chrono::milliseconds(50));
    }
    return true;
}

int Write(CCliDeviceSession& session, const sConfigOptions& options, sCliContext& context)
{
    const QString& path = options.positional[1];
    QSet<QString> blacklist;
    if (!options.blacklist.isEmpty()) {
        CValueListCatalog& lists = CValueListCatalog::Instance();
        // The value list catalogue is loaded here because only write with --blacklist needs it.
        // The list is found by its title.
        lists.Load();
        const sValueList* list = lists.FindByTitle(options.blacklist);
        if (!list)
            return session.Error(QStringLiteral("no value list \"%1\"").arg(options.blacklist));
        blacklist = CParameterWriteSequence::MacrosOf(*list);
    }
    // The parametrisation dialog does not check the matrix version either.
    const sParameterFileRead file = ReadParameterFile(path, FileDevice(session), false);
    if (file.outcome == eParFileOutcome::Stopped)
        return session.Error(file.message);
    // Invalid lines are skipped rather than fatal. When an error file could be written, the
    // message names it.
    if (file.outcome == eParFileOutcome::LineErrors) {
        const QString errorFile = WriteParameterErrorFile(path, file.errorLines);
        context.err << "kalmeda-cli: " << path << " has invalid lines; they are skipped"
                    << (errorFile.isEmpty() ? QString() : QStringLiteral(" and listed in ") + errorFile) << ":\n"
                    << file.errorLines;
    }
    if (!WaitForStatusWord(session))
        return EXIT_FAILED;
    // The switch is read from the status word sampled above; when it is closed, nothing is
    // written.
    if (!session.Device().CalibrationSwitchOpen())
        return session.Error(LoadUiText(TXT_PROT_OPEN_CALIBRATION_SWITCH));

    QString failure;
    CParameterWriteSequence::sHooks hooks;
    // Nobody can answer here: the first failure ends the run, and the exit code says so.
    hooks.askOnError = [&](const sParWert& parameter, bool dataError) {
        // Only the last failure is kept. Because the choice is Abort, that is the one that stopped
        // the sequence.
        failure = QStringLiteral("writing %1 (%2) to %3 %4%5")
                      .arg(parameter.value->Text(), parameter.value->macro, session.Where(),
                           dataError ? QStringLiteral("was refused (invalid data, calibration switch or full log?)")
                                     : QStringLiteral("failed"),
                           session.LastMessage());
        return eWriteErrorChoice::Abort;
    };
    CKalmedaApp& app = session.App();
    CParameterWriteSequence sequence(session.Device(), file.set, blacklist, session.Device().Site().Environment().history,
                                     app.Login().DisplayName(), hooks);
    sequence.Start();
    // Sleeps 5 ms per round, much shorter than the other waits, so that writes follow each other
    // quickly.
    while (sequence.IsRunning())
        session.Pass(std::chrono::milliseconds(5));
    context.out << sequence.Written() << " of " << sequence.Count() << " parameters written, " << sequence.Skipped()
                << " skipped by the blacklist" << '\n';
    // Any end other than Finished exits with 1 and names the position where the sequence stopped.
    if (sequence.End() != CParameterWriteSequence::eEnd::Finished)
        return session.Error(failure + QStringLiteral("; stopped after %1 parameters").arg(sequence.Position()));
    return EXIT_OK;
}

int RunConfig(sCliContext& context)
{
    sConfigOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error)) {
        context.err << "kalmeda-cli config: " << error << "\nusage: kalmeda-cli " << kUsage << '\n';
        return EXIT_USAGE;
    }
    const QString action = options.positional[0];
    // The path is made absolute against the current directory before the session starts.
    const QString path = QFileInfo(options.positional[1]).absoluteFilePath();
    CCliDeviceSession session(context, options.device);
    if (!session.Start())
        return EXIT_FAILED;
    // Writing a parameter set needs Configurator or Expert, like the parametrisation dialog.
    if (action == QStringLiteral("write") && !session.LogIn(LEVEL_CONFIGURATOR, QStringLiteral("writing a parameter set")))
        return EXIT_FAILED;
    // A nonzero result from Connect is already the exit code, and its message has been printed.
    if (const int exit = session.Connect())
        return exit;
    if (action == QStringLiteral("save"))
        return Save(session, path, context);
    if (action == QStringLiteral("compare"))
        return Compare(session, path, context);
    // Write reads the file from the options, so the absolute path is put back there; save and
    // compare get it directly.
    options.positional[1] = path;
    return Write(session, options, context);
}

const CCliRegistration registration("config", kUsage, &RunConfig);
} // namespace
