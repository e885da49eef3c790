/*
 * Registers a command that sets the master password of one access level for the whole machine.
 * RunMasterPassword checks the level word and the optional standard-input marker, then NewPassword
 * obtains the password from the terminal or from standard input. The text from CLogin::Md5Hex for
 * that password is then written under the level's key into the machine configuration file. Exit
 * codes are 0 when written, 2 for a wrong command line, EX_NOPERM when the file may not be
 * changed, and 1 for everything else.
 */
#include "cli/CliCommand.h"

#include "app/Login.h"
#include "base/MachineConfig.h"
#include "base/PasswordInput.h"

#include <optional>

#include <sysexits.h>

namespace {
const char* const kUsage =
    "master-password Configurator|Expert [-]\n"
    "                          set a level's master password for every user of the machine; asks\n"
    "                          twice on a terminal, with \"-\" reads one line from standard input";

// Prints the reason with the command prefix and gives exit code 1. Input problems and write
// failures both end here.
int Refuse(sCliContext& context, const QString& message)
{
    context.err << "kalmeda-cli master-password: " << message << '\n';
    return 1;
}

// The new password: typed twice without echo on a terminal, else one line of standard input.
// Nothing, with the reason in problem, when there is none to take.
std::optional<QString> NewPassword(const QString& levelWord, bool fromStandardInput, QString& problem)
{
    // A piped or redirected standard input is read as a single line even without "-", so scripts
    // work without the marker, but nothing is asked twice then.
    if (fromStandardInput || !PasswordInput::StandardInputIsTerminal()) {
        const std::optional<QString> password = PasswordInput::ReadLine(QString());
        if (!password)
            problem = QStringLiteral("no password on standard input");
        return password;
    }
    const std::optional<QString> first = PasswordInput::ReadLine(QStringLiteral("New %1 master password: ").arg(levelWord));
    // The repeat prompt appears only when the first entry gave a line. A failed first read
    // therefore leaves both empty and reports "no password entered".
    const std::optional<QString> second = first ? PasswordInput::ReadLine(QStringLiteral("Repeat it: ")) : std::nullopt;
    if (!first || !second) {
        problem = QStringLiteral("no password entered");
        return std::nullopt;
    }
    if (*first != *second) {
        problem = QStringLiteral("the two entries differ; nothing changed");
        return std::nullopt;
    }
    return first;
}

int RunMasterPassword(sCliContext& context)
{
    const QStringList& arguments = context.arguments;
    // With no arguments the level is LEVEL_MONITOR, which the next check turns into the usage
    // error, so the monitor level never gets a password here.
    const int level = arguments.isEmpty() ? LEVEL_MONITOR : CLogin::LevelFromWord(arguments.first());
    const bool fromStandardInput = arguments.size() == 2 && arguments[1] == PasswordInput::kFromStandardInput;
    // Accepted forms are exactly one argument, or two with the second equal to the standard-input
    // marker; "Expert x" or three words fail.
    if (level == LEVEL_MONITOR || (arguments.size() != 1 && !fromStandardInput)) {
        context.err << "usage: kalmeda-cli " << kUsage << '\n';
        return 2;
    }

    QString problem;
    const std::optional<QString> password = NewPassword(arguments.first(), fromStandardInput, problem);
    if (!password)
        return Refuse(context, problem);
    // Two matching entries that are both empty are still refused, before anything is written.
    if (password->isEmpty())
        return Refuse(context, QStringLiteral("an empty password is not allowed; nothing changed"));

    const QString file = MachineConfigFileToWrite();
    QString error;
    // Only the string computed by CLogin::Md5Hex is stored, under the key CLogin::MasterDigestKey
    // gives for this level; the typed text itself is not written.
    switch (WriteMachineSetting(file, CLogin::MasterDigestKey(level), CLogin::Md5Hex(*password), &error)) {
    case eMachineWrite::Written:
        context.out << "the " << arguments.first() << " master password is set in " << file << '\n';
        return 0;
    case eMachineWrite::NoRights:
        context.err << "kalmeda-cli master-password: no right to change " << file << " (" << error
                    << "); run it as an administrator, for example with sudo\n";
        // Missing rights get their own sysexits code so callers can tell them from other write
        // failures, which fall through to Refuse with the error text.
        return EX_NOPERM;
    case eMachineWrite::Failed:
        break;
    }
    return Refuse(context, error);
}

// Namespace-scope object: constructing it during static initialisation adds the command to the
// program's list.
const CCliRegistration registration("master-password", kUsage, &RunMasterPassword);
} // namespace
