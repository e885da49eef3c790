/*
 * Checks CBackgroundMessages: posts beyond the limit keep only the newest, TakeAll returns them
 * oldest first and empties the queue, DisplayText puts the device name before the text, and
 * concurrent posts from several threads still leave exactly kMaxWaiting entries.
 */
#include "base/BackgroundMessages.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <thread>

TEST(BackgroundMessages, OnlyTheFourNewestWaitAndComeOldestFirst)
{
    CBackgroundMessages queue;
    // Six posts against a limit of four: M1 and M2 are dropped, so M3 comes first and text 6 last.
    for (int i = 1; i <= 6; ++i)
        queue.Post(QStringLiteral("M%1").arg(i), QStringLiteral("text %1").arg(i));
    const auto messages = queue.TakeAll();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages.front().deviceName, QStringLiteral("M3"));
    EXPECT_EQ(messages.back().text, QStringLiteral("text 6"));
    EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(BackgroundMessages, DisplayTextNamesTheDevice)
{
    const CBackgroundMessages::sMessage message{QDateTime(), QStringLiteral("Meter 1"), QStringLiteral("gone")};
    EXPECT_EQ(CBackgroundMessages::DisplayText(message), QStringLiteral("EVC Meter 1:\ngone"));
}

TEST(BackgroundMessages, PostingFromManyThreadsKeepsTheLimit)
{
    CBackgroundMessages queue;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < 500; ++i)
                queue.Post(QString::number(t), QString::number(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads posting 500 messages each go far past the limit, so exactly kMaxWaiting must
    // remain.
    EXPECT_EQ(queue.TakeAll().size(), CBackgroundMessages::kMaxWaiting);
}
