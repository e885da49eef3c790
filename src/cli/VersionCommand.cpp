#include "cli/CliCommand.h"

#include "base/Folders.h"

#include <QCoreApplication>

namespace {
// Prints the program's version and the folders it uses, for scripts and service staff.
int RunVersion(sCliContext& context)
{
    CFolders& folders = CFolders::Instance();
    folders.Init(QCoreApplication::applicationDirPath());
    context.out << "kalmeda-cli " << KALMEDA_VERSION << '\n'
                << "program folder: " << folders.ProgramFolder() << '\n'
                << "application data folder: " << folders.AppDataFolder() << '\n';
    return 0;
}

const CCliRegistration registration("version", "version                 program version and folders", &RunVersion);
} // namespace
