/*
 * Entry point of the command-line tool. The registry holds the commands that namespace-scope
 * CCliRegistration objects in the command files add during static initialisation. main uses it
 * twice: first to pick a QGuiApplication for commands that paint, or a QCoreApplication otherwise,
 * and then to find the command named by the first argument and run it with the remaining
 * arguments. ParseCliOptions is the shared option parser that commands call with their own
 * handlers.
 */
#include "cli/CliCommand.h"

#include <QGuiApplication>

#include <algorithm>
#include <memory>

namespace {
// A function-local static is built on first use, so registrations running during static
// initialisation of other files find it ready whatever their order.
QList<sCliCommand>& Registry()
{
    static QList<sCliCommand> commands;
    return commands;
}

void PrintUsage(QTextStream& stream)
{
    stream << "usage: kalmeda-cli COMMAND [arguments]\n\ncommands:\n";
    for (const sCliCommand& command : CliCommands())
        stream << "  " << command.usage << '\n';
}
// Runs before any application object exists, so it reads the raw argv text. Only an exact name
// match that is registered as painting counts.
bool NeedsPainting(const char* commandName)
{
    const QString name = QString::fromLocal8Bit(commandName);
    return std::any_of(Registry().cbegin(), Registry().cend(), [&name](const sCliCommand& command) {
        return command.name == name && command.runtime == eCliRuntime::Painting;
    });
}
} // namespace

CCliRegistration::CCliRegistration(const char* name, const char* usage, CliCommandFn run, eCliRuntime runtime)
{
    Registry().append({QString::fromUtf8(name), QString::fromUtf8(usage), run, runtime});
    // Sorting after each append keeps the help list alphabetical, whatever order the registrations
    // run in.
    std::sort(Registry().begin(), Registry().end(), [](const sCliCommand& a, const sCliCommand& b) { return a.name < b.name; });
}

const QList<sCliCommand>& CliCommands()
{
    return Registry();
}

// Takes the arguments by value and consumes them. Words without "--" go to positional, options in
// switches take no value, and every other option takes the next word even if it starts with "--";
// for example "--out --ip" sets out to "--ip".
bool ParseCliOptions(QStringList arguments, const QStringList& switches,
                     const std::function<void(const QString& word)>& positional,
                     const std::function<eCliOption(const QString& option, const QString& value)>& take, QString& error)
{
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (!option.startsWith(QStringLiteral("--"))) {
            if (!positional) {
                error = QStringLiteral("unexpected argument \"%1\"").arg(option);
                return false;
            }
            positional(option);
            continue;
        }
        const bool isSwitch = switches.contains(option);
        // An option other than a switch at the very end has no value left and fails here.
        if (!isSwitch && arguments.isEmpty()) {
            error = QStringLiteral("option %1 needs a value").arg(option);
            return false;
        }
        const QString value = isSwitch ? QString() : arguments.takeFirst();
        switch (take(option, value)) {
        case eCliOption::Taken:
            break;
        case eCliOption::BadValue:
            error = QStringLiteral("invalid value \"%1\" for %2").arg(value, option);
            return false;
        case eCliOption::Unknown:
            error = QStringLiteral("unknown option %1").arg(option);
            return false;
        }
    }
    return true;
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QCoreApplication> application;
    // The application type must be chosen before construction, so the command name is checked on
    // argv directly.
    if (argc > 1 && NeedsPainting(argv[1])) {
        // Painting without a screen: fonts and images, never a window.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Veltran"));
    QCoreApplication::setApplicationName(QStringLiteral("Kalmeda"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // No arguments prints the usage to standard error with code 2; "help" or "--help" prints it to
    // standard output with code 0.
    if (arguments.isEmpty() || arguments.first() == QStringLiteral("--help") || arguments.first() == QStringLiteral("help")) {
        PrintUsage(arguments.isEmpty() ? err : out);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString name = arguments.takeFirst();
    for (const sCliCommand& command : CliCommands()) {
        if (command.name == name) {
            // The context gets the arguments without the command name, and the command's return
            // value becomes the exit code.
            sCliContext context{arguments, out, err};
            return command.run(context);
        }
    }
    err << "kalmeda-cli: unknown command \"" << name << "\"\n";
    PrintUsage(err);
    return 2;
}
