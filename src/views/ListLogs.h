#pragma once

#include <QListWidget>

class CArchivesCfg;
class CLanguageTable;

// The log types of the logs screen: "<DEVICE_NAME> Historie", "Modbusmeldungen", then one entry
// per archive of the archive description, titled in the current language. The selected row is
// the log type.
class CListLogs : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kHistory = 0;
    static constexpr int kModbusMessages = 1;
    static constexpr int kFirstArchive = 2;

    explicit CListLogs(QWidget* parent = nullptr);

    // Refills the entries and selects logType again (the first entry when it is gone), without
    // announcing the choice.
    void Rebuild(const CArchivesCfg& archives, const CLanguageTable& texts, int logType);
    int LogType() const { return currentRow(); }
    QString LogTypeText() const;

signals:
    void LogTypeChosen(int logType);

private:
    bool m_filling = false;
};
