/*
 * Runs the kalmeda-cli master-password command as a separate process and checks what it writes
 * into the machine-wide file that MachineConfigFileToWrite names. Input reaches the command either
 * through a pipe (RunPiped) or through a pseudo terminal (CTerminal). The fixture deletes that
 * file before each of its tests, so no digest from an earlier run can satisfy a check. Stored
 * digests are read back with MachineSetting and loaded into a CLogin to confirm that the password
 * opens exactly the level named on the command line. Further tests check that the rest of an
 * existing file is kept, that a folder without write rights gives its own exit code, and that help
 * lists the command.
 */
#include "app/Login.h"
#include "base/Ini.h"
#include "base/MachineConfig.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sysexits.h>
#include <unistd.h>

// kalmeda-cli master-password, run as the administrator runs it, writing into the test's private
// machine-wide configuration folder.
namespace {
using TestEnv::Finish;
using TestEnv::sRun;

// Prepends the subcommand word, so callers pass only the level and the optional dash; an empty
// list yields just "master-password".
QStringList Arguments(const QStringList& arguments)
{
    return QStringList{QStringLiteral("master-password")} + arguments;
}

// With standard input from a pipe that holds input.
sRun RunPiped(const QStringList& arguments, const QByteArray& input, const std::function<void()>& inChild = {})
{
    QProcess process;
    // The modifier runs in the child between fork and exec; an empty std::function is skipped, so
    // the child starts unchanged.
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(TestEnv::BinaryPath(QStringLiteral("bin/kalmeda-cli")), Arguments(arguments));
    process.write(input);
    // Closing the write channel gives the command end of file right after the given bytes; with
    // empty input it sees end of file at once, which the "no password on standard input" row
    // depends on.
    process.closeWriteChannel();
    return Finish(process);
}

// Reads a level's stored digest from the same list of machine-wide files the program searches,
// under the key CLogin derives for that level.
QString Digest(int level)
{
    return MachineSetting(CLogin::MasterDigestKey(level), MachineConfigFiles());
}

// Fixture that deletes the machine-wide file before each test, so each test starts without stored
// digests.
class MasterPasswordCli : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(MachineConfigFileToWrite()); }
};

// The controlling side of a pseudo terminal whose other side is the command's standard input.
class CTerminal
{
public:
    // Opens a pseudo terminal master without making it the test's controlling terminal; the slave
    // path is set only when grant and unlock both succeed, so an empty Path() means setup failed,
    // and the test asserts on that.
    CTerminal()
        : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(::ptsname(m_master));
        // Non-blocking reads let Shown() return whatever is buffered instead of waiting for more
        // output.
        if (m_master >= 0)
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~CTerminal()
    {
        // Only a descriptor that was actually opened is closed.
        if (m_master >= 0)
            ::close(m_master);
    }

