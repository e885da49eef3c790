#pragma once

#include "ui/Screen.h"

#include <QList>

class CDevice;
class CGridLogs;
class CListLogs;
class CMatrixCatalog;
class CSite;
class QLineEdit;

// "Logs": the log types on the left (CListLogs), the chosen log of the window's device on the
// right (CGridLogs) with the history's three filter fields above it. The header offers
// "Aktualisieren", the export and, for the history, "DEVICE Historie löschen". Archives are read
// from the device when chosen; a hidden screen that gets another device does not read but asks
// to click "Aktualisieren".
class CScreenLogs final : public CScreen
{
    Q_OBJECT
public:
    enum eButton : int { BUTTON_DELETE_HISTORY, BUTTON_EXPORT, BUTTON_REFRESH };
    static constexpr int kFilterCount = 3;

    CScreenLogs(CSite* site, const CMatrixCatalog& catalog, QWidget* parent = nullptr);

    CListLogs* Panel() const { return m_panel; }
    CGridLogs* Grid() const { return m_grid; }
    QLineEdit* Filter(int index) const { return m_filters.value(index); }
    CDevice* Device() const { return m_device; }
    int LogType() const { return m_logType; }

    void Activate() override;
    // "filter_0" ... "filter_2" and "logtype"; a restored log type is taken for the history and
    // the Modbus messages only.
    void SaveState(xmlNodePtr element) const override;
    void RestoreState(xmlNodePtr element) override;

    // Shows a log type for the screen's device (2 and above: reads the archive).
    void ShowLogType(int logType);
    // "Aktualisieren": shows the log again; an archive is read again.
    void Refresh();
    // The export to a chosen file (".csv" or ".pdf"): asks Retry/Cancel while the file cannot be
    // opened for writing. False when nothing was written.
    bool ExportTo(const QString& path);
    // The export with the save-file chooser.
    void Export();
    // Asks, then deletes the device history file and shows the empty history.
    void DeleteHistory();

protected:
    void OnNotification(sNotification& notification) override;

private:
    // A new device for the screen: read at once when visible or never shown, else ask for a
    // refresh (archives only).
    void SetDevice(CDevice* device);
    void ShowLog();
    void RebuildPanel();
    void UpdateCommands();
    void ApplyFilters();
    QStringList FilterTexts() const;
    bool ExportFile(const QString& path);

    CSite* m_site;
    const CMatrixCatalog& m_catalog;
    CListLogs* m_panel;
    CGridLogs* m_grid;
    QWidget* m_filterRow;
    QList<QLineEdit*> m_filters;
    CDevice* m_device = nullptr;
    int m_logType = 0;
    bool m_shown = false;
};
