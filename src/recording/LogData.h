#pragma once

#include "devices/DeviceMonitor.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

// The recorded standard values of one device log file (".log.csv"), second by second, and the
// play position the player moves through them. The samples sit in rings of their own; the
// device's live monitor is neither ticked nor touched.
class CLogData
{
public:
    using ActiveValues = std::array<bool, CDeviceMonitor::kStandardValueCount>;
    // More samples than a month of seconds is not a log this program replays.
    static constexpr qint64 kMaxSampleCount = 31LL * 86400;

    // Reads a file; false with the message for the user (file, line and error) when it cannot
    // be replayed for a device with these active standard values. The data are then empty.
    bool Load(const QString& path, const ActiveValues& active, QString* message);
    // The same for the file's content; path names the file in the messages.
    bool Read(QByteArray content, const QString& path, const ActiveValues& active, QString* message);

    QString FileName() const { return m_fileName; }
    // The sample count announced by the file.
    int Count() const { return m_count; }
    // The recorded span: the lines read, ending at the latest time stamp.
    qint64 First() const { return m_last - qint64(m_span) + 1; }
    qint64 Last() const { return m_last; }
    int Span() const { return m_span; }

    qint64 Position() const { return m_position; }
    // Clamped to the span.
    void SetPosition(qint64 time);

    // The sample recorded for a time, or nothing (no value, outside the span, not recorded).
    std::optional<double> SampleAt(int index, qint64 time) const;
    // As of the play position.
    std::optional<double> LatestSample(int index) const { return SampleAt(index, m_position); }
    QString DisplayText(int index) const { return m_displayTexts[size_t(index)]; }
    QString UnitText(int index) const { return m_unitTexts[size_t(index)]; }

private:
    void Clear();

    QString m_fileName;
    int m_count = 0;
    int m_span = 0;
    qint64 m_last = 0;
    qint64 m_position = 0;
    // Per standard value: the samples by (last - time), empty when the file has no column for it.
    std::array<std::vector<double>, CDeviceMonitor::kStandardValueCount> m_samples;
    std::array<QString, CDeviceMonitor::kStandardValueCount> m_displayTexts;
    std::array<QString, CDeviceMonitor::kStandardValueCount> m_unitTexts;
};
