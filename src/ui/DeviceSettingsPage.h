#pragma once

#include "devices/DeviceSettings.h"
#include "modbus/ComPorts.h"

#include <QString>
#include <QWidget>

#include <vector>

class CDevice;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

// Text that reads as four unsigned decimal numbers separated by dots and nothing after them,
// each below 255, not all four zero.
bool IsValidIpAddress(const QString& text);

// Another device of the site, as the duplicate checks of the page see it.
struct sOtherDeviceConnection
{
    QString name;
    sDeviceSettings settings;
};

// The outcome of checking the page against its working copy.
enum class ePageCheck {
    Unchanged, // nothing changed, or the user dropped the changes
    Changed,   // the page passed and the working copy holds the changes
    Refused,   // a check failed and the user keeps editing
};

// The "Modbus" page of the device settings: one device's connection settings, the Modbus state
// of the device (refreshed every 200 ms) and a help line for what is still missing.
class CDeviceSettingsPage : public QWidget
{
    Q_OBJECT

public:
    // deviceMode: the transport, the IP address and the COM port are fixed by the command line.
    CDeviceSettingsPage(std::vector<sComPort> comPorts, bool deviceMode, QWidget* parent = nullptr);

    // Loads a working copy into the page; device: whose Modbus state is shown (none for an
    // item without a device yet).
    void Load(const sDeviceSettings& settings, CDevice* device);
    // Forgets the device (before it is deleted), keeping the page.
    void ForgetDevice() { m_device = nullptr; RefreshModbusState(); }
    const sDeviceSettings& WorkingCopy() const { return m_copy; }
    // Without the right to change devices the fields are only shown.
    void SetEditable(bool editable);

    // Checks the fields in order; a failure asks whether to drop the changes. When everything
    // passes and the page differs from the working copy, confirm asks whether to keep them.
    // Changed: the working copy now holds the page.
    ePageCheck Check(bool confirm, const std::vector<sOtherDeviceConnection>& others);

    QString HelpText() const;
    QString ModbusStateText() const;

private:
    // Reads and checks the fields; an empty text when they pass.
    QString ReadFields(const std::vector<sOtherDeviceConnection>& others, sDeviceSettings* read);
    void Fill();
    void RefreshHelp();
    void RefreshModbusState();

    std::vector<sComPort> m_comPorts;
    bool m_deviceMode;
    sDeviceSettings m_copy;
    CDevice* m_device = nullptr;

    QLineEdit* m_address;
    QCheckBox* m_tcp;
    QLineEdit* m_ipAddress;
    QLineEdit* m_ipPort;
    QComboBox* m_baud;
    QComboBox* m_lineFormat;
    QComboBox* m_comPort;
    QLineEdit* m_timeout;
    QCheckBox* m_ignoreMesswerkNr;
    QLabel* m_modbusState;
    QLabel* m_help;
    QTimer* m_stateTimer;
};
