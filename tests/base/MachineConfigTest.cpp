/*
 * Tests the machine-wide configuration: the files MachineConfigFiles derives from XDG_CONFIG_DIRS,
 * reads that take each key from the first file that has it, WriteMachineSetting editing one key
 * while keeping the other lines, the permissions of a new file, and the inputs the writer refuses
 * without touching the file. CConfigDirs sets or unsets the variable for one scope and puts the
 * previous value back afterwards.
 */
#include "base/MachineConfig.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// XDG_CONFIG_DIRS for the lifetime of the object; the test main's private value afterwards.
class CConfigDirs
{
public:
    // With set false the variable is unset instead, for the case with no variable at all.
    explicit CConfigDirs(const QByteArray& value, bool set = true)
        : m_previous(qgetenv("XDG_CONFIG_DIRS"))
    {
        if (set)
            qputenv("XDG_CONFIG_DIRS", value);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }
    ~CConfigDirs() { qputenv("XDG_CONFIG_DIRS", m_previous); }

private:
    QByteArray m_previous;
};

// Path below each configuration folder; each expected file is a folder plus this.
const QString kFile = QStringLiteral("/Veltran/Orbisk.ini");
} // namespace

TEST(MachineConfig, FilesFollowTheXdgConfigurationFolders)
{
    struct sCase
    {
        const char* variable; // nullptr: not set
        QStringList files;
    };
    // Unset or empty falls back to /etc/xdg, and a trailing slash is dropped. Relative and empty
    // entries are skipped, and when no absolute entry is left the fallback applies as well.
    const sCase cases[] = {
        {nullptr, {QStringLiteral("/etc/xdg") + kFile}},
        {"", {QStringLiteral("/etc/xdg") + kFile}},
        {"/opt/demo/:/etc/xdg", {QStringLiteral("/opt/demo") + kFile, QStringLiteral("/etc/xdg") + kFile}},
        {"relative:/srv/conf::", {QStringLiteral("/srv/conf") + kFile}},
        {"relative", {QStringLiteral("/etc/xdg") + kFile}},
    };
    for (const sCase& c : cases) {
        const CConfigDirs dirs(c.variable, c.variable != nullptr);
        EXPECT_EQ(MachineConfigFiles(), c.files) << (c.variable ? c.variable : "(unset)");
        // The file to write is the first one in the search list.
        EXPECT_EQ(MachineConfigFileToWrite(), c.files.first()) << (c.variable ? c.variable : "(unset)");
    }
}

TEST(MachineConfig, EachKeyComesFromTheFirstFolderThatHasIt)
{
    const QString first = TestEnv::NewFolder(QStringLiteral("first"));
    const QString second = TestEnv::NewFolder(QStringLiteral("second"));
    const CConfigDirs dirs((first + u':' + second).toLocal8Bit());
    const QStringList files = MachineConfigFiles();
    // -1 means no file sets Sprache.
    EXPECT_EQ(MachineDefaultLanguage(files), -1);
    ASSERT_TRUE(TestEnv::WriteFile(second + kFile, "[settings]\nSprache=2\nMasterExpert=abc\n"));
    EXPECT_EQ(MachineDefaultLanguage(files), 2);
    ASSERT_TRUE(TestEnv::WriteFile(first + kFile, "[settings]\nSprache=1\n"));
    // The first folder wins for Sprache once it sets it, while MasterExpert, which only the second
    // file has, still comes from there.
    EXPECT_EQ(MachineDefaultLanguage(files), 1);
    EXPECT_EQ(MachineSetting(QStringLiteral("MasterExpert"), files), QStringLiteral("abc"));
    EXPECT_TRUE(MachineSetting(QStringLiteral("Missing"), files).isEmpty());
}

