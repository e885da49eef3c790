/*
 * Builds the value side of the list and plot editors: a combo box of the site's devices or of the
 * catalogue's matrix versions, a search field and a value tree. Each combo item stores its device
 * or version as an untyped pointer in its item data. ShownVersion reads that pointer back, taking
 * a device's own version, and FillTree refills the tree from it with a filter made of the search
 * text. Both the combo and the search field call FillTree when they change, and the constructor
 * calls it once so the tree starts filled. Free helpers build the editors' button column and wire
 * the order buttons.
 */
#include "views/ValueChooser.h"

#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "views/ListCtrlDragOrder.h"
#include "views/TreeValues.h"
#include "views/ValueFilter.h"
#include "views/ViewsTexts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CValueChooser::CValueChooser(const sValueSource& source, bool byDevice, QWidget* parent)
    : QGroupBox(LoadUiText(TXT_VIEW_CHOOSE_VALUE), parent)
    , m_useMacro(source.useMacro)
    , m_search(new QLineEdit(this))
    , m_tree(new CTreeValues(this))
{
    // Only one of m_devices and m_versions is created; the other stays nullptr, which is how
    // AddChoiceRow, ChosenDevice and ShownVersion tell the two modes apart.
    if (byDevice) {
        m_devices = new QComboBox(this);
        // A null site gives an empty device choice. Every device is added, so a combo index equals
        // the device's index in the site.
        for (int index = 0; source.site && index < source.site->DeviceCount(); ++index) {
            CDevice* device = source.site->Device(index);
            m_devices->addItem(device->Name(), QVariant::fromValue<void*>(device));
            if (device == source.device)
                m_devices->setCurrentIndex(index);
        }
        // The signal is connected only after filling, so adding items and setting the preselection
        // do not refill the tree; the single FillTree call at the end of the constructor does
        // that.
        connect(m_devices, &QComboBox::currentIndexChanged, this, &CValueChooser::FillTree);
    } else {
        m_versions = new QComboBox(this);
        // Without a catalogue the choice stays empty, and ShownVersion then reads a null pointer
        // from the empty combo's invalid current data.
        for (CDeviceWerte* version : source.catalog ? source.catalog->Versions() : QList<CDeviceWerte*>{}) {
            m_versions->addItem(QString::number(version->VersionNumber()), QVariant::fromValue<void*>(version));
            // count() - 1 is the item just added. When no version matches, the first item stays
            // selected, as Qt selects it on the first addItem.
            if (version == source.version)
                m_versions->setCurrentIndex(m_versions->count() - 1);
        }
        connect(m_versions, &QComboBox::currentIndexChanged, this, &CValueChooser::FillTree);
    }

    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QFormLayout;
    searchRow->addRow(LoadUiText(TXT_VIEW_SEARCH_VALUE), m_search);
    layout->addLayout(searchRow);
    layout->addWidget(m_tree);

    connect(m_search, &QLineEdit::textChanged, this, &CValueChooser::FillTree);
    FillTree();
}

void CValueChooser::AddChoiceRow(QFormLayout& fields)
{
    if (m_devices)
        fields.addRow(LoadUiText(TXT_VIEW_CHOOSE_DEVICE), m_devices);
    else
        fields.addRow(LoadUiText(TXT_VIEW_MATRIX_VERSION), m_versions);
}

CDevice* CValueChooser::ChosenDevice() const
{
    // nullptr in version mode and when the site has no devices.
    return m_devices ? static_cast<CDevice*>(m_devices->currentData().value<void*>()) : nullptr;
}

const CDeviceWerte* CValueChooser::ShownVersion() const
{
    // In device mode the shown version is the chosen device's own Werte, or nullptr when no device
    // is chosen.
    if (m_devices) {
        const CDevice* device = ChosenDevice();
        return device ? device->Werte() : nullptr;
    }
    return static_cast<const CDeviceWerte*>(m_versions->currentData().value<void*>());
}

void CValueChooser::FillTree()
{
    // The filter is rebuilt on every refill so it takes the current language. The fixed
    // LEVEL_MONITOR means expert is never set here, because Current sets it only for LEVEL_EXPERT.
    m_tree->Fill(ShownVersion(), sValueFilter::Current(m_search->text(), m_useMacro, LEVEL_MONITOR));
}

QVBoxLayout* NewButtonColumn(QWidget* parent, std::span<const int> texts, std::span<QPushButton*> buttons)
{
    auto* column = new QVBoxLayout;
    // The stretches above and below the buttons centre them vertically.
    column->addStretch();
    // Only as many buttons as the shorter span allows are made; slots of buttons past texts.size()
    // are left untouched.
    for (size_t button = 0; button < texts.size() && button < buttons.size(); ++button) {
        buttons[button] = new QPushButton(LoadUiText(texts[button]), parent);
        // Without autoDefault these buttons do not become the dialog's default button, so Enter
        // does not press one of them.
        buttons[button]->setAutoDefault(false);
        column->addWidget(buttons[button]);
    }
    column->addStretch();
    return column;
}

void ConnectOrderButtons(CListCtrlDragOrder* rows, QPushButton* top, QPushButton* up, QPushButton* down,
                         QPushButton* end, QPushButton* remove)
{
    QObject::connect(top, &QPushButton::clicked, rows, &CListCtrlDragOrder::MoveSelectedToTop);
    QObject::connect(up, &QPushButton::clicked, rows, &CListCtrlDragOrder::MoveSelectedUp);
    QObject::connect(down, &QPushButton::clicked, rows, &CListCtrlDragOrder::MoveSelectedDown);
    QObject::connect(end, &QPushButton::clicked, rows, &CListCtrlDragOrder::MoveSelectedToEnd);
    QObject::connect(remove, &QPushButton::clicked, rows, &CListCtrlDragOrder::RemoveSelected);
}
