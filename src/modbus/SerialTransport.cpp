/*
 * Runs Modbus RTU over a COM port. The window thread hands settings over under m_lock and raises
 * an atomic reopen or reconfigure flag; the worker clears that flag before it copies the settings
 * into m_active. SendFrame adds the CRC, keeps the framed request as the echo and discards stale
 * input before writing. ReceiveFrame reads through ReadAnswer, which drops an exact echo, then
 * checks the CRC and returns the frame without its two CRC bytes; after a timeout or a tiny
 * fragment it drains the line once more.
 */
#include "modbus/SerialTransport.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusReporter.h"
#include "modbus/ModbusTexts.h"
#include "modbus/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

CSerialTransport::CSerialTransport(const CModbusReporter& reporter, QString portMapFile)
    : m_reporter(reporter)
    , m_portMapFile(std::move(portMapFile))
{
}

bool CSerialTransport::IsTimeoutValid(int milliseconds)
{
    return milliseconds >= kMinTimeoutMs && milliseconds <= kMaxTimeoutMs;
}

int CSerialTransport::ValidTimeout(int milliseconds)
{
    return IsTimeoutValid(milliseconds) ? milliseconds : kMinTimeoutMs;
}

bool CSerialTransport::ParseLineFormat(const QString& text, sLineSettings* line)
{
    int dataBits = 0;
    char parity = 0;
    int stopBits = 0;
    // %c takes the character right after the data bits, so "8N1" gives 8, 'N', 1; "8 N1" puts the
    // space into parity, the second %d fails on 'N' and fewer than three items come back.
    if (std::sscanf(text.toLatin1().constData(), "%d%c%d", &dataBits, &parity, &stopBits) != 3)
        return false;
    if ((dataBits != 7 && dataBits != 8) || (parity != 'E' && parity != 'N' && parity != 'O') || (stopBits != 1 && stopBits != 2))
        return false;
    line->dataBits = dataBits;
    line->parity = parity;
    line->stopBits = stopBits;
    return true;
}

bool CSerialTransport::ApplySettings(const sSerialSettings& settings)
{
    // Checks run in order (baud rate, line format, port name), and any failure returns before
    // m_configured is touched, so the earlier settings stay in force; an empty port name is
    // refused without a message.
    if (!CSerialPort::SpeedCode(settings.baudRate)) {
        ShowMessage(FormatText(LoadUiText(TXT_MB_BAUDRATE_INVALID), settings.baudRate));
        return false;
    }
    sActive adopted;
    if (!ParseLineFormat(settings.lineFormat, &adopted.line)) {
        ShowMessage(FormatText(LoadUiText(TXT_MB_LINE_FORMAT_INVALID), settings.lineFormat));
        return false;
    }
    if (settings.portName.isEmpty())
        return false;
    adopted.portName = settings.portName;
    adopted.line.baudRate = settings.baudRate;
    // An out-of-range inter-character timeout is replaced, not refused: 2000 becomes 50.
    adopted.timeoutMs = ValidTimeout(settings.timeoutMs);

    std::lock_guard guard(m_lock);
    m_configured = adopted;
    // A port already open under the same name only needs new line settings; a closed port or a
    // different name needs a full reopen.
    if (!m_openName.isEmpty() && m_openName == adopted.portName)
        m_reconfigure = true;
    else
        m_reopen = true;
    return true;
}

void CSerialTransport::RequestReopen()
{
    m_reopen = true;
}

void CSerialTransport::CancelRequests()
{
    m_reopen = false;
    m_reconfigure = false;
}

CSerialTransport::sActive CSerialTransport::ConfiguredCopy() const
{
    std::lock_guard guard(m_lock);
    return m_configured;
}

QString CSerialTransport::OpenName() const
{
    std::lock_guard guard(m_lock);
    return m_openName;
}

void CSerialTransport::Close()
{
    if (!m_port.IsOpen())
        return;
    // ClosePort runs while the arguments are built, so the port is closed and m_openName emptied
    // before the former name is logged.
    m_reporter.Log(FormatText(LoadUiText(TXT_MB_PORT_CLOSED), ClosePort()));
}

void CSerialTransport::CloseSilently()
{
    if (m_port.IsOpen())
        ClosePort();
}

