/*
 * Reads text commands, one per line, from standard input and from clients of a Unix stream socket,
 * applies them to the simulator's devices and answers each with "ok ..." or "error: ..." lines.
 * Every channel is registered with the simulator's event loop; input is buffered per channel until
 * a newline arrives, HandleLines cuts complete lines off for Execute, and replies go to stdout or
 * into the client's output buffer. Clients live in m_clients keyed by descriptor, and one with
 * unsent output is also watched for POLLOUT until that buffer drains. The destructor closes every
 * client, stops watching stdin and removes the socket file.
 */
#include "SimControl.h"

#include "SimDevice.h"
#include "SimIo.h"
#include "Simulator.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
// Largest unterminated line kept while waiting for its newline; anything longer is thrown away
// with an error.
constexpr qsizetype kMaxLine = 4096;

// Every reply ends in a newline; an empty text gives a bare "ok".
QString Ok(const QString& text = QString())
{
    return text.isEmpty() ? QStringLiteral("ok\n") : QStringLiteral("ok %1\n").arg(text);
}

QString Error(const QString& text)
{
    return QStringLiteral("error: %1\n").arg(text);
}

bool ParseOpenClosed(const QString& text, bool& open)
{
    if (text == QStringLiteral("open")) {
        open = true;
        return true;
    }
    if (text == QStringLiteral("closed")) {
        open = false;
        return true;
    }
    return false;
}
} // namespace

CSimControl::CSimControl(CSimulator& simulator) : m_simulator(simulator)
{
}

// CloseClient erases the entry, so taking begin() each round ends once the map is empty. The
// socket file is removed only while a listening socket is open.
CSimControl::~CSimControl()
{
    while (!m_clients.empty())
        CloseClient(m_clients.begin()->first);
    if (m_readingStdin)
        m_simulator.Loop().Unwatch(STDIN_FILENO);
    if (m_listenFd >= 0) {
        m_simulator.Loop().Unwatch(m_listenFd);
        close(m_listenFd);
        QFile::remove(m_socketPath);
    }
}

QString CSimControl::Help()
{
    return QStringLiteral(
        "commands (DEV: a device number from the status lines, or all; default all):\n"
        "  status                      one line per device with faults and switches\n"
        "  fault SPEC [DEV]            switch a fault on: NAME[=ARG][@FRACTION]\n"
        "                              noanswer delay[=MS] badcrc short address function bytecount\n"
        "                              exception=CODE close refuse type[=CODE] version[=N] archivecrc logfull\n"
        "  nofault NAME|all [DEV]      switch a fault, or all of them, off\n"
        "  calib open|closed [DEV]     the calibration switch\n"
        "  codeword open|closed [DEV]  code-word access\n"
        "  error BIT on|off [DEV]      raise or clear an error bit (events are recorded)\n"
        "  process KEY=VALUE.. [DEV]   flow=M3H pressure=BAR temp=C, each also =auto\n"
        "  bootloader [DEV]            restart serial devices into their boot loader\n"
        "  exchange NUMBER [DEV]       a new measuring unit with this Messwerk-Nr\n"
        "  help                        this text\n"
        "  quit                        end the simulator\n");
}

// count is how many words the command itself takes; only a word beyond them is read as the device,
// either "all" or a 1-based number from the status lines, and it is removed from arguments. For
// "fault badcrc 2", count 1 leaves ["badcrc"] and selects device index 1; "fault badcrc" selects
// every device. A number outside 1..DeviceCount fails with a message naming the range.
bool CSimControl::SelectDevices(QStringList& arguments, int count, QList<CSimDevice*>& devices, QString& error) const
{
    devices.clear();
    if (arguments.size() > count) {
        const QString last = arguments.takeLast();
        if (last != QStringLiteral("all")) {
            bool number = false;
            const int index = last.toInt(&number);
            if (!number || index < 1 || index > m_simulator.DeviceCount()) {
                error = QStringLiteral("no device \"%1\" (1..%2 or all)").arg(last).arg(m_simulator.DeviceCount());
                return false;
            }
            devices.append(m_simulator.Device(index - 1));
            return true;
        }
    }
    for (int i = 0; i < m_simulator.DeviceCount(); ++i)
        devices.append(m_simulator.Device(i));
    return true;
}

