/*
 * Builds and drives the curve-correction window. Open and Restore create it from stored settings
 * or a saved window element, the constructor lays out the controls and registers the window, and
 * event handles notifications about devices, login and language. Points flow from the grid into
 * m_points. RunFit turns them into m_fit, and ShowResults fills the read-only fields, pushes the
 * state into m_kk for protocols and redraws the graph. Changes of device, method, unit or points
 * go through ClearResults, which resets m_fit and m_shown before Transfer or RunProtocol can use
 * them. Closing writes method, unit and placement back into the settings.
 */
#include "curvecorr/DlgKennKorr.h"

#include "app/FileDialogStart.h"
#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "curvecorr/CurveCorrTexts.h"
#include "curvecorr/CurveCorrTransfer.h"
#include "curvecorr/CurveCorrWindowTexts.h"
#include "curvecorr/GridKennKorr.h"
#include "curvecorr/KkMethodHint.h"
#include "curvecorr/PEKennGraf.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "protocols/DlgParWriter.h"
#include "protocols/LayoutCatalog.h"
#include "protocols/ProtocolRun.h"
#include "ui/WindowLists.h"
#include "ui/WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
// Names of the polynomial terms, indexed like m_use, m_coefficients and the use flags given to
// FitCorrection; each name is a checkbox caption, a result row label and a field's object name.
const char* const kTermNames[KK_TERM_COUNT] = {"am2", "am1", "a0", "a1", "a2"};
// One key for the load and the save dialog, so both start in the folder either of them last used.
const QString kPointFileKey = QStringLiteral("csv");

// The state a window starts from: the user's last method, input unit and placement.
sKkWindowState StateFromSettings(const sSettings* settings)
{
    // Without settings the state keeps the defaults of sKkWindowState; only method and unit come
    // from the settings, and the term flags and device stay at their defaults.
    sKkWindowState state;
    if (settings) {
        state.methodPwl = settings->kennKorrMethodPwl;
        state.inputAcfh = settings->kennKorrInputAcfh;
    }
    // Without a stored placement the window takes the main window's default size.
    const sWindowPlacement placement =
        sWindowPlacement::InitialOnScreens(settings ? settings->kennKorrWinpos : QByteArray());
    state.rect = placement.normal;
    state.show = placement.showState;
    return state;
}

// Read-only field wide enough for a coefficient in exponent form: the width of a sample text plus
// 16 pixels, which decides the width because the form keeps fields at their size hint.
QLineEdit* ResultField(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000e+000")) + 16);
    return field;
}

// Maps the stored show state to the matching show call; any other value shows the window normally.
void ShowWithState(CDlgKennKorr* dialog, int show)
{
    if (show == sKkWindowState::SHOW_MAXIMISED)
        dialog->showMaximized();
    else if (show == sKkWindowState::SHOW_MINIMISED)
        dialog->showMinimized();
    else
        dialog->show();
}
} // namespace

