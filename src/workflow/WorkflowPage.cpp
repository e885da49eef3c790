#include "workflow/WorkflowPage.h"

#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace {
// Screen changes are no loads: a request that gets past the navigation check fails.
class CGoToSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};
} // namespace

CWorkflowPage::CWorkflowPage(QObject* parent)
    : QWebEnginePage(parent)
{
    QWebEngineProfile* own = profile();
    if (!own->urlSchemeHandler("goto"))
        own->installUrlSchemeHandler("goto", new CGoToSchemeHandler(own));
}

const QString& CWorkflowPage::BridgeScript()
{
    static const QString script = [] {
        QFile file(QStringLiteral(":/workflow/PageBridge.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return script;
}

bool CWorkflowPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The window has no address bar: a typed navigation is the program loading a screen's page.
    if (type == NavigationTypeTyped || type == NavigationTypeReload || !m_check)
        return true;
    return m_check(url, isMainFrame);
}
