#pragma once

#include "views/PlotList.h"
#include "views/ValueChooser.h"

#include <QDialog>

#include <memory>

class CDeviceValue;
class CGridEditPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The plot editor: the plot's name, the matrix version (universal plots) or the device (site
// plots) whose values the tree shows, the value tree with its search field and "Hinzufügen",
// the grid of the plot's values with its row commands, "Autoscale" and the common unit. OK
// builds the new definition; the caller hands it to the catalogue's ReplacePlot.
class CDlgEditPlot : public QDialog
{
    Q_OBJECT
public:
    enum eButton : int { BUTTON_ADD, BUTTON_UP, BUTTON_DOWN, BUTTON_TOP, BUTTON_END, BUTTON_DELETE, BUTTON_COUNT };

    // isNew: the plot is not in the catalogue yet, so OK builds it even unchanged.
    CDlgEditPlot(const sPlotList& plot, bool isNew, const sValueSource& source, QWidget* parent = nullptr);
    ~CDlgEditPlot() override;

    // The definition built by OK; nullptr when the grid was empty (an existing plot is then
    // deleted, a new one not added).
    std::unique_ptr<sPlotList> TakeResult() { return std::move(m_result); }

    // Adds a plottable value with the key of the plot's mode (selected device, all devices or
    // the chosen device), the free colour, range 0..1 and weight 1; nothing when the grid has
    // that value for that device already.
    void AddValue(CDeviceValue* value);
    void AddSelectedValue();
    bool Changed();

    QLineEdit* NameField() const { return m_name; }
    QComboBox* DeviceChoice() const { return m_values->DeviceChoice(); }
    CGridEditPlot* Grid() const { return m_grid; }
    QCheckBox* AutoscaleBox() const { return m_autoscale; }
    QLabel* UnitLabel() const { return m_unit; }
    QPushButton* Button(eButton button) const { return m_buttons[button]; }

    // Acts as Cancel when neither name, values nor autoscale changed (for a plot already in the
    // catalogue).
    void accept() override;

private:
    void UpdateUnit();
    void ChooseColour(int row);

    const sPlotList& m_plot;
    bool m_isNew;
    std::unique_ptr<sPlotList> m_result;

    QLineEdit* m_name;
    CValueChooser* m_values;
    CGridEditPlot* m_grid;
    QCheckBox* m_autoscale;
    QLabel* m_unit;
    QPushButton* m_buttons[BUTTON_COUNT] = {};
};
