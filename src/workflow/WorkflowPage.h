#pragma once

#include <QWebEnginePage>

#include <functional>

// The browser page of the workflow window: the program's own loads pass, every other navigation
// request goes to the window, which decides whether the browser follows it. "goto:" URLs come to
// the window too: the scheme has a handler that loads nothing, so the browser asks first instead
// of blocking the link.
class CWorkflowPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using NavigationCheck = std::function<bool(const QUrl& url, bool isMainFrame)>;

    explicit CWorkflowPage(QObject* parent = nullptr);
    void SetNavigationCheck(NavigationCheck check) { m_check = std::move(check); }

    // The script that gives the page its bridge (kalmedaBridge), run before each use.
    static const QString& BridgeScript();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    NavigationCheck m_check;
};
