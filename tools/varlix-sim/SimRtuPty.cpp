#include "SimRtuPty.h"

#include "SimBootLoader.h"
#include "SimDevice.h"
#include "SimIo.h"
#include "SimModbusPdu.h"
#include "modbus/ModbusFrame.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {
QString SystemText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

speed_t SpeedConstant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;
    }
}
} // namespace

bool sSimLineSettings::IsValidBaud(int baud)
{
    for (int allowed : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        if (baud == allowed)
            return true;
    }
    return false;
}

bool sSimLineSettings::SetFormat(const QString& format)
{
    if (format.size() != 3)
        return false;
    const int data = format[0].digitValue();
    const char parityLetter = char(format[1].toLatin1());
    const int stop = format[2].digitValue();
    if ((data != 7 && data != 8) || (parityLetter != 'N' && parityLetter != 'E' && parityLetter != 'O')
        || (stop != 1 && stop != 2))
        return false;
    dataBits = data;
    parity = parityLetter;
    stopBits = stop;
    return true;
}

QString sSimLineSettings::Format() const
{
    return QStringLiteral("%1%2%3").arg(dataBits).arg(QChar::fromLatin1(parity)).arg(stopBits);
}

double sSimLineSettings::CharacterMicros() const
{
    const int bits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
    return 1e6 * bits / baud;
}

double sSimLineSettings::FrameGapMicros() const
{
    return baud > 19200 ? 1750.0 : 3.5 * CharacterMicros();
}

int64_t sSimLineSettings::ExchangeMicros(int requestBytes, int answerBytes) const
{
    return int64_t(std::ceil((requestBytes + answerBytes) * CharacterMicros() + 2 * FrameGapMicros()));
}

CSimRtuLine::CSimRtuLine(CSimEventLoop& loop, const QString& linkPath, const sSimLineSettings& settings)
    : m_loop(loop), m_linkPath(linkPath), m_settings(settings)
{
}

CSimRtuLine::~CSimRtuLine()
{
    for (uint64_t timer : m_sendTimers)
        m_loop.CancelTimer(timer);
    if (m_silenceTimer)
        m_loop.CancelTimer(m_silenceTimer);
    if (m_masterFd >= 0) {
        m_loop.Unwatch(m_masterFd);
        close(m_masterFd);
    }
    if (m_slaveFd >= 0)
        close(m_slaveFd);
    // Only our own link is removed; someone may have replaced it meanwhile.
    if (m_linkMade && QFileInfo(m_linkPath).symLinkTarget() == QFileInfo(m_slavePath).absoluteFilePath())
        QFile::remove(m_linkPath);
}

void CSimRtuLine::AddDevice(CSimDevice* device)
{
    m_devices.append(device);
    if (CSimBootLoader* loader = device->BootLoader()) {
        loader->SetSend([this](const QByteArray& bytes, int delayMs) {
            auto when = CSimEventLoop::Clock::now() + std::chrono::milliseconds(delayMs);
            if (m_settings.lineSpeed) {
                // The loader's frames follow each other without gaps: an answer starts once the
                // request has crossed the line and the line is free, and keeps it busy in turn.
                when = std::max(when, m_bootLineFree) + WireTime(bytes.size());
                m_bootLineFree = when;
            }
            SendAt(bytes, when);
        });
        // "noanswer" swallows a request; "badcrc" garbles its answers.
        loader->SetFaults([device] {
            const sSimFaultPlan plan = device->Faults().DrawRequest();
            return CSimBootLoader::sRequestFault{plan.noAnswer, plan.badCrc};
        });
    }
}

bool CSimRtuLine::Open(QString* error)
{
    m_masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_masterFd < 0 || grantpt(m_masterFd) != 0 || unlockpt(m_masterFd) != 0) {
        if (error)
            *error = QStringLiteral("pseudo-terminal: %1").arg(SystemText());
        return false;
    }
    char name[128] = {};
    if (ptsname_r(m_masterFd, name, sizeof name) != 0) {
        if (error)
            *error = QStringLiteral("pseudo-terminal name: %1").arg(SystemText());
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Our own handle on the slave side keeps the line up while no master program has it open,
    // and sets it raw, so that nothing is echoed or translated before a program configures it.
    m_slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveFd < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_slavePath, SystemText());
        return false;
    }
    termios settings{};
    if (tcgetattr(m_slaveFd, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetspeed(&settings, SpeedConstant(m_settings.baud));
        tcsetattr(m_slaveFd, TCSANOW, &settings);
    }
    const int flags = fcntl(m_masterFd, F_GETFL);
    fcntl(m_masterFd, F_SETFL, flags | O_NONBLOCK);

    if (!m_linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(m_linkPath);
        struct stat info{};
        if (lstat(link.constData(), &info) == 0) {
            if (!S_ISLNK(info.st_mode)) {
                if (error)
                    *error = QStringLiteral("%1 exists and is not a symbolic link").arg(m_linkPath);
                return false;
            }
            unlink(link.constData());
        }
        if (symlink(name, link.constData()) != 0) {
            if (error)
                *error = QStringLiteral("link %1: %2").arg(m_linkPath, SystemText());
            return false;
        }
        m_linkMade = true;
    }
    m_loop.Watch(m_masterFd, POLLIN, [this](short revents) { OnEvents(revents); });
    return true;
}

