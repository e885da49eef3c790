/*
 * Writes a device's parameter protocol to a file. ParseOptions collects the device connection
 * options, an optional layout with its ASK answers, and the output path, whose extension decides
 * the format. RunProtocol loads and checks the layout before opening a device session, so a bad
 * layout never contacts the device. After connecting, WriteStandard or WriteLayout reads the
 * values and writes the file. The command is registered as needing painting, so main creates a GUI
 * application without a window for it.
 */
#include "cli/CliDeviceSession.h"

#include "devices/Device.h"
#include "devices/Site.h"
#include "protocols/ParProt.h"
#include "protocols/StandardProtocol.h"

#include <QFileInfo>
#include <QMap>

namespace {
const char* const kUsage =
    "protocol (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N] [--format 8N1])\n"
    "       [--addr N] [--devicename NAME] [--timeout S] [--layout FILE.rpr [--ask PROMPT=TEXT]...]\n"
    "       --out FILE.pdf|FILE.html|FILE.csv\n"
    "       without --layout: the device's parameter protocol, as PDF, HTML or configuration file by the\n"
    "       extension of --out; with --layout: the layout with the device's values as PDF, each ASK field\n"
    "       answered by an --ask option with its prompt\n"
    "       exit codes: 0 written; 1 device not reached or not identified; 2 wrong command line (also an\n"
    "       --out extension that does not fit); 3 the layout cannot be read or an ASK field has no answer;\n"
    "       4 the values could not be read from the device; 5 the file cannot be written, or a configuration\n"
    "       file would hold invalid numbers (nothing written)";

// The numbers are the exit codes listed in the usage text and are returned directly from main.
enum eProtocolExit : int {
    EXIT_OK = 0,
    EXIT_DEVICE = 1,
    EXIT_USAGE = 2,
    EXIT_LAYOUT = 3,
    EXIT_READ = 4,
    EXIT_FILE = 5,
};

struct sProtocolOptions
{
    sCliDeviceOptions device;
    QString layout;
    QString out;
    QMap<QString, QString> answers; // ASK prompt -> text
};

int Usage(sCliContext& context, const QString& error)
{
    context.err << "kalmeda-cli protocol: " << error << "\nusage: kalmeda-cli " << kUsage << '\n';
    return EXIT_USAGE;
}

bool ParseOptions(const QStringList& arguments, sProtocolOptions& options, QString& error)
{
    // Claims --layout, --out and --ask and hands every other option to the device options, which
    // decide between taken, bad value and unknown.
    const auto take = [&options](const QString& option, const QString& value) {
        if (option == QStringLiteral("--layout"))
            options.layout = value;
        else if (option == QStringLiteral("--out"))
            options.out = value;
        else if (option == QStringLiteral("--ask")) {
            const qsizetype separator = value.indexOf(u'=');
            // A position of -1 (no "=") or 0 (empty prompt) is a bad value. "Title=" gives an
            // empty answer, and a repeated prompt keeps the last answer.
            if (separator <= 0)
                return eCliOption::BadValue;
            options.answers.insert(value.left(separator), value.mid(separator + 1));
        } else
            return options.device.Take(option, value);
        return eCliOption::Taken;
    };
    // There are no switches and no positional handler, so every option needs a value and any bare
    // word is an error.
    if (!ParseCliOptions(arguments, {}, nullptr, take, error) || !options.device.Check(error))
        return false;
    if (options.out.isEmpty()) {
        error = QStringLiteral("--out FILE is needed");
        return false;
    }
    if (options.layout.isEmpty() && !options.answers.isEmpty()) {
        error = QStringLiteral("--ask belongs to --layout");
        return false;
    }
    // The type is checked here, so the later dereference of ProtTypFromExtension in WriteStandard
    // cannot meet an empty result.
    const std::optional<eProtTyp> type = ProtTypFromExtension(options.out);
    if (!type) {
        error = QStringLiteral("--out must end in .pdf, .html, .htm or .csv");
        return false;
    }
    // A layout renders only to PDF, so .html and .csv are usage errors together with --layout.
    if (!options.layout.isEmpty() && *type != eProtTyp::Pdf) {
        error = QStringLiteral("a layout is written as PDF: --out must end in .pdf");
        return false;
    }
    return true;
}

int WriteStandard(CCliDeviceSession& session, const sProtocolOptions& options, sCliContext& context)
{
    ParameterSet set;
    // Reads with true, where the layout path reads with false to include display values.
    if (!session.ReadParameters(true, set))
        return EXIT_READ;
    CDevice& device = session.Device();
    sStandardProtocolSource source;
    source.werte = device.Werte();
    source.conversion = device.ConversionDevice();
    source.reportPicturePath = device.Site().Info().imageForReports;
    QString message;
    // The type is found again from the path; making the path absolute keeps the extension that
    // ParseOptions accepted.
    if (!WriteStandardProtocol(options.out, *ProtTypFromExtension(options.out), source, set, &message)) {
        // Line breaks of the message are turned into "\n" and the edges trimmed before the session
        // reports it.
        session.Error(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
        return EXIT_FILE;
    }
    context.out << "parameter protocol of " << session.Where() << " with " << set.size() << " parameters written to "
                << options.out << '\n';
    return EXIT_OK;
}

int WriteLayout(CCliDeviceSession& session, const CParProt& layout, const sProtocolOptions& options, sCliContext& context)
{
    // Layouts show display values as well as parameters.
    ParameterSet set;
    if (!session.ReadParameters(false, set))
        return EXIT_READ;
    CParProt::sInput input;
    input.values = &set;
    input.version = session.Device().Werte();
    input.askAnswers = options.answers;
    // The current time is passed in as the moment the protocol is produced.
    input.when = QDateTime::currentDateTime();
    QString message;
    if (!layout.RenderPdf(options.out, input, &message)) {
        session.Error(message);
        return EXIT_FILE;
    }
    context.out << "protocol " << QFileInfo(options.layout).fileName() << " of " << session.Where() << " written to "
                << options.out << '\n';
    return EXIT_OK;
}

int RunProtocol(sCliContext& context)
{
    sProtocolOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error))
        return Usage(context, error);
    // Made absolute once, so the writers and the success message use the full path.
    options.out = QFileInfo(options.out).absoluteFilePath();

    // The layout and its answers are checked before the device is asked for anything.
    CParProt layout;
    if (!options.layout.isEmpty()) {
        if (!layout.Load(options.layout, &error)) {
            context.err << "kalmeda-cli: " << error << '\n';
            return EXIT_LAYOUT;
        }
        // Every prompt of the layout must have an answer; answers for prompts the layout lacks are
        // not reported.
        for (const QString& prompt : layout.AskPrompts()) {
            if (!options.answers.contains(prompt)) {
                context.err << "kalmeda-cli: the ASK field \"" << prompt << "\" has no answer (--ask \"" << prompt << "=TEXT\")\n";
                return EXIT_LAYOUT;
            }
        }
    }

    CCliDeviceSession session(context, options.device);
    // Any non-zero result of Connect counts as a device that was not reached or not identified.
    if (!session.Start() || session.Connect() != 0)
        return EXIT_DEVICE;
    return options.layout.isEmpty() ? WriteStandard(session, options, context) : WriteLayout(session, layout, options, context);
}

// Registered with the painting runtime, which makes main create a QGuiApplication for this
// command.
const CCliRegistration registration("protocol", kUsage, &RunProtocol, eCliRuntime::Painting);
} // namespace
