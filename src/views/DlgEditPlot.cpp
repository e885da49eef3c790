/*
 * Builds the plot editor and turns its state into a new plot definition. Values picked in the
 * tree, by activation or the add button, become plot entries keyed by the plot's device mode and
 * go to the grid, which refuses duplicates. The grid's Changed signal refreshes the unit label and
 * its ColourRequested signal opens a colour chooser. On accept the grid entries, name and
 * autoscale are compared with the original plot, and either the dialog is rejected or m_result is
 * filled. m_plot is a reference, so the plot handed in must outlive the dialog.
 */
#include "views/DlgEditPlot.h"

#include "base/UiText.h"
#include "devices/Device.h"
#include "matrix/DeviceValue.h"
#include "ui/DialogButtons.h"
#include "views/GridEditPlot.h"
#include "views/PlotTexts.h"
#include "views/TreeValues.h"
#include "views/ValueChooser.h"
#include "views/ViewsTexts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One text per eButton, in enum order (add, up, down, top, end, delete); reordering the enum
// without this table would put wrong labels on the buttons.
constexpr int kButtonTexts[CDlgEditPlot::BUTTON_COUNT] = {TXT_VIEW_ADD,         TXT_VIEW_MOVE_UP,
                                                          TXT_VIEW_MOVE_DOWN,   TXT_VIEW_MOVE_TO_TOP,
                                                          TXT_VIEW_MOVE_TO_END, TXT_VIEW_DELETE_SELECTED_VALUE};
}

