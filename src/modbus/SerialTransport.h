#pragma once

#include "modbus/ComPorts.h"
#include "modbus/ModbusTransport.h"
#include "modbus/SerialPort.h"
#include "modbus/StopEvent.h"

#include <QString>

#include <atomic>
#include <mutex>

class CModbusReporter;

// Serial settings of a device, as configured.
struct sSerialSettings
{
    QString portName;                          // "COM3"
    int baudRate = 9600;
    QString lineFormat = QStringLiteral("8N1"); // data bits, parity letter, stop bits
    int timeoutMs = 50;                        // inter-character timeout
};

// Modbus RTU over a COM port. The window thread hands over settings (ApplySettings,
// RequestReopen); the worker opens, reconfigures and talks. Settings pass under a lock; the
// reopen and reconfigure flags are atomic, and the worker clears a flag before it reads the
// settings, so a change that arrives meanwhile is never lost.
//
// Converter echo: RS-485 converters may send the request back before the answer. The last
// frame sent is kept, and bytes received that equal it exactly are dropped.
class CSerialTransport final : public IModbusTransport
{
public:
    static constexpr int kMinTimeoutMs = 50;
    static constexpr int kMaxTimeoutMs = 1000;
    // The total time to wait for an answer; on slow lines it grows with the expected answer's
    // wire time plus the time a device takes to begin answering.
    static constexpr int kReadTotalMs = 1000;
    static constexpr int kAnswerLatencyMs = 500;
    static constexpr int kWriteTotalMs = 100;
    static constexpr int kEchoSize = 300;

    explicit CSerialTransport(const CModbusReporter& reporter, QString portMapFile = CComPortMap::DefaultFile());

    // Window thread. Checks and adopts the settings; a refused baud rate or line format is
    // shown to the user. An open port keeps running under its name with new line settings;
    // any other change reopens.
    bool ApplySettings(const sSerialSettings& settings);
    static bool IsTimeoutValid(int milliseconds);
    // The timeout itself when valid, else the minimum.
    static int ValidTimeout(int milliseconds);
    // Reads "%d%c%d" (e.g. 8N1, 7E2); false unless data bits 7/8, parity E/N/O, stop bits 1/2.
    static bool ParseLineFormat(const QString& text, sLineSettings* line);
    // Any thread. Marks the port for closing and opening again on the worker's next pass.
    void RequestReopen();
    // Any thread. Drops pending reopen and reconfigure requests (the device went to TCP).
    void CancelRequests();
    bool ReconfigurePending() const { return m_reconfigure; }

    // Before the worker starts: the stop event that ends every wait for the line at once.
    void WatchStop(const CStopEvent& stop) { m_port.WatchStop(stop.Descriptor()); }

    // Worker thread.
    bool ConnectPending() const override { return m_reopen; }
    bool Connect() override { return OpenSerialPort(); }
    bool IsConnected() const override { return m_port.IsOpen(); }
    // Closes an open port and logs "%s gechlossen".
    void Close() override;
    // Closes an open port without a log entry: the worker ends, nothing is worth telling.
    void CloseSilently();
    bool SendFrame(const uint8_t* frame, int length) override;
    bool ReceiveFrame(uint8_t* buffer, int capacity, int* length, int functionCode) override;

    bool OpenSerialPort();
    void ApplyLineSettings();
    // The name the open port was opened under; empty while closed.
    QString OpenName() const;

private:
    // Closes the port; returns the name it was open under.
    QString ClosePort();
    struct sActive
    {
        QString portName;
        sLineSettings line;
        int timeoutMs = kMinTimeoutMs;
    };

    sActive ConfiguredCopy() const;
    bool FailOpen(const QString& message);
    bool ReadAnswer(uint8_t* buffer, int capacity, int* count, bool* echoDiscarded, int* error);
    // The total read time for the answer to the frame last sent, at the active line speed.
    int ReadTotalMs() const;
    // After a read without an answer: waits once more for the total read time (less when an
    // answer comes) and drops what arrives, so that a late answer never meets the next request.
    void DrainLateAnswer(uint8_t* buffer, int capacity);
    // The bytes are exactly one answer whose CRC matches.
    static bool IsCompleteAnswer(const uint8_t* buffer, int count);

    const CModbusReporter& m_reporter;
    const QString m_portMapFile;

    mutable std::mutex m_lock; // guards m_configured and m_openName
    sActive m_configured;
    QString m_openName;
    std::atomic<bool> m_reopen{false};
    std::atomic<bool> m_reconfigure{false};

    // Worker only.
    sActive m_active;
    CSerialPort m_port;
    uint8_t m_echo[kEchoSize] = {};
    int m_echoLength = 0;
};
