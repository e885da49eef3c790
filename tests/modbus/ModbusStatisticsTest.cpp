/*
 * Checks CModbusStatistics: its counters, the mean, 95th percentile and maximum of response times,
 * the snapshot's text form and Reset. It also checks that counts made on one thread are all seen
 * by another thread reading snapshots.
 */
#include "modbus/ModbusStatistics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(ModbusStatistics, CountsAndResponseTimes)
{
    CModbusStatistics statistics;
    EXPECT_EQ(statistics.Snapshot().Text(),
              QStringLiteral("requests 0, answers 0, timeouts 0, CRC errors 0, exceptions 0, reconnects 0, response ms mean 0.0 p95 0.0 max 0.0"));
    // 100 answers: 90 at 10 ms, 9 at 20 ms, 1 at 200 ms.
    for (int i = 0; i < 100; ++i) {
        statistics.CountRequest();
        statistics.CountAnswer(i < 90 ? 10ms : i < 99 ? 20ms : 200ms);
    }
    statistics.CountRequest();
    statistics.CountTimeout();
    statistics.CountCrcError();
    statistics.CountException();
    statistics.CountReconnect();
    const sModbusStatisticsSnapshot snapshot = statistics.Snapshot();
    EXPECT_EQ(snapshot.requests, 101u);
    EXPECT_EQ(snapshot.answers, 100u);
    EXPECT_EQ(snapshot.timeouts, 1u);
    EXPECT_EQ(snapshot.crcErrors, 1u);
    EXPECT_EQ(snapshot.exceptions, 1u);
    EXPECT_EQ(snapshot.reconnects, 1u);
    // 900 + 180 + 200 = 1280 ms over 100 answers gives 12.8.
    EXPECT_NEAR(snapshot.meanMs, (90 * 10 + 9 * 20 + 200) / 100.0, 1e-9);
    // The 95th of 100 sorted times falls among the 20 ms answers; the 5% tolerance allows an
    // approximate percentile.
    EXPECT_NEAR(snapshot.p95Ms, 20.0, 20.0 * 0.05);
    EXPECT_DOUBLE_EQ(snapshot.maxMs, 200.0);

    statistics.Reset();
    // Reset clears counts and times, and a single later answer then sets the percentile on its
    // own.
    EXPECT_EQ(statistics.Snapshot().requests, 0u);
    EXPECT_EQ(statistics.Snapshot().maxMs, 0.0);
    statistics.CountAnswer(3ms);
    EXPECT_NEAR(statistics.Snapshot().p95Ms, 3.0, 3.0 * 0.05);
}

// The worker counts while the window thread reads: no count is lost.
TEST(ModbusStatistics, CountsFromOneThreadWhileAnotherReads)
{
    CModbusStatistics statistics;
    std::thread worker([&] {
        for (int i = 0; i < 100000; ++i) {
            statistics.CountRequest();
            statistics.CountAnswer(std::chrono::microseconds(i % 5000));
        }
    });
    uint64_t last = 0;
    while (last < 100000) {
        const sModbusStatisticsSnapshot snapshot = statistics.Snapshot();
        // Snapshots must never go backwards while the worker is still counting.
        EXPECT_GE(snapshot.requests, last);
        last = snapshot.requests;
    }
    worker.join();
    EXPECT_EQ(statistics.Snapshot().answers, 100000u);
}
