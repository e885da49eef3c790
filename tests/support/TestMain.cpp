/*
 * Runs a binary's GoogleTest cases with HOME and the XDG folders inside a temporary folder, which
 * QTemporaryDir removes when main returns. The environment is set before QCoreApplication exists,
 * so Qt's standard locations see only the private folders.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // A private home before Qt or any test reads a standard location.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kalmeda-test-XXXXXX"));
    // Exit code 2 when the temporary folder cannot be made.
    if (!home.isValid())
        return 2;
    const QByteArray path = QFile::encodeName(home.path());
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
    // The machine-wide configuration too: tests never see the machine's own /etc/xdg.
    setenv("XDG_CONFIG_DIRS", (path + "/etc-xdg").constData(), 1);
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    // XDG base directory rules require the runtime folder to be private to its owner (mode 0700).
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", (path + "/run").constData(), 1);
    setenv("LANG", "C.UTF-8", 1);

    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltran"));
    QCoreApplication::setApplicationName(QStringLiteral("Kalmeda"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
