#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// One subcommand of kalmeda-cli. Each command file registers itself with a static
// CCliRegistration; the command receives the arguments after its name.
struct sCliContext
{
    QStringList arguments;
    QTextStream& out;
    QTextStream& err;
};

using CliCommandFn = int (*)(sCliContext& context);

class CCliRegistration
{
public:
    CCliRegistration(const char* name, const char* usage, CliCommandFn run);
};

struct sCliCommand
{
    QString name;
    QString usage;
    CliCommandFn run;
};

const QList<sCliCommand>& CliCommands();
