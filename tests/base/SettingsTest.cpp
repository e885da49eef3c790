/*
 * Checks that sSettings takes its defaults from an empty store, writes every key to a CIni file
 * and reads it back, and maps the stored CSV numbers to characters. Further tests cover how CIni
 * lists, deletes and parses keys, and how CFileDialogFolders picks dialog start folders from
 * purpose keys that it keeps in the same store.
 */
#include "base/FileDialogFolders.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "base/Settings.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// Each call asks TestEnv::NewFolder for the folder again. The defaults test relies on the store
// found there holding no keys yet.
QString IniPath()
{
    return TestEnv::NewFolder(QStringLiteral("ini")) + QStringLiteral("/Kalmeda.ini");
}
} // namespace

TEST(Settings, DefaultsWhenTheStoreIsEmpty)
{
    CIni ini(IniPath());
    sSettings s;
    // The second argument is what sprache becomes when the store has no language. The other fields
    // keep their built-in values, for example protTyp 2 and a print area of 200 by 100.
    s.Read(ini, 2);
    EXPECT_EQ(s.sprache, 2);
    EXPECT_EQ(s.startmaske, SCREEN_DASHBOARD);
    EXPECT_EQ(s.protTyp, 2);
    EXPECT_EQ(s.pePrintBreite, 200);
    EXPECT_EQ(s.pePrintHoehe, 100);
    EXPECT_TRUE(s.defaultSite.isEmpty());
    EXPECT_TRUE(s.winpos.isEmpty());
    EXPECT_FALSE(s.enableDdeServer);
    // Both CSV numbers start at 0, which is the only value that maps to ';' and '.'.
    EXPECT_EQ(s.CsvSeparator(), u';');
    EXPECT_EQ(s.CsvDecimalMark(), u'.');
}

TEST(Settings, EveryKeyRoundTripsThroughTheStoreFile)
{
    const QString path = IniPath();
    sSettings written;
    written.defaultSite = QStringLiteral("Hall 7");
    written.lastSelectedSite = QStringLiteral("Hall 8");
    written.winpos = QByteArray(44, '\x07');
    written.sprache = 2;
    written.startmaske = SCREEN_STATUS;
    written.userDataDir = QStringLiteral("/data/kalmeda");
    // Two chained assignments set all eight flags to true, so reading back true shows that each of
    // their keys was written.
    written.rememberUdLast = written.tooltips = written.modbusColumn = written.advancedMode = true;
    written.useMacroForFiltering = written.kennKorrMethodPwl = written.kennKorrInputAcfh = written.enableDdeServer = true;
    // 0 differs from the default of 2, so reading back 0 proves the key was stored and not just
    // defaulted.
    written.protTyp = 0;
    written.csvTrennzeichen = 1;
    written.csvDezimalpunkt = 1;
    written.pePrintRandLinks = 12;
    // The array begins with a zero byte. Reading back an equal array shows the store keeps binary
    // values by their length.
    written.kennKorrWinpos = QByteArray("\x00\x01\x02", 3);
    {
        CIni ini(path);
        written.Write(ini);
        // Sync has to succeed before the same path is opened again. The inner scope ends the
        // writing CIni before `again` reads the file.
        ASSERT_TRUE(ini.Sync());
    }
    CIni again(path);
    sSettings read;
    // The fallback language is 0 here, yet the stored 2 wins.
    read.Read(again, 0);
    EXPECT_EQ(read.defaultSite, written.defaultSite);
    EXPECT_EQ(read.lastSelectedSite, written.lastSelectedSite);
    EXPECT_EQ(read.winpos, written.winpos);
    EXPECT_EQ(read.sprache, 2);
    EXPECT_EQ(read.startmaske, SCREEN_STATUS);
    EXPECT_EQ(read.userDataDir, written.userDataDir);
    EXPECT_TRUE(read.rememberUdLast && read.tooltips && read.modbusColumn && read.advancedMode);
    EXPECT_TRUE(read.useMacroForFiltering && read.kennKorrMethodPwl && read.kennKorrInputAcfh && read.enableDdeServer);
    EXPECT_EQ(read.protTyp, 0);
    // The stored 1 and 1 map to a tab and ','.
    EXPECT_EQ(read.CsvSeparator(), u'\t');
    EXPECT_EQ(read.CsvDecimalMark(), u',');
    EXPECT_EQ(read.pePrintRandLinks, 12);
    EXPECT_EQ(read.kennKorrWinpos, written.kennKorrWinpos);
}

