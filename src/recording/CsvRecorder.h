#pragma once

#include <QChar>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <vector>

class CDevice;
class CDeviceValue;
class CMbId;

// Records value rows into a CSV file: three header lines (macros, value texts, units), then at a
// fixed interval of whole seconds one line with the local time and every value's export text.
// The caller drives it with one Tick per second and keeps the devices and polling handles of its
// columns alive and unchanged until Stop. UI thread only.
class CCsvRecorder
{
public:
    // One recorded value: the definition (any member of the macro's ring), the device it is read
    // from and the polling handle through which that device's registers are read.
    struct sColumn
    {
        CDevice* device = nullptr;
        CDeviceValue* value = nullptr;
        const CMbId* handle = nullptr;
    };

    // How lines are written: the field separator, the decimal mark of numbers and the 8-bit
    // code page of the file.
    struct sFormat
    {
        QChar separator = u';';
        QChar decimalMark = u'.';
        int codePage = 1252;
    };

    CCsvRecorder() = default;
    // Closes a running recording's file.
    ~CCsvRecorder();
    CCsvRecorder(const CCsvRecorder&) = delete;
    CCsvRecorder& operator=(const CCsvRecorder&) = delete;

    // Creates the file (an existing one is truncated: the caller has made sure the user chose
    // it), writes the header lines and sets the tick counter to 0. False, not recording, when
    // the file cannot be opened, the interval is below 1 or there are no columns.
    bool Start(const QString& path, int intervalSeconds, std::vector<sColumn> columns, const sFormat& format);
    // One second has passed: counts it, writes a line when the count is a multiple of the
    // interval and flushes when it is a multiple of 20. Does nothing when not recording.
    void Tick(const QDateTime& now = QDateTime::currentDateTime());
    // Flushes and closes the file.
    void Stop();

    bool IsRecording() const { return m_file.isOpen(); }
    QString FilePath() const { return m_path; }
    int Interval() const { return m_interval; }
    // Ticks since the start.
    int ElapsedSeconds() const { return m_ticks; }
    // True when a column reads from the device.
    bool UsesDevice(const CDevice* device) const;

    // The 8-bit code page of recordings for a user-interface language: 1251 for Russian, else 1252.
    static int CodePageFor(int language);
    // Seconds as "hh:mm:ss" ("%2.2d:%2.2d:%2.2d").
    static QString DurationText(int seconds);

private:
    void WriteHeader();
    void WriteLine(const QString& line);
    QString ValueText(const sColumn& column) const;

    QFile m_file;
    QString m_path;
    std::vector<sColumn> m_columns;
    sFormat m_format;
    int m_interval = 1;
    int m_ticks = 0;
};
