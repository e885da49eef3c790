/*
 * Tests the device history log, a semicolon-separated file that CDeviceHistory appends to with a
 * time, device, operator and message. The tests also read it back into sDeviceHistEntry records,
 * delete it, and check that it is moved over from the user-data folder. Each test builds an
 * sHistoryFixture, whose two fresh folders and operator string feed the history object. The
 * operator comes through a callback, so a test can set it after construction. The last test checks
 * the German texts built for written values and parameters.
 */
#include "base/Language.h"
#include "devices/DeviceHistory.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// The folders are declared before history, so they are already initialized when the history is
// built from them.
struct sHistoryFixture
{
    QString appData = TestEnv::NewFolder(QStringLiteral("appdata"));
    QString userData = TestEnv::NewFolder(QStringLiteral("userdata"));
    QString op;
    // The lambda captures this, so each Append reads op as it is at that moment. For that reason
    // the fixture is used in place and never copied.
    CDeviceHistory history{appData, userData, [this] { return op; }};
};
} // namespace

TEST(DeviceHistory, FirstEntryStartsTheFileWithTheHeaderAndLinesEndInCrLf)
{
    sHistoryFixture f;
    f.op = QStringLiteral("Veltran Experte");
    // The ";" inside the message must not split the field; the expected line holds "a_b" instead.
    f.history.Append(QStringLiteral("Meter 1"), QStringLiteral("a;b"));
    // An empty device name leaves its field empty, which gives ";;" right after the timestamp.
    f.history.Append(QString(), QStringLiteral("ausgeloggt"));

    const QString text = QString::fromUtf8(TestEnv::ReadFile(f.history.FilePath()));
    // Splitting on CRLF gives the header, the two entries, and an empty string after the final
    // CRLF, so there are four parts.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << qPrintable(text);
    EXPECT_EQ(lines[0], QStringLiteral("time;device;op;msg"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d;Meter 1;Veltran Experte;a_b$")).match(lines[1]).hasMatch())
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(";;Veltran Experte;ausgeloggt")));
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST(DeviceHistory, ReadBackSkipsTheHeaderAndLinesWithoutFourFields)
{
    sHistoryFixture f;
    // The file starts with a UTF-8 byte order mark. Its padded fields must come back trimmed. The
    // line with five fields and the one-field line are skipped. The last line ends in LF only and
    // is still read, which leaves two entries.
    ASSERT_TRUE(TestEnv::WriteFile(f.history.FilePath(),
                                   "\xEF\xBB\xBFtime;device;op;msg\r\n"
                                   "2026-01-02 03:04:05; Meter 1 ;anna; set \r\n"
                                   "2026-01-02 03:04:06;Met;er;anna;set\r\n" // a device name with ";"
                                   "broken line\r\n"
                                   "2026-01-02 03:04:07;;;eingeloggt als Experte\n"));
    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(f.history.Read(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, QStringLiteral("Meter 1"));
    EXPECT_EQ(entries[0].msg, QStringLiteral("set"));
    EXPECT_EQ(entries[1].msg, QStringLiteral("eingeloggt als Experte"));

    // After Delete, Read reports false and empties the vector. The next Append starts a new file
    // whose first bytes are the header without the byte order mark.
    EXPECT_TRUE(f.history.Delete());
    EXPECT_FALSE(f.history.Read(entries));
    EXPECT_TRUE(entries.empty());
    f.history.Append(QStringLiteral("M"), QStringLiteral("x"));
    EXPECT_TRUE(TestEnv::ReadFile(f.history.FilePath()).startsWith("time;device;op;msg\r\n"));
}

TEST(DeviceHistory, AnEntryAfterALineCutShortStartsALineOfItsOwn)
{
    sHistoryFixture f;
    // The last line is cut off without its CRLF, so Append must end that line before writing its
    // own.
    ASSERT_TRUE(TestEnv::WriteFile(f.history.FilePath(), "time;device;op;msg\r\n2026-01-02 03:04:05;Meter 1;anna;Druck (P"));
    f.history.Append(QStringLiteral("Meter 2"), QStringLiteral("whole"));

    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(f.history.Read(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].msg, QStringLiteral("Druck (P"));
    EXPECT_EQ(entries[1].device, QStringLiteral("Meter 2"));
    EXPECT_EQ(entries[1].msg, QStringLiteral("whole"));
    EXPECT_TRUE(TestEnv::ReadFile(f.history.FilePath()).contains("Druck (P\r\n"));
}

TEST(DeviceHistory, AFileInTheUserDataFolderIsMovedOver)
{
    sHistoryFixture f;
    // The file lies only in the user-data folder. Read must move it to FilePath and remove the old
    // copy.
    ASSERT_TRUE(TestEnv::WriteFile(f.userData + QStringLiteral("/halrikhist.csv"), "time;device;op;msg\r\nt;d;o;m\r\n"));
    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(f.history.Read(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(QFile::exists(f.userData + QStringLiteral("/halrikhist.csv")));
    EXPECT_TRUE(QFile::exists(f.history.FilePath()));
}

TEST(DeviceHistory, UnwritableFileIsSkippedSilently)
{
    sHistoryFixture f;
    // The folder does not exist and the operator callback is empty. Append must simply do nothing,
    // and Read then reports false.
    CDeviceHistory nowhere(f.appData + QStringLiteral("/missing/folder"), QString(), {});
    nowhere.Append(QStringLiteral("M"), QStringLiteral("x"));
    std::vector<sDeviceHistEntry> entries;
    EXPECT_FALSE(nowhere.Read(entries));
}

TEST(DeviceHistory, EntryTextsOfWrittenValues)
{
    // The language is held in a singleton and stays German for tests that run after this one.
    CLanguage::Instance().Set(LANG_GERMAN);
    EXPECT_EQ(CDeviceHistory::ValueWrittenText(QStringLiteral("Druck"), QStringLiteral("Pressure"), false, QStringLiteral("1,0"),
                                               QStringLiteral("2,0")),
              QStringLiteral("Druck (Pressure): alter Wert: 1,0 neuer Wert: 2,0"));
    // With the flag set, the old and new values are left out and only the change itself is stated.
    EXPECT_EQ(CDeviceHistory::ValueWrittenText(QStringLiteral("Code"), QStringLiteral("CodeWord"), true, QString(), QString()),
              QStringLiteral("Code (CodeWord): geändert"));
    EXPECT_EQ(CDeviceHistory::ParameterWrittenText(QStringLiteral("Druck"), QStringLiteral("Pressure"), QStringLiteral("anna"),
                                                   QStringLiteral("2,0")),
              QStringLiteral("Druck (Pressure) anna neuer Wert: 2,0"));
}
