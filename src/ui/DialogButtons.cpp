/*
 * Adds OK and Cancel to a dialog in the program's language; the box is parented to the dialog, OK
 * is the default button so Enter accepts, and the box's accepted and rejected signals close the
 * dialog.
 */
#include "ui/DialogButtons.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* AddOkCancelButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(LoadUiText(TXT_OK));
    buttons->button(QDialogButtonBox::Cancel)->setText(LoadUiText(TXT_CANCEL));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
