#pragma once

#include <QString>

class CIni;
struct sSettings;

// Start folders of file dialogs. With a purpose key the dialog starts in the folder last used
// for that purpose ("lastselecteddirs"), else in the user data folder. Without a key it starts
// in the user data folder, or in the folder last used by any dialog when "RememberUdLast" is set.
class CFileDialogFolders
{
public:
    // The user data folder is looked up at each call: the user settings may move it.
    CFileDialogFolders(CIni& ini, const sSettings& settings);

    QString StartFolder(const QString& purposeKey = {}) const;
    // Remembers the folder of a chosen file (or a chosen folder) under the purpose key, if it
    // names an existing folder.
    void Remember(const QString& purposeKey, const QString& chosenPath);

private:
    CIni& m_ini;
    const sSettings& m_settings;
    QString m_lastAny;
};