// WA_DeleteOnClose makes closing delete the window, and the destructor then takes it out of the
// window lists. The settings fill no device name, so SetDevice gets null from FindDevice unless a
// device matches that name, ignores it, and the passed device stays.
CDlgKennKorr* CDlgKennKorr::Open(CDevice& device, sSettings* settings)
{
    auto* dialog = new CDlgKennKorr(device, settings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const sKkWindowState state = StateFromSettings(settings);
    // The state is applied before showing, so the window first appears at its stored place.
    dialog->ApplyState(state);
    ShowWithState(dialog, state.show);
    return dialog;
}

CDlgKennKorr* CDlgKennKorr::Restore(xmlNodePtr element, CSite& site, sSettings* settings)
{
    // Below Expert no window is created at all; the caller gets nullptr.
    if (site.LoginLevel() != LEVEL_EXPERT)
        return nullptr;
    sKkWindowState state = StateFromSettings(settings);
    // Values present in the element override those taken from the settings.
    state.Read(element);
    CDevice* device = site.FindDevice(state.device);
    if (!device)
        device = site.Device(0);
    if (!device)
        return nullptr;
    auto* dialog = new CDlgKennKorr(*device, settings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The name of the device actually chosen goes into the state, so SetDevice in ApplyState finds
    // the same device and returns without clearing anything.
    state.device = device->Name();
    dialog->ApplyState(state);
    ShowWithState(dialog, state.show);
    return dialog;
}

CDlgKennKorr::CDlgKennKorr(CDevice& device, sSettings* settings, QWidget* parent)
    : QDialog(parent)
    , m_site(device.Site())
    , m_device(&device)
    , m_deviceName(device.Name())
    , m_settings(settings)
{
    setObjectName(QStringLiteral("dlgKennKorr"));
    setModal(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    // The program ends with its last main window; the shut-down closes this one.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Order matters: BuildLayout creates m_graph and every control that the following calls use,
    // and Retranslate already calls UpdateControls and ShowResults.
    BuildLayout();
    m_graph->SetSettings(settings);
    // m_kk asks the graph for a picture in the size it needs; the lambda captures this, and m_kk
    // is a member, so it cannot outlive the window.
    m_kk.SetPictureFunction([this](QSize pixels) { return m_graph->Picture(pixels); });
    Retranslate();
    FillDeviceChoice();
    UpdateControls();
    Redraw();
    // The destructor removes the window from this list again.
    CWindowLists::Instance().Add(CWindowLists::CURVE_CORRECTION_WINDOWS, this);
}

CDlgKennKorr::~CDlgKennKorr()
{
    CWindowLists::Instance().Remove(CWindowLists::CURVE_CORRECTION_WINDOWS, this);
}

void CDlgKennKorr::BuildLayout()
{
    m_deviceLabel = new QLabel(this);
    m_deviceChoice = new QComboBox(this);
    m_deviceChoice->setObjectName(QStringLiteral("device"));
    // Item data holds the site index of the device, not its name. Choosing the device already
    // shown does nothing, because SetDevice ignores it.
    connect(m_deviceChoice, &QComboBox::activated, this,
            [this](int index) { SetDevice(m_site.Device(m_deviceChoice->itemData(index).toInt())); });

    m_methodLabel = new QLabel(this);
    auto* methods = new QButtonGroup(this);
    m_unitLabel = new QLabel(this);
    auto* units = new QButtonGroup(this);
    // Index 0 is polynomial and m³/h, index 1 is interpolation and acfh. Interpolation, InputUnit,
    // ApplyState and State all read the buttons by these indices.
    for (int index = 0; index < 2; ++index) {
        m_method[index] = new QRadioButton(this);
        methods->addButton(m_method[index], index);
        m_unit[index] = new QRadioButton(this);
        units->addButton(m_unit[index], index);
    }
    // Defaults until ApplyState sets the stored choices.
    m_method[0]->setChecked(true);
    m_unit[0]->setChecked(true);
    // idToggled fires for the button that is switched off and for the one switched on. Acting only
    // on the checked one clears once per switch.
    connect(methods, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            ClearResults();
            UpdateControls();
        }
    });
    connect(units, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            ClearResults();
            UpdateControls();
        }
    });

    m_useLabel = new QLabel(this);
    auto* useRow = new QHBoxLayout;
    useRow->addWidget(m_useLabel);
    for (int term = 0; term < KK_TERM_COUNT; ++term) {
        m_use[term] = new QCheckBox(QString::fromLatin1(kTermNames[term]), this);
        useRow->addWidget(m_use[term]);
    }
    useRow->addStretch(1);

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setStyleSheet(QStringLiteral("color: #C00000;"));

    m_pointsLabel = new QLabel(this);
    m_grid = new CGridKennKorr(this);
    // CompletePoints takes only fully filled rows and marks nothing, so typing into an unfinished
    // row does not move the cursor. Points, used by the commands, does mark the gaps.
    connect(m_grid, &CGridKennKorr::PointsEdited, this, [this] {
        m_points = m_grid->CompletePoints();
        ClearResults();
        UpdateControls();
    });
    m_save = new QPushButton(this);
    m_load = new QPushButton(this);
    connect(m_save, &QPushButton::clicked, this, &CDlgKennKorr::ChooseAndSave);
    connect(m_load, &QPushButton::clicked, this, &CDlgKennKorr::ChooseAndLoad);
    m_fitButton = new QPushButton(this);
    m_fitButton->setObjectName(QStringLiteral("fit"));
    connect(m_fitButton, &QPushButton::clicked, this, &CDlgKennKorr::RunFit);
    auto* pointButtons = new QHBoxLayout;
    pointButtons->addWidget(m_save);
    pointButtons->addWidget(m_load);
    pointButtons->addStretch(1);
    pointButtons->addWidget(m_fitButton);

    m_coefficientsLabel = new QLabel(this);
    auto* results = new QFormLayout;
    // Fields stay at their size hint, so the minimum widths from ResultField set their width.
    results->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    results->addRow(m_coefficientsLabel);
    for (int term = 0; term < KK_TERM_COUNT; ++term) {
        m_coefficients[term] = ResultField(this, QString::fromLatin1(kTermNames[term]));
        results->addRow(QString::fromLatin1(kTermNames[term]), m_coefficients[term]);
    }
    m_chi2Label = new QLabel(this);
    m_chi2 = ResultField(this, QStringLiteral("chi2"));
    results->addRow(m_chi2Label, m_chi2);
    m_statusLabel = new QLabel(this);
    m_status = ResultField(this, QStringLiteral("status"));
    // The status field must hold a fit status text, which is wider than a number.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(QStringLiteral("Convergence in chi-square value")) + 16);
    results->addRow(m_statusLabel, m_status);
    m_wmeLabel = new QLabel(this);
    m_wme = ResultField(this, QStringLiteral("wme"));
    results->addRow(m_wmeLabel, m_wme);

    m_protocol = new QPushButton(this);
    connect(m_protocol, &QPushButton::clicked, this, &CDlgKennKorr::RunProtocol);
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_protocol);
    // Runs 1 and 2 map to m_transfer[0] and [1]; run is captured by value for each button.
    for (int run = 1; run <= 2; ++run) {
        m_transfer[run - 1] = new QPushButton(this);
        m_transfer[run - 1]->setObjectName(QStringLiteral("transfer%1").arg(run));
        connect(m_transfer[run - 1], &QPushButton::clicked, this, [this, run] { Transfer(run); });
        commands->addWidget(m_transfer[run - 1]);
    }
    commands->addStretch(1);

    auto* choices = new QGridLayout;
    choices->addWidget(m_deviceLabel, 0, 0);
    choices->addWidget(m_deviceChoice, 0, 1, 1, 2);
    choices->addWidget(m_methodLabel, 1, 0);
    choices->addWidget(m_method[0], 1, 1);
    choices->addWidget(m_method[1], 1, 2);
    choices->addWidget(m_unitLabel, 2, 0);
    choices->addWidget(m_unit[0], 2, 1);
    choices->addWidget(m_unit[1], 2, 2);
    choices->setColumnStretch(3, 1);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(choices);
    leftLayout->addLayout(useRow);
    leftLayout->addWidget(m_hint);
    leftLayout->addWidget(m_pointsLabel);
    leftLayout->addWidget(m_grid, 1);
    leftLayout->addLayout(pointButtons);
    leftLayout->addLayout(results);

    m_correctedOnly = new QCheckBox(this);
    m_upToQmax = new QCheckBox(this);
    m_graph = new CPEKennGraf(this);
    // Showing corrected values only changes the graph's display, so no fit is run again.
    connect(m_correctedOnly, &QCheckBox::toggled, m_graph, &CPEKennGraf::SetCorrectedOnly);
    connect(m_upToQmax, &QCheckBox::toggled, this, [this] {
        // A shown fit is run again, so that its numbers and graph belong to the new range.
        if (m_shown)
            RunFit();
        else
            Redraw();
    });
    auto* graphOptions = new QHBoxLayout;
    graphOptions->addWidget(m_correctedOnly);
    graphOptions->addWidget(m_upToQmax);
    graphOptions->addStretch(1);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(graphOptions);
    rightLayout->addWidget(m_graph, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // The graph gets the larger part, now and when the window grows.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({2000, 3000});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(commands);
}