// The first arg call fills %1 to %4 and the next two fill %5 and %6, printing the error and status
// words as eight hex digits padded with zeros, so 0x20 shows as 00000020.
QString CSimControl::Status() const
{
    QString text;
    for (int i = 0; i < m_simulator.DeviceCount(); ++i) {
        const CSimDevice* device = m_simulator.Device(i);
        text += QStringLiteral("ok %1; faults: %2; calibration switch %3; code word %4; errors %5; status %6\n")
                    .arg(device->StatusText(m_simulator.TransportText(device)), device->Faults().Describe(),
                         device->CalibrationSwitchOpen() ? QStringLiteral("open") : QStringLiteral("closed"),
                         device->CodeWordOpen() ? QStringLiteral("open") : QStringLiteral("closed"))
                    .arg(device->ErrorWord(), 8, 16, QChar(u'0'))
                    .arg(device->StatusWord(), 8, 16, QChar(u'0'));
    }
    return text;
}

// The line is simplified first, so runs of blanks separate words and an empty line returns an
// empty string, which writes nothing. help, quit and status are answered before device selection
// and ignore further words; quit only sets *quit and leaves stopping to the caller.
QString CSimControl::Execute(const QString& line, bool* quit)
{
    if (quit)
        *quit = false;
    QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    const QString command = words.takeFirst();
    if (command == QStringLiteral("help"))
        return Help();
    if (command == QStringLiteral("quit")) {
        if (quit)
            *quit = true;
        return Ok(QStringLiteral("bye"));
    }
    if (command == QStringLiteral("status"))
        return Status();

    // Arguments a command takes before the optional device.
    int count = 1;
    // process takes any number of KEY=VALUE words, so its count depends on the last word: "process
    // flow=10 2" gives count 1 and selects device 2, while "process flow=10 temp=5" gives count 2
    // and selects all devices.
    if (command == QStringLiteral("error"))
        count = 2;
    else if (command == QStringLiteral("bootloader"))
        count = 0;
    else if (command == QStringLiteral("process"))
        count = int(words.size()) - (words.isEmpty() || words.last().contains(u'=') ? 0 : 1);
    QList<CSimDevice*> devices;
    QString error;
    if (!SelectDevices(words, count, devices, error))
        return Error(error);
    if (command == QStringLiteral("fault")) {
        // The device word has already been taken out, so exactly the spec must remain.
        if (words.size() != 1)
            return Error(QStringLiteral("usage: fault SPEC [DEV]"));
        for (CSimDevice* device : devices) {
            if (!device->Faults().SwitchOn(words.first(), &error))
                return Error(error);
        }
        m_simulator.FaultsChanged();
        return Ok(words.first());
    }
    if (command == QStringLiteral("nofault")) {
        if (words.size() != 1)
            return Error(QStringLiteral("usage: nofault NAME|all [DEV]"));
        // FaultFromName gives a negative value for a name it does not know; such a name is
        // accepted only as "all", which switches every fault off.
        const int fault = CSimFaults::FaultFromName(words.first());
        if (fault < 0 && words.first() != QStringLiteral("all"))
            return Error(QStringLiteral("unknown fault \"%1\"").arg(words.first()));
        for (CSimDevice* device : devices) {
            if (fault < 0)
                device->Faults().SwitchAllOff();
            else
                device->Faults().SwitchOff(eSimFault(fault));
        }
        m_simulator.FaultsChanged();
        return Ok();
    }
    if (command == QStringLiteral("calib") || command == QStringLiteral("codeword")) {
        bool open = false;
        if (words.size() != 1 || !ParseOpenClosed(words.first(), open))
            return Error(QStringLiteral("usage: %1 open|closed [DEV]").arg(command));
        for (CSimDevice* device : devices) {
            if (command == QStringLiteral("calib"))
                device->SetCalibrationSwitch(open);
            else
                device->SetCodeWordAccess(open);
        }
        return Ok();
    }
    if (command == QStringLiteral("error")) {
        bool number = false;
        // words.value returns an empty string for a missing word, so reading both words before the
        // count test cannot go out of range. The bit range is checked by ForceError, whose false
        // answer ends the command.
        const int bit = words.value(0).toInt(&number);
        const QString state = words.value(1);
        if (words.size() != 2 || !number || (state != QStringLiteral("on") && state != QStringLiteral("off")))
            return Error(QStringLiteral("usage: error BIT on|off [DEV]"));
        for (CSimDevice* device : devices) {
            if (!device->ForceError(bit, state == QStringLiteral("on")))
                return Error(QStringLiteral("error bits are 0..%1").arg(CSimDevice::ERROR_BIT_COUNT - 1));
        }
        return Ok();
    }
    if (command == QStringLiteral("process")) {
        if (words.isEmpty())
            return Error(QStringLiteral("usage: process flow=M3H|auto pressure=BAR|auto temp=C|auto [DEV]"));
        // Each word splits at its first "=", the key before it and all the rest as value. "auto"
        // gives an empty optional, which clears that override; a number must meet flow >= 0,
        // pressure > 0 or temperature strictly between -273 and 500, else the word is refused like
        // an unknown key.
        for (const QString& word : std::as_const(words)) {
            const QString key = word.section(u'=', 0, 0);
            const QString value = word.section(u'=', 1);
            std::optional<double> setting;
            if (value != QStringLiteral("auto")) {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (!ok)
                    return Error(QStringLiteral("bad value in \"%1\"").arg(word));
                setting = number;
            }
            for (CSimDevice* device : devices) {
                if (key == QStringLiteral("flow") && (!setting || *setting >= 0.0))
                    device->Process().SetFlowOverride(setting);
                else if (key == QStringLiteral("pressure") && (!setting || *setting > 0.0))
                    device->Process().SetPressureOverride(setting);
                else if (key == QStringLiteral("temp") && (!setting || (*setting > -273.0 && *setting < 500.0)))
                    device->Process().SetTemperatureOverride(setting);
                else
                    return Error(QStringLiteral("unknown or bad setting \"%1\"").arg(word));
            }
        }
        // Only with exactly one selected device is its process description added to the reply.
        return Ok(devices.size() == 1 ? devices.first()->Process().Describe() : QString());
    }
    if (command == QStringLiteral("exchange")) {
        bool number = false;
        // toUInt reads decimal here and fails above the 32-bit range, so any accepted number fits
        // the Messwerk-Nr.
        const quint32 messwerkNr = words.value(0).toUInt(&number);
        if (words.size() != 1 || !number)
            return Error(QStringLiteral("usage: exchange NUMBER [DEV]"));
        for (CSimDevice* device : devices)
            device->ExchangeMeasuringUnit(messwerkNr);
        return Ok();
    }
    if (command == QStringLiteral("bootloader")) {
        // With count 0 any single word is taken as the device, so words is empty unless two or
        // more words were given.
        if (!words.isEmpty())
            return Error(QStringLiteral("usage: bootloader [DEV]"));
        // EnterBootLoader reports whether each device entered its boot loader; the reply counts
        // those that did, and none at all is an error.
        int entered = 0;
        for (CSimDevice* device : devices)
            entered += device->EnterBootLoader() ? 1 : 0;
        if (entered == 0)
            return Error(QStringLiteral("only devices on a serial line have a boot loader"));
        return Ok(QStringLiteral("%1 device(s) in boot loader").arg(entered));
    }
    return Error(QStringLiteral("unknown command \"%1\" (try help)").arg(command));
}

