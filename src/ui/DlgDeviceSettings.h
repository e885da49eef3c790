#pragma once

#include "devices/DevicePrompts.h"
#include "devices/SiteFile.h"
#include "modbus/ComPorts.h"

#include <QDialog>

#include <optional>
#include <vector>

class CDevice;
class CDeviceSettingsPage;
class CSite;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
struct sOtherDeviceConnection;

// "Kommunikationseinstellungen : Modbus": the devices of the open site with their connection
// settings. Every accepted change goes at once through the site's device operations, so
// closing the dialog never undoes anything.
class CDlgDeviceSettings : public QDialog
{
    Q_OBJECT

public:
    struct sOptions
    {
        bool deviceMode = false;     // command-line device mode
        std::vector<sComPort> comPorts; // the machine's ports, by ascending number
    };

    // preselected: the device shown first (none: the first device; an empty site starts with a
    // new device).
    CDlgDeviceSettings(CSite& site, CDevice* preselected, sOptions options, QWidget* parent = nullptr);
    // The options of this machine: its COM ports (through the site's port map).
    static sOptions MachineOptions(const CSite& site, bool deviceMode);
    // Edits one entry on its own, for a caller that applies the result itself: the site is
    // only read (names and connections of the other devices). newDevice: the entry is a device
    // still to be created, which is dropped again unless its page is accepted with changes.
    CDlgDeviceSettings(CSite& site, const sSiteDevice& entry, bool newDevice, sOptions options, QWidget* parent = nullptr);
    ~CDlgDeviceSettings() override;

    // The edited entry after OK in the one-entry form.
    std::optional<sSiteDevice> EditedEntry() const;

    void accept() override;

protected:
    // The file choosers of export and import; an empty text when the user cancels.
    virtual QString ChooseExportPath();
    virtual QString ChooseImportPath();

private:
    enum class eAccept { Stay, Go, Closed };

    void Build();
    void FillList(CDevice* preselected);
    void ShowItem(QListWidgetItem* item);
    void UpdateRights();
    // Checks the shown page and carries out what it asks for; confirm: ask before keeping
    // changes. Stay: the calling action must not go on.
    eAccept AcceptPage(bool confirm);
    // Removes the shown item and selects the one before it.
    void RemoveShownItem();
    std::vector<sOtherDeviceConnection> OtherDevices() const;
    bool CanChangeSite() const;

    void OnCurrentItemChanged(QListWidgetItem* current);
    void OnApply();
    void OnAdd();
    void AddNewItem(const sDeviceSettings& copy);
    void OnDelete();
    void OnRename();
    enum class eMove { Up, Down, Top, End };
    void Move(eMove move);
    void OnExport();
    void OnImport();

    static CDevice* ItemDevice(const QListWidgetItem* item);

    CSite& m_site;
    sOptions m_options;
    // The one-entry form: the entry being edited, and whether its page has been accepted.
    std::optional<sSiteDevice> m_entry;
    bool m_entryIsNew = false;
    bool m_entryAccepted = false;
    // The working copy of the item added in the dialog and not yet accepted.
    sDeviceSettings m_newItemCopy;

    QListWidget* m_list = nullptr;
    QLabel* m_heading = nullptr;
    CDeviceSettingsPage* m_page = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_top = nullptr;
    QPushButton* m_end = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_apply = nullptr;
    QListWidgetItem* m_shownItem = nullptr;
    bool m_changingList = false; // the dialog itself changes the list: no selection checks
};

// The start-up's device settings dialog.
class CDeviceSettingsEditor : public IDeviceSettingsEditor
{
public:
    CDeviceSettingsEditor(CSite& site, bool deviceMode, QWidget* parent = nullptr);
    std::optional<sSiteDevice> EditDevice(const sSiteDevice& device, bool newDevice) override;

private:
    CSite& m_site;
    bool m_deviceMode;
    QWidget* m_parent;
};