// Runs at construction and on every LanguageChanged notification. Texts that depend on the method
// or the points, the fit button and the hint, are set by UpdateControls instead.
void CDlgKennKorr::Retranslate()
{
    setWindowTitle(LoadUiText(TXT_KK_TITLE));
    m_deviceLabel->setText(LoadUiText(TXT_KK_DEVICE));
    m_methodLabel->setText(LoadUiText(TXT_KK_METHOD));
    m_method[0]->setText(LoadUiText(TXT_KK_POLYNOMIAL));
    m_method[1]->setText(LoadUiText(TXT_KK_INTERPOLATION));
    m_unitLabel->setText(LoadUiText(TXT_KK_INPUT_UNIT));
    m_unit[0]->setText(LoadUiText(TXT_KK_UNIT_M3H));
    m_unit[1]->setText(LoadUiText(TXT_KK_UNIT_FT3H));
    m_useLabel->setText(LoadUiText(TXT_KK_USE_TERMS));
    m_pointsLabel->setText(LoadUiText(TXT_KK_POINTS));
    m_save->setText(LoadUiText(TXT_KK_SAVE_POINTS));
    m_load->setText(LoadUiText(TXT_KK_LOAD_POINTS));
    m_coefficientsLabel->setText(LoadUiText(TXT_KK_COEFFICIENTS));
    m_chi2Label->setText(LoadUiText(TXT_KK_CHI_SQUARE));
    m_statusLabel->setText(LoadUiText(TXT_KK_FIT_STATUS));
    m_wmeLabel->setText(LoadUiText(TXT_KK_WEIGHTED_MEAN_ERROR));
    m_protocol->setText(LoadUiText(TXT_KK_PROTOCOL));
    m_transfer[0]->setText(LoadUiText(TXT_KK_TRANSFER_R1));
    m_transfer[1]->setText(LoadUiText(TXT_KK_TRANSFER_R2));
    m_correctedOnly->setText(LoadUiText(TXT_KK_CORRECTED_ONLY));
    m_upToQmax->setText(LoadUiText(TXT_KK_UP_TO_QMAX_1P4));
    m_grid->Retranslate();
    m_graph->Retranslate();
    UpdateControls();
    // The numbers follow the language's decimal mark.
    ShowResults();
}

