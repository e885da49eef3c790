#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

// What one device's communication has done since its master started or the figures were reset.
struct sModbusStatisticsSnapshot
{
    uint64_t requests = 0;
    uint64_t answers = 0;    // whole frames received, exception answers included
    uint64_t timeouts = 0;   // nothing (or only the converter echo) came in time
    uint64_t crcErrors = 0;
    uint64_t exceptions = 0; // answers with an exception code
    uint64_t reconnects = 0; // the port or connection opened again after it had been open
    // Response times (request sent to answer received) in milliseconds; 0 without answers.
    double meanMs = 0;
    double p95Ms = 0; // within 5 %
    double maxMs = 0;

    // One line: "requests 120, answers 118, timeouts 2, CRC errors 0, exceptions 1,
    // reconnects 0, response ms mean 12.3 p95 15.0 max 40.1".
    QString Text() const;
};

// The counters of one master. The worker counts without locks (relaxed atomics); any thread
// may read a snapshot or reset, which the next counts then follow.
class CModbusStatistics
{
public:
    void CountRequest() { Add(m_requests); }
    void CountAnswer(std::chrono::microseconds responseTime);
    void CountTimeout() { Add(m_timeouts); }
    void CountCrcError() { Add(m_crcErrors); }
    void CountException() { Add(m_exceptions); }
    void CountReconnect() { Add(m_reconnects); }

    void Reset();
    sModbusStatisticsSnapshot Snapshot() const;

private:
    // Response times in buckets growing by 5 %: bucket i holds times below 1.05^(i+1) µs,
    // which reaches past ten minutes with 420 buckets.
    static constexpr int kBuckets = 420;
    static constexpr double kBucketGrowth = 1.05;

    static void Add(std::atomic<uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }
    static int BucketOf(int64_t microseconds);

    std::atomic<uint64_t> m_requests{0};
    std::atomic<uint64_t> m_answers{0};
    std::atomic<uint64_t> m_timeouts{0};
    std::atomic<uint64_t> m_crcErrors{0};
    std::atomic<uint64_t> m_exceptions{0};
    std::atomic<uint64_t> m_reconnects{0};
    std::atomic<uint64_t> m_responseSumUs{0};
    std::atomic<int64_t> m_responseMaxUs{0};
    std::array<std::atomic<uint64_t>, kBuckets> m_histogram{};
};
