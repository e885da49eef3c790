#include "workflow/EmbeddedBrowser.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

#include <unistd.h>

void PrepareEmbeddedBrowser()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox needs an unprivileged user; as root it would not start at all. The
    // setting is made for this process only, and only when nobody chose otherwise.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // An unregistered scheme is handed to the system without asking the page; a registered one
    // comes to the page's navigation check, which shows the screen instead.
    QWebEngineUrlScheme scheme("goto");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}