void CDlgKennKorr::FillDeviceChoice()
{
    // Rebuilt from scratch, because devices may have been added, removed or renamed; the current
    // entry follows m_device.
    m_deviceChoice->clear();
    for (int index = 0; index < m_site.DeviceCount(); ++index) {
        m_deviceChoice->addItem(m_site.Device(index)->Name(), index);
        if (m_site.Device(index) == m_device)
            m_deviceChoice->setCurrentIndex(index);
    }
}

void CDlgKennKorr::SetDevice(CDevice* device)
{
    // A null device or the same device leaves results and controls untouched.
    if (!device || device == m_device)
        return;
    m_device = device;
    m_deviceName = device->Name();
    FillDeviceChoice();
    ClearResults();
    UpdateControls();
}

void CDlgKennKorr::DevicesChanged()
{
    if (!m_device)
        return; // closed for the lack of a device
    if (m_site.IndexOf(m_device) < 0) {
        // The device is leaving the site: the window must not keep it.
        CDevice* again = m_site.FindDevice(m_deviceName);
        if (!again)
            again = m_site.Device(0);
        if (!again) {
            // The pointer is cleared before close, so a later call returns early and the command
            // buttons are disabled.
            m_device = nullptr;
            close();
            return;
        }
        m_device = again;
        ClearResults();
    }
    // The name is read again, because a rename keeps the pointer but changes the name that later
    // lookups use.
    m_deviceName = m_device->Name();
    FillDeviceChoice();
    UpdateControls();
}

bool CDlgKennKorr::Interpolation() const
{
    return m_method[1]->isChecked();
}

eFlowUnit CDlgKennKorr::InputUnit() const
{
    return m_unit[1]->isChecked() ? eFlowUnit::Acfh : eFlowUnit::M3h;
}

bool CDlgKennKorr::DeviceHasCalibUnitFlow() const
{
    // Without a device there is no calibration-unit flow. Otherwise the answer depends on the
    // catalogue, the device's values and its conversion device, which is why UpdateControls asks
    // again on each update.
    return m_device && HasCalibUnitFlow({&m_site.Catalog(), m_device->Werte(), m_device->ConversionDevice()});
}

