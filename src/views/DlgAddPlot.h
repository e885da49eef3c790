#pragma once

#include <QDialog>

class QButtonGroup;
class QRadioButton;

// "neuen Plot definieren": the device mode of a new plot (values of the selected device, of all
// devices, or of particular devices of the site); the first is preselected.
class CDlgAddPlot : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgAddPlot(QWidget* parent = nullptr);

    int DeviceMode() const; // ePlotDeviceMode
    QRadioButton* ModeChoice(int mode) const;

private:
    QButtonGroup* m_modes;
};
