// The varlix-sim program as users and scripts run it: options, status lines, signals, the
// control socket and standard input, and mbpoll as an independent Modbus master.

#include "SimTestSupport.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace SimTest;

namespace {
// Passed as --time to every child, so the simulated clock starts at the same moment in each run.
const QString kTime = QStringLiteral("2024-05-10 12:00:00");

// Arguments from a text, split at blanks (none of ours contains one).
QStringList Args(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

// The simulator as a child process; waits for its "ready" line.
class CSimChild
{
public:
    // Every child gets the test matrix folder and the fixed start time, plus --no-stdin unless
    // withStdin is set. The constructor returns once the ready line is in the collected output,
    // the process stops, or ten seconds pass without output.
    explicit CSimChild(const QStringList& arguments, bool withStdin = false)
    {
        QStringList all = {QStringLiteral("--matrix"), MatrixFolder(), QStringLiteral("--time"), kTime};
        if (!withStdin)
            all << QStringLiteral("--no-stdin");
        all += arguments;
        m_process.setProgram(SimulatorBinary());
        m_process.setArguments(all);
        m_process.start();
        // A child that fails to start leaves m_output empty, so IsReady reports false.
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_output.contains("varlix-sim: ready") && m_process.state() == QProcess::Running
               && m_process.waitForReadyRead(10000))
            m_output += m_process.readAllStandardOutput();
    }
    ~CSimChild()
    {
        // A child still running when the test ends is killed, so no simulator outlives its test.
        if (m_process.state() == QProcess::Running) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool IsReady() const { return m_output.contains("varlix-sim: ready"); }
    QString Output() const { return QString::fromLocal8Bit(m_output); }
    QProcess& Process() { return m_process; }

    // The TCP port or the pty path of a device's status line.
    int TcpPort(int device) const
    {
        const QRegularExpression pattern(QStringLiteral("device %1: .*tcp 127\\.0\\.0\\.1:(\\d+)").arg(device));
        // If no status line matches, the empty capture converts to 0, which the tests treat as no
        // port.
        return pattern.match(Output()).captured(1).toInt();
    }
    QString PtyPath(int device) const
    {
        const QRegularExpression pattern(QStringLiteral("device %1: .*rtu (/dev/pts/\\d+)").arg(device));
        return pattern.match(Output()).captured(1);
    }

    // Sends a signal and waits for the end; returns the exit code (-1 on a crash or hang).
    int Stop(int signalNumber)
    {
        ::kill(pid_t(m_process.processId()), signalNumber);
        if (!m_process.waitForFinished(5000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        // Output printed after the signal, such as the stopped line, is collected only once the
        // process has ended.
        m_output += m_process.readAllStandardOutput();
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct sRun
{
    int exitCode = -1;
    QString output;
};

sRun RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    sRun run;
    if (!process.waitForFinished(15000))
        return run;
    // A run that crashed or did not end within 15 seconds keeps exitCode -1; standard error is
    // merged into output so error messages can be matched.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// One poll of mbpoll; returns its output.
QString Mbpoll(const QStringList& arguments)
{
    // The caller's arguments follow -1 and -o 2 and carry the host or device path plus any value
    // to write.
    return RunProgram(MbpollBinary(), Args(QStringLiteral("-1 -o 2")) + arguments).output;
}

// A command over the control socket; returns the answer line(s).
QString ControlCommand(const QString& path, const QString& command)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray local = QFile::encodeName(path);
    std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
    // An empty answer means the simulator's socket could not be reached.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return QString();
    }
    const QByteArray line = command.toUtf8() + '\n';
    (void)!write(fd, line.constData(), size_t(line.size()));
    QByteArray answer;
    for (;;) {
        pollfd descriptor{fd, POLLIN, 0};
        // The first wait allows three seconds for the answer to begin. After that a 100 ms pause
        // ends the read, which collects answers of several lines such as status.
        if (poll(&descriptor, 1, answer.isEmpty() ? 3000 : 100) <= 0)
            break;
        char buffer[1024];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        answer.append(buffer, qsizetype(count));
    }
    close(fd);
    return QString::fromUtf8(answer);
}
} // namespace

TEST(SimProgram, PrintsStatusLinesAndEndsCleanlyOnSignals)
{
    // Both signals run the same checks on a fresh child and a fresh link folder.
    for (int signalNumber : {SIGTERM, SIGINT}) {
        const QString link = TestEnv::NewFolder(QStringLiteral("program")) + QStringLiteral("/evc");
        CSimChild simulator(Args(QStringLiteral("--device tcp=0,addr=1,version=7,number=4711 --device rtu=%1,addr=2").arg(link)));
        ASSERT_TRUE(simulator.IsReady()) << simulator.Output().toStdString();
        const QString output = simulator.Output();
        // Version 7 is not installed, so the status line names the version 5 layout it is served
        // with.
        EXPECT_TRUE(output.contains(QStringLiteral("device 1: Varlix type 1004, matrix version 7 (not installed, layout of version 5), "
                                                   "address 1, Messwerk-Nr 4711")))
            << output.toStdString();
        EXPECT_GT(simulator.TcpPort(1), 0);
        EXPECT_FALSE(simulator.PtyPath(2).isEmpty());
        EXPECT_TRUE(output.contains(QStringLiteral("(link %1)").arg(link)));
        // The link given as rtu= must point at the pty the device reports, and it must disappear
        // once the simulator stops.
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), simulator.PtyPath(2));
        EXPECT_EQ(simulator.Stop(signalNumber), 0);
        EXPECT_TRUE(simulator.Output().contains(QStringLiteral("varlix-sim: stopped")));
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed at the end";
    }
}

TEST(SimProgram, ArgumentsAndConfigurationFile)
{
    sRun run = RunProgram(SimulatorBinary(), Args(QStringLiteral("--help")));
    // Help exits with 0, an unknown device key or an out-of-range fault argument with 2, and a
    // missing matrix folder with 1.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("usage: varlix-sim")));
    run = RunProgram(SimulatorBinary(), Args(QStringLiteral("--device tcp=0,colour=red")));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.output.contains(QStringLiteral("unknown key \"colour\"")));
    run = RunProgram(SimulatorBinary(), Args(QStringLiteral("--fault exception=99999")));
    EXPECT_EQ(run.exitCode, 2);
    const QString missing = TestEnv::NewFolder(QStringLiteral("empty")) + QStringLiteral("/none");
    run = RunProgram(SimulatorBinary(), Args(QStringLiteral("--no-stdin --matrix ") + missing));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("does not exist")));

    const QString config = TestEnv::NewFolder(QStringLiteral("config")) + QStringLiteral("/sim.conf");
    // The file holds a comment, a seed line, a blank line and two device lines; device 2, given no
    // version, shows version 5.
    ASSERT_TRUE(TestEnv::WriteFile(config, "# two devices\nseed 5\ndevice tcp=0,addr=4,version=3\n\n"
                                           "device tcp=0,addr=9,type=1002\n"));
    CSimChild simulator(Args(QStringLiteral("--config ") + config));
    ASSERT_TRUE(simulator.IsReady()) << simulator.Output().toStdString();
    EXPECT_TRUE(simulator.Output().contains(QStringLiteral("device 1: Varlix type 1004, matrix version 3, address 4")));
    EXPECT_TRUE(simulator.Output().contains(QStringLiteral("device 2: Pyralon type 1002, matrix version 5, address 9")));
    EXPECT_TRUE(simulator.Output().contains(QStringLiteral("ready, seed 5")));
}

