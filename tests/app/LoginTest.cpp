/*
 * Tests password records and CLogin. The fixture selects German, so history texts compare against
 * German words. It sets the configurator and expert master digests to MD5 hex of two fixed
 * passwords and counts LoginChanged notifications. Each test gets a new folder for the ini file
 * and the device history. The history's user-name callback reads loginPtr, which stays null until
 * a test points it at the login object.
 */
#include "base/Ini.h"
#include "app/Login.h"
#include "base/Language.h"
#include "base/Notifications.h"
#include "base/PasswordHash.h"
#include "devices/DeviceHistory.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
class Login : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CLanguage::Instance().Set(LANG_GERMAN);
        login.SetMasterDigests(CLogin::Md5Hex(QStringLiteral("konfig")), CLogin::Md5Hex(QStringLiteral("experte")));
        // The lambda captures the fixture, so TearDown must remove the receiver; otherwise a later
        // notification would reach a destroyed fixture.
        receiver = CNotifier::Instance().AddReceiver([this](sNotification& n) { notifications += n.kind == eNotification::LoginChanged; });
    }
    void TearDown() override { CNotifier::Instance().RemoveReceiver(receiver); }

    // Formats each history entry as "operator|message" so whole sequences compare in one
    // assertion.
    QStringList HistoryLines() const
    {
        std::vector<sDeviceHistEntry> entries;
        history.Read(entries);
        QStringList lines;
        for (const sDeviceHistEntry& e : entries)
            lines << e.op + u'|' + e.msg;
        return lines;
    }

    QString folder = TestEnv::NewFolder(QStringLiteral("login"));
    CIni ini{folder + QStringLiteral("/Kalmeda.ini")};
    // Members initialise in declaration order: loginPtr exists before the history's callback can
    // read it, and the history exists before login takes its address.
    CLogin* loginPtr = nullptr;
    CDeviceHistory history{folder, QString(), [this] { return loginPtr ? loginPtr->DisplayName() : QString(); }};
    CLogin login{ini, &history};
    int notifications = 0;
    int receiver = 0;
};
} // namespace

// Two records of the same password differ, so each carries its own salt. The plain text never
// appears in a record. Verify is case-sensitive and rejects a plain password used as a record.
TEST(PasswordHash, RecordsAreSaltedAndVerify)
{
    const QString a = PasswordHash::Make(QStringLiteral("geheim"));
    const QString b = PasswordHash::Make(QStringLiteral("geheim"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(QStringLiteral("geheim")));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("geheim"), a));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("Geheim"), a));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("geheim"), QStringLiteral("geheim")));
}

TEST(PasswordHash, OnlyWellFormedRecordsCount)
{
    // A well-formed record, as the cases below define it, holds a 16-byte salt and a 32-byte key,
    // both in Base64.
    const QString salt = QString::fromLatin1(QByteArray(16, 's').toBase64());
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const auto record = [](const QString& scheme, const QString& iterations, const QString& salt, const QString& key) {
        return QStringList{scheme, iterations, salt, key}.join(u'$');
    };
    const QString scheme = QStringLiteral("pbkdf2-sha256");
    struct sCase
    {
        QString text;
        bool wellFormed;
    };
    // Rejected forms: another scheme, a non-numeric, too small, negative or too large iteration
    // count, a salt that is not Base64 or is one byte short, a key one byte short, not Base64 or
    // empty, and a fifth "$" field.
    const sCase cases[] = {
        {PasswordHash::Make(QStringLiteral("geheim")), true},
        {record(scheme, QStringLiteral("20000"), salt, key), true},
        {record(QStringLiteral("pbkdf2-sha1"), QStringLiteral("20000"), salt, key), false},
        {record(scheme, QStringLiteral("x"), salt, key), false},
        {record(scheme, QStringLiteral("1"), salt, key), false},
        {record(scheme, QStringLiteral("-20000"), salt, key), false},
        {record(scheme, QStringLiteral("2000000000"), salt, key), false},
        {record(scheme, QStringLiteral("20000"), QStringLiteral("a"), key), false},
        {record(scheme, QStringLiteral("20000"), QString::fromLatin1(QByteArray(15, 's').toBase64()), key), false},
        {record(scheme, QStringLiteral("20000"), salt, QString::fromLatin1(QByteArray(31, 'k').toBase64())), false},
        {record(scheme, QStringLiteral("20000"), salt, key.left(20) + u'!' + key.mid(21)), false},
        {record(scheme, QStringLiteral("20000"), salt, QString()), false},
        {record(scheme, QStringLiteral("20000"), salt, key) + QStringLiteral("$more"), false},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(PasswordHash::IsRecord(c.text), c.wellFormed) << c.text.toStdString();
        if (!c.wellFormed) {
            // A malformed record must never verify, not even against the empty password.
            EXPECT_FALSE(PasswordHash::Verify(QString(), c.text)) << c.text.toStdString();
        }
    }
}

