/*
 * Keeps counters of requests, answers, timeouts, CRC errors, exceptions and reconnects, plus a
 * response-time sum, maximum and logarithmic histogram, all as relaxed atomics without a lock.
 * Snapshot reads them one by one into a plain struct and derives the mean, 95th percentile and
 * maximum in milliseconds. Text formats that struct for display.
 */
#include "modbus/ModbusStatistics.h"

#include <algorithm>
#include <cmath>

QString sModbusStatisticsSnapshot::Text() const
{
    return QString::asprintf("requests %llu, answers %llu, timeouts %llu, CRC errors %llu, exceptions %llu, reconnects %llu, "
                             "response ms mean %.1f p95 %.1f max %.1f",
                             static_cast<unsigned long long>(requests), static_cast<unsigned long long>(answers),
                             static_cast<unsigned long long>(timeouts), static_cast<unsigned long long>(crcErrors),
                             static_cast<unsigned long long>(exceptions), static_cast<unsigned long long>(reconnects), meanMs, p95Ms,
                             maxMs);
}

int CModbusStatistics::BucketOf(int64_t microseconds)
{
    if (microseconds < 1)
        return 0;
    // Bucket i holds times from kBucketGrowth^i up to the next power. 1 µs gives log 0 and so
    // bucket 0, and times past the last bucket are counted in it.
    const int bucket = int(std::log(double(microseconds)) / std::log(kBucketGrowth));
    return std::clamp(bucket, 0, kBuckets - 1);
}

void CModbusStatistics::CountAnswer(std::chrono::microseconds responseTime)
{
    const int64_t us = std::max<int64_t>(0, responseTime.count());
    Add(m_answers);
    m_responseSumUs.fetch_add(uint64_t(us), std::memory_order_relaxed);
    int64_t previous = m_responseMaxUs.load(std::memory_order_relaxed);
    // On a lost race compare_exchange_weak reloads previous, so the loop ends once the stored
    // maximum is at least us.
    while (us > previous && !m_responseMaxUs.compare_exchange_weak(previous, us, std::memory_order_relaxed)) {
    }
    Add(m_histogram[size_t(BucketOf(us))]);
}

void CModbusStatistics::Reset()
{
    for (std::atomic<uint64_t>* counter : {&m_requests, &m_answers, &m_timeouts, &m_crcErrors, &m_exceptions, &m_reconnects, &m_responseSumUs})
        counter->store(0, std::memory_order_relaxed);
    m_responseMaxUs.store(0, std::memory_order_relaxed);
    for (std::atomic<uint64_t>& bucket : m_histogram)
        bucket.store(0, std::memory_order_relaxed);
}

sModbusStatisticsSnapshot CModbusStatistics::Snapshot() const
{
    sModbusStatisticsSnapshot snapshot;
    snapshot.requests = m_requests.load(std::memory_order_relaxed);
    snapshot.answers = m_answers.load(std::memory_order_relaxed);
    snapshot.timeouts = m_timeouts.load(std::memory_order_relaxed);
    snapshot.crcErrors = m_crcErrors.load(std::memory_order_relaxed);
    snapshot.exceptions = m_exceptions.load(std::memory_order_relaxed);
    snapshot.reconnects = m_reconnects.load(std::memory_order_relaxed);
    std::array<uint64_t, kBuckets> histogram{};
    uint64_t timed = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        histogram[i] = m_histogram[i].load(std::memory_order_relaxed);
        timed += histogram[i];
    }
    // Without any timed answer, the mean, p95 and maximum keep their defaults.
    if (timed == 0)
        return snapshot;
    // Falls back to the histogram total when no answer was counted, so the division never uses
    // zero.
    snapshot.meanMs = double(m_responseSumUs.load(std::memory_order_relaxed)) / double(snapshot.answers ? snapshot.answers : timed) / 1000.0;
    snapshot.maxMs = double(m_responseMaxUs.load(std::memory_order_relaxed)) / 1000.0;
    // The upper bound of the bucket that holds the 95th percentile, never beyond the maximum.
    const uint64_t rank = (timed * 95 + 99) / 100;
    // rank is the 95th percentile's position rounded up: for example, 20 answers give 19. The
    // first bucket whose running total reaches it supplies the bound.
    uint64_t seen = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        seen += histogram[i];
        if (seen >= rank) {
            snapshot.p95Ms = std::min(std::pow(kBucketGrowth, double(i + 1)) / 1000.0, snapshot.maxMs);
            break;
        }
    }
    return snapshot;
}
