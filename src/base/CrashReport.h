#pragma once

#include <QString>
#include <QStringList>

// Crash reports: the description "XCrashReport.ini" in the application data folder names the
// program's settings and the files a report attaches; on a fatal signal the handler writes
// the crash log "ERRORLOG.TXT" with a backtrace into the same folder.
class CCrashReport
{
public:
    // Writes the description; siteFiles are the sites file and the selected site's file once
    // a site is known. Returns false when the file could not be written.
    static bool WriteDescription(const QString& appDataFolder, const QString& settingsFile,
                                 const QStringList& siteFiles = {});
    // Installs the fatal-signal handler that writes the crash log into the folder.
    static void InstallHandler(const QString& appDataFolder);

    static QString DescriptionFile(const QString& appDataFolder);
    static QString CrashLogFile(const QString& appDataFolder);
};
