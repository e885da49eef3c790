/*
 * Runs the device simulator as a child process and talks to it. Start builds the command line,
 * launches the program and reads its standard output line by line until the ready line, keeping
 * every line and each TCP port a line reports. TcpPort looks those ports up. Command opens a fresh
 * Unix-domain connection to the control socket for each call and returns the reply. The port map
 * and control path are only filled by Start, so TcpPort and Command have nothing to work with
 * before it. The destructor stops the process.
 */
#include "SimulatorRun.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ModbusTest {
CSimulatorRun::~CSimulatorRun()
{
    // Nothing to stop when Start never launched the process or it has already exited.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the process to end first and waits up to 5 s; only a process that ignores that request
    // is killed, with a further 2 s wait.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool CSimulatorRun::Start(const QString& program, const QStringList& devices, const QString& folder, const QStringList& extra,
                          QString* error)
{
    m_controlPath = folder + QStringLiteral("/control.sock");
    QStringList arguments{QStringLiteral("--no-stdin"), QStringLiteral("--control"), m_controlPath};
    for (const QString& device : devices)
        arguments << QStringLiteral("--device") << device;
    arguments << extra;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // A test process that dies (a failed sanitizer check) takes its simulator with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }
    const QRegularExpression tcp(QStringLiteral("^device (\\d+):.* tcp 127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    QByteArray pending;
    while (timer.elapsed() < 20000) {
        // A 500 ms wait with no output only ends the loop when the process has also exited;
        // otherwise polling goes on until the 20 s limit.
        if (!m_process.waitForReadyRead(500) && m_process.state() == QProcess::NotRunning)
            break;
        pending += m_process.readAllStandardOutput();
        qsizetype end;
        // A trailing line without its newline stays in pending until the rest arrives in a later
        // read.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            m_lines << line;
            const QRegularExpressionMatch match = tcp.match(line);
            if (match.hasMatch())
                m_ports[match.captured(1).toInt()] = match.captured(2).toInt();
            // Returns at the ready line, so port lines must come before it to be recorded; any
            // output after it is not read here.
            if (line.startsWith(QStringLiteral("varlix-sim: ready")))
                return true;
        }
    }
    *error = QStringLiteral("simulator not ready: %1 %2").arg(m_lines.join(u'|'), QString::fromUtf8(m_process.readAllStandardError()));
    return false;
}

int CSimulatorRun::TcpPort(int device) const
{
    const auto found = m_ports.find(device);
    return found == m_ports.end() ? 0 : found->second;
}

QString CSimulatorRun::Command(const QString& line) const
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = m_controlPath.toLocal8Bit();
    // Copies at most one byte less than sun_path, so the zeroed address keeps a terminator; a
    // longer path is cut short.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QByteArray answer;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request = line.toUtf8() + '\n';
        if (send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            // The answer's last line starts with "ok" or "error:".
            QElapsedTimer timer;
            timer.start();
            // Stops at the first reply that ends in a newline, after 5 s, or when the simulator
            // closes or fails; each poll waits 100 ms so the time limit is checked.
            while (timer.elapsed() < 5000 && !answer.endsWith('\n')) {
                pollfd entry{fd, POLLIN, 0};
                if (poll(&entry, 1, 100) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                answer.append(buffer, n);
            }
        }
    }
    // The socket is closed on every path, including failed connects and sends.
    if (fd >= 0)
        close(fd);
    // Empty when the socket, connect or send failed or no bytes came back in time.
    return QString::fromUtf8(answer).trimmed();
}
} // namespace ModbusTest
