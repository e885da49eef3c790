/*
 * Asks for a new device name in a one-field dialog whose entry starts with the current name
 * selected. accept checks the trimmed entry, and only a valid, changed name is stored in
 * m_newName, which NewName returns.
 */
#include "ui/DlgRenameDevice.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/SiteFile.h"
#include "ui/DialogButtons.h"
#include "ui/UiTexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgRenameDevice::CDlgRenameDevice(const QString& currentName, QStringList otherNames, QWidget* parent)
    : QDialog(parent)
    , m_currentName(currentName)
    , m_otherNames(std::move(otherNames))
    , m_name(new QLineEdit(currentName, this))
{
    setWindowTitle(LoadUiText(TXT_UI_RENAME) + QLatin1Char(' ') + currentName);
    m_name->setMinimumWidth(260);
    m_name->selectAll();

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(LoadUiText(TXT_UI_NEW_NAME), m_name);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CDlgRenameDevice::accept()
{
    const QString name = m_name->text().trimmed();
    // An entry equal to the current name after trimming, such as one with only added spaces,
    // closes the dialog as cancelled rather than accepted.
    if (name == m_currentName) {
        reject();
        return;
    }
    int problem = 0;
    // The first failing rule wins: empty, then any character ReplaceFileNameCharacters would
    // change, then a case-sensitive match among the other names; problem stays 0 only when all
    // three pass.
    if (name.isEmpty())
        problem = TXT_UI_NAME_EMPTY;
    else if (ReplaceFileNameCharacters(name) != name)
        problem = TXT_UI_NAME_NOT_FILE_NAME;
    else if (m_otherNames.contains(name, Qt::CaseSensitive))
        problem = TXT_UI_DEVICE_NAME_EXISTS;
    if (problem != 0) {
        ShowMessage(LoadUiText(problem));
        // The dialog stays open with the field focused, so the user can correct the name.
        m_name->setFocus();
        return;
    }
    m_newName = name;
    QDialog::accept();
}