sKkWindowState CDlgKennKorr::State() const
{
    sKkWindowState state;
    // For a maximised or minimised window normalGeometry gives the restored rectangle; geometry is
    // used when it is invalid, as before the first show.
    state.rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    state.show = isMaximized()   ? sKkWindowState::SHOW_MAXIMISED
                 : isMinimized() ? sKkWindowState::SHOW_MINIMISED
                                 : sKkWindowState::SHOW_NORMAL;
    state.device = m_deviceName;
    state.methodPwl = Interpolation();
    state.inputAcfh = InputUnit() == eFlowUnit::Acfh;
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        state.use[size_t(term)] = m_use[term]->isChecked();
    state.nurFkorr = m_correctedOnly->isChecked();
    state.bisQmax1p4 = m_upToQmax->isChecked();
    return state;
}

void CDlgKennKorr::ApplyState(const sKkWindowState& state)
{
    // An invalid rectangle keeps the current geometry.
    if (state.rect.isValid())
        setGeometry(state.rect);
    SetDevice(m_site.FindDevice(state.device));
    // Switching a button fires idToggled and so clears results; a button already checked emits
    // nothing.
    m_method[state.methodPwl ? 1 : 0]->setChecked(true);
    m_unit[state.inputAcfh ? 1 : 0]->setChecked(true);
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        m_use[term]->setChecked(state.use[size_t(term)]);
    m_correctedOnly->setChecked(state.nurFkorr);
    // A toggle here goes through the upToQmax handler; with no fit shown it only redraws.
    m_upToQmax->setChecked(state.bisQmax1p4);
    UpdateControls();
}

void CDlgKennKorr::ClearResults()
{
    // Resets the fit and the shown flag first, so that the emptied fields, m_kk and the graph all
    // agree.
    m_fit.reset();
    m_shown = false;
    ShowResults();
}

void CDlgKennKorr::RunFit()
{
    // An incomplete row makes Points empty and select the first missing cell, and nothing else
    // changes.
    const std::optional<CMpArr> points = m_grid->Points();
    if (!points)
        return;
    m_points = *points;
    // The grid shows the points in the order they are computed and transferred in.
    m_grid->SetPoints(m_points);
    // Interpolation has no fit: the points themselves are the curve, and m_shown alone makes it
    // appear.
    if (Interpolation()) {
        m_fit.reset();
    } else {
        KkTermFlags use{};
        for (int term = 0; term < KK_TERM_COUNT; ++term)
            use[size_t(term)] = m_use[term]->isChecked();
        // The fit uses only the checked terms. The unit of the fit follows the input unit and
        // whether the device's calibration unit is a flow.
        m_fit = FitCorrection(m_points, use, FitUnit(InputUnit(), DeviceHasCalibUnitFlow()));
    }
    m_shown = true;
    ShowResults();
    UpdateControls();
}

void CDlgKennKorr::ShowResults()
{
    // Coefficients and chi-square appear only for a successful fit. The status text appears
    // whenever a fit exists, so a failed fit still shows why.
    const sCorrection* correction = m_fit && m_fit->Succeeded() ? &m_fit->correction : nullptr;
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        m_coefficients[term]->setText(correction ? ::CoefficientText(correction->coefficients[size_t(term)]) : QString());
    m_chi2->setText(correction ? ::Chi2Text(m_fit->chi2) : QString());
    m_status->setText(m_fit ? m_fit->statusText : QString());
    // The weighted mean error needs results on show: a successful polynomial fit, or an
    // interpolation curve that has been shown.
    const bool wmeKnown = m_shown && (correction || Interpolation());
    m_wme->setText(wmeKnown ? ErrorText(WeightedMeanError(m_points, Interpolation(), correction)) : QString());
    // The protocol fields and the graph are updated from the same state the fields now show.
    UpdateKkState();
    Redraw();
}

