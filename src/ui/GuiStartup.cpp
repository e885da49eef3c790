#include "ui/GuiStartup.h"

#include "app/KalmedaApp.h"
#include "base/Folders.h"
#include "devices/DevicePrompts.h"
#include "devices/Site.h"
#include "modbus/ComPorts.h"
#include "recording/DlgLogPlayer.h"
#include "ui/DlgDeviceSettings.h"
#include "ui/DlgMesswerkNrUnexpected.h"
#include "ui/DlgSiteSelector.h"
#include "ui/InputRedirect.h"
#include "ui/MainFrame.h"
#include "ui/StartPicture.h"
#include "ui/WindowConfig.h"
#include "ui/WindowLists.h"

#include <QApplication>
#include <QTimer>

namespace {

// The site chooser of "--site": the named site, without asking.
class CNamedSiteChooser : public ISiteChooser
{
public:
    explicit CNamedSiteChooser(QString name)
        : m_name(std::move(name))
    {
    }
    std::optional<QString> ChooseSite(const QString& /*preselected*/) override { return m_name; }

private:
    QString m_name;
};

// The device settings dialog of the start-up: the site exists only once the start-up has
// created it, so the dialog is made for each device it edits.
class CStartupDeviceEditor : public IDeviceSettingsEditor
{
public:
    explicit CStartupDeviceEditor(CKalmedaApp& app)
        : m_app(app)
    {
    }
    std::optional<sSiteDevice> EditDevice(const sSiteDevice& device, bool newDevice) override
    {
        CDeviceSettingsEditor editor(*m_app.Site(), m_app.CommandLine().deviceMode);
        return editor.EditDevice(device, newDevice);
    }

private:
    CKalmedaApp& m_app;
};

// The measuring-unit question is asked with its dialog while the windows run; the first polls
// of the start-up already check the numbers.
class CMesswerkNrDialogScope
{
public:
    CMesswerkNrDialogScope() { SetMesswerkNrPrompt(&m_prompt); }
    ~CMesswerkNrDialogScope() { SetMesswerkNrPrompt(nullptr); }
    CMesswerkNrDialogScope(const CMesswerkNrDialogScope&) = delete;
    CMesswerkNrDialogScope& operator=(const CMesswerkNrDialogScope&) = delete;

private:
    CMesswerkNrDialogPrompt m_prompt;
};

// Closes the windows of the other three lists, each list from its last window to its first.
void CloseOtherWindows()
{
    for (int list = CWindowLists::LIST_COUNT - 1; list > CWindowLists::MAIN_WINDOWS; --list) {
        QList<QWidget*> windows = CWindowLists::Instance().Windows(static_cast<CWindowLists::eList>(list));
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->close();
    }
}

} // namespace

QString TakeSiteOption(QStringList& arguments)
{
    if (!arguments.isEmpty() && arguments.first().startsWith(u'X'))
        return {};
    QString name;
    // Only option words are looked at: a value that happens to read "--site" is left alone.
    for (int index = 0; index + 1 < arguments.size();) {
        if (arguments[index] == QStringLiteral("--site")) {
            name = arguments[index + 1];
            arguments.remove(index, 2);
        } else {
            index += 2;
        }
    }
    return name;
}

int RunWindows(CKalmedaApp& app, QStringList arguments, const QString& programPath, const QString& executableFolder)
{
    const QString siteName = TakeSiteOption(arguments);
    CKalmedaApp::sStartupHooks startupHooks;
    startupHooks.showStartPicture = [] {
        CStartPictureDialog picture;
        picture.exec();
    };
    if (const std::optional<int> exitCode = app.Startup(arguments, programPath, executableFolder, startupHooks))
        return *exitCode;

    CWindowLists::Instance().Install();
    const CMesswerkNrDialogScope messwerkNrDialog;
    CNamedSiteChooser namedChooser(siteName);
    CSiteSelectorChooser selector(CFolders::Instance().MatrixFolder());
    CStartupDeviceEditor deviceEditor(app);
    sSiteHooks siteHooks;
    siteHooks.chooser = siteName.isEmpty() ? static_cast<ISiteChooser*>(&selector) : &namedChooser;
    siteHooks.deviceEditor = &deviceEditor;
    if (const std::optional<int> exitCode = app.OpenSite(siteHooks)) {
        app.Shutdown();
        return *exitCode;
    }

    CSite* site = app.Site();
    CMainFrame::SetSite(site);
    // A window configuration given on the command line opens its windows; the default main
    // window opens when it gives none.
    const QString dmwFile = app.CommandLine().dmwFile;
    const XmlDoc configuration = dmwFile.isEmpty() ? nullptr : WindowConfig::Read(dmwFile);
    const bool restored =
        configuration && WindowConfig::Open(xmlDocGetRootElement(configuration.get()), {site, &app.Settings()}) > 0;
    if (!restored
        && !CMainFrame::Open(site->DeviceCount() > 0 ? site->Device(0) : nullptr, nullptr, app.Settings().startmaske)) {
        app.Shutdown();
        return 0;
    }

    CInputRedirect redirect;
    qApp->installEventFilter(&redirect);

    // The application timer; the COM port list is compared once a second as well, so that a
    // removed port reaches the main window like the system's removal report.
    std::vector<sComPort> ports = EnumerateComPorts();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&app, &ports] {
        app.Tick();
        std::vector<sComPort> now = EnumerateComPorts();
        const QStringList removed = RemovedComPorts(ports, now);
        ports = std::move(now);
        if (CMainFrame* main = CMainFrame::MainWindow())
            for (const QString& port : removed)
                main->ComPortRemoved(port);
    });
    app.EnableDdeServer(app.Settings().enableDdeServer);
    timer.start(1000);
    app.CommandLineLogin();

    const int exitCode = QApplication::exec();

    // The log player goes first: it gives its device back to the live data.
    delete CDlgLogPlayer::Instance();
    CloseOtherWindows();
    // The closed main windows go before their devices do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.StopDevices();
    qApp->removeEventFilter(&redirect);
    app.EnableDdeServer(false);
    timer.stop();
    CMainFrame::SetSite(nullptr);
    app.Shutdown();
    return exitCode;
}
