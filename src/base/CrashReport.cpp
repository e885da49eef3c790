/*
 * Writes crash-report files into the application data folder. WriteDescription builds an INI text
 * naming the settings file and the attachments and saves it in one step; InstallHandler copies the
 * crash-log path into a static buffer and registers OnFatalSignal for five fatal signals, which
 * writes the signal name and a backtrace and then lets the default action end the process.
 */
#include "base/CrashReport.h"

#include "base/Folders.h"

#include <QFile>
#include <QSaveFile>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Filled before the handler is installed: a signal handler may not allocate.
char g_crashLogPath[4096];

// Loops because write may take only part of the text; it gives up on an error or a zero-byte
// write.
void WriteAll(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void OnFatalSignal(int signal)
{
    // O_TRUNC keeps only the latest crash; if the file cannot be opened, no log is written but the
    // signal is still raised again.
    const int fd = ::open(g_crashLogPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteAll(fd, "Kalmeda crashed with signal ");
        WriteAll(fd, strsignal(signal));
        WriteAll(fd, "\nBacktrace:\n");
        void* frames[64];
        // At most 64 frames are recorded.
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // Let the default action end the process (and write a core dump where enabled).
    std::signal(signal, SIG_DFL);
    // Raised again with the default action restored, so the process ends with the original signal
    // instead of returning into the faulting code.
    std::raise(signal);
}
} // namespace

QString CCrashReport::DescriptionFile(const QString& appDataFolder)
{
    return appDataFolder + QStringLiteral("/XCrashReport.ini");
}

QString CCrashReport::CrashLogFile(const QString& appDataFolder)
{
    return appDataFolder + QStringLiteral("/ERRORLOG.TXT");
}

bool CCrashReport::WriteDescription(const QString& appDataFolder, const QString& settingsFile, const QStringList& siteFiles)
{
    QStringList attachments = {appDataFolder + QStringLiteral("/CRASH.DMP"), CrashLogFile(appDataFolder),
                               appDataFolder + u'/' + QLatin1StringView(ProgramFiles::kUserLists),
                               appDataFolder + u'/' + QLatin1StringView(ProgramFiles::kUserPlots)};
    attachments += siteFiles;

    // CRLF line ends; attachment keys are numbered from File1, so the four fixed files are File1
    // to File4 and the site files follow from File5.
    QString text = QStringLiteral("[Kalmeda]\r\nSettings=%1\r\n\r\n[Attachments]\r\n").arg(settingsFile);
    for (int i = 0; i < attachments.size(); ++i)
        text += QStringLiteral("File%1=%2\r\n").arg(i + 1).arg(attachments.at(i));

    // QSaveFile writes a temporary file and commit replaces the old description, so a failed write
    // leaves the previous one intact; the result is commit's.
    QSaveFile file(DescriptionFile(appDataFolder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

void CCrashReport::InstallHandler(const QString& appDataFolder)
{
    const QByteArray path = QFile::encodeName(CrashLogFile(appDataFolder));
    // A path of 4096 bytes or more, with no room for the terminator, installs no handler at all.
    if (static_cast<size_t>(path.size()) >= sizeof g_crashLogPath)
        return;
    // Copies the terminating zero as well, which the handler's open needs.
    std::memcpy(g_crashLogPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    // backtrace() loads its unwinder on first use; do that now, not inside the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, OnFatalSignal);
}
