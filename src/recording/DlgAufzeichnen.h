#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QLineEdit;

// "Daten aufzeichnen": the CSV file and the interval of a recording. The file name starts as a
// free name "<device>_<date>.csv" in the folder last used for recordings; OK accepts a file in an
// existing folder with a usable name (a bare name goes into the user data folder), an interval of
// at least one second, and overwrites an existing file only when the user agrees.
class CDlgAufzeichnen : public QDialog
{
    Q_OBJECT

public:
    // The folder key of recordings in "lastselecteddirs".
    static constexpr const char* kFolderKey = "RecordCsv";

    CDlgAufzeichnen(const QString& deviceName, int interval, QWidget* parent = nullptr);

    // The proposal for a device: the first free "<device>_<d><Mon><yy>.csv" (characters a file
    // name cannot hold replaced) in the recordings folder.
    static QString ProposedFileName(const QString& deviceName, const QDate& date = QDate::currentDate());

    // After OK: the full path and the interval in seconds.
    QString FilePath() const { return m_filePath; }
    int Interval() const { return m_interval; }

    void accept() override;

private:
    void ChooseFile();
    // The typed name as a full path; empty when it names no file of an existing folder.
    QString CheckedPath() const;

    QLineEdit* m_file;
    QLineEdit* m_intervalField;
    QString m_confirmedPath; // chosen in the file chooser, which asked about overwriting
    QString m_filePath;
    int m_interval;
};
