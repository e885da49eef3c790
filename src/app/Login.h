#pragma once

#include "base/LoginLevel.h"

#include <QString>

#include <vector>

class CIni;
class CDeviceHistory;

// One user password entry of the "passwords" section. A stored entry keeps its salted hash in
// storedHash and an empty password; a new or changed entry has the typed password.
struct sJbPw
{
    QString name;
    QString password;
    QString storedHash;
    int level = LEVEL_CONFIGURATOR;
};

// The process-wide login state: level, user name and the passwords that open the levels.
// Master passwords are MD5 digests from the machine-wide configuration, which the administrator
// writes (the program ships none); user passwords are salted hashes in the settings store.
class CLogin
{
public:
    CLogin(CIni& ini, const CDeviceHistory* history);

    int Level() const { return m_level; }
    QString UserName() const { return m_userName; }
    // The user name; without one "Veltran Konfigurator" or "Veltran Experte" (empty at Monitor).
    QString DisplayName() const;
    static QString LevelText(int level);
    // "Monitor" 0, "Configurator" 1, "Expert" 2, any other word 0.
    static int LevelFromWord(const QString& word);

    // The key of a level's master digest in the machine-wide configuration.
    static QString MasterDigestKey(int level);
    // The master digests (32 hexadecimal digits each, taken trimmed and lowercased); an empty or
    // malformed one disables that master password.
    void SetMasterDigests(const QString& configurator, const QString& expert);

    // Checks a password for level 1 or 2; on success *userName is the matching user entry's
    // name, or empty for a master password. An empty password never succeeds.
    bool CheckPassword(const QString& password, int level, QString* userName) const;
    // The single operation that changes the login state: history entries and notification.
    void LogIn(int level, const QString& userName);
    // "--level" and "--password": a wrong password leaves the state unchanged, silently.
    void CommandLineLogin(const QString& levelWord, const QString& password);

    std::vector<sJbPw> LoadUserEntries() const;
    // Replaces the section by the entries of level 1 or 2, hashing new passwords; an entry
    // without a password or with a malformed stored hash is left out.
    void SaveUserEntries(const std::vector<sJbPw>& entries);

    // The form of a master digest: MD5 of the password's 8-bit text, 32 lowercase hex digits.
    static QString Md5Hex(const QString& password);

private:
    CIni& m_ini;
    const CDeviceHistory* m_history;
    int m_level = LEVEL_MONITOR;
    QString m_userName;
    QString m_masterConfigurator;
    QString m_masterExpert;
};
