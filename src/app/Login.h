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
// Master passwords are MD5 digests taken from the machine configuration (never from the code);
// user passwords are salted hashes in the settings store.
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

    // The master digests (32 lowercase hexadecimal digits each; empty disables that master).
    void SetMasterDigests(const QString& configurator, const QString& expert);

    // Checks a password for level 1 or 2; on success *userName is the matching user entry's
    // name, or empty for a master password.
    bool CheckPassword(const QString& password, int level, QString* userName) const;
    // The single operation that changes the login state: history entries and notification.
    void LogIn(int level, const QString& userName);
    // "--level" and "--password": a wrong password leaves the state unchanged, silently.
    void CommandLineLogin(const QString& levelWord, const QString& password);

    std::vector<sJbPw> LoadUserEntries() const;
    // Replaces the section by the entries of level 1 or 2, hashing new passwords.
    void SaveUserEntries(const std::vector<sJbPw>& entries);

    static QString Md5Hex(const QString& password);

private:
    CIni& m_ini;
    const CDeviceHistory* m_history;
    int m_level = LEVEL_MONITOR;
    QString m_userName;
    QString m_masterConfigurator;
    QString m_masterExpert;
};
