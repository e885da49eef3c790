/*
 * Gives file dialogs their start folder from the running application's folder store. When there is
 * no application or no store, the user data folder is used and a remembered choice is dropped.
 */
#include "app/FileDialogStart.h"

#include "app/KalmedaApp.h"
#include "base/FileDialogFolders.h"
#include "base/Folders.h"

QString FileDialogStartFolder(const QString& purposeKey)
{
    CKalmedaApp* app = CKalmedaApp::Instance();
    return app && app->FileDialogFolders() ? app->FileDialogFolders()->StartFolder(purposeKey)
                                           : CFolders::Instance().UserDataFolder();
}

void RememberFileDialogFolder(const QString& purposeKey, const QString& chosenPath)
{
    CKalmedaApp* app = CKalmedaApp::Instance();
    if (app && app->FileDialogFolders())
        app->FileDialogFolders()->Remember(purposeKey, chosenPath);
}
