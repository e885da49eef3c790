/*
 * Checks CInstanceLock: one holder per site name in a lock folder, no block from a lock left by a
 * process that has ended, IsTaken probing without keeping anything, and lock paths that stay
 * inside the folder for any name. Forked children hold locks so that the parent sees them from
 * another process.
 */
#include "base/InstanceLock.h"

#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(InstanceLock, OneHolderPerNameAndDifferentNamesSideBySide)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("locks"));
    CInstanceLock first;
    CInstanceLock second;
    CInstanceLock other;
    ASSERT_TRUE(first.Acquire(QStringLiteral("Hall 7"), folder));
    EXPECT_FALSE(second.Acquire(QStringLiteral("Hall 7"), folder));
    EXPECT_TRUE(other.Acquire(QStringLiteral("Hall 8"), folder));
    first.Release();
    EXPECT_TRUE(second.Acquire(QStringLiteral("Hall 7"), folder));
}

TEST(InstanceLock, ALockOfADeadProcessDoesNotBlock)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("locks"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CInstanceLock lock;
        if (!lock.Acquire(QStringLiteral("Site"), folder))
            _exit(3);
        _exit(0); // ends without releasing, as a crash would
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit 3 would mean the child could not take the lock at all.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    CInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(QStringLiteral("Site"), folder));
}

TEST(InstanceLock, IsTakenTriesTheLockOfAnotherProcessWithoutKeepingIt)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("locks"));
    const QString name = QStringLiteral("Hall 7");
    EXPECT_FALSE(CInstanceLock::IsTaken(name, folder));
    EXPECT_FALSE(QFileInfo::exists(CInstanceLock::LockFilePath(name, folder))) << "asking creates no lock file";

    // A second process holds the lock until the test lets it end.
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CInstanceLock lock;
        const char held = lock.Acquire(name, folder) ? 'y' : 'n';
        char done = 0;
        if (write(ready[1], &held, 1) != 1 || read(finish[0], &done, 1) != 1)
            _exit(3);
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_TRUE(CInstanceLock::IsTaken(name, folder));
    // Asking a second time still finds it taken.
    EXPECT_TRUE(CInstanceLock::IsTaken(name, folder)) << "the first question took nothing";
    EXPECT_FALSE(CInstanceLock::IsTaken(QStringLiteral("Hall 8"), folder));
    const char done = 'x';
    ASSERT_EQ(write(finish[1], &done, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]})
        close(fd);

    // After the child has ended, the lock is free again.
    EXPECT_FALSE(CInstanceLock::IsTaken(name, folder));
    CInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(name, folder)) << "asking kept nothing";
}

TEST(InstanceLock, NamesCannotLeaveTheLockFolder)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("locks"));
    const QString path = CInstanceLock::LockFilePath(QStringLiteral("../../etc/passwd"), folder);
    // A name with parent-folder steps still gives a file directly inside the lock folder.
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
    // The file name carries the fixed prefix shown here.
    EXPECT_TRUE(path.contains(QStringLiteral("Kalmeda-{8836a6f6-7665-4f2e-807a-e48394d500b3}_")));

    // A 400-character name still gives a lock that a second holder cannot take.
    const QString longName(400, u'x');
    CInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(longName, folder));
    CInstanceLock again;
    EXPECT_FALSE(again.Acquire(longName, folder));
}
