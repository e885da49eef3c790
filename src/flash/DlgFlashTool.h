#pragma once

#include "flash/FlashStep.h"
#include "flash/FlashWorker.h"

#include <QDialog>
#include <QList>

class CDevice;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "Varlix Firmwareupdate": writes a firmware image (an S-record file) into a device through its
// boot loader on the device's COM port. Modeless, one per device. While it is open the device's
// own communication is stopped, so that the flashing run has the port alone; closing it starts
// the communication again and resets the monitor, which identifies the new firmware.
class CDlgFlashTool : public QDialog
{
    Q_OBJECT

public:
    // Brings up the window of the device, creating it when there is none; nullptr without site.
    static CDlgFlashTool* Open(CDevice& device, QWidget* parent = nullptr);

    CDlgFlashTool(CDevice& device, QWidget* parent = nullptr);
    ~CDlgFlashTool() override;

    CDevice& Device() const { return *m_device; }
    bool IsRunActive() const { return m_worker.IsRunning(); }
    // The file field, so that a run can be prepared without the file chooser.
    void SetFileName(const QString& path);

    // Start or Stop, as the button reads.
    void StartOrStop();

protected:
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    enum eState { STATE_IDLE, STATE_OK, STATE_ERROR };

    void BuildLayout();
    void FillDevices();
    void OnDeviceChosen(int index);
    void ChooseFile();
    void StartRun();
    void StopRun();
    void ShowRunning(bool running);
    void SetStepState(int step, eState state);
    void SetResult(int step, const QString& text);
    void ShowMessage(const QString& text);
    void ConnectWorker();
    CDevice* ChosenDevice() const;
    // The chosen device's communication stops too, so that nothing else uses its port.
    void HoldDevice(CDevice* device);

    CDevice* m_device;
    QList<CDevice*> m_heldDevices;
    CFlashWorker m_worker;

    QComboBox* m_deviceChoice = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_file = nullptr;
    QLabel* m_application = nullptr;
    QLabel* m_memory = nullptr;
    QLabel* m_processor = nullptr;
    QLabel* m_version = nullptr;
    QCheckBox* m_stepBoxes[FLASH_FINISHED] = {}; // index 0 (connect) stays empty
    QLabel* m_stepPictures[FLASH_FINISHED] = {};
    QLabel* m_stepResults[FLASH_FINISHED] = {};
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_startStop = nullptr;
    QPushButton* m_cancel = nullptr;
};
