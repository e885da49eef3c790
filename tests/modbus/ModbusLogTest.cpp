/*
 * Exercises CModbusLog, the per-device message log, and CModbusReporter, which logs and notifies
 * under a device name it can change. The log drops a text equal to the last text stored for the
 * same device, stores texts on one line, trims itself to 100 entries before each append, stamps
 * entries in seconds since the epoch, and raises a new-messages flag that a dropped repeat leaves
 * unset. Each test builds its own log and does not touch the shared instance.
 */
#include "ModbusTestSupport.h"

#include "base/BackgroundMessages.h"
#include "modbus/ModbusReporter.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ModbusTest;

namespace {
const QString kDeviceA = QStringLiteral("EVC A");
const QString kDeviceB = QStringLiteral("EVC B");

// Repeats are judged per device: A's second text is dropped, B's equal text is kept, and A's last
// text is kept because A's previous stored text was "Modbus ok"; 4 entries remain.
TEST(ModbusLog, RepeatedTextOfADeviceIsLoggedOnce)
{
    CModbusLog log;
    log.Log(kDeviceA, QStringLiteral("Read Func03  COM1: Timeout, converter echo=false"));
    log.Log(kDeviceA, QStringLiteral("Read Func03  COM1: Timeout, converter echo=false"));
    log.Log(kDeviceB, QStringLiteral("Read Func03  COM1: Timeout, converter echo=false"));
    log.Log(kDeviceA, QStringLiteral("Modbus ok"));
    log.Log(kDeviceA, QStringLiteral("Read Func03  COM1: Timeout, converter echo=false"));

    const std::vector<CModbusLog::sEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].device, kDeviceA);
    EXPECT_EQ(entries[1].device, kDeviceB);
    EXPECT_EQ(entries[2].text, QStringLiteral("Modbus ok"));
    EXPECT_EQ(entries[3].device, kDeviceA);
    EXPECT_EQ(entries[3].text, entries[0].text);
}

TEST(ModbusLog, LineBreaksBecomeBlanks)
{
    CModbusLog log;
    // \n, \r\n and \r each become a single blank, so the CRLF does not produce two.
    log.Log(kDeviceA, QStringLiteral("a\nb\r\nc\rd"));
    EXPECT_EQ(Texts(log), QStringList{QStringLiteral("a b c d")});
    // The comparison with the last text sees the text as stored.
    log.Log(kDeviceA, QStringLiteral("a b c d"));
    // The second call equals the stored text and is dropped as a repeat.
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST(ModbusLog, TrimmedToTheNewestBeforeEachAppend)
{
    CModbusLog log;
    // Trimming to 100 before each append leaves 101 entries: before message 149 is added, 48..148
    // are cut to 49..148, then 149 joins them.
    for (int i = 0; i < 150; ++i)
        log.Log(kDeviceA, QStringLiteral("message %1").arg(i));
    const QStringList texts = Texts(log);
    ASSERT_EQ(texts.size(), 101);
    EXPECT_EQ(texts.first(), QStringLiteral("message 49"));
    EXPECT_EQ(texts.last(), QStringLiteral("message 149"));
}

TEST(ModbusLog, NewMessagesFlagAndTime)
{
    CModbusLog log;
    EXPECT_FALSE(log.TakeNewMessagesFlag());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    log.Log(kDeviceA, QStringLiteral("x"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_TRUE(log.HasNewMessages());
    // TakeNewMessagesFlag returns the flag and clears it, while HasNewMessages only reads it.
    EXPECT_TRUE(log.TakeNewMessagesFlag());
    EXPECT_FALSE(log.TakeNewMessagesFlag());
    // A dropped repeat is no new message.
    log.Log(kDeviceA, QStringLiteral("x"));
    EXPECT_FALSE(log.HasNewMessages());
    // The entry time is in whole seconds, so it must lie within the seconds taken around the call.
    const qint64 time = log.Entries().front().time;
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    log.Clear();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(log.HasNewMessages());
    // After clearing, the last texts are forgotten as well.
    log.Log(kDeviceA, QStringLiteral("x"));
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST(ModbusLog, WorkersLogConcurrently)
{
    CModbusLog log;
    // 80 stored entries stay below the trim limit, so every non-repeat must survive.
    constexpr int kThreads = 4;
    constexpr int kTexts = 20;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&log, t] {
            const QString device = QStringLiteral("EVC %1").arg(t);
            for (int i = 0; i < kTexts; ++i) {
                log.Log(device, QStringLiteral("text %1").arg(i));
                // The repeat is dropped even when another thread logs between the two calls, since
                // the comparison is with the same device's last text.
                log.Log(device, QStringLiteral("text %1").arg(i));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const std::vector<CModbusLog::sEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kTexts));
    // Each device's texts must appear complete and in the order its thread logged them.
    for (int t = 0; t < kThreads; ++t) {
        int next = 0;
        for (const CModbusLog::sEntry& entry : entries) {
            if (entry.device == QStringLiteral("EVC %1").arg(t)) {
                EXPECT_EQ(entry.text, QStringLiteral("text %1").arg(next++));
            }
        }
        EXPECT_EQ(next, kTexts);
    }
}

TEST(ModbusReporter, LogsUnderTheCurrentDeviceName)
{
    CModbusLog log;
    CBackgroundMessages background;
    CModbusReporter reporter(kDeviceA, &log, &background);
    reporter.Log(QStringLiteral("one"));
    reporter.SetDeviceName(kDeviceB);
    // The same text under the new name is stored, since repeats are judged per device.
    reporter.Log(QStringLiteral("one"));
    // NotifyUser posts to the background queue under the current name and adds no log entry, which
    // is why the log holds only two.
    reporter.NotifyUser(QStringLiteral("two"));

    const std::vector<CModbusLog::sEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, kDeviceA);
    EXPECT_EQ(entries[1].device, kDeviceB);
    const auto posted = background.TakeAll();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].deviceName, kDeviceB);
    EXPECT_EQ(posted[0].text, QStringLiteral("two"));
}
} // namespace
