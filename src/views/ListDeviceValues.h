#pragma once

#include "views/ListValues.h"

#include <vector>

class CDeviceWerte;

// The "Werte" panel: the groups of the device's menu columns (built on the fly from its matrix
// version, never stored) that pass the filter. The groups live as long as the device's version
// stays the same, so the grid may keep showing one.
class CListDeviceValues final : public CListValues
{
    Q_OBJECT
public:
    explicit CListDeviceValues(QWidget* parent = nullptr);

    // Chooses the group of the previously chosen key again, otherwise the first group.
    void Refill(bool full) override;
    // The chosen group's coordinate letters.
    QString SelectedKey() const override;

private:
    const CDeviceWerte* m_version = nullptr;
    std::vector<sValueGroup> m_groups;
};