QString CSerialTransport::ClosePort()
{
    m_port.Close();
    QString closed;
    std::lock_guard guard(m_lock);
    closed.swap(m_openName);
    return closed;
}

bool CSerialTransport::FailOpen(const QString& message)
{
    m_reporter.Log(message);
    m_reopen = true;
    return false;
}

bool CSerialTransport::OpenSerialPort()
{
    Close();
    // Clearing the flag before the copy means an ApplySettings landing after the copy sets it
    // again and causes one more open instead of being lost.
    m_reopen = false;
    m_active = ConfiguredCopy();
    const QString name = m_active.portName;
    if (name.isEmpty()) {
        m_reopen = true;
        return false;
    }
    // The map is read at every open, so that an edited map takes effect without a restart.
    const QString path = CComPortMap::Load(m_portMapFile).DevicePath(name);
    // ENOENT is the reason shown when the map has no device path for the name, since Open is then
    // never called.
    int error = ENOENT;
    const CSerialPort::eOpen opened = path.isEmpty() ? CSerialPort::eOpen::Failed : m_port.Open(path, &error);
    if (opened == CSerialPort::eOpen::NotATerminal)
        return FailOpen(FormatText(LoadUiText(TXT_MB_NOT_A_COM_PORT), name));
    if (opened == CSerialPort::eOpen::Failed) {
        // The device path is part of the reason: the name alone does not tell which node failed.
        const QString reason = path.isEmpty() ? SystemErrorText(error) : path + QStringLiteral(": ") + SystemErrorText(error);
        return FailOpen(FormatText(LoadUiText(TXT_MB_CANNOT_OPEN), name, reason));
    }
    {
        std::lock_guard guard(m_lock);
        m_openName = name;
    }
    ApplyLineSettings();
    m_reporter.Log(FormatText(LoadUiText(TXT_MB_PORT_OPENED), name));
    return true;
}

void CSerialTransport::ApplyLineSettings()
{
    m_reconfigure = false;
    const QString openName = m_active.portName;
    m_active = ConfiguredCopy();
    // A rename meanwhile has set the reopen flag; until then the port keeps its name.
    m_active.portName = openName;
    m_port.Configure(m_active.line);
    m_port.Purge();
}

bool CSerialTransport::SendFrame(const uint8_t* frame, int length)
{
    m_echoLength = 0;
    // The frame plus its two CRC bytes must fit kModbusRequestSize; a refused frame leaves
    // m_echoLength 0, so the next read looks for no echo.
    if (length < 1 || length + 2 > kModbusRequestSize)
        return false;
    std::memcpy(m_echo, frame, static_cast<size_t>(length));
    AppendModbusCrc(m_echo, length);
    const int total = length + 2;
    int written = 0;
    int error = 0;
    // Whatever arrived since the last answer (a late answer to an earlier request, noise) would
    // otherwise be read as the answer to this one.
    m_port.PurgeInput();
    if (!m_port.Write(m_echo, total, kWriteTotalMs, &written, &error)) {
        if (error == ECANCELED)
            return false; // the master stops
        m_reporter.Log(FormatText(QStringLiteral("Write %s: %s"), m_active.portName, SystemErrorText(error)));
        // A write error may mean the device is gone, so the port is reopened; a short write
        // (below) is only logged.
        m_reopen = true;
        return false;
    }
    if (written < total) {
        m_reporter.Log(FormatText(QStringLiteral("Write %s: Timeout"), m_active.portName));
        return false;
    }
    std::memset(m_echo + total, 0xCC, sizeof m_echo - static_cast<size_t>(total));
    m_echoLength = total;
    return true;
}

int CSerialTransport::ReadTotalMs() const
{
    const sLineSettings& line = m_active.line;
    // Start bit, data bits, a parity bit unless 'N', and stop bits: 8N1 gives 10, 8E1 gives 11.
    const int bitsPerCharacter = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    const int expected = RtuExpectedAnswerLength(m_echo, m_echoLength - 2);
    // If 205 answer bytes are expected at 9600 baud 8N1, ceil(1000*205*10/9600) = 214 ms, plus 500
    // is 714, so the 1000 ms floor wins; at 2400 baud it is 855 + 500 = 1355 ms.
    const int wireMs = line.baudRate > 0 ? int(std::ceil(1000.0 * expected * bitsPerCharacter / line.baudRate)) : 0;
    return std::max(kReadTotalMs, wireMs + kAnswerLatencyMs);
}

