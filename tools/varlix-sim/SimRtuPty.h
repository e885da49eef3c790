#pragma once

#include "SimEventLoop.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class CSimDevice;

// Line settings of a serial line: baud rate, character format (data bits, parity, stop bits),
// the converter echo and the line-speed emulation.
struct sSimLineSettings
{
    int baud = 38400;
    int dataBits = 8;
    char parity = 'N';
    int stopBits = 1;
    bool echo = false;
    bool lineSpeed = false;

    // Parses "8N1" style formats (data bits 7 or 8, parity N, E or O, stop bits 1 or 2).
    bool SetFormat(const QString& format);
    QString Format() const;
    static bool IsValidBaud(int baud);

    // Time of one character (start bit, data bits, parity bit, stop bits), in microseconds.
    double CharacterMicros() const;
    // The silent interval that ends an RTU frame: 3.5 characters, fixed at 1750 us above
    // 19200 baud as Modbus over serial line prescribes.
    double FrameGapMicros() const;
    // How long a request and its answer keep the line busy: both transmissions plus the gap
    // after each.
    int64_t ExchangeMicros(int requestBytes, int answerBytes) const;
};

// A serial line on a pseudo-terminal: the master program opens the slave side (its path is
// printed, and a symbolic link at a stable path points to it). One or more devices share the
// line (a bus); each answers only its own address, broadcasts (address 0) are carried out and
// not answered. A converter echo sends every received byte straight back; line-speed
// emulation holds each answer back by the wire time of request and answer. A device in its
// boot loader takes the line over with the boot loader protocol; a boot loader connect request
// on a line with a single device restarts that device into its boot loader.
class CSimRtuLine
{
public:
    CSimRtuLine(CSimEventLoop& loop, const QString& linkPath, const sSimLineSettings& settings);
    ~CSimRtuLine();
    CSimRtuLine(const CSimRtuLine&) = delete;
    CSimRtuLine& operator=(const CSimRtuLine&) = delete;

    void AddDevice(CSimDevice* device);
    const QList<CSimDevice*>& Devices() const { return m_devices; }

    // Opens the pseudo-terminal and makes the link. False with a message on failure; an
    // existing file at the link path that is not a symbolic link is never replaced.
    bool Open(QString* error);
    QString SlavePath() const { return m_slavePath; }
    QString LinkPath() const { return m_linkPath; }
    const sSimLineSettings& Settings() const { return m_settings; }

    // Minimum silence after which an incomplete frame is dropped (a pty delivers a written
    // frame at once, so this only matters for garbage and unknown function codes).
    static constexpr int kSilenceMs = 20;
    // Address, function and CRC: the shortest request a device can take for one.
    static constexpr int kMinRtuFrame = 4;

private:
    void OnEvents(short revents);
    void OnSilence();
    void ProcessInput(bool silence);
    void HandleRequest(const QByteArray& frame, CSimEventLoop::Clock::time_point received);
    CSimDevice* BootLoaderDevice() const;
    void SendAt(const QByteArray& bytes, CSimEventLoop::Clock::time_point when);
    // How long bytes take on the line with its speed and character format.
    std::chrono::microseconds WireTime(qsizetype bytes) const;
    void Write(const QByteArray& bytes);
    void Flush();
    void ArmSilenceTimer();

    CSimEventLoop& m_loop;
    QString m_linkPath;
    sSimLineSettings m_settings;
    QList<CSimDevice*> m_devices;
    int m_masterFd = -1;
    int m_slaveFd = -1;
    QString m_slavePath;
    QByteArray m_input;
    QByteArray m_output;
    uint64_t m_silenceTimer = 0;
    QList<uint64_t> m_sendTimers;
    // Line-speed emulation of the boot loader: when the last byte on the line has crossed it.
    CSimEventLoop::Clock::time_point m_bootLineFree{};
    bool m_linkMade = false;
};