TEST(PasswordHash, Pbkdf2KnownAnswer)
{
    // Published PBKDF2-HMAC-SHA256 test vector: "password", "salt", 2 iterations, 32 bytes.
    EXPECT_EQ(PasswordHash::Pbkdf2Sha256("password", "salt", 2, 32).toHex(),
              QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"));
}

TEST_F(Login, MasterPasswordsOpenOnlyTheirOwnLevel)
{
    QString user = QStringLiteral("unchanged");
    EXPECT_TRUE(login.CheckPassword(QStringLiteral("konfig"), LEVEL_CONFIGURATOR, &user));
    EXPECT_TRUE(user.isEmpty());
    EXPECT_FALSE(login.CheckPassword(QStringLiteral("konfig"), LEVEL_EXPERT, &user));
    EXPECT_TRUE(login.CheckPassword(QStringLiteral("experte"), LEVEL_EXPERT, &user));
    EXPECT_FALSE(login.CheckPassword(QStringLiteral("konfig"), LEVEL_MONITOR, &user));

    // With the digests cleared, neither the empty text nor the old password opens the level.
    login.SetMasterDigests(QString(), QString());
    EXPECT_FALSE(login.CheckPassword(QString(), LEVEL_CONFIGURATOR, &user));
    EXPECT_FALSE(login.CheckPassword(QStringLiteral("konfig"), LEVEL_CONFIGURATOR, &user));
}

TEST_F(Login, MasterDigestsAreTakenTrimmedAndLowercasedOrNotAtAll)
{
    const QString digest = CLogin::Md5Hex(QStringLiteral("konfig"));
    struct sCase
    {
        QString configured;
        bool opens;
    };
    // The configured digest is trimmed and lowercased before use, but only a complete 32-digit hex
    // text counts: a shortened, lengthened, prefixed or split digest opens nothing.
    const sCase cases[] = {
        {digest, true},
        {QStringLiteral("  ") + digest.toUpper() + QStringLiteral("\t"), true},
        {digest.left(31), false},
        {digest + u'0', false},
        {QStringLiteral("0x") + digest.left(30), false},
        {digest.left(16) + u' ' + digest.mid(16), false},
    };
    for (const sCase& c : cases) {
        login.SetMasterDigests(c.configured, QString());
        EXPECT_EQ(login.CheckPassword(QStringLiteral("konfig"), LEVEL_CONFIGURATOR, nullptr), c.opens) << c.configured.toStdString();
    }
}

// Neither a master digest of the empty text nor a stored entry of it opens a level.
TEST_F(Login, AnEmptyPasswordNeverOpensALevel)
{
    // Both master digests and both stored entries are made from the empty text. LoadUserEntries
    // accepts the entries, so the refusal must come from CheckPassword, which also leaves the user
    // untouched on failure.
    const QString emptyDigest = CLogin::Md5Hex(QString());
    login.SetMasterDigests(emptyDigest, emptyDigest);
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("anna"), u'C' + PasswordHash::Make(QString()));
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("bert"), u'E' + PasswordHash::Make(QString()));
    ASSERT_EQ(login.LoadUserEntries().size(), 2u);
    for (int level : {LEVEL_CONFIGURATOR, LEVEL_EXPERT}) {
        QString user = QStringLiteral("unchanged");
        EXPECT_FALSE(login.CheckPassword(QString(), level, &user)) << level;
        EXPECT_EQ(user, QStringLiteral("unchanged"));
    }
    // The command-line login with an empty password likewise stays at Monitor.
    login.CommandLineLogin(QStringLiteral("Expert"), QString());
    EXPECT_EQ(login.Level(), LEVEL_MONITOR);
}

TEST_F(Login, EntriesWithoutAWellFormedPasswordAreNeverStored)
{
    // Entries with neither a plain password nor a well-formed hash are dropped: the empty one and
    // the one with the malformed "$1$a$b" record. A plain password is hashed; a given well-formed
    // hash is stored as it is, behind the level letter.
    const QString kept = PasswordHash::Make(QStringLiteral("d-pass"));
    login.SaveUserEntries({{QStringLiteral("anna"), QString(), QString(), LEVEL_CONFIGURATOR},
                           {QStringLiteral("bert"), QString(), QStringLiteral("pbkdf2-sha256$1$a$b"), LEVEL_EXPERT},
                           {QStringLiteral("carl"), QStringLiteral("c-pass"), QString(), LEVEL_EXPERT},
                           {QStringLiteral("dora"), QString(), kept, LEVEL_CONFIGURATOR}});
    QStringList stored = ini.Keys(QStringLiteral("passwords"));
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("carl"), QStringLiteral("dora")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("passwords"), QStringLiteral("dora")), u'C' + kept);
}

