#pragma once

#include "ui/Widget.h"

#include <QList>
#include <QStringList>

class CDevice;
class QComboBox;

// The device choice of a main window's device bar: the site's devices in site order, and in
// all-devices mode "Alle <DEVICES_NAME>" before them. Choosing an entry makes it the window's
// selected device, which the dashboard's widgets and the other screens follow. The window fills
// it again whenever the site's devices change (added, removed, renamed, reordered), so the
// window's selection is the only one.
class CWidGetDeviceCombo final : public CWidget
{
    Q_OBJECT
public:
    explicit CWidGetDeviceCombo(QWidget* parent = nullptr);

    // selected: the entry to show chosen (nullptr: "Alle <DEVICES_NAME>", else the first entry
    // when it is not listed). Filling does not count as a choice.
    void Fill(const QList<CDevice*>& devices, bool allDevicesMode, const CDevice* selected);

    QComboBox* Choice() const { return m_choice; }
    // The entries' texts, in order.
    QStringList Entries() const;
    // The device of the shown entry; nullptr for "Alle <DEVICES_NAME>" or an empty list.
    CDevice* ShownDevice() const;

signals:
    // The user chose an entry; nullptr for "Alle <DEVICES_NAME>".
    void DeviceChosen(CDevice* device);

private:
    QComboBox* m_choice;
    bool m_filling = false;
};
