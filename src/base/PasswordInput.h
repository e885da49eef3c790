#pragma once

#include <QString>

#include <optional>

// Passwords handed over on standard input instead of the command line, where every user of the
// machine can read them in the process list.
namespace PasswordInput {
// The command-line value that asks for the password on standard input.
inline const QString kFromStandardInput = QStringLiteral("-");

bool StandardInputIsTerminal();
// One line of standard input without its line end. On a terminal the prompt goes to standard
// error first and the typed text is not echoed. Nothing when the input has ended.
std::optional<QString> ReadLine(const QString& prompt);
} // namespace PasswordInput
