#pragma once

#include <QDialog>

#include <functional>

struct sSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

// What taking the user settings does beyond storing them, supplied by the application.
struct sUserSettingsActions
{
    std::function<void(int language)> applyLanguage;
    std::function<void(bool enabled)> enableDdeServer; // none while the program has no DDE server
};

// "Benutzereinstellungen": the user's own settings on the tab "Benutzeroberfläche". OK takes
// them in a fixed order (folder, start screen and language at once, the switches, the DDE
// server, the default site) and tells every window.
class CDlgUserSettings : public QDialog
{
    Q_OBJECT

public:
    CDlgUserSettings(sSettings& settings, QString currentSite, sUserSettingsActions actions, QWidget* parent = nullptr);

    void accept() override;

private:
    void ChooseFolder();
    void UpdateTitle();

    sSettings& m_settings;
    QString m_currentSite;
    sUserSettingsActions m_actions;
    QTabWidget* m_tabs;
    QLineEdit* m_folder;
    QCheckBox* m_rememberLast;
    QComboBox* m_separator;
    QComboBox* m_decimalPoint;
    QComboBox* m_startScreen;
    QComboBox* m_language;
    QCheckBox* m_tooltips;
    QCheckBox* m_modbusColumn;
    QCheckBox* m_advancedMode;
    QCheckBox* m_macroFilter;
    QCheckBox* m_ddeServer;
    QCheckBox* m_alwaysThisSite;
};
