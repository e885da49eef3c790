#pragma once

#include <QGroupBox>

#include <span>

class CDevice;
class CDeviceWerte;
class CListCtrlDragOrder;
class CMatrixCatalog;
class CSite;
class CTreeValues;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Where the list and plot editors take their values from.
struct sValueSource
{
    CSite* site = nullptr;                   // the devices of the device choice (site-specific)
    CDevice* device = nullptr;               // the window's device: preselected in the device choice
    const CMatrixCatalog* catalog = nullptr; // the versions of the version choice
    const CDeviceWerte* version = nullptr;   // preselected version; none: the first
    bool useMacro = false;                   // the search looks at macros ("UseMacroForFiltering")
};

// The value side of the list and plot editors: a choice of the site's devices (site-specific lists
// and plots) or of the matrix versions, which the editor puts among its fields, and the box with
// the search field and the value tree of the chosen device or version. The tree follows the choice
// and the search text.
class CValueChooser : public QGroupBox
{
    Q_OBJECT
public:
    CValueChooser(const sValueSource& source, bool byDevice, QWidget* parent);

    // Adds the device or version choice as a row of the editor's fields.
    void AddChoiceRow(QFormLayout& fields);

    QComboBox* DeviceChoice() const { return m_devices; }   // nullptr: the choice is by version
    QComboBox* VersionChoice() const { return m_versions; } // nullptr: the choice is by device
    CDevice* ChosenDevice() const;
    QLineEdit* SearchField() const { return m_search; }
    CTreeValues* Tree() const { return m_tree; }

private:
    void FillTree();
    const CDeviceWerte* ShownVersion() const;

    bool m_useMacro;
    QComboBox* m_devices = nullptr;
    QComboBox* m_versions = nullptr;
    QLineEdit* m_search;
    CTreeValues* m_tree;
};

// The editors' column of buttons between the value box and the edited values: one button per text,
// centred, none of them a default button.
QVBoxLayout* NewButtonColumn(QWidget* parent, std::span<const int> texts, std::span<QPushButton*> buttons);
// Lets the order buttons move and remove the selected rows of the edited values.
void ConnectOrderButtons(CListCtrlDragOrder* rows, QPushButton* top, QPushButton* up, QPushButton* down,
                         QPushButton* end, QPushButton* remove);