void CSimRtuLine::OnEvents(short revents)
{
    if (revents & POLLOUT)
        Flush();
    if (!(revents & POLLIN))
        return;
    // Our own handle on the slave side keeps the line open: no end of input here.
    QByteArray received;
    SimIo::ReadAvailable(m_masterFd, received);
    if (received.isEmpty())
        return;
    // A converter echoes whatever the master sends, whoever it is for.
    if (m_settings.echo)
        Write(received);
    if (CSimDevice* device = BootLoaderDevice()) {
        if (m_settings.lineSpeed)
            m_bootLineFree = std::max(CSimEventLoop::Clock::now(), m_bootLineFree) + WireTime(received.size());
        device->BootLoader()->Receive(received);
        ArmSilenceTimer();
        return;
    }
    m_input.append(received);
    ProcessInput(false);
    if (!m_input.isEmpty())
        ArmSilenceTimer();
}

void CSimRtuLine::ArmSilenceTimer()
{
    if (m_silenceTimer)
        m_loop.CancelTimer(m_silenceTimer);
    const int silenceMs = std::max(kSilenceMs, int(std::ceil(m_settings.FrameGapMicros() / 1000.0)));
    m_silenceTimer = m_loop.AddTimer(std::chrono::milliseconds(silenceMs), [this] {
        m_silenceTimer = 0;
        OnSilence();
    });
}

void CSimRtuLine::OnSilence()
{
    if (CSimDevice* device = BootLoaderDevice()) {
        device->BootLoader()->DiscardPartial();
        return;
    }
    // The flashing tool's connect request makes the only device of a line restart into its
    // boot loader, which answers the requests that follow.
    if (m_devices.size() == 1 && m_input == CSimBootLoader::BuildFrame(0, QByteArray())) {
        m_devices.first()->EnterBootLoader();
        m_input.clear();
        return;
    }
    ProcessInput(true);
    m_input.clear(); // whatever is left after the gap is no frame
}

CSimDevice* CSimRtuLine::BootLoaderDevice() const
{
    for (CSimDevice* device : m_devices) {
        if (device->InBootLoader())
            return device;
    }
    return nullptr;
}

void CSimRtuLine::ProcessInput(bool silence)
{
    const auto now = CSimEventLoop::Clock::now();
    while (!m_input.isEmpty()) {
        int length = SimModbus::RtuRequestLength(m_input);
        if (length < 0 && silence)
            length = int(m_input.size()); // a function we do not know: the gap ends the frame
        if (length <= 0 || m_input.size() < length)
            return;
        const QByteArray frame = m_input.left(length);
        // Fewer bytes than address, function and CRC is line noise, even where the CRC of
        // nothing (FF FF) happens to match.
        if (length < kMinRtuFrame || !IsModbusCrcValid(reinterpret_cast<const uint8_t*>(frame.constData()), length)) {
            m_input.clear(); // a damaged frame: the device waits for the next gap
            return;
        }
        m_input.remove(0, length);
        HandleRequest(frame, now);
    }
}

void CSimRtuLine::HandleRequest(const QByteArray& frame, CSimEventLoop::Clock::time_point received)
{
    const QByteArray unitFrame = frame.left(frame.size() - 2);
    const auto address = uint8_t(unitFrame[0]);
    for (CSimDevice* device : m_devices) {
        if (address != 0 && device->Address() != address)
            continue;
        const sSimAnswer answer = device->Answer(unitFrame);
        if (address == 0 || !answer.send)
            continue; // broadcasts are never answered
        QByteArray bytes = answer.unitFrame;
        const qsizetype length = bytes.size();
        bytes.resize(length + 2);
        AppendModbusCrc(reinterpret_cast<uint8_t*>(bytes.data()), int(length));
        if (answer.badCrc)
            bytes[length] = char(uint8_t(bytes[length]) ^ 0x5A);
        auto when = received + std::chrono::milliseconds(answer.delayMs);
        if (m_settings.lineSpeed)
            when += std::chrono::microseconds(m_settings.ExchangeMicros(int(frame.size()), int(bytes.size())));
        SendAt(bytes, when);
    }
}

std::chrono::microseconds CSimRtuLine::WireTime(qsizetype bytes) const
{
    return std::chrono::microseconds(int64_t(std::ceil(double(bytes) * m_settings.CharacterMicros())));
}

void CSimRtuLine::SendAt(const QByteArray& bytes, CSimEventLoop::Clock::time_point when)
{
    if (when <= CSimEventLoop::Clock::now()) {
        Write(bytes);
        return;
    }
    auto id = std::make_shared<uint64_t>(0);
    *id = m_loop.AddTimerAt(when, [this, bytes, id] {
        m_sendTimers.removeOne(*id);
        Write(bytes);
    });
    m_sendTimers.append(*id);
}

void CSimRtuLine::Write(const QByteArray& bytes)
{
    m_output.append(bytes);
    Flush();
}

void CSimRtuLine::Flush()
{
    // A full terminal buffer keeps the rest until the program reads.
    SimIo::WritePending(m_masterFd, m_output, false);
    m_loop.SetEvents(m_masterFd, m_output.isEmpty() ? POLLIN : short(POLLIN | POLLOUT));
}
