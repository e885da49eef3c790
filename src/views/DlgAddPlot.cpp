/*
 * Dialog for the device mode of a new plot: one radio button per mode in a button group whose ids
 * are the mode numbers, the first one checked. DeviceMode returns the id of the checked button.
 */
#include "views/DlgAddPlot.h"

#include "base/UiText.h"
#include "ui/DialogButtons.h"
#include "views/PlotList.h"
#include "views/ViewsTexts.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgAddPlot::CDlgAddPlot(QWidget* parent)
    : QDialog(parent)
    , m_modes(new QButtonGroup(this))
{
    setWindowTitle(LoadUiText(TXT_VIEW_NEW_PLOT_TITLE));
    auto* layout = new QVBoxLayout(this);
    // The three choices share their texts with the new-list dialog.
    for (int mode = PLOT_SELECTED_DEVICE; mode <= PLOT_SITE_SPECIFIC; ++mode) {
        auto* choice = new QRadioButton(LoadUiText(TXT_VIEW_CHOICE_SELECTED_DEVICE + mode), this);
        m_modes->addButton(choice, mode);
        layout->addWidget(choice);
    }
    ModeChoice(PLOT_SELECTED_DEVICE)->setChecked(true);
    layout->addWidget(AddOkCancelButtons(this));
}

int CDlgAddPlot::DeviceMode() const
{
    return m_modes->checkedId();
}

QRadioButton* CDlgAddPlot::ModeChoice(int mode) const
{
    return static_cast<QRadioButton*>(m_modes->button(mode));
}