void CDlgKennKorr::UpdateControls()
{
    const bool interpolation = Interpolation();
    m_fitButton->setText(LoadUiText(interpolation ? TXT_KK_SHOW_CURVE : TXT_KK_RUN_FIT));
    for (QCheckBox* use : m_use)
        use->setEnabled(!interpolation);
    // The hint depends on device, method, unit and points. This is why every change of these ends
    // in UpdateControls.
    m_hint->setText(KkMethodHint(DeviceHasCalibUnitFlow(), interpolation, InputUnit(), m_points));
    m_graph->SetSecondScaleAcfh(InputUnit() == eFlowUnit::Acfh);
    const bool hasDevice = m_device != nullptr;
    m_transfer[0]->setEnabled(hasDevice);
    m_transfer[1]->setEnabled(hasDevice);
    m_protocol->setEnabled(hasDevice);
}

void CDlgKennKorr::UpdateKkState()
{
    sKkState state;
    state.points = m_points;
    state.interpolation = Interpolation();
    // Protocol fields get the fit only when it is shown and the method is polynomial; for
    // interpolation only the points.
    if (m_shown && !state.interpolation)
        state.fit = m_fit;
    m_kk.SetState(std::move(state));
}

void CDlgKennKorr::Redraw()
{
    CPEKennGraf::sContent content;
    content.points = m_points;
    content.interpolation = Interpolation();
    content.shown = m_shown;
    // The curve is drawn only for a shown, successful polynomial fit; the points are drawn in
    // every case.
    content.correction = m_shown && m_fit && m_fit->Succeeded() && !content.interpolation ? &m_fit->correction : nullptr;
    content.upToQmax1p4 = m_upToQmax->isChecked();
    m_graph->Draw(content);
}

QString CDlgKennKorr::CoefficientText(int term) const
{
    // These getters read the displayed text, so they return what the user sees, empty after
    // ClearResults.
    return m_coefficients[term]->text();
}

QString CDlgKennKorr::Chi2Text() const
{
    return m_chi2->text();
}

QString CDlgKennKorr::StatusText() const
{
    return m_status->text();
}

QString CDlgKennKorr::WmeText() const
{
    return m_wme->text();
}

QString CDlgKennKorr::HintText() const
{
    return m_hint->text();
}

bool CDlgKennKorr::LoadPoints(const QString& path)
{
    // The file is read in the selected input unit. On failure the user gets a message naming the
    // path, and grid and results stay unchanged.
    const std::optional<CMpArr> points = ReadPointFile(path, InputUnit());
    if (!points) {
        ShowMessage(FormatText(LoadUiText(TXT_KK_FILE_INVALID), path));
        return false;
    }
    m_points = *points;
    // SetPoints does not emit PointsEdited, so clearing and the hint update are done here.
    m_grid->SetPoints(m_points);
    ClearResults();
    UpdateControls();
    return true;
}

bool CDlgKennKorr::SavePoints(const QString& path)
{
    const std::optional<CMpArr> points = m_grid->Points();
    // An incomplete row stops saving without a message; Points has already emptied and selected
    // the first missing cell.
    if (!points)
        return false;
    QString message;
    if (!WritePointFile(path, *points, InputUnit(), &message)) {
        ShowMessage(message);
        return false;
    }
    return true;
}

void CDlgKennKorr::ChooseAndLoad()
{
    // An empty path means the user cancelled.
    const QString path = QFileDialog::getOpenFileName(this, LoadUiText(TXT_KK_CHOOSE_FILE), FileDialogStartFolder(kPointFileKey),
                                                      QStringLiteral("csv-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.csv)"));
    if (path.isEmpty())
        return;
    RememberFileDialogFolder(kPointFileKey, path);
    LoadPoints(path);
}