CDlgEditPlot::CDlgEditPlot(const sPlotList& plot, bool isNew, const sValueSource& source, QWidget* parent)
    : QDialog(parent)
    , m_plot(plot)
    , m_isNew(isNew)
    , m_name(new QLineEdit(plot.name, this))
    , m_values(new CValueChooser(source, plot.deviceMode == PLOT_SITE_SPECIFIC, this))
    , m_grid(new CGridEditPlot(this))
    , m_autoscale(new QCheckBox(LoadUiText(TXT_VIEW_AUTOSCALE), this))
    , m_unit(new QLabel(this))
{
    setWindowTitle(LoadUiText(TXT_PLOT_EDIT) + QStringLiteral(" - ") + plot.DisplayName());
    auto* fields = new QFormLayout;
    fields->addRow(LoadUiText(TXT_VIEW_PLOT_NAME), m_name);
    m_values->AddChoiceRow(*fields);

    QVBoxLayout* buttonColumn = NewButtonColumn(this, kButtonTexts, m_buttons);

    auto* gridBox = new QGroupBox(LoadUiText(TXT_VIEW_VALUES_IN_PLOT), this);
    auto* gridLayout = new QVBoxLayout(gridBox);
    gridLayout->addWidget(m_grid);
    auto* gridFooter = new QHBoxLayout;
    gridFooter->addWidget(m_autoscale);
    gridFooter->addStretch();
    gridFooter->addWidget(m_unit);
    gridLayout->addLayout(gridFooter);
    // Each stored entry goes through the grid's AddEntry, which drops entries with no value and
    // repeats of a target already shown.
    for (const CPlotEntry& entry : plot.entries)
        m_grid->AddEntry(entry);
    // The toggled connection is only made further down, so the grid has to be told the starting
    // autoscale state directly.
    m_autoscale->setChecked(plot.autoscale);
    m_grid->SetAutoscale(plot.autoscale);

    auto* columns = new QHBoxLayout;
    columns->addWidget(m_values, 2);
    columns->addLayout(buttonColumn);
    columns->addWidget(gridBox, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(columns, 1);
    layout->addWidget(AddOkCancelButtons(this));
    resize(960, 560);

    connect(m_values->Tree(), &CTreeValues::ValueActivated, this, &CDlgEditPlot::AddValue);
    connect(m_buttons[BUTTON_ADD], &QPushButton::clicked, this, &CDlgEditPlot::AddSelectedValue);
    ConnectOrderButtons(m_grid, m_buttons[BUTTON_TOP], m_buttons[BUTTON_UP], m_buttons[BUTTON_DOWN],
                        m_buttons[BUTTON_END], m_buttons[BUTTON_DELETE]);
    connect(m_autoscale, &QCheckBox::toggled, m_grid, &CGridEditPlot::SetAutoscale);
    connect(m_grid, &CGridEditPlot::Changed, this, &CDlgEditPlot::UpdateUnit);
    connect(m_grid, &CGridEditPlot::ColourRequested, this, &CDlgEditPlot::ChooseColour);
    // The Changed signals sent while the entries were loaded came before this connection, so the
    // label is filled once by hand.
    UpdateUnit();
}

CDlgEditPlot::~CDlgEditPlot() = default;

void CDlgEditPlot::UpdateUnit()
{
    m_unit->setText(LoadUiText(TXT_VIEW_Y_UNIT) + m_grid->UnitLabel());
}

void CDlgEditPlot::ChooseColour(int row)
{
    // The grid emits ColourRequested only for rows whose colour can be edited. The chooser opens
    // on the row's current colour, and a cancelled chooser returns an invalid colour, which leaves
    // the row unchanged.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(m_grid->Entries()[size_t(row)].colour), this);
    if (chosen.isValid())
        m_grid->SetColour(row, chosen.rgb());
}

void CDlgEditPlot::AddSelectedValue()
{
    AddValue(m_values->Tree()->SelectedValue());
}

void CDlgEditPlot::AddValue(CDeviceValue* value)
{
    // A null selection or a value that cannot be plotted adds nothing.
    if (!value || !IsPlottable(*value))
        return;
    CPlotEntry entry;
    // The key follows the plot's mode. Site plots need a chosen device and add nothing without
    // one; every mode other than the two named ones uses the selected-device key.
    switch (m_plot.deviceMode) {
    case PLOT_ALL_DEVICES:
        entry.target = sValueListEntry::All(value);
        break;
    case PLOT_SITE_SPECIFIC: {
        CDevice* device = m_values->ChosenDevice();
        if (!device)
            return;
        entry.target = sValueListEntry::For(device, value);
        break;
    }
    default:
        entry.target = sValueListEntry::Selected(value);
        break;
    }
    // The colour is picked before AddEntry, so a rejected duplicate uses up nothing.
    entry.colour = m_grid->FreeColour();
    m_grid->AddEntry(entry);
}

bool CDlgEditPlot::Changed()
{
    // Entries() commits typed range cells and normalises line weights first, so an unreadable
    // weight typed over the minimum weight does not count as a change.
    return m_name->text().trimmed() != m_plot.name || m_autoscale->isChecked() != m_plot.autoscale
        || m_grid->Entries() != m_plot.entries;
}

void CDlgEditPlot::accept()
{
    // An unchanged plot that is already in the catalogue closes as a cancel, with m_result left
    // null.
    if (!m_isNew && !Changed()) {
        reject();
        return;
    }
    // When the grid is empty, m_result stays null but the dialog is still accepted.
    std::vector<CPlotEntry> entries = m_grid->Entries();
    if (!entries.empty()) {
        const QString name = m_name->text().trimmed();
        m_result = std::make_unique<sPlotList>();
        // Origin and device mode cannot be edited here and are copied unchanged.
        m_result->origin = m_plot.origin;
        m_result->deviceMode = m_plot.deviceMode;
        // A plot needs a name to be listed and chosen again.
        m_result->name = name.isEmpty() ? m_plot.name : name;
        // The German and Russian names belong to the English one; a new name makes them stale.
        if (m_result->name == m_plot.name) {
            m_result->nameDe = m_plot.nameDe;
            m_result->nameRu = m_plot.nameRu;
        }
        m_result->autoscale = m_autoscale->isChecked();
        m_result->entries = std::move(entries);
    }
    QDialog::accept();
}
