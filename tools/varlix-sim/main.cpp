// varlix-sim: simulated Varlix EVCs on Modbus TCP and on pseudo-terminals (see the README).

#include "SimConfig.h"
#include "SimControl.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QDir>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

namespace {
void Print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

// Standard input carries commands only when it is ours to read: a background job reading its
// terminal would be stopped by the system.
bool StandardInputUsable()
{
    if (!isatty(STDIN_FILENO))
        return true;
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}
} // namespace

int main(int argc, char* argv[])
{
    // SIGINT and SIGTERM end the loop through a signal descriptor; the rest of the program
    // never sees them as asynchronous signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    sSimOptions options;
    bool help = false;
    QString error;
    if (!SimConfig::ParseArguments(arguments, options, help, &error)) {
        Print(stderr, QStringLiteral("varlix-sim: %1\n\n%2").arg(error, SimConfig::Usage()));
        return 2;
    }
    if (help) {
        Print(stdout, SimConfig::Usage());
        return 0;
    }
    if (options.matrixFolder.isEmpty())
        options.matrixFolder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kalmeda/dmx"));

    CSimulator simulator(options);
    if (!simulator.Start(&error)) {
        Print(stderr, QStringLiteral("varlix-sim: %1\n").arg(error));
        return 1;
    }
    const int signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        Print(stderr, QStringLiteral("varlix-sim: cannot watch for signals\n"));
        return 1;
    }
    simulator.Loop().Watch(signalFd, POLLIN, [&](short) { simulator.Loop().Stop(); });
    if (options.readStdin && StandardInputUsable())
        simulator.Control().ReadStandardInput();

    for (const QString& warning : simulator.Warnings())
        Print(stderr, QStringLiteral("varlix-sim: warning: %1\n").arg(warning));
    for (const QString& line : simulator.StatusLines())
        Print(stdout, line + u'\n');
    Print(stdout, QStringLiteral("varlix-sim: ready, seed %1%2\n")
                      .arg(options.seed)
                      .arg(options.controlPath.isEmpty() ? QString() : QStringLiteral(", control ") + options.controlPath));

    simulator.Loop().Run();
    simulator.Loop().Unwatch(signalFd);
    close(signalFd);
    Print(stdout, QStringLiteral("varlix-sim: stopped\n"));
    return 0;
}
