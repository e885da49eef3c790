/*
 * A combo box in a margin-free layout whose entries carry their CDevice pointer as void* item
 * data, null for the all-devices entry. Fill rebuilds the entries with m_filling set, so that only
 * later index changes emit DeviceChosen.
 */
#include "views/WidGetDeviceCombo.h"

#include "base/UiText.h"
#include "devices/Device.h"
#include "ui/UiTexts.h"

#include <QComboBox>
#include <QHBoxLayout>

CWidGetDeviceCombo::CWidGetDeviceCombo(QWidget* parent)
    : CWidget(parent)
    , m_choice(new QComboBox(this))
{
    m_choice->setMinimumContentsLength(20);
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_choice);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 comes from clearing or an empty list and is never reported.
        if (!m_filling && index >= 0)
            emit DeviceChosen(static_cast<CDevice*>(m_choice->itemData(index).value<void*>()));
    });
}

void CWidGetDeviceCombo::Fill(const QList<CDevice*>& devices, bool allDevicesMode, const CDevice* selected)
{
    m_filling = true;
    m_choice->clear();
    if (allDevicesMode)
        m_choice->addItem(LoadUiText(TXT_UI_ALL_DEVICES), QVariant::fromValue<void*>(nullptr));
    // The count before addItem is the index the device gets; a selected device not in the list
    // leaves 0, which in all-devices mode is the all-devices entry.
    int selectedIndex = 0;
    for (CDevice* device : devices) {
        if (device == selected)
            selectedIndex = m_choice->count();
        m_choice->addItem(device->Name(), QVariant::fromValue<void*>(device));
    }
    // An empty combo gets index -1, so ShownDevice then returns nullptr.
    m_choice->setCurrentIndex(m_choice->count() > 0 ? selectedIndex : -1);
    m_filling = false;
}

QStringList CWidGetDeviceCombo::Entries() const
{
    QStringList entries;
    for (int index = 0; index < m_choice->count(); ++index)
        entries.append(m_choice->itemText(index));
    return entries;
}

CDevice* CWidGetDeviceCombo::ShownDevice() const
{
    return static_cast<CDevice*>(m_choice->currentData().value<void*>());
}
