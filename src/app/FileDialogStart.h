#pragma once

#include <QString>

// The start folders of this program's file dialogs: those of the running application, or the
// user data folder where there is none (a dialog on its own in a tool or a test).
QString FileDialogStartFolder(const QString& purposeKey = {});
void RememberFileDialogFolder(const QString& purposeKey, const QString& chosenPath);