bool CSerialTransport::IsCompleteAnswer(const uint8_t* buffer, int count)
{
    const int length = RtuAnswerLength(buffer, count);
    // The count must equal the length the bytes announce, and the CRC must match over exactly that
    // length; a prefix or an over-long read is not complete.
    return length > 0 && count == length && IsModbusCrcValid(buffer, length);
}

bool CSerialTransport::ReadAnswer(uint8_t* buffer, int capacity, int* count, bool* echoDiscarded, int* error)
{
    const int interval = m_active.timeoutMs;
    const int total = ReadTotalMs();
    // A complete answer ends the read at once; anything else ends at the inter-character gap.
    const auto complete = [buffer](int n) { return IsCompleteAnswer(buffer, n); };
    if (m_echoLength == 0 || m_echoLength > capacity)
        return m_port.Read(buffer, capacity, interval, total, count, error, complete);
    // A short answer (an exception) can end before the echo's length; the echo's own first
    // bytes are no answer.
    const auto completeBeforeEcho = [this, buffer](int n) {
        return std::memcmp(buffer, m_echo, static_cast<size_t>(n)) != 0 && IsCompleteAnswer(buffer, n);
    };
    // This read stops at the echo's length, so an echo followed by its answer is never taken as
    // one block.
    if (!m_port.Read(buffer, m_echoLength, interval, total, count, error, completeBeforeEcho))
        return false;
    if (*count < m_echoLength)
        return true;
    // The echo is wiped and flagged, and the answer is read again from the buffer's start with a
    // fresh total time.
    if (std::memcmp(buffer, m_echo, static_cast<size_t>(m_echoLength)) == 0) {
        std::memset(buffer, 0xCC, static_cast<size_t>(m_echoLength));
        *echoDiscarded = true;
        return m_port.Read(buffer, capacity, interval, total, count, error, complete);
    }
    // The echo-sized bytes were not the echo: a whole answer is returned, else the rest is read
    // after them, each arrival checked as one answer from buffer[0].
    if (IsCompleteAnswer(buffer, *count))
        return true;
    int more = 0;
    const int before = *count;
    if (!m_port.Read(buffer + before, capacity - before, interval, total, &more, error,
                     [buffer, before](int n) { return IsCompleteAnswer(buffer, before + n); }))
        return false;
    *count += more;
    return true;
}

void CSerialTransport::DrainLateAnswer(uint8_t* buffer, int capacity)
{
    int count = 0;
    int error = 0;
    m_port.Read(buffer, capacity, m_active.timeoutMs, ReadTotalMs(), &count, &error,
                [buffer](int n) { return IsCompleteAnswer(buffer, n); });
}

bool CSerialTransport::ReceiveFrame(uint8_t* buffer, int capacity, int* length, int functionCode)
{
    int count = 0;
    int error = 0;
    bool echoDiscarded = false;
    if (!ReadAnswer(buffer, capacity, &count, &echoDiscarded, &error)) {
        if (error == ECANCELED)
            return false; // the master stops
        m_reporter.Log(FormatText(QStringLiteral("Read Func%2.2d %s: %s"), functionCode, m_active.portName, SystemErrorText(error)));
        return false;
    }
    // Nothing came within the total time, or only the echo did; the log tells which.
    if (count == 0) {
        m_reporter.Log(FormatText(QStringLiteral("Read Func%2.2d  %s: Timeout, converter echo=%s"), functionCode, m_active.portName,
                                  QLatin1String(echoDiscarded ? "true" : "false")));
        m_reporter.Statistics().CountTimeout();
        // RTU answers carry nothing that ties them to their request: an answer that comes now
        // would pass for the answer to the next one.
        DrainLateAnswer(buffer, capacity);
        return false;
    }
    // One or two bytes are dropped after a drain, without a log entry or a count.
    if (count < 3) {
        DrainLateAnswer(buffer, capacity);
        return false;
    }
    if (!IsModbusCrcValid(buffer, count)) {
        m_reporter.Log(FormatText(QStringLiteral("%s: %d bytes received"), LoadUiText(TXT_MB_CRC_WRONG), count));
        m_reporter.Statistics().CountCrcError();
        return false;
    }
    *length = count - 2;
    return true;
}
