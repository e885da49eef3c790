#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

// A main() for Qt Test binaries: the test runs with a private home folder (settings,
// application data, documents, lock files and the machine-wide configuration never touch the
// developer's own) and a QApplication on the platform the test environment chose (offscreen
// under CTest).
#define KALMEDA_QTEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv)                                                                     \
    {                                                                                                   \
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kalmeda-qtest-XXXXXX"));                 \
        if (!home.isValid())                                                                            \
            return 2;                                                                                   \
        const QByteArray root = QFile::encodeName(home.path());                                         \
        const std::pair<const char*, const char*> folders[] = {                                         \
            {"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},          \
            {"XDG_CACHE_HOME", "/.cache"}, {"XDG_RUNTIME_DIR", "/run"}, {"XDG_CONFIG_DIRS", "/etc-xdg"}};  \
        for (const auto& [variable, suffix] : folders) {                                                \
            QDir().mkpath(QFile::decodeName(root + suffix));                                            \
            setenv(variable, (root + suffix).constData(), 1);                                           \
        }                                                                                               \
        QFile::setPermissions(home.path() + QStringLiteral("/run"),                                     \
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);                  \
        setenv("LANG", "C.UTF-8", 1);                                                                   \
        QApplication application(argc, argv);                                                           \
        QApplication::setOrganizationName(QStringLiteral("Veltran"));                                   \
        QApplication::setApplicationName(QStringLiteral("Kalmeda"));                                    \
        TestClass test;                                                                                 \
        return QTest::qExec(&test, argc, argv);                                                         \
    }
