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

namespace {
const QString kPasswords = QString::fromLatin1(kSectionPasswords);
} // namespace

CLogin::CLogin(CIni& ini, const CDeviceHistory* history)
    : m_ini(ini)
    , m_history(history)
{
}

QString CLogin::LevelText(int level)
{
    switch (level) {
    case LEVEL_CONFIGURATOR: return LoadUiText(TXT_LEVEL_CONFIGURATOR);
    case LEVEL_EXPERT: return LoadUiText(TXT_LEVEL_EXPERT);
    default: return LoadUiText(TXT_LEVEL_MONITOR);
    }
}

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

void CLogin::SetMasterDigests(const QString& configurator, const QString& expert)
{
    m_masterConfigurator = configurator.trimmed().toLower();
    m_masterExpert = expert.trimmed().toLower();
}

QString CLogin::Md5Hex(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool CLogin::CheckPassword(const QString& password, int level, QString* userName) const
{
    if (level != LEVEL_CONFIGURATOR && level != LEVEL_EXPERT)
        return false;
    const QString master = level == LEVEL_CONFIGURATOR ? m_masterConfigurator : m_masterExpert;
    if (!master.isEmpty() && Md5Hex(password) == master) {
        if (userName)
            userName->clear();
        return true;
    }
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
    if (level == m_level && userName == m_userName)
        return;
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
    if (level == LEVEL_MONITOR || !CheckPassword(password, level, &userName))
        return;
    LogIn(level, userName);
}

std::vector<sJbPw> CLogin::LoadUserEntries() const
{
    std::vector<sJbPw> entries;
    for (const QString& name : m_ini.Keys(kPasswords)) {
        const QString value = m_ini.ReadString(kPasswords, name);
        if (value.size() <= 1 || (value[0] != u'C' && value[0] != u'E') || !PasswordHash::IsRecord(value.mid(1)))
            continue;
        entries.push_back({name, QString(), value.mid(1), value[0] == u'C' ? LEVEL_CONFIGURATOR : LEVEL_EXPERT});
    }
    return entries;
}

void CLogin::SaveUserEntries(const std::vector<sJbPw>& entries)
{
    m_ini.DeleteSection(kPasswords);
    for (const sJbPw& entry : entries) {
        if (entry.name.isEmpty() || (entry.level != LEVEL_CONFIGURATOR && entry.level != LEVEL_EXPERT))
            continue;
        // A row without a stored password has the typed one, which may be empty.
        const QString hash = entry.storedHash.isEmpty() ? PasswordHash::Make(entry.password) : entry.storedHash;
        if (hash.isEmpty())
            continue;
        m_ini.WriteString(kPasswords, entry.name, (entry.level == LEVEL_CONFIGURATOR ? u'C' : u'E') + hash);
    }
    m_ini.Sync();
}
