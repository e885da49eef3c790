#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <termios.h>

// Line parameters of a serial port.
struct sLineSettings
{
    int baudRate = 9600;
    int dataBits = 8;
    char parity = 'N';  // 'N', 'E' or 'O'
    int stopBits = 1;
};

// A terminal device opened for Modbus RTU (POSIX termios). All I/O is non-blocking and timed
// with poll(), which gives the timeout model of the protocol: a read ends when the wanted
// bytes are in, when no further byte follows within the inter-character time, or when the
// total time is up; a write ends when every byte is handed to the driver or its time is up.
class CSerialPort
{
public:
    enum class eOpen { Ok, Failed, NotATerminal };

    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens a device path for reading and writing, for this process only. On Failed,
    // *error is the errno value.
    eOpen Open(const QString& path, int* error);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Raw 8-bit line with the given speed and format; no hardware or software flow control,
    // DTR on, RTS off.
    void Configure(const sLineSettings& settings);
    // Discards both directions' buffered bytes.
    void Purge();
    // Discards received bytes nobody has read: a late answer must not pass for the next one.
    void PurgeInput();
    // A descriptor that becomes readable when the owner stops: every wait of a read or write
    // then ends at once, failing with ECANCELED.
    void WatchStop(int descriptor) { m_stopFd = descriptor; }

    // Writes within totalMs; false on an error (*error = errno), else *written bytes went out.
    bool Write(const uint8_t* data, int length, int totalMs, int* written, int* error);
    // Reads up to capacity bytes with the inter-character and total timeouts (milliseconds);
    // false on an error (*error = errno), else *count bytes arrived (0 after the total time).
    // complete, when given, is asked after each arrival with the count so far: true ends the
    // read at once instead of waiting for the gap.
    bool Read(uint8_t* buffer, int capacity, int intervalMs, int totalMs, int* count, int* error,
              const std::function<bool(int count)>& complete = {});

    // The terminal settings for a line: the current ones with a raw 8-bit path, the speed and
    // format given, and neither hardware nor software flow control.
    static termios LineFor(const termios& current, const sLineSettings& settings);
    // Speed constant of an allowed baud rate; 0 for any other.
    static unsigned SpeedCode(int baudRate);

private:
    int m_fd = -1;
    int m_stopFd = -1;
};
