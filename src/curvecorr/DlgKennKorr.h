#pragma once

#include "curvecorr/KkFields.h"
#include "curvecorr/KkWindowState.h"

#include <QDialog>

#include <libxml/tree.h>

#include <optional>

class CDevice;
class CGridKennKorr;
class CPEKennGraf;
class CSite;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct sSettings;

// "Kennlinienkorrektur": the characteristic-curve correction of one device of the site, in a
// window of its own. The user enters or loads calibration points, fits a correction polynomial
// through them (or keeps them as an interpolation table), sees points and curve in the graph,
// prints a protocol with a layout of the curve-correction catalogue and transfers the correction
// into the device as set R1 or R2 through the parametrisation dialog. Changing the device, the
// method, the input unit or the points clears the results, so that only what is shown can be
// sent. An Expert window: it closes when the login drops below Expert. A device that leaves the
// site is looked up again by name, else the first device is taken; with none left it closes.
class CDlgKennKorr : public QDialog
{
    Q_OBJECT
public:
    // The window of the main window's command: starts from the user's settings (method, input
    // unit, placement; none: the defaults), which closing writes back. Deleted when closed.
    static CDlgKennKorr* Open(CDevice& device, sSettings* settings);
    // The window of a saved window configuration ("dlgkennkorr"), only at login level Expert:
    // the settings, overridden by the element's values; the named device, else the site's
    // first. nullptr when it may not or cannot open.
    static CDlgKennKorr* Restore(xmlNodePtr element, CSite& site, sSettings* settings);

    // settings: where the window's method, input unit and placement are kept (may be null).
    CDlgKennKorr(CDevice& device, sSettings* settings, QWidget* parent = nullptr);
    ~CDlgKennKorr() override;

    sKkWindowState State() const;
    void ApplyState(const sKkWindowState& state);
    // Writes the window's state into a "dlgkennkorr" element.
    void SaveState(xmlNodePtr element) const { State().Write(element); }

    CDevice* Device() const { return m_device; }
    CGridKennKorr* Grid() const { return m_grid; }
    CPEKennGraf* Graph() const { return m_graph; }
    const CKkFields& KkFields() const { return m_kk; }
    QComboBox* DeviceChoice() const { return m_deviceChoice; }
    QRadioButton* MethodButton(bool interpolation) const { return m_method[interpolation ? 1 : 0]; }
    QRadioButton* UnitButton(bool acfh) const { return m_unit[acfh ? 1 : 0]; }
    QCheckBox* UseBox(int term) const { return m_use[term]; }
    QCheckBox* CorrectedOnlyBox() const { return m_correctedOnly; }
    QCheckBox* UpToQmaxBox() const { return m_upToQmax; }
    QPushButton* FitButton() const { return m_fitButton; }
    QPushButton* TransferButton(int run) const { return m_transfer[run == 2 ? 1 : 0]; }
    QPushButton* ProtocolButton() const { return m_protocol; }
    QString CoefficientText(int term) const;
    QString Chi2Text() const;
    QString StatusText() const;
    QString WmeText() const;
    QString HintText() const;
    bool ResultsShown() const { return m_shown; }

    // The commands without their file choosers: false when nothing was read or written (the
    // user was told why).
    bool LoadPoints(const QString& path);
    bool SavePoints(const QString& path);
    // "Fit Ausführen" / "Kurve anzeigen".
    void RunFit();
    // "In DEVICE übertragen (R1)" / "(R2)": false when no set could be built (the user was told
    // why) or the device is gone.
    bool Transfer(int run);
    void RunProtocol();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void Retranslate();
    void FillDeviceChoice();
    void SetDevice(CDevice* device);
    void DevicesChanged();
    bool Interpolation() const;
    eFlowUnit InputUnit() const;
    bool DeviceHasCalibUnitFlow() const;
    // Results gone: after a change of device, method, unit or points.
    void ClearResults();
    void ShowResults();
    void UpdateControls();
    void UpdateKkState();
    void Redraw();
    void ChooseAndLoad();
    void ChooseAndSave();
    void StoreSettings() const;

    CSite& m_site;
    CDevice* m_device;
    QString m_deviceName;
    sSettings* m_settings;
    CMpArr m_points;                 // the grid's points as last read
    std::optional<sFitResult> m_fit; // the polynomial fit shown
    bool m_shown = false;            // results are shown (fit run, or curve shown)
    CKkFields m_kk;

    QComboBox* m_deviceChoice = nullptr;
    QLabel* m_deviceLabel = nullptr;
    QLabel* m_methodLabel = nullptr;
    QLabel* m_unitLabel = nullptr;
    QRadioButton* m_method[2] = {};
    QRadioButton* m_unit[2] = {};
    QLabel* m_useLabel = nullptr;
    QCheckBox* m_use[KK_TERM_COUNT] = {};
    QLabel* m_hint = nullptr;
    QLabel* m_pointsLabel = nullptr;
    CGridKennKorr* m_grid = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_fitButton = nullptr;
    QLabel* m_coefficientsLabel = nullptr;
    QLineEdit* m_coefficients[KK_TERM_COUNT] = {};
    QLabel* m_chi2Label = nullptr;
    QLineEdit* m_chi2 = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLineEdit* m_status = nullptr;
    QLabel* m_wmeLabel = nullptr;
    QLineEdit* m_wme = nullptr;
    QPushButton* m_protocol = nullptr;
    QPushButton* m_transfer[2] = {};
    QCheckBox* m_correctedOnly = nullptr;
    QCheckBox* m_upToQmax = nullptr;
    CPEKennGraf* m_graph = nullptr;
};