void CDlgKennKorr::ChooseAndSave()
{
    // A dialog object is used so that a default suffix can be set: a name typed without extension
    // is saved as .csv.
    QFileDialog chooser(this, LoadUiText(TXT_KK_CHOOSE_FILE), FileDialogStartFolder(kPointFileKey),
                        QStringLiteral("csv-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.csv)"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix(QStringLiteral("csv"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().constFirst();
    RememberFileDialogFolder(kPointFileKey, path);
    SavePoints(path);
}

bool CDlgKennKorr::Transfer(int run)
{
    if (!m_device)
        return false;
    // The points are read from the grid again, so an incomplete row stops the transfer and is
    // marked.
    const std::optional<CMpArr> points = m_grid->Points();
    if (!points)
        return false;
    sKkTransferInput input;
    input.run = run;
    input.interpolation = Interpolation();
    input.inputUnit = InputUnit();
    input.points = *points;
    // Only the fit whose numbers are shown may go into the device.
    if (m_shown && m_fit && m_fit->Succeeded() && !input.interpolation)
        input.correction = m_fit->correction;
    const sKkTransferSet transfer =
        BuildTransferSet({&m_site.Catalog(), m_device->Werte(), m_device->ConversionDevice()}, input);
    // BuildTransferSet can refuse the input; its message tells the user why, and nothing is
    // written.
    if (!transfer.Ok()) {
        ShowMessage(transfer.message);
        return false;
    }
    // The writer dialog runs modally and itself writes the set into the device.
    CDlgParWriter writer(*m_device, transfer.set, LoadUiText(TXT_KK_TITLE), this);
    writer.exec();
    return true;
}

void CDlgKennKorr::RunProtocol()
{
    if (!m_device)
        return;
    // Only layouts of the curve-correction kind; with none, the message names the folder where
    // they are searched.
    const QList<sRpr> layouts = ProgramLayoutCatalog().Layouts(RPR_CURVE_CORRECTION);
    if (layouts.isEmpty()) {
        ShowMessage(FormatText(LoadUiText(TXT_KK_NO_LAYOUT), CLayoutCatalog::Folder(RPR_CURVE_CORRECTION)));
        return;
    }
    QString path = layouts.constFirst().path;
    // A single layout is used without asking; with several the user chooses by name, and
    // cancelling runs nothing.
    if (layouts.size() > 1) {
        QStringList names;
        for (const sRpr& layout : layouts)
            names.append(layout.name);
        bool chosen = false;
        const QString name = QInputDialog::getItem(this, LoadUiText(TXT_KK_PROTOCOL), LoadUiText(TXT_KK_CHOOSE_LAYOUT), names, 0,
                                                   false, &chosen);
        if (!chosen)
            return;
        // With equal names the first layout of that name is taken.
        path = layouts.value(int(names.indexOf(name))).path;
    }
    // m_kk is refreshed right before the protocol runs, so it holds the current points and fit.
    UpdateKkState();
    RunLayoutProtocol(this, m_device, path, &m_kk);
}

void CDlgKennKorr::StoreSettings() const
{
    // Without settings nothing is stored. Term flags and device are not kept here; only a saved
    // window element holds them.
    if (!m_settings)
        return;
    m_settings->kennKorrMethodPwl = Interpolation();
    m_settings->kennKorrInputAcfh = InputUnit() == eFlowUnit::Acfh;
    sWindowPlacement placement;
    placement.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.showState = isMaximized()   ? sWindowPlacement::SHOW_MAXIMISED
                          : isMinimized() ? sWindowPlacement::SHOW_MINIMISED
                                          : sWindowPlacement::SHOW_NORMAL;
    m_settings->kennKorrWinpos = placement.Encode();
}

void CDlgKennKorr::closeEvent(QCloseEvent* event)
{
    // Runs on every close, including those after a login change or loss of all devices.
    StoreSettings();
    QDialog::closeEvent(event);
}

bool CDlgKennKorr::event(QEvent* event)
{
    // Notifications are consumed here; other kinds are ignored, and every other event goes to
    // QDialog.
    if (event->type() == CNotificationEvent::EventType()) {
        const sNotification& notification = static_cast<CNotificationEvent*>(event)->Notification();
        switch (notification.kind) {
        case eNotification::DevicesChanged:
            DevicesChanged();
            break;
        case eNotification::LoginChanged:
            if (m_site.LoginLevel() != LEVEL_EXPERT)
                close();
            break;
        case eNotification::LanguageChanged:
            Retranslate();
            break;
        // Another matrix version can change the calibration unit and so the hint.
        case eNotification::MatrixVersionChanged:
            UpdateControls();
            break;
        default:
            break;
        }
        return true;
    }
    return QDialog::event(event);
}
