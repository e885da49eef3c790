#pragma once

#include <QString>
#include <QVector>

#include <optional>
#include <vector>

class CDeviceMonitor;
class CLogData;

// A trend channel: the standard value of the device monitor whose per-second history it shows.
struct sTrendWert
{
    int channel = 0;
};

// A named group of trend channels drawn together in one chart.
class CTrendSet
{
public:
    CTrendSet(int nameText, std::vector<sTrendWert> channels);

    QString Name() const;
    const std::vector<sTrendWert>& Channels() const { return m_channels; }

    // The fixed sets of the trend widget, in their order.
    static const std::vector<CTrendSet>& All();

private:
    int m_nameText;
    std::vector<sTrendWert> m_channels;
};

// The time windows of a trend, in seconds (one point per second), and their list labels.
const std::vector<int>& TrendWindowLengths();
constexpr int kDefaultTrendWindow = 600;
QString TrendWindowLabel(int seconds);

// The seconds a trend shows: [start, start + length).
struct sTrendWindow
{
    qint64 start = 0;
    int length = 0;

    qint64 End() const { return start + length; }
    bool Contains(qint64 time) const { return time >= start && time < End(); }
    bool operator==(const sTrendWindow&) const = default;
};

// The live window ending at now with `available` seconds of history: it starts at the full
// minute before the oldest sample (the window length at most back) and moves on by fifths of its
// length until it holds now. A clock that jumped back before the start begins anew.
sTrendWindow LiveTrendWindow(qint64 now, int available, int length);
// The window moved on by fifths until it holds now; a fresh live window when now lies before it.
sTrendWindow FollowTrendWindow(const sTrendWindow& window, qint64 now, int available);

// Where a trend reads its samples: the device's live monitor or a replayed log.
class CTrendSource
{
public:
    static CTrendSource Live(const CDeviceMonitor* monitor) { return CTrendSource(monitor, nullptr); }
    // The monitor of the replayed device names the channels.
    static CTrendSource Log(const CDeviceMonitor* monitor, const CLogData* log) { return CTrendSource(monitor, log); }
    CTrendSource() = default;

    bool IsLog() const { return m_log != nullptr; }
    bool IsValid() const { return m_monitor != nullptr; }
    // The newest second with data (the play position of a log), and how many seconds before it
    // (itself included) have data.
    qint64 Now() const;
    int Available() const;
    // The whole recording of a log as a window.
    sTrendWindow WholeLog() const;
    // The channel's sample at a second; nothing for a gap or the no-value mark.
    std::optional<double> SampleAt(int channel, qint64 time) const;
    // The channel's name in the current language (the value's text, else its macro).
    QString ChannelName(int channel) const;

    bool operator==(const CTrendSource&) const = default;

private:
    CTrendSource(const CDeviceMonitor* monitor, const CLogData* log) : m_monitor(monitor), m_log(log) {}

    const CDeviceMonitor* m_monitor = nullptr;
    const CLogData* m_log = nullptr;
};

// Writes the channel's samples for the seconds [from, to) of the window into y (one point per
// second from the window's start, NaN where there is no data).
void FillTrendPoints(const CTrendSource& source, int channel, const sTrendWindow& window, qint64 from, qint64 to,
                     QVector<double>& y);
