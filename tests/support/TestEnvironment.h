#pragma once

#include "support/QtPrint.h"

#include <QString>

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
} // namespace TestEnv
