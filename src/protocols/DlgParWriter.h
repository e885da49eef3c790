#pragma once

#include "protocols/ParameterSet.h"
#include "protocols/ParameterWriteSequence.h"

#include <QDialog>

#include <memory>

class CDevice;
class CSite;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
struct sNotification;
struct sValueList;

// "<DEVICE_NAME> parametrieren": writes a parameter set into a device value by value, skipping
// the values of a blacklist, with a progress bar and the status of each write. From a file
// (chosen by the user, read without matrix-version check, invalid lines collected in
// "prot_errors.csv") into a device of the site the user chooses, or with a set another part
// prepared for its one device ("Parameterübertragung", no blacklist, no choice). Closing while a
// write is outstanding waits for its end. A device that leaves the site takes its run with it:
// in file mode another one must be chosen, a prepared set's dialog closes.
class CDlgParWriter : public QDialog
{
    Q_OBJECT
public:
    // File mode, with the device preselected in the chooser; call OpenFile before exec.
    explicit CDlgParWriter(CDevice& device, QWidget* parent = nullptr);
    // Prepared set; title empty: "Parameterübertragung".
    CDlgParWriter(CDevice& device, ParameterSet set, const QString& title, QWidget* parent = nullptr);
    ~CDlgParWriter() override;

    // The whole file-mode opening: the file chooser, then OpenFile, then the dialog.
    static void RunFromFile(CDevice& device, QWidget* parent);

    // Checks the calibration switch of the preselected device and reads the file for it; false
    // (after the message) when the dialog must not open.
    bool OpenFile(const QString& path);

    // The device written to; none once the chosen one has left the site.
    CDevice* Device() const { return m_device; }
    const ParameterSet& Set() const { return m_set; }
    QString StatusText() const;
    QComboBox* DeviceChoice() const { return m_deviceChoice; }
    QComboBox* BlacklistChoice() const { return m_blacklist; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* ProgressBar() const { return m_progress; }
    const CParameterWriteSequence* Sequence() const { return m_sequence.get(); }

    void reject() override;

private:
    void Build();
    // The checks for a device: its calibration switch, then the file read for its matrix. On
    // success the set is the device's; false (after the message) when the device is refused.
    bool ReadFileFor(CDevice& device);
    void FillDeviceChoice();
    void OnDeviceChosen(int index);
    // Ready to start afresh: no run, controls enabled (Start only with a device).
    void ResetRun();
    void OnNotification(const sNotification& notification);
    void DeviceLeftSite();
    void Start();
    // "Abbrechen" stops after the outstanding write and keeps the dialog; "Beenden" closes it.
    void OnCancelClicked();
    void OnEnded(CParameterWriteSequence::eEnd end);
    eWriteErrorChoice AskOnError(const sParWert& parameter, bool dataError);

    CSite& m_site;
    CDevice* m_device;
    ParameterSet m_set;
    bool m_fileMode;
    QString m_path; // file mode
    bool m_closeWhenEnded = false;
    int m_notifierId = 0;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QComboBox* m_deviceChoice = nullptr;
    QComboBox* m_blacklist = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    std::unique_ptr<CParameterWriteSequence> m_sequence;
    bool m_asking = false; // the write-error question is open
    std::unique_ptr<CParameterWriteSequence> m_leftSequence; // its device left during the question
};
