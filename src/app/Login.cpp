/*
 * Keeps the login level and user name, and decides which passwords open the Configurator and
 * Expert levels. CheckPassword first compares the password's MD5 hex with the level's master
 * digest from SetMasterDigests, then tries each user entry read from the passwords section of the
 * settings store. LogIn is the only place the state changes: it writes logged-out and logged-in
 * lines to the device history and broadcasts LoginChanged. CommandLineLogin chains LevelFromWord,
 * CheckPassword and LogIn. Each user entry is one value under its name: the level letter C or E
 * followed by the hash record.
 */
#include "app/Login.h"

#include "base/Ini.h"
#include "base/Notifications.h"
#include "base/PasswordHash.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/DeviceHistory.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {
const QString kPasswords = QString::fromLatin1(kSectionPasswords);

// A master digest as configured: trimmed and lowercased it must be 32 hexadecimal digits.
// Anything else gives the empty digest, which matches nothing.
QString MasterDigest(const QString& configured)
{
    // Anchored, so the whole string must be exactly 32 digits; uppercase never reaches it because
    // the input is lowercased first, and 31 or 33 digits give the empty digest.
    static const QRegularExpression digest(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    const QString normalised = configured.trimmed().toLower();
    return digest.match(normalised).hasMatch() ? normalised : QString();
}
} // namespace

CLogin::CLogin(CIni& ini, const CDeviceHistory* history)
    : m_ini(ini)
    , m_history(history)
{
}

// Any level other than Configurator or Expert, including an out-of-range number, gets the Monitor
// text.
QString CLogin::LevelText(int level)
{
    switch (level) {
    case LEVEL_CONFIGURATOR: return LoadUiText(TXT_LEVEL_CONFIGURATOR);
    case LEVEL_EXPERT: return LoadUiText(TXT_LEVEL_EXPERT);
    default: return LoadUiText(TXT_LEVEL_MONITOR);
    }
}

// A user name wins over the level; a master-password login has no name and falls back to the
// level's operator text.
QString CLogin::DisplayName() const
{
    if (!m_userName.isEmpty())
        return m_userName;
    switch (m_level) {
    case LEVEL_CONFIGURATOR: return LoadUiText(TXT_OPERATOR_CONFIGURATOR);
    case LEVEL_EXPERT: return LoadUiText(TXT_OPERATOR_EXPERT);
    default: return QString();
    }
}

int CLogin::LevelFromWord(const QString& word)
{
    if (word == QStringLiteral("Configurator"))
        return LEVEL_CONFIGURATOR;
    if (word == QStringLiteral("Expert"))
        return LEVEL_EXPERT;
    return LEVEL_MONITOR;
}

QString CLogin::MasterDigestKey(int level)
{
    // Every level other than Expert, Monitor included, maps to the Configurator key.
    return level == LEVEL_EXPERT ? QStringLiteral("MasterExpert") : QStringLiteral("MasterConfigurator");
}

void CLogin::SetMasterDigests(const QString& configurator, const QString& expert)
{
    m_masterConfigurator = MasterDigest(configurator);
    m_masterExpert = MasterDigest(expert);
}

QString CLogin::Md5Hex(const QString& password)
{
    // Hashes the UTF-8 bytes; toHex gives lowercase digits, so the result compares directly with
    // the lowercased master digest.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool CLogin::CheckPassword(const QString& password, int level, QString* userName) const
{
    // Nobody opens a level with an empty password, whatever the configuration holds.
    if (password.isEmpty() || (level != LEVEL_CONFIGURATOR && level != LEVEL_EXPERT))
        return false;
    // Only levels 1 and 2 reach here, so the ternary picks the Expert digest for level 2.
    const QString master = level == LEVEL_CONFIGURATOR ? m_masterConfigurator : m_masterExpert;
    // An empty master is skipped, so a missing or malformed digest can never match.
    if (!master.isEmpty() && Md5Hex(password) == master) {
        if (userName)
            userName->clear();
        return true;
    }
    // Entries are read from the store on each check, so a SaveUserEntries takes effect at once;
    // the first entry of the asked level that verifies wins, and entries of the other level are
    // never tried.
    for (const sJbPw& entry : LoadUserEntries()) {
        if (entry.level == level && PasswordHash::Verify(password, entry.storedHash)) {
            if (userName)
                *userName = entry.name;
            return true;
        }
    }
    return false;
}

void CLogin::LogIn(int level, const QString& userName)
{
    // Logging in again with the same level and name writes no history and sends no notification.
    if (level == m_level && userName == m_userName)
        return;
    // A logout line only when leaving level 1 or 2, a login line only when the new level is not
    // Monitor: Expert to Configurator writes both, Configurator to Monitor only the logout.
    // Without a history the broadcast still happens.
    if (m_level != LEVEL_MONITOR && m_history)
        m_history->Append(QString(), LoadUiText(TXT_HISTORY_LOGGED_OUT));
    m_level = level;
    m_userName = userName;
    if (m_level != LEVEL_MONITOR && m_history)
        m_history->Append(QString(), FormatText(LoadUiText(TXT_HISTORY_LOGGED_IN_AS), LevelText(m_level)));
    CNotifier::Instance().Broadcast(eNotification::LoginChanged);
}

void CLogin::CommandLineLogin(const QString& levelWord, const QString& password)
{
    const int level = LevelFromWord(levelWord);
    QString userName;
    // The Monitor word returns before any check, so the command line can only raise the level.
    if (level == LEVEL_MONITOR || !CheckPassword(password, level, &userName))
        return;
    LogIn(level, userName);
}

std::vector<sJbPw> CLogin::LoadUserEntries() const
{
    std::vector<sJbPw> entries;
    for (const QString& name : m_ini.Keys(kPasswords)) {
        const QString value = m_ini.ReadString(kPasswords, name);
        // Needs the level letter plus a non-empty record: "C" alone, a lowercase "c" or any other
        // first letter is skipped.
        if (value.size() <= 1 || (value[0] != u'C' && value[0] != u'E') || !PasswordHash::IsRecord(value.mid(1)))
            continue;
        // The typed password stays empty; only the stored hash is kept.
        entries.push_back({name, QString(), value.mid(1), value[0] == u'C' ? LEVEL_CONFIGURATOR : LEVEL_EXPERT});
    }
    return entries;
}

void CLogin::SaveUserEntries(const std::vector<sJbPw>& entries)
{
    // The section is deleted first, so users missing from the list are removed from the store.
    m_ini.DeleteSection(kPasswords);
    for (const sJbPw& entry : entries) {
        if (entry.name.isEmpty() || (entry.level != LEVEL_CONFIGURATOR && entry.level != LEVEL_EXPERT))
            continue;
        // An entry without a password would open its level to anyone: it is never stored.
        const QString hash = !entry.storedHash.isEmpty() ? entry.storedHash
                           : !entry.password.isEmpty()   ? PasswordHash::Make(entry.password)
                                                         : QString();
        // A non-empty stored hash is preferred over a typed password, so changing a password needs
        // an empty storedHash; a malformed stored hash drops the entry even when a password was
        // typed.
        if (!PasswordHash::IsRecord(hash))
            continue;
        // The level letter matches what LoadUserEntries expects in front of the record.
        m_ini.WriteString(kPasswords, entry.name, (entry.level == LEVEL_CONFIGURATOR ? u'C' : u'E') + hash);
    }
    // Sync is called once, after the whole section has been rewritten.
    m_ini.Sync();
}
