/*
 * Helpers that make folders and files under the private home, locate the source and build trees,
 * and run built programs. The folder helpers rely on HOME having been set by the test main.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cstdlib>

namespace TestEnv {

QString Home()
{
    return QString::fromLocal8Bit(std::getenv("HOME"));
}

QString NewFolder(const QString& name)
{
    // The first 8 hex digits of a new UUID keep repeated names apart, so two NewFolder("src")
    // calls give two different folders.
    const QString path = Home() + QStringLiteral("/t/") + name + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, just as an empty file does.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SourcePath(const QString& relative)
{
    return QStringLiteral(KALMEDA_SOURCE_DIR "/") + relative;
}

QString BinaryPath(const QString& relative)
{
    return QStringLiteral(KALMEDA_BINARY_DIR "/") + relative;
}

sRun Finish(QProcess& process)
{
    sRun run;
    // On timeout the program is killed, and the result keeps exit code -1 and empty output.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

sRun RunCli(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(BinaryPath(QStringLiteral("bin/kalmeda-cli")), arguments);
    process.write(input);
    // Closing the write channel gives the program end of input, so a program that reads to the end
    // can finish.
    process.closeWriteChannel();
    return Finish(process);
}

} // namespace TestEnv
