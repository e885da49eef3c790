/*
 * Defines the trend channel sets and window lengths and reads samples from a replayed log or the
 * live monitor. CTrendSource prefers the log when one is set; otherwise it uses the monitor's
 * newest sample time and history. LiveTrendWindow starts a window on a minute boundary covering
 * the available history. FollowTrendWindow moves it forward in steps of a fifth of its length.
 * FillTrendPoints writes one value per second into y, NaN where no sample exists.
 */
#include "views/TrendSet.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceValue.h"
#include "recording/LogData.h"
#include "views/ViewsTexts.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {
constexpr qint64 kMinute = 60;

qint64 FloorToMinute(qint64 time)
{
    // Floors toward minus infinity, also for negative times: -30 gives -60, since (-30 % 60 + 60)
    // % 60 is 30.
    return time - ((time % kMinute) + kMinute) % kMinute;
}

int ShiftStep(int length)
{
    // A fifth of the window, at least one second: 300 gives 60, and 3 gives 1.
    return std::max(1, length / 5);
}
} // namespace

CTrendSet::CTrendSet(int nameText, std::vector<sTrendWert> channels)
    : m_nameText(nameText)
    , m_channels(std::move(channels))
{
}

QString CTrendSet::Name() const
{
    return LoadUiText(m_nameText);
}

const std::vector<CTrendSet>& CTrendSet::All()
{
    using M = CDeviceMonitor;
    static const std::vector<CTrendSet> sets{
        {TXT_VIEW_TREND_FREQUENCY, {{M::SV_FREQUENCY}}},
        {TXT_VIEW_FLOW, {{M::SV_QB}, {M::SV_QM}}},
        {TXT_VIEW_TREND_PRESSURE, {{M::SV_PRESSURE}}},
        {TXT_VIEW_TREND_TEMPERATURE, {{M::SV_TEMP}}},
        {TXT_VIEW_TREND_CURRENT_OUTPUT, {{M::SV_CURRENT_OUT}}},
        {TXT_VIEW_TREND_CONVERSION_NUMBER, {{M::SV_CONVERSION_NUMBER}}},
        {TXT_VIEW_TREND_COMPRESSIBILITY, {{M::SV_COMPRESSIBILITY}}},
    };
    return sets;
}

const std::vector<int>& TrendWindowLengths()
{
    static const std::vector<int> lengths{60, 300, 600, 1800, 3600, 14400};
    return lengths;
}

QString TrendWindowLabel(int seconds)
{
    // Lengths up to an hour are shown in minutes, longer ones in hours: 3600 gives 60 minutes,
    // 14400 gives 4 hours.
    const bool minutes = seconds <= 3600;
    return FormatText(QStringLiteral("%d %s"), minutes ? seconds / 60 : seconds / 3600,
                      LoadUiText(minutes ? TXT_VIEW_MINUTES : TXT_VIEW_HOURS));
}

sTrendWindow LiveTrendWindow(qint64 now, int available, int length)
{
    // Example: now 1000, 90 seconds available, length 300: back is 90, and 910 floors to a start
    // of 900.
    const int back = std::clamp(available, 0, length);
    sTrendWindow window{FloorToMinute(now - back), length};
    return FollowTrendWindow(window, now, available);
}

sTrendWindow FollowTrendWindow(const sTrendWindow& window, qint64 now, int available)
{
    // A clock that went back before the start restarts the window live.
    if (now < window.start)
        return LiveTrendWindow(now, available, window.length);
    sTrendWindow moved = window;
    if (now >= moved.End()) {
        // Whole steps at once: after a jump of the clock a loop would take long.
        const int step = ShiftStep(window.length);
        // Example: length 300 gives step 60; with now 130 seconds past the end, the start moves by
        // (130 / 60 + 1) * 60 = 180.
        moved.start += ((now - moved.End()) / step + 1) * step;
    }
    return moved;
}

qint64 CTrendSource::Now() const
{
    if (m_log)
        return m_log->Position();
    // A last sample time of 0 or less counts as no samples, so the wall clock is used.
    if (m_monitor && m_monitor->LastSampleTime() > 0)
        return m_monitor->LastSampleTime();
    return QDateTime::currentSecsSinceEpoch();
}

int CTrendSource::Available() const
{
    if (m_log)
        return m_log->Span() > 0 ? int(m_log->Position() - m_log->First() + 1) : 0;
    if (!m_monitor || m_monitor->LastSampleTime() <= 0)
        return 0;
    // Never more than the monitor's history holds, however many samples were taken.
    return std::min(m_monitor->SamplesTaken(), m_monitor->HistoryLength());
}

sTrendWindow CTrendSource::WholeLog() const
{
    if (!m_log || m_log->Span() <= 0)
        return {};
    return {m_log->First(), m_log->Span()};
}

std::optional<double> CTrendSource::SampleAt(int channel, qint64 time) const
{
    if (m_log)
        return m_log->SampleAt(channel, time);
    if (!m_monitor)
        return std::nullopt;
    const qint64 back = m_monitor->LastSampleTime() - time;
    // Times after the newest sample, or older than the history, give no value.
    if (back < 0 || back >= m_monitor->HistoryLength())
        return std::nullopt;
    return m_monitor->SampleBack(channel, int(back));
}

QString CTrendSource::ChannelName(int channel) const
{
    const CDeviceValue* definition = m_monitor ? m_monitor->Value(channel).definition : nullptr;
    // Without a monitor or a definition, the channel's macro serves as its name.
    return definition ? definition->Text() : CDeviceMonitor::Macro(channel);
}

void FillTrendPoints(const CTrendSource& source, int channel, const sTrendWindow& window, qint64 from, qint64 to,
                     QVector<double>& y)
{
    // Clamping to the window keeps the index time - start non-negative, so y must hold an entry
    // for each second of the window.
    from = std::max(from, window.start);
    to = std::min(to, window.End());
    for (qint64 time = from; time < to; ++time) {
        const std::optional<double> sample = source.SampleAt(channel, time);
        y[qsizetype(time - window.start)] = sample ? *sample : std::numeric_limits<double>::quiet_NaN();
    }
}
