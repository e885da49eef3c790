#include "modbus/SerialTransport.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusReporter.h"
#include "modbus/ModbusTexts.h"
#include "modbus/SystemError.h"

#include <cerrno>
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
    adopted.timeoutMs = ValidTimeout(settings.timeoutMs);

    std::lock_guard guard(m_lock);
    m_configured = adopted;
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
    m_reopen = false;
    m_active = ConfiguredCopy();
    const QString name = m_active.portName;
    if (name.isEmpty()) {
        m_reopen = true;
        return false;
    }
    // The map is read at every open, so that an edited map takes effect without a restart.
    const QString path = CComPortMap::Load(m_portMapFile).DevicePath(name);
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
    if (length < 1 || length + 2 > kModbusRequestSize)
        return false;
    std::memcpy(m_echo, frame, static_cast<size_t>(length));
    AppendModbusCrc(m_echo, length);
    const int total = length + 2;
    int written = 0;
    int error = 0;
    if (!m_port.Write(m_echo, total, kWriteTotalMs, &written, &error)) {
        m_reporter.Log(FormatText(QStringLiteral("Write %s: %s"), m_active.portName, SystemErrorText(error)));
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

bool CSerialTransport::ReadAnswer(uint8_t* buffer, int capacity, int* count, bool* echoDiscarded, int* error)
{
    const int interval = m_active.timeoutMs;
    if (m_echoLength == 0 || m_echoLength > capacity)
        return m_port.Read(buffer, capacity, interval, kReadTotalMs, count, error);
    if (!m_port.Read(buffer, m_echoLength, interval, kReadTotalMs, count, error))
        return false;
    if (*count < m_echoLength)
        return true;
    if (std::memcmp(buffer, m_echo, static_cast<size_t>(m_echoLength)) == 0) {
        std::memset(buffer, 0xCC, static_cast<size_t>(m_echoLength));
        *echoDiscarded = true;
        return m_port.Read(buffer, capacity, interval, kReadTotalMs, count, error);
    }
    int more = 0;
    if (!m_port.Read(buffer + *count, capacity - *count, interval, kReadTotalMs, &more, error))
        return false;
    *count += more;
    return true;
}

bool CSerialTransport::ReceiveFrame(uint8_t* buffer, int capacity, int* length, int functionCode)
{
    int count = 0;
    int error = 0;
    bool echoDiscarded = false;
    if (!ReadAnswer(buffer, capacity, &count, &echoDiscarded, &error)) {
        m_reporter.Log(FormatText(QStringLiteral("Read Func%2.2d %s: %s"), functionCode, m_active.portName, SystemErrorText(error)));
        return false;
    }
    if (count == 0) {
        m_reporter.Log(FormatText(QStringLiteral("Read Func%2.2d  %s: Timeout, converter echo=%s"), functionCode, m_active.portName,
                                  QLatin1String(echoDiscarded ? "true" : "false")));
        return false;
    }
    if (count < 3)
        return false;
    if (!IsModbusCrcValid(buffer, count)) {
        m_reporter.Log(FormatText(QStringLiteral("%s: %d bytes received"), LoadUiText(TXT_MB_CRC_WRONG), count));
        return false;
    }
    *length = count - 2;
    return true;
}
