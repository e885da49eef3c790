#pragma once

#include <QString>
#include <QStringList>

class CKalmedaApp;

// "--site NAME" opens the named site instead of the site selector (when no "DefaultSite" is set;
// the default site is still taken first). It is taken out of the arguments before the
// command line proper is read; like every option it is ignored when the first argument begins
// with "X". Returns the name, empty when the option is absent. A "--site" without a value is
// left in place, so the command line reports it as a parse error.
QString TakeSiteOption(QStringList& arguments);

// The program with windows: start-up with the start picture, the site, the first main window,
// the keyboard redirection and the application timer; then the event loop and the shut-down.
// Returns the process exit code.
int RunWindows(CKalmedaApp& app, QStringList arguments, const QString& programPath, const QString& executableFolder);
