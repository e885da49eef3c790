/*
 * Dialog for the kind of a new custom list and, for a list of new parameters, the two matrix
 * versions to compare. The kinds are radio buttons in a button group whose ids are the kind
 * numbers. Each version box stores a CDeviceWerte pointer as the data of each item. The boxes are
 * enabled only while the new-parameters kind is checked, and the accessors read the current
 * choices.
 */
#include "views/DlgAddCustomList.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "matrix/DeviceWerte.h"
#include "views/ValueList.h"
#include "views/ViewsTexts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The item data is the version pointer, which ChosenVersion reads back. The preset is cut to the
// last item: with a single version both boxes show it, and with none the index is -1, no item is
// current and ChosenVersion yields null.
QComboBox* VersionChoice(const QList<CDeviceWerte*>& versions, int preset, QWidget* parent)
{
    auto* choice = new QComboBox(parent);
    for (CDeviceWerte* version : versions)
        choice->addItem(QString::number(version->VersionNumber()), QVariant::fromValue<void*>(version));
    choice->setCurrentIndex(std::min(preset, int(choice->count()) - 1));
    return choice;
}

CDeviceWerte* ChosenVersion(const QComboBox* choice)
{
    return static_cast<CDeviceWerte*>(choice->currentData().value<void*>());
}
} // namespace

CDlgAddCustomList::CDlgAddCustomList(const QList<CDeviceWerte*>& versions, QWidget* parent)
    : QDialog(parent)
    , m_kinds(new QButtonGroup(this))
    // Older and newer must differ for the list to hold anything: the second-newest and the newest.
    , m_older(VersionChoice(versions, 1, this))
    , m_newer(VersionChoice(versions, 0, this))
{
    setWindowTitle(LoadUiText(TXT_VIEW_NEW_LIST_TITLE));
    auto* layout = new QVBoxLayout(this);
    // The kind number is both the button id and the offset from the first choice text, so the
    // texts run in kind order.
    for (int kind = KIND_SELECTED_DEVICE; kind <= KIND_NEW_PARAMETERS; ++kind) {
        auto* choice = new QRadioButton(LoadUiText(TXT_VIEW_CHOICE_SELECTED_DEVICE + kind), this);
        m_kinds->addButton(choice, kind);
        layout->addWidget(choice);
    }
    KindChoice(KIND_SELECTED_DEVICE)->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(LoadUiText(TXT_VIEW_MATRIX_VERSION_OLDER), m_older);
    form->addRow(LoadUiText(TXT_VIEW_MATRIX_VERSION_NEWER), m_newer);
    layout->addLayout(form);
    // Run once at the end of the constructor so the initial state matches the preselected kind,
    // and again whenever a kind button is toggled.
    const auto versionsFollowKind = [this] {
        const bool newParameters = Kind() == KIND_NEW_PARAMETERS;
        m_older->setEnabled(newParameters);
        m_newer->setEnabled(newParameters);
    };
    connect(m_kinds, &QButtonGroup::idToggled, this, versionsFollowKind);
    versionsFollowKind();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* edit = buttons->addButton(LoadUiText(TXT_VIEW_EDIT), QDialogButtonBox::AcceptRole);
    // Return presses Edit, which accepts the dialog.
    edit->setDefault(true);
    buttons->addButton(LoadUiText(TXT_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CDlgAddCustomList::Kind() const
{
    return m_kinds->checkedId();
}

QRadioButton* CDlgAddCustomList::KindChoice(int kind) const
{
    return static_cast<QRadioButton*>(m_kinds->button(kind));
}

CDeviceWerte* CDlgAddCustomList::OlderVersion() const
{
    return ChosenVersion(m_older);
}

CDeviceWerte* CDlgAddCustomList::NewerVersion() const
{
    return ChosenVersion(m_newer);
}
