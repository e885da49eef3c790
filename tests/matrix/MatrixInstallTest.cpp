/*
 * Tests that InstallMatrixData copies the top-level files of a program matrix folder into a user
 * folder when the user copy is missing or older. It must leave newer, equally old and user-only
 * files alone. SetModified sets every file time explicitly, so the decision rests on modification
 * times and not on content. The second run shows that a copy takes the program file's time, so an
 * edited user file carrying that same time survives. A program folder that does not exist still
 * gives success and creates no user folder.
 */
#include "matrix/MatrixInstall.h"

#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// Setting a file time needs an open handle, hence ReadWrite. An ASSERT failing here only returns
// from this helper, not from the calling test.
void SetModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}
} // namespace

TEST(MatrixInstall, CopiesMissingAndOlderFilesAndKeepsNewerOnes)
{
    const QString program = TestEnv::NewFolder(QStringLiteral("program-dmx"));
    const QString user = TestEnv::NewFolder(QStringLiteral("home")) + QStringLiteral("/Kalmeda/dmx");
    // Two days back, so the plus and minus 60 second offsets below stay well in the past.
    const QDateTime installed = QDateTime::currentDateTimeUtc().addDays(-2);
    for (const char* name : {"missing.dmx", "older.dmx", "newer.dmx", "same.dmx"}) {
        ASSERT_TRUE(TestEnv::WriteFile(program + u'/' + QLatin1String(name), QByteArray("program ") + name));
        SetModified(program + u'/' + QLatin1String(name), installed);
    }
    // This file sits in a subfolder. The check for user/sub further down shows that only top-level
    // files are copied.
    TestEnv::WriteFile(program + QStringLiteral("/sub/nested.dmx"), "not copied");

    TestEnv::WriteFile(user + QStringLiteral("/older.dmx"), "user older");
    // older.dmx is one minute older than the program copy and must be replaced. newer.dmx is one
    // minute younger and same.dmx has an equal time, so both must be kept.
    SetModified(user + QStringLiteral("/older.dmx"), installed.addSecs(-60));
    TestEnv::WriteFile(user + QStringLiteral("/newer.dmx"), "user newer");
    SetModified(user + QStringLiteral("/newer.dmx"), installed.addSecs(60));
    TestEnv::WriteFile(user + QStringLiteral("/same.dmx"), "user same");
    SetModified(user + QStringLiteral("/same.dmx"), installed);
    // This file has no program counterpart and must be left as it is.
    TestEnv::WriteFile(user + QStringLiteral("/own.xml"), "user only");

    EXPECT_TRUE(InstallMatrixData(program, user));
    EXPECT_EQ(TestEnv::ReadFile(user + QStringLiteral("/missing.dmx")), QByteArray("program missing.dmx"));
    EXPECT_EQ(TestEnv::ReadFile(user + QStringLiteral("/older.dmx")), QByteArray("program older.dmx"));
    EXPECT_EQ(TestEnv::ReadFile(user + QStringLiteral("/newer.dmx")), QByteArray("user newer"));
    EXPECT_EQ(TestEnv::ReadFile(user + QStringLiteral("/same.dmx")), QByteArray("user same"));
    EXPECT_EQ(TestEnv::ReadFile(user + QStringLiteral("/own.xml")), QByteArray("user only"));
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/sub")));
    // A copy keeps the program file's time, so a later start copies nothing again.
    EXPECT_EQ(QFileInfo(user + QStringLiteral("/missing.dmx")).lastModified(), QFileInfo(program + QStringLiteral("/missing.dmx")).lastModified());
    // The content changes but the time is reset to the program file's time. Only a decision by
    // time keeps this edit; comparing content would overwrite it.
    TestEnv::WriteFile(user + QStringLiteral("/missing.dmx"), "edited");
    SetModified(user + QStringLiteral("/missing.dmx"), installed);
    EXPECT_TRUE(InstallMatrixData(program, user));
    EXPECT_EQ(TestEnv::ReadFile(user + QStringLiteral("/missing.dmx")), QByteArray("edited"));
}

TEST(MatrixInstall, WithoutProgramDataNothingHappens)
{
    const QString user = TestEnv::NewFolder(QStringLiteral("home")) + QStringLiteral("/dmx");
    // The program folder is a path that was never created. The call still reports success, and the
    // user folder must not appear.
    EXPECT_TRUE(InstallMatrixData(TestEnv::NewFolder(QStringLiteral("none")) + QStringLiteral("/dmx"), user));
    EXPECT_FALSE(QFileInfo::exists(user));
}