    QString Path() const { return m_path; }
    // Writes a line as if typed; a short write is recorded as a test failure and not retried.
    void Type(const QByteArray& line) { EXPECT_EQ(::write(m_master, line.constData(), size_t(line.size())), line.size()); }
    // What the terminal showed since the last call.
    QByteArray Shown()
    {
        QByteArray shown;
        char buffer[256];
        // Loops until read returns 0 or -1; on the non-blocking descriptor -1 with EAGAIN means
        // nothing more is buffered right now.
        for (ssize_t count; (count = ::read(m_master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, count);
        return shown;
    }

private:
    // Master descriptor, negative when posix_openpt failed.
    int m_master;
    // Slave device path given to the child as its standard input; empty when setup failed.
    QString m_path;
};
} // namespace

TEST_F(MasterPasswordCli, ALineOfStandardInputBecomesTheLevelsDigest)
{
    // One row per invocation: the arguments after master-password, the bytes piped in, the
    // expected exit status, and a text the error output must contain (an empty text matches any
    // output).
    struct sCase
    {
        QStringList arguments;
        QByteArray input;
        int exitCode;
        const char* message; // in the error output
    };
    // Only the first line counts: in the second row "\r\n" ends it and "ignored" is never taken as
    // the password, and without a dash the command still reads the pipe. Exit 1 marks a missing or
    // empty password. Exit 2 marks a usage error: no level, a level other than Configurator or
    // Expert, the lowercase spelling, or the password given as an argument.
    const sCase cases[] = {
        {{QStringLiteral("Expert"), QStringLiteral("-")}, "geheim\n", 0, ""},
        {{QStringLiteral("Configurator")}, "geheim\r\nignored\n", 0, ""},
        {{QStringLiteral("Expert"), QStringLiteral("-")}, "", 1, "no password on standard input"},
        {{QStringLiteral("Expert"), QStringLiteral("-")}, "\n", 1, "an empty password is not allowed"},
        {{}, "geheim\n", 2, "usage: kalmeda-cli master-password"},
        {{QStringLiteral("Operator")}, "geheim\n", 2, "usage: kalmeda-cli master-password"},
        {{QStringLiteral("expert")}, "geheim\n", 2, "usage: kalmeda-cli master-password"},
        {{QStringLiteral("Expert"), QStringLiteral("geheim")}, "", 2, "usage: kalmeda-cli master-password"},
    };
    for (const sCase& c : cases) {
        // Deleted again for each row, because a successful row writes the file and a later failing
        // row checks that no file exists.
        QFile::remove(MachineConfigFileToWrite());
        // Label for failure output, for example "Expert - < geheim" followed by the newline.
        const QString what = c.arguments.join(u' ') + QStringLiteral(" < ") + QString::fromLatin1(c.input);
        const sRun run = RunPiped(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << what.toStdString() << '\n' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message))) << what.toStdString() << '\n' << run.err.toStdString();
        // A failed run must not create the file at all, so the rest of the row is skipped.
        if (c.exitCode != 0) {
            EXPECT_FALSE(QFileInfo::exists(MachineConfigFileToWrite())) << what.toStdString();
            continue;
        }
        // Maps the level word back to the number used in the digest key; only reached for the two
        // accepted words.
        const int level = CLogin::LevelFromWord(c.arguments.first());
        EXPECT_EQ(Digest(level), CLogin::Md5Hex(QStringLiteral("geheim"))) << what.toStdString();
        // The command names the file it wrote on standard output.
        EXPECT_TRUE(run.out.contains(MachineConfigFileToWrite())) << run.out.toStdString();
        // What the program then accepts.
        CIni ini(TestEnv::NewFolder(QStringLiteral("ini")) + QStringLiteral("/Kalmeda.ini"));
        CLogin login(ini, nullptr);
        // Both levels' digests are loaded as stored; the level that was not written has an empty
        // value, since the file was deleted before the run.
        login.SetMasterDigests(Digest(LEVEL_CONFIGURATOR), Digest(LEVEL_EXPERT));
        EXPECT_TRUE(login.CheckPassword(QStringLiteral("geheim"), level, nullptr)) << what.toStdString();
        // The same password must not open the other level, which shows the digest went only under
        // the requested level's key.
        EXPECT_FALSE(login.CheckPassword(QStringLiteral("geheim"), level == LEVEL_EXPERT ? LEVEL_CONFIGURATOR : LEVEL_EXPERT, nullptr)) << what.toStdString();
    }
}

