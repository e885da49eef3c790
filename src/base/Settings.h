#pragma once

#include <QByteArray>
#include <QString>

class CIni;

// Screens a main window can open with ("Startmaske"); the numbers also name the screen kinds.
enum eScreenKind : int {
    SCREEN_SITE = 0,
    SCREEN_DASHBOARD = 1,
    SCREEN_VALUES = 2,
    SCREEN_LISTS = 3,
    SCREEN_PLOTS = 4,
    SCREEN_LOGS = 5,
    SCREEN_ERRORS = 6,
    SCREEN_STATUS = 7,
};

// The user settings of section "Settings", held in memory while the program runs.
struct sSettings
{
    QString defaultSite;
    QString lastSelectedSite;
    QByteArray winpos;
    int sprache = 1;
    int startmaske = SCREEN_DASHBOARD;
    QString defaultList;
    QString defaultPlot;
    QString userDataDir;
    bool rememberUdLast = false;
    bool tooltips = false;
    bool modbusColumn = false;
    bool advancedMode = false;
    bool useMacroForFiltering = false;
    int protTyp = 2;
    int plotExportTyp = 0;
    int logExportTyp = 0;
    int pePrintBreite = 200;
    int pePrintHoehe = 100;
    int pePrintRandLinks = 0;
    int pePrintRandOben = 0;
    int pePrintOrientierung = 0;
    int csvTrennzeichen = 0;
    int csvDezimalpunkt = 0;
    QByteArray kennKorrWinpos;
    bool kennKorrMethodPwl = false;
    bool kennKorrInputAcfh = false;
    bool enableDdeServer = false;

    // Reads every key; "Sprache" defaults to defaultLanguage.
    void Read(const CIni& ini, int defaultLanguage);
    // Writes every key back.
    void Write(CIni& ini) const;

    // 0 gives ";" and "."; any other stored value a tab and ",".
    QChar CsvSeparator() const { return csvTrennzeichen != 0 ? u'\t' : u';'; }
    QChar CsvDecimalMark() const { return csvDezimalpunkt != 0 ? u',' : u'.'; }
};

inline constexpr const char* kSectionSettings = "Settings";
inline constexpr const char* kSectionLastDirs = "lastselecteddirs";
inline constexpr const char* kSectionPasswords = "passwords";