// Only 0 means ";" and "."; a store edited by hand may hold any other number for a tab and ",".
TEST(Settings, AnyStoredValueButZeroGivesTabAndComma)
{
    sSettings settings;
    settings.csvTrennzeichen = 2;
    settings.csvDezimalpunkt = -1;
    EXPECT_EQ(settings.CsvSeparator(), u'\t');
    EXPECT_EQ(settings.CsvDecimalMark(), u',');
}

TEST(Settings, UserDataDirIsKeptWithoutTrailingSeparator)
{
    CIni ini(IniPath());
    // The folder is stored with a trailing slash, and Read drops it.
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("UserDataDir"), QStringLiteral("/home/u/Kalmeda/"));
    sSettings s;
    s.Read(ini, 0);
    EXPECT_EQ(s.userDataDir, QStringLiteral("/home/u/Kalmeda"));
}

TEST(Ini, SectionKeysListAndDelete)
{
    CIni ini(IniPath());
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("anna"), QStringLiteral("x"));
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("bert"), QStringLiteral("y"));
    ini.WriteInt(QStringLiteral("Settings"), QStringLiteral("Tooltips"), 1);
    QStringList keys = ini.Keys(QStringLiteral("passwords"));
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("anna"), QStringLiteral("bert")}));
    // DeleteSection clears only the named section; the Settings key written before it survives.
    ini.DeleteSection(QStringLiteral("passwords"));
    EXPECT_TRUE(ini.Keys(QStringLiteral("passwords")).isEmpty());
    EXPECT_EQ(ini.ReadInt(QStringLiteral("Settings"), QStringLiteral("Tooltips"), 0), 1);
}

TEST(Ini, ReadingAnUnparsableIntegerGivesTheDefault)
{
    CIni ini(IniPath());
    // "abc" does not parse as an integer, so ReadInt returns its fallback of 1.
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Startmaske"), QStringLiteral("abc"));
    EXPECT_EQ(ini.ReadInt(QStringLiteral("Settings"), QStringLiteral("Startmaske"), 1), 1);
}

TEST(Ini, KeysWithSeparatorCharactersRoundTrip)
{
    CIni ini(IniPath());
    // These keys hold '/', '\' and '%'. Each one is listed and read back exactly as written.
    for (const QString& key : {QStringLiteral("a/b"), QStringLiteral("c\\d"), QStringLiteral("100%")})
        ini.WriteString(QStringLiteral("passwords"), key, key + QStringLiteral("-value"));
    QStringList keys = ini.Keys(QStringLiteral("passwords"));
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("100%"), QStringLiteral("a/b"), QStringLiteral("c\\d")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("passwords"), QStringLiteral("a/b")), QStringLiteral("a/b-value"));
}

TEST(FileDialogFolders, StartFoldersFollowThePurposeKeys)
{
    const QString userData = TestEnv::NewFolder(QStringLiteral("ud"));
    const QString other = TestEnv::NewFolder(QStringLiteral("other"));
    CIni ini(IniPath());
    sSettings settings;
    // CFolders is a singleton, so the user data folder set here stays set after this test.
    CFolders::Instance().SetUserDataFolder(userData);
    CFileDialogFolders folders(ini, settings);

    // With no folder remembered for the key yet, the user data folder is returned.
    EXPECT_EQ(folders.StartFolder(QStringLiteral("protocols")), userData);
    // Remember takes a file path and keeps only its folder, here `other`, under the key in the
    // lastselecteddirs section.
    folders.Remember(QStringLiteral("protocols"), other + QStringLiteral("/report.pdf"));
    EXPECT_EQ(folders.StartFolder(QStringLiteral("protocols")), other);
    EXPECT_EQ(ini.ReadString(QStringLiteral("lastselecteddirs"), QStringLiteral("protocols")), other);

    // A chosen file in a folder that does not exist is not remembered.
    folders.Remember(QStringLiteral("logs"), QStringLiteral("/nonexistent/dir/x.csv"));
    EXPECT_EQ(folders.StartFolder(QStringLiteral("logs")), userData);

    // Without a key: the user data folder, unless the last folder is to be remembered.
    EXPECT_EQ(folders.StartFolder(), userData);
    // The setting changes after `folders` was built, and the result follows it. So `folders` reads
    // the settings object it was given, and `other` is the last folder that was actually
    // remembered.
    settings.rememberUdLast = true;
    EXPECT_EQ(folders.StartFolder(), other);
}
