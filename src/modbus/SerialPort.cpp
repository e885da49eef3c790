#include "modbus/SerialPort.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the descriptor; false on a failed wait (*error set), *ready false on timeout.
// A wait that the stop descriptor (when there is one) ends early fails with ECANCELED; the
// descriptor is left signalled, so every later wait ends at once too.
bool WaitFor(int fd, short events, int stopFd, int timeoutMs, bool* ready, int* error)
{
    // A signal does not end the wait early (that would cut an answer short): the wait goes on
    // for the time that is left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd entries[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int result = poll(entries, stopFd >= 0 ? 2 : 1, MillisecondsLeft(deadline));
        if (result >= 0 && stopFd >= 0 && (entries[1].revents & POLLIN)) {
            *error = ECANCELED;
            return false;
        }
        if (result >= 0) {
            *ready = result > 0;
            return true;
        }
        if (errno != EINTR) {
            *error = errno;
            return false;
        }
    }
}
} // namespace

CSerialPort::~CSerialPort()
{
    Close();
}

unsigned CSerialPort::SpeedCode(int baudRate)
{
    switch (baudRate) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    default: return 0;
    }
}

CSerialPort::eOpen CSerialPort::Open(const QString& path, int* error)
{
    Close();
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return eOpen::Failed;
    }
    if (!isatty(fd)) {
        close(fd);
        return eOpen::NotATerminal;
    }
    // Exclusive use: the advisory lock keeps out other programs that lock (and other masters
    // of this one), TIOCEXCL keeps out unprivileged programs that do not.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        return eOpen::Failed;
    }
    ioctl(fd, TIOCEXCL);
    m_fd = fd;
    return eOpen::Ok;
}

void CSerialPort::Close()
{
    if (m_fd < 0)
        return;
    ioctl(m_fd, TIOCNXCL);
    close(m_fd);
    m_fd = -1;
}

termios CSerialPort::LineFor(const termios& current, const sLineSettings& settings)
{
    termios line = current;
    // Binary transfer: no translation, no echo, no signals, no software flow control.
    line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    line.c_cflag |= CREAD | CLOCAL | (settings.dataBits == 7 ? CS7 : CS8);
    if (settings.parity == 'E')
        line.c_cflag |= PARENB;
    else if (settings.parity == 'O')
        line.c_cflag |= PARENB | PARODD;
    if (settings.stopBits == 2)
        line.c_cflag |= CSTOPB;
    // Reads never block in the driver; poll() does the timing.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    const speed_t speed = SpeedCode(settings.baudRate);
    if (speed) {
        cfsetispeed(&line, speed);
        cfsetospeed(&line, speed);
    }
    return line;
}

void CSerialPort::Configure(const sLineSettings& settings)
{
    if (m_fd < 0)
        return;
    termios current{};
    if (tcgetattr(m_fd, &current) != 0)
        return;
    const termios line = LineFor(current, settings);
    tcsetattr(m_fd, TCSANOW, &line);
    // Modem lines: pseudo terminals have none, so failures here are of no concern.
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    ioctl(m_fd, TIOCMBIS, &dtr);
    ioctl(m_fd, TIOCMBIC, &rts);
}

void CSerialPort::Purge()
{
    if (m_fd >= 0)
        tcflush(m_fd, TCIOFLUSH);
}

void CSerialPort::PurgeInput()
{
    if (m_fd >= 0)
        tcflush(m_fd, TCIFLUSH);
}

bool CSerialPort::Write(const uint8_t* data, int length, int totalMs, int* written, int* error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    int done = 0;
    while (done < length) {
        const ssize_t n = write(m_fd, data + done, static_cast<size_t>(length - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            *error = errno;
            return false;
        }
        const int left = MillisecondsLeft(deadline);
        bool ready = false;
        if (left == 0)
            break;
        if (!WaitFor(m_fd, POLLOUT, m_stopFd, left, &ready, error))
            return false;
    }
    *written = done;
    return true;
}

bool CSerialPort::Read(uint8_t* buffer, int capacity, int intervalMs, int totalMs, int* count, int* error,
                       const std::function<bool(int count)>& complete)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    int done = 0;
    while (done < capacity) {
        // Before the first byte only the total time counts; after it, the gap to the next.
        int wait = MillisecondsLeft(deadline);
        if (done > 0)
            wait = std::min(wait, intervalMs);
        if (wait == 0)
            break;
        bool ready = false;
        if (!WaitFor(m_fd, POLLIN, m_stopFd, wait, &ready, error))
            return false;
        if (!ready) {
            if (done > 0)
                break;
            continue;
        }
        const ssize_t n = read(m_fd, buffer + done, static_cast<size_t>(capacity - done));
        if (n > 0) {
            done += static_cast<int>(n);
            if (complete && complete(done))
                break;
        } else if (n == 0) {
            // End of file on a terminal: the line was hung up.
            *error = EIO;
            return false;
        } else if (errno != EAGAIN && errno != EINTR) {
            *error = errno;
            return false;
        }
    }
    *count = done;
    return true;
}
