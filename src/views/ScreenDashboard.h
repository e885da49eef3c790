#pragma once

#include "ui/Screen.h"

#include <array>

class CWidGetDeviceElectronics;
class CWidgetStatusDisplay;
class CWidgetTrend;

// The dashboard: the device picture and the status display of the parameter check side by side,
// below them the four trend areas two by two. All of them follow the window's device. Its part
// of a window configuration is the choice of each trend area, in area order:
//     <trend><set>0</set><window>600</window></trend>
// with the set's position in the trend set list and the window length in seconds.
class CScreenDashboard final : public CScreenScrollable
{
    Q_OBJECT
public:
    explicit CScreenDashboard(QWidget* parent = nullptr);

    CWidgetTrend* Trend(int area) const { return m_trends[size_t(area)]; }
    CWidGetDeviceElectronics* Electronics() const { return m_electronics; }
    CWidgetStatusDisplay* StatusDisplay() const { return m_statusDisplay; }

    void SaveState(xmlNodePtr element) const override;
    // A trend area without an element, or with a set or window the lists do not have, keeps its
    // choice; a stored window replaces a shown whole recording.
    void RestoreState(xmlNodePtr element) override;

private:
    CWidGetDeviceElectronics* m_electronics;
    CWidgetStatusDisplay* m_statusDisplay;
    std::array<CWidgetTrend*, 4> m_trends{};
};
