#include "app/KalmedaApp.h"
#include "app/UserPrompt.h"
#include "ui/GuiStartup.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/Skin.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltran"));
    QApplication::setApplicationName(QStringLiteral("Kalmeda"));
    application.setStyleSheet(Skin::StyleSheet());

    CMessageBoxPrompt prompt;
    SetUserPrompt(&prompt);

    CKalmedaApp app;
    QStringList arguments = QApplication::arguments();
    const QString programPath = arguments.takeFirst();
    return RunWindows(app, arguments, programPath, QApplication::applicationDirPath());
}