TEST(MachineConfig, WritingASettingKeepsEveryOtherLine)
{
    struct sCase
    {
        const char* name;
        const char* before; // nullptr: no file yet
        const char* after;
    };
    // Rows cover creating the file, an empty file, the key present only in another section,
    // replacing a key written with spaces around =, adding before the blank line and the next
    // section, and dropping a later duplicate while keeping a commented-out copy. Output ends with
    // a newline even when the input did not.
    const sCase cases[] = {
        {"new file", nullptr, "[settings]\nMasterExpert=0123abcd\n"},
        {"empty file", "", "[settings]\nMasterExpert=0123abcd\n"},
        {"other sections only", "; set by the installation\n[lang]\nMasterExpert=keep\n",
         "; set by the installation\n[lang]\nMasterExpert=keep\n\n[settings]\nMasterExpert=0123abcd\n"},
        {"replaced in place", "[settings]\nSprache=1\n MasterExpert = old\nMasterConfigurator=c\n",
         "[settings]\nSprache=1\nMasterExpert=0123abcd\nMasterConfigurator=c\n"},
        {"added at the end of its section", "[settings]\nSprache=1\n; note\n\n[other]\nx=y",
         "[settings]\nSprache=1\n; note\nMasterExpert=0123abcd\n\n[other]\nx=y\n"},
        {"a repetition is dropped", "[settings]\nMasterExpert=a\n;MasterExpert=comment\nMasterExpert=b\n",
         "[settings]\nMasterExpert=0123abcd\n;MasterExpert=comment\n"},
    };
    for (const sCase& c : cases) {
        const QString folder = TestEnv::NewFolder(QStringLiteral("write"));
        const QString file = folder + kFile;
        if (c.before) {
            ASSERT_TRUE(TestEnv::WriteFile(file, c.before));
        }
        QString error;
        ASSERT_EQ(WriteMachineSetting(file, QStringLiteral("MasterExpert"), QStringLiteral("0123abcd"), &error), eMachineWrite::Written)
            << c.name << ": " << error.toStdString();
        EXPECT_EQ(TestEnv::ReadFile(file), QByteArray(c.after)) << c.name;
        // Reading it back through MachineSetting confirms the reader accepts the written form.
        EXPECT_EQ(MachineSetting(QStringLiteral("MasterExpert"), {file}), QStringLiteral("0123abcd")) << c.name;
    }
}

// Every user's program reads the file, whatever the administrator's umask.
TEST(MachineConfig, ANewFileAndItsFolderAreReadableByEveryUser)
{
    const QString file = TestEnv::NewFolder(QStringLiteral("umask")) + kFile;
    // The restrictive umask is set only around the write and restored before any assertion, so a
    // failure cannot leave it in place.
    const mode_t previous = ::umask(077);
    QString error;
    const eMachineWrite result = WriteMachineSetting(file, QStringLiteral("Sprache"), QStringLiteral("1"), &error);
    ::umask(previous);
    ASSERT_EQ(result, eMachineWrite::Written) << error.toStdString();
    EXPECT_TRUE(QFileInfo(file).permissions().testFlag(QFile::ReadOther));
    EXPECT_TRUE(QFileInfo(QFileInfo(file).absolutePath()).permissions().testFlag(QFile::ExeOther));
}

TEST(MachineConfig, RefusedWritesLeaveTheFileAsItWas)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("refused"));
    const QString file = folder + kFile;
    ASSERT_TRUE(TestEnv::WriteFile(file, "[settings]\nSprache=1\n"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/blocker"), "a file where a folder should be"));
    struct sCase
    {
        QString file;
        QString key;
        QString value;
    };
    // A value with a line break or '=', a key with a space, an empty value, and a path whose
    // folder would have to go below a regular file must each fail with an error text.
    const sCase cases[] = {
        {file, QStringLiteral("MasterExpert"), QStringLiteral("abc\n[other]")},
        {file, QStringLiteral("MasterExpert"), QStringLiteral("abc\n")},
        {file, QStringLiteral("MasterExpert"), QStringLiteral("a=b")},
        {file, QStringLiteral("Master Expert"), QStringLiteral("abc")},
        {file, QStringLiteral("MasterExpert"), QString()},
        {folder + QStringLiteral("/blocker/Veltran/Orbisk.ini"), QStringLiteral("MasterExpert"), QStringLiteral("abc")},
    };
    for (const sCase& c : cases) {
        QString error;
        EXPECT_EQ(WriteMachineSetting(c.file, c.key, c.value, &error), eMachineWrite::Failed) << c.key.toStdString() << '=' << c.value.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // None of the refused writes changed the existing file.
    EXPECT_EQ(TestEnv::ReadFile(file), QByteArray("[settings]\nSprache=1\n"));
}
