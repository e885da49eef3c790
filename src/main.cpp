/*
 * Starts the GUI: prepares the embedded browser before the Qt application exists, installs a
 * message-box prompt and runs the windows, then returns their exit code.
 */
#include "app/KalmedaApp.h"
#include "base/UserPrompt.h"
#include "ui/GuiStartup.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/Skin.h"
#include "workflow/EmbeddedBrowser.h"

#include <QApplication>

#include <libxml/parser.h>

int main(int argc, char* argv[])
{
    PrepareEmbeddedBrowser();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltran"));
    QApplication::setApplicationName(QStringLiteral("Kalmeda"));
    application.setStyleSheet(Skin::StyleSheet());

    CMessageBoxPrompt prompt;
    SetUserPrompt(&prompt);

    CKalmedaApp app;
    QStringList arguments = QApplication::arguments();
    // Removes the program path so only the user's arguments remain.
    const QString programPath = arguments.takeFirst();
    const int exitCode = RunWindows(app, arguments, programPath, QApplication::applicationDirPath());
    // The last step of shut-down: the XML library's global state.
    xmlCleanupParser();
    return exitCode;
}
