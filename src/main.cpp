#include "app/KalmedaApp.h"
#include "app/UserPrompt.h"
#include "ui/MessageBoxPrompt.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltran"));
    QApplication::setApplicationName(QStringLiteral("Kalmeda"));

    CMessageBoxPrompt prompt;
    SetUserPrompt(&prompt);

    CKalmedaApp app;
    QStringList arguments = QApplication::arguments();
    const QString programPath = arguments.takeFirst();
    if (const std::optional<int> exitCode = app.Startup(arguments, programPath, QApplication::applicationDirPath()))
        return *exitCode;

    app.Shutdown();
    return 0;
}
