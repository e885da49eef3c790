#pragma once

#include "support/QtPrint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

// Every test binary runs with HOME and the XDG folders inside a private temporary folder,
// created by the test main before anything reads them.
namespace TestEnv {
// The private home folder of this test run.
QString Home();
// A fresh empty folder below the home folder.
QString NewFolder(const QString& name);
// Writes a file (creating its folder); returns false when that fails.
bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Path of a file in the source tree (fixtures) and in the build tree.
QString SourcePath(const QString& relative);
QString BinaryPath(const QString& relative);

// What a program run by a test ended with; exit code -1 when it crashed or did not end.
struct sRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
// Waits up to 30 s for a started program (then kills it) and collects its output.
sRun Finish(QProcess& process);
// Runs kalmeda-cli of the build tree with the test's private home; input is its standard input.
sRun RunCli(const QStringList& arguments, const QByteArray& input = {});
} // namespace TestEnv