// --- Channels -------------------------------------------------------------------------------

bool CSimControl::OpenSocket(const QString& path, QString* error)
{
    // sun_path must hold the path plus a terminating zero, which the zero-initialised address
    // supplies, hence the >= test; error must point to a string. A socket left at the path is
    // unlinked so bind can reuse the name, any other kind of file makes the call fail instead, and
    // lstat keeps a symbolic link from being followed.
    const QByteArray local = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(local.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("control socket path too long: %1").arg(path);
        return false;
    }
    struct stat info{};
    if (lstat(local.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        unlink(local.constData()); // left behind by an earlier run
    }
    // Non-blocking, so OnAccept can loop on accept4 until nothing is pending; close-on-exec keeps
    // the descriptor out of child processes.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
    // A failed socket call short-circuits bind and listen. The message is built before close so
    // errno still belongs to the failed call; 4 is the queue of connections not yet accepted.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        *error = QStringLiteral("control socket %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            close(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketPath = path;
    m_simulator.Loop().Watch(fd, POLLIN, [this](short) { OnAccept(); });
    return true;
}

// Stdin is made non-blocking so a read after POLLIN takes what is there without waiting for more;
// if its flags cannot be read, stdin is not watched at all.
void CSimControl::ReadStandardInput()
{
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0)
        return;
    fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    m_readingStdin = true;
    m_simulator.Loop().Watch(STDIN_FILENO, POLLIN, [this](short) { OnStandardInput(); });
}

