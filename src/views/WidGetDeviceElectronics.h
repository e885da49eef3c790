#pragma once

#include "modbus/MbId.h"
#include "ui/SiteState.h"
#include "ui/Widget.h"
#include "views/DevicePicture.h"

#include <QColor>
#include <QString>
#include <QTimer>

#include <vector>

class CDevice;
class CDeviceValue;
class CDeviceWerte;

// The dashboard's device picture: the electronics head with the caption "EVC " and the device
// number, a state lamp and the label "Elektronik", and the meter body with its measuring
// paths. Hovering over a path shows that path's display values (those of its menu column that
// the device's visibility shows at the login level) as they are polled now. It follows the
// window's device and redraws every second; a device fed by the log player shows the log's
// device number and state, and its paths say that the log has no values for them.
class CWidGetDeviceElectronics final : public CWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    // One value of a measuring path.
    struct sPfadWert
    {
        int path = 0;                  // 1..8
        CDeviceValue* value = nullptr; // valid for the device's matrix version
        QString text;                  // "name: value unit", as of the last refresh
    };
    // A measuring path of the device's version: its number and its column heading.
    struct sPfad
    {
        int number = 0;
        QString heading;
    };

    explicit CWidGetDeviceElectronics(QWidget* parent = nullptr);

    void SetDevice(CDevice* device);
    CDevice* Device() const { return m_device; }
    // Reads the values anew and redraws.
    void Refresh();

    const std::vector<sPfad>& Paths() const { return m_paths; }
    const std::vector<sPfadWert>& PathValues() const { return m_values; }
    // The hot region of the path at this position of Paths(), in widget coordinates.
    QRect PathArea(int position) const;
    // The tooltip of the path at this position of Paths() (HTML).
    QString PathToolTip(int position) const;
    // The caption after "EVC ": the device number, or "???" without one; and its colour.
    QString NumberText() const { return m_number; }
    QColor NumberColour() const { return m_numberColour; }
    eSiteState State() const { return m_state; }
    // The state lamp, whose tooltip names the state.
    QRect LampArea() const { return m_picture.lamp; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void OnNotification(sNotification& notification) override;

private:
    // What the choice of path values depends on.
    struct sChoiceKey
    {
        const CDeviceWerte* werte = nullptr;
        quint32 visibility = 0;
        bool expert = false;
        bool operator==(const sChoiceKey&) const = default;
    };

    sChoiceKey KeyOf(const CDevice& device) const;
    // Chooses the paths and their values for the device's version and polls them while shown.
    void ChoosePathValues();
    void Poll(bool on);
    void ReadValues();
    void ReadCaption();
    void PlacePicture();

    CDevice* m_device = nullptr;
    sChoiceKey m_key;
    CMbId m_handle;
    bool m_polling = false;
    std::vector<sPfad> m_paths;
    std::vector<sPfadWert> m_values;
    QString m_number;
    QColor m_numberColour;
    eSiteState m_state = eSiteState::NoConnection;
    sDevicePicture m_picture;
    QTimer m_timer;
};