TEST_F(Login, UserEntriesAreStoredHashedWithTheirLevelPrefix)
{
    // Stored values carry the level letter C or E before the hash. Monitor entries are not stored
    // at all.
    login.SaveUserEntries({{QStringLiteral("anna"), QStringLiteral("a-pass"), QString(), LEVEL_CONFIGURATOR},
                           {QStringLiteral("bert"), QStringLiteral("b-pass"), QString(), LEVEL_EXPERT},
                           {QStringLiteral("carl"), QStringLiteral("c-pass"), QString(), LEVEL_MONITOR}});
    const QString stored = ini.ReadString(QStringLiteral("passwords"), QStringLiteral("anna"));
    EXPECT_TRUE(stored.startsWith(u'C'));
    EXPECT_FALSE(stored.contains(QStringLiteral("a-pass")));
    EXPECT_TRUE(ini.ReadString(QStringLiteral("passwords"), QStringLiteral("bert")).startsWith(u'E'));
    EXPECT_TRUE(ini.ReadString(QStringLiteral("passwords"), QStringLiteral("carl")).isEmpty());

    QString user;
    // A user password opens only the level of its entry, and a success reports that entry's name.
    EXPECT_TRUE(login.CheckPassword(QStringLiteral("a-pass"), LEVEL_CONFIGURATOR, &user));
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_FALSE(login.CheckPassword(QStringLiteral("a-pass"), LEVEL_EXPERT, &user));
    EXPECT_TRUE(login.CheckPassword(QStringLiteral("b-pass"), LEVEL_EXPERT, &user));
    EXPECT_EQ(user, QStringLiteral("bert"));

    // Unchanged entries keep their stored hash when the list is saved again.
    std::vector<sJbPw> entries = login.LoadUserEntries();
    // Two entries load back because the Monitor entry was never stored.
    ASSERT_EQ(entries.size(), 2u);
    login.SaveUserEntries(entries);
    EXPECT_EQ(ini.ReadString(QStringLiteral("passwords"), QStringLiteral("anna")), stored);
}

TEST_F(Login, ValuesOfOtherFormsAreIgnored)
{
    // Only values made of the letter C or E followed by a well-formed hash load. A bare letter,
    // another letter or a plain text after C are skipped.
    const QString hash = PasswordHash::Make(QStringLiteral("x"));
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("one-char"), QStringLiteral("C"));
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("other-letter"), u'X' + hash);
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("plain"), QStringLiteral("Cplaintext"));
    ini.WriteString(QStringLiteral("passwords"), QStringLiteral("good"), u'E' + hash);
    const std::vector<sJbPw> entries = login.LoadUserEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("good"));
    EXPECT_EQ(entries[0].level, LEVEL_EXPERT);
}

TEST_F(Login, LoggingInWritesHistoryAndNotifiesOnlyOnChange)
{
    // Pointing loginPtr at login makes each history entry name the user logged in at that moment.
    loginPtr = &login;
    login.LogIn(LEVEL_CONFIGURATOR, QStringLiteral("anna"));
    login.LogIn(LEVEL_CONFIGURATOR, QStringLiteral("anna")); // unchanged: nothing
    login.LogIn(LEVEL_CONFIGURATOR, QStringLiteral("bert"));
    login.LogIn(LEVEL_EXPERT, QString());
    // A master expert login has a fixed display name, with no user name; after the Monitor login
    // the name is empty.
    EXPECT_EQ(login.DisplayName(), QStringLiteral("Veltran Experte"));
    login.LogIn(LEVEL_MONITOR, QString());
    EXPECT_EQ(login.DisplayName(), QString());
    // Four notifications come from four changes; the repeated login changes nothing. Each change
    // first logs the previous user out in the history, then logs the new one in, and the last move
    // to Monitor writes only a logout.
    EXPECT_EQ(notifications, 4);
    EXPECT_EQ(HistoryLines(), (QStringList{QStringLiteral("anna|eingeloggt als Konfigurator"), QStringLiteral("anna|ausgeloggt"),
                                           QStringLiteral("bert|eingeloggt als Konfigurator"), QStringLiteral("bert|ausgeloggt"),
                                           QStringLiteral("Veltran Experte|eingeloggt als Experte"),
                                           QStringLiteral("Veltran Experte|ausgeloggt")}));
}

TEST_F(Login, CommandLineLogin)
{
    struct sCase
    {
        const char* word;
        const char* password;
        int level;
    };
    // Level words are case-sensitive. "Operator" opens no level. The password must be the master
    // password of the named level; every failure leaves Monitor.
    const sCase cases[] = {
        {"Expert", "experte", LEVEL_EXPERT},   {"Configurator", "konfig", LEVEL_CONFIGURATOR}, {"Expert", "konfig", LEVEL_MONITOR},
        {"Operator", "konfig", LEVEL_MONITOR}, {"expert", "experte", LEVEL_MONITOR},           {"Monitor", "", LEVEL_MONITOR},
    };
    for (const sCase& c : cases) {
        // Each case starts from Monitor so that a level reached by an earlier case cannot carry
        // over.
        login.LogIn(LEVEL_MONITOR, QString());
        login.CommandLineLogin(QString::fromLatin1(c.word), QString::fromLatin1(c.password));
        EXPECT_EQ(login.Level(), c.level) << c.word << ' ' << c.password;
    }
}