// Lines that arrived together with the end of input are still executed after unwatching, but an
// unterminated last line stays in the buffer and never runs. Replies are flushed at once so a
// reader on a pipe sees them without delay.
void CSimControl::OnStandardInput()
{
    if (SimIo::ReadAvailable(STDIN_FILENO, m_stdinBuffer) == SimIo::eRead::Closed) {
        m_simulator.Loop().Unwatch(STDIN_FILENO); // end of input: the simulator goes on
        m_readingStdin = false;
    }
    QByteArray output;
    HandleLines(m_stdinBuffer, output);
    if (!output.isEmpty()) {
        fwrite(output.constData(), 1, size_t(output.size()), stdout);
        fflush(stdout);
    }
}

// Executes and removes every complete line, leaving an unterminated tail for the next read. A tail
// longer than kMaxLine is dropped with an error, while a long line that already has its newline
// still runs. After quit the loop is asked to stop, yet the remaining complete lines in this
// buffer are still executed.
void CSimControl::HandleLines(QByteArray& input, QByteArray& output)
{
    for (;;) {
        const qsizetype end = input.indexOf('\n');
        if (end < 0) {
            if (input.size() > kMaxLine) {
                input.clear();
                output += Error(QStringLiteral("line too long")).toUtf8();
            }
            return;
        }
        const QString line = QString::fromUtf8(input.left(end)).trimmed();
        input.remove(0, end + 1);
        bool quit = false;
        output += Execute(line, &quit).toUtf8();
        if (quit)
            m_simulator.Loop().Stop();
    }
}

// Accepts until accept4 fails, which on the non-blocking socket includes no connection pending, so
// one wake-up takes every waiting client; each gets an entry and a callback bound to its
// descriptor.
void CSimControl::OnAccept()
{
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        m_clients[fd].fd = fd;
        m_simulator.Loop().Watch(fd, POLLIN, [this, fd](short revents) { OnClient(fd, revents); });
    }
}

// A callback for a descriptor no longer in m_clients is ignored. Pending output is written first
// on POLLOUT; reading happens on data, hangup or error, and replies to the last lines are flushed
// before a closed client is removed.
void CSimControl::OnClient(int fd, short revents)
{
    const auto it = m_clients.find(fd);
    if (it == m_clients.end())
        return;
    sClient& client = it->second;
    if (revents & POLLOUT)
        FlushClient(client);
    if (!(revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    const bool closed = SimIo::ReadAvailable(fd, client.input) == SimIo::eRead::Closed;
    HandleLines(client.input, client.output);
    FlushClient(client);
    if (closed)
        CloseClient(fd);
}

// Asks for POLLOUT only while output remains, so the loop wakes this client when the socket can
// take more and stops doing so once the buffer is empty.
void CSimControl::FlushClient(sClient& client)
{
    SimIo::WritePending(client.fd, client.output, true);
    m_simulator.Loop().SetEvents(client.fd, client.output.isEmpty() ? POLLIN : short(POLLIN | POLLOUT));
}

// Unwatching before close keeps the loop from polling a descriptor number the system may hand out
// again; erasing ends the sClient, so no reference to it may be used after this call.
void CSimControl::CloseClient(int fd)
{
    m_simulator.Loop().Unwatch(fd);
    close(fd);
    m_clients.erase(fd);
}