TEST(SimProgram, SameSeedSameDevice)
{
    auto numbers = [](const QString& seed) {
        CSimChild simulator(Args(QStringLiteral("--device tcp=0 --seed ") + seed));
        // No device number is given, so it comes from the seed: seed 11 twice must give the same
        // number and seed 12 a different one.
        return QRegularExpression(QStringLiteral("Messwerk-Nr (\\d+)")).match(simulator.Output()).captured(1);
    };
    const QString first = numbers(QStringLiteral("11"));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(numbers(QStringLiteral("11")), first);
    EXPECT_NE(numbers(QStringLiteral("12")), first);
}

TEST(SimProgram, MbpollReadsAndWritesOverTcp)
{
    if (MbpollBinary().isEmpty())
        GTEST_SKIP() << "mbpoll is not installed (scripts/setup installs it): no independent Modbus master";
    CSimChild simulator(Args(QStringLiteral("--device tcp=0,addr=1,codeword=open")));
    ASSERT_TRUE(simulator.IsReady()) << simulator.Output().toStdString();
    const QString tcp = QStringLiteral("-m tcp -p %1 -a 1 ").arg(simulator.TcpPort(1));
    const QString host = QStringLiteral(" 127.0.0.1");

    // Register 16 holds the type code 1004 and register 200 the default version 5; mbpoll prints
    // each as the register in brackets, a tab and the value.
    EXPECT_TRUE(Mbpoll(Args(tcp + "-r 10 -c 10" + host)).contains(QStringLiteral("[16]: \t1004")));
    EXPECT_TRUE(Mbpoll(Args(tcp + "-r 200" + host)).contains(QStringLiteral("[200]: \t5")));
    // One register (function 6) and a float in two registers (function 16).
    Mbpoll(Args(tcp + "-r 903" + host + " 25"));
    EXPECT_TRUE(Mbpoll(Args(tcp + "-r 903" + host)).contains(QStringLiteral("[903]: \t25")));
    Mbpoll(Args(tcp + "-t 4:float -B -r 325" + host + " 480.5"));
    EXPECT_TRUE(Mbpoll(Args(tcp + "-t 4:float -B -r 325" + host)).contains(QStringLiteral("[325]: \t480.5")));
    // Refused: a display value, and a register of no value.
    EXPECT_TRUE(Mbpoll(Args(tcp + "-t 4:float -B -r 300" + host + " 1")).contains(QStringLiteral("Illegal data value")));
    EXPECT_TRUE(Mbpoll(Args(tcp + "-r 5000" + host)).contains(QStringLiteral("Illegal data address")));
}