TEST_F(MasterPasswordCli, TheRestOfTheMachineWideFileStays)
{
    // The same digest is stored under both keys, so a write to the wrong key would change the
    // Configurator value and fail the comparison.
    const QByteArray configurator = CLogin::Md5Hex(QStringLiteral("konfig")).toLatin1();
    ASSERT_TRUE(TestEnv::WriteFile(MachineConfigFileToWrite(),
                                   "; written by the installation\n[settings]\nSprache=2\nMasterConfigurator=" + configurator
                                       + "\nMasterExpert=" + configurator + "\n\n[other]\nx=1\n"));
    const sRun run = RunPiped({QStringLiteral("Expert"), QStringLiteral("-")}, "chef\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The expected file differs only in the MasterExpert value: the comment line, key order, blank
    // line and the other section stay byte for byte.
    EXPECT_EQ(TestEnv::ReadFile(MachineConfigFileToWrite()),
              "; written by the installation\n[settings]\nSprache=2\nMasterConfigurator=" + configurator + "\nMasterExpert="
                  + CLogin::Md5Hex(QStringLiteral("chef")).toLatin1() + "\n\n[other]\nx=1\n");
}

TEST_F(MasterPasswordCli, OnATerminalThePasswordIsTypedTwiceAndNotShown)
{
    struct sCase
    {
        QByteArray first;
        QByteArray second;
        int exitCode;
    };
    // A matching pair is stored; a mismatch ends with exit 1 and writes nothing.
    const sCase cases[] = {
        {"geheim\n", "geheim\n", 0},
        {"geheim\n", "geheimer\n", 1},
    };
    for (const sCase& c : cases) {
        QFile::remove(MachineConfigFileToWrite());
        // A new terminal for each row, so echo from one row cannot show up in the next.
        CTerminal terminal;
        ASSERT_FALSE(terminal.Path().isEmpty());
        QProcess process;
        // The slave side becomes standard input, so the command sees a terminal and prompts
        // instead of reading a pipe.
        process.setStandardInputFile(terminal.Path());
        // The prompts arrive on standard error, so waitForReadyRead is set to wake on that
        // channel.
        process.setReadChannel(QProcess::StandardError);
        process.start(TestEnv::BinaryPath(QStringLiteral("bin/kalmeda-cli")), Arguments({QStringLiteral("Expert")}));
        QString err;
        QByteArray shown;
        // Types a line once the prompt is there, that is once the echo is off.
        const auto answer = [&](const QString& prompt, const QByteArray& line) {
            QElapsedTimer clock;
            clock.start();
            // Polls in 50 ms steps for up to 10 seconds and gathers everything the terminal
            // displayed in the meantime.
            while (!err.endsWith(prompt) && clock.elapsed() < 10000) {
                process.waitForReadyRead(50);
                err += QString::fromUtf8(process.readAllStandardError());
                shown += terminal.Shown();
            }
            // An ASSERT inside the lambda only returns from the lambda, so a missing prompt leaves
            // the line untyped and the exit-code check below fails as well.
            ASSERT_TRUE(err.endsWith(prompt)) << err.toStdString();
            terminal.Type(line);
        };
        answer(QStringLiteral("New Expert master password: "), c.first);
        answer(QStringLiteral("Repeat it: "), c.second);
        sRun run = Finish(process);
        // Collects any echo that arrived after the last prompt, so the check below covers the
        // whole session.
        shown += terminal.Shown();
        EXPECT_EQ(run.exitCode, c.exitCode) << (err + run.err).toStdString();
        // Neither entry may appear among the characters the terminal displayed, as it would if
        // echo were still on.
        EXPECT_FALSE(shown.contains("geheim")) << shown.constData();
        if (c.exitCode == 0) {
            EXPECT_EQ(Digest(LEVEL_EXPERT), CLogin::Md5Hex(QStringLiteral("geheim")));
        } else {
            EXPECT_TRUE(run.err.contains(QStringLiteral("the two entries differ"))) << run.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(MachineConfigFileToWrite()));
        }
    }
}

// Run as root, the command is given the rights of an ordinary user for this.
TEST_F(MasterPasswordCli, WithoutTheRightToWriteItSaysSoWithItsOwnExitCode)
{
    // The folder is made readable and searchable only, then named in XDG_CONFIG_DIRS so the
    // machine-wide file path falls inside it.
    QTemporaryDir system(QDir::tempPath() + QStringLiteral("/kalmeda-system-XXXXXX"));
    ASSERT_TRUE(system.isValid());
    ASSERT_TRUE(QFile::setPermissions(system.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                         | QFile::ReadOther | QFile::ExeOther));
    const QByteArray previous = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
    // Runs in the child before exec: as root it drops supplementary groups, then the group, then
    // the user id; when not root nothing changes. A failed drop exits with 99, which the exit-code
    // check then rejects.
    const sRun run = RunPiped({QStringLiteral("Expert"), QStringLiteral("-")}, "geheim\n", [] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
    });
    // The path is taken while XDG_CONFIG_DIRS still points at the read-only folder, and then the
    // variable is restored for later tests.
    const QString file = MachineConfigFileToWrite();
    qputenv("XDG_CONFIG_DIRS", previous);
    // Owner write is given back so QTemporaryDir can remove the folder when it goes out of scope.
    QFile::setPermissions(system.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // EX_NOPERM from sysexits.h sets a missing right apart from the exit codes 1 and 2 used for
    // the other failures.
    EXPECT_EQ(run.exitCode, EX_NOPERM) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("no right to change %1").arg(file))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(KalmedaCli, HelpListsTheMasterPasswordCommand)
{
    QProcess process;
    process.start(TestEnv::BinaryPath(QStringLiteral("bin/kalmeda-cli")), {QStringLiteral("help")});
    const sRun run = Finish(process);
    EXPECT_EQ(run.exitCode, 0);
    // The subcommand must appear with its argument form, indented by two spaces, on a line of its
    // own.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n  master-password Configurator|Expert [-]\n"))) << run.out.toStdString();
}
