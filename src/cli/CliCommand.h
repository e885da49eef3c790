#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

// One subcommand of kalmeda-cli. Each command file registers itself with a static
// CCliRegistration; the command receives the arguments after its name.
struct sCliContext
{
    QStringList arguments;
    QTextStream& out;
    QTextStream& err;
};

using CliCommandFn = int (*)(sCliContext& context);

// What a command needs of the application object: painting (PDF output, fonts, images) needs a
// GUI application on the screenless platform; everything else runs on a plain core application.
enum class eCliRuntime { Core, Painting };

class CCliRegistration
{
public:
    CCliRegistration(const char* name, const char* usage, CliCommandFn run, eCliRuntime runtime = eCliRuntime::Core);
};

struct sCliCommand
{
    QString name;
    QString usage;
    CliCommandFn run;
    eCliRuntime runtime;
};

const QList<sCliCommand>& CliCommands();

// The answer of a command to one option of its command line.
enum class eCliOption { Taken, BadValue, Unknown };

// Walks a command line of "--name value" options, "--name" switches (those listed in
// switches; their value is empty) and positional words (refused when positional is empty).
// Returns false with the message in error for a missing value, an unknown option, a value the
// command refused, or an unexpected word.
bool ParseCliOptions(QStringList arguments, const QStringList& switches,
                     const std::function<void(const QString& word)>& positional,
                     const std::function<eCliOption(const QString& option, const QString& value)>& take, QString& error);
