#pragma once

#include <QString>

#include <functional>
#include <vector>

// One line of the device history.
struct sDeviceHistEntry
{
    QString time;
    QString device;
    QString op;
    QString msg;
};

// The append-only history of changes made to devices and of login changes, for all sites:
// "halrikhist.csv" in the application data folder (UTF-8, CR LF line ends, ";" separated).
// Every entry opens the file, reaches the disk and closes it; a file that cannot be opened is
// skipped silently.
class CDeviceHistory
{
public:
    // operatorName gives the op field: the logged-in user's display name.
    CDeviceHistory(QString appDataFolder, QString userDataFolder, std::function<QString()> operatorName);

    QString FilePath() const;

    void Append(const QString& deviceName, const QString& text) const;
    // Entries in file order (oldest first); false when the file cannot be read.
    bool Read(std::vector<sDeviceHistEntry>& entries) const;
    bool Delete() const;

    // Entry texts used by the parts that change devices.
    static QString ValueWrittenText(const QString& valueText, const QString& macro, bool codeValue,
                                    const QString& oldText, const QString& newText);
    static QString ParameterWrittenText(const QString& valueText, const QString& macro, const QString& user,
                                        const QString& newText);

private:
    // An older installation kept the history in the user data folder: move it over once.
    void AdoptFileFromUserDataFolder() const;

    QString m_appData;
    QString m_userData;
    std::function<QString()> m_operatorName;
};
