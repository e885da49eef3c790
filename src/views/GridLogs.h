#pragma once

#include "matrix/ArchiveListing.h"
#include "matrix/ArchiveReader.h"
#include "views/LogReport.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class CArchiveCfg;
class CDeviceWerte;
class CDevice;
class CDeviceHistory;
class CMatrixCatalog;
class CSite;
class QLabel;
class QTableWidget;
struct sDeviceHistEntry;

// The rows of the logs screen: the device history, the Modbus messages (with each device's
// communication figures above them) or an archive read from a device. While an archive is read
// (through the device master's jobs, never on this thread's time) a centred box shows "Lese
// Daten..." with the progress; the same box asks to click "Aktualisieren" or says why there is
// nothing to show. A note line above the rows tells what went wrong in a read that shows data.
class CGridLogs : public QWidget
{
    Q_OBJECT
public:
    // The history's columns: time, device, user, event.
    static constexpr int kHistoryDeviceColumn = 1;
    static constexpr int kHistoryColumnCount = 4;

    explicit CGridLogs(QWidget* parent = nullptr);

    void ShowHistory(const std::vector<sDeviceHistEntry>& entries);
    void ShowModbusMessages(const CSite* site);
    // Starts reading an archive of the device; false (with the reason in the box) when it cannot.
    bool ShowArchive(CDevice& device, const CArchiveCfg& archive, const CMatrixCatalog& catalog);
    // Hides the rows and asks to click "Aktualisieren".
    void AskForRefresh();
    // Ends a running read (another log, another device, the device goes away).
    void CancelReading();
    bool IsReading() const { return m_reader->IsRunning(); }
    CDevice* ReadDevice() const { return m_device; }

    // Column headings of a listed archive in the current language (the program's logs are shown
    // again by the screen instead).
    void UpdateArchiveTitles();

    // History filters for the columns device, user and event: rows without every non-empty
    // (trimmed) text in their cell are hidden.
    void SetFilters(const QStringList& texts);

    QTableWidget* Table() const { return m_table; }
    QString BoxText() const;
    QString NoteText() const;
    QString StatisticsText() const;
    int DataRowCount() const;
    // The archive shown (empty for the program's logs).
    const sArchiveListing& Listing() const { return m_listing; }
    // The visible rows as a report: PDF widths 0.6 × the archive's field widths, or 0.6 × the
    // screen widths of the program's logs; the archive's exponent column is left out.
    sLogReport Report(const QString& title) const;

signals:
    void ReadFinished();
    void ContentChanged();

private:
    void SetColumns(const QStringList& titles, const QList<int>& widths);
    void AddRow(const QStringList& cells);
    void ShowBox(const QString& text);
    void ShowRows();
    void OnReadFinished(eArchiveReadEnd end);
    QString DeviceText() const;

    QLabel* m_statistics;
    QLabel* m_note;
    QTableWidget* m_table;
    QLabel* m_box;
    CArchiveReader* m_reader;
    CDevice* m_device = nullptr;
    const CMatrixCatalog* m_catalog = nullptr;
    sArchiveListing m_listing;
    // What the listing was made for; catalogue entries live as long as the program.
    const CArchiveCfg* m_listedArchive = nullptr;
    const CDeviceWerte* m_listedVersion = nullptr;
};