TEST(SimProgram, MbpollReadsAndWritesOverThePty)
{
    if (MbpollBinary().isEmpty())
        GTEST_SKIP() << "mbpoll is not installed (scripts/setup installs it): no independent Modbus master";
    const QString link = TestEnv::NewFolder(QStringLiteral("mbpoll")) + QStringLiteral("/evc");
    CSimChild simulator(Args(QStringLiteral("--device rtu=%1,addr=2,baud=19200,format=8E1").arg(link)));
    ASSERT_TRUE(simulator.IsReady()) << simulator.Output().toStdString();
    // These serial settings must match the simulator's baud=19200,format=8E1.
    const QString rtu = QStringLiteral("-m rtu -b 19200 -P even ");
    EXPECT_TRUE(Mbpoll(Args(rtu + "-a 2 -r 16 " + link)).contains(QStringLiteral("[16]: \t1004")));
    Mbpoll(Args(rtu + "-a 2 -r 903 " + link + " 33"));
    EXPECT_TRUE(Mbpoll(Args(rtu + "-a 2 -r 903 " + link)).contains(QStringLiteral("[903]: \t33")));
    // Address filtering: another address times out.
    EXPECT_FALSE(Mbpoll(Args(rtu + "-a 3 -o 0.3 -r 16 " + link)).contains(QStringLiteral("[16]:")));
}

TEST(SimProgram, ControlSocketSwitchesFaultsWhileRunning)
{
    const QString control = TestEnv::NewFolder(QStringLiteral("ctl")) + QStringLiteral("/sim.sock");
    CSimChild simulator(Args(QStringLiteral("--control %1 --device tcp=0").arg(control)));
    ASSERT_TRUE(simulator.IsReady()) << simulator.Output().toStdString();
    // With exception=2 switched on at its default full fraction, answers become exception 2, which
    // mbpoll shows as Illegal data address even for the valid register 16.
    EXPECT_EQ(ControlCommand(control, QStringLiteral("fault exception=2")), QStringLiteral("ok exception=2\n"));
    EXPECT_TRUE(ControlCommand(control, QStringLiteral("status")).contains(QStringLiteral("faults: exception=2")));
    if (!MbpollBinary().isEmpty()) {
        const QString arguments = QStringLiteral("-m tcp -p %1 -r 16 127.0.0.1").arg(simulator.TcpPort(1));
        EXPECT_TRUE(Mbpoll(Args(arguments)).contains(QStringLiteral("Illegal data address")));
    }
    // quit answers first, then the process ends with code 0 and removes its socket file.
    EXPECT_EQ(ControlCommand(control, QStringLiteral("quit")), QStringLiteral("ok bye\n"));
    ASSERT_TRUE(simulator.Process().waitForFinished(5000));
    EXPECT_EQ(simulator.Process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(control)) << "the socket file is removed at the end";
}

TEST(SimProgram, CommandsOnStandardInput)
{
    CSimChild simulator(Args(QStringLiteral("--device tcp=0")), true);
    ASSERT_TRUE(simulator.IsReady()) << simulator.Output().toStdString();
    simulator.Process().write("calib open\nstatus\n");
    QByteArray output;
    while (!output.contains("calibration switch open") && simulator.Process().waitForReadyRead(5000))
        output += simulator.Process().readAllStandardOutput();
    // The commands answer in order: "ok" for calib open, then the status answer beginning "ok
    // device 1:".
    EXPECT_TRUE(output.contains("ok\nok device 1:"));
    // The end of standard input does not end the simulator; a signal does.
    simulator.Process().closeWriteChannel();
    // Closing standard input must not end the process within 300 ms; SIGTERM then ends it with
    // code 0.
    EXPECT_FALSE(simulator.Process().waitForFinished(300));
    EXPECT_EQ(simulator.Stop(SIGTERM), 0);
}
