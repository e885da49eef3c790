#pragma once

class QDialog;
class QDialogButtonBox;

// "OK" (the default button) and "Abbrechen" in the program's language, wired to the dialog's
// accept and reject.
QDialogButtonBox* AddOkCancelButtons(QDialog* dialog);
