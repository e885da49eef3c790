// The question about values that no installed matrix version knows: asked on the first main
// window of the process only, and No keeps that window from opening.
#include "QtTestMain.h"
#include "ScriptedPrompt.h"

#include "app/KalmedaApp.h"
#include "base/Folders.h"
#include "base/UiText.h"
#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "ui/MainFrame.h"
#include "ui/UiTexts.h"
#include "ui/WindowLists.h"

#include <memory>

class OutdatedFirmwareTest : public QObject
{
    Q_OBJECT

private slots:
    void askedOnceAndNoKeepsTheWindowClosed()
    {
        CKalmedaApp app;
        QVERIFY(!app.Startup({}, QStringLiteral(KALMEDA_BINARY_DIR "/bin/kalmeda"),
                             QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        CWindowLists::Instance().Install();
        // A screen asked for a value that the installed versions lack.
        CMatrixCatalog& catalogue = app.Catalog();
        catalogue.SetCollectMissing(true);
        QVERIFY(!catalogue.Find(u"GasQualityIndex", catalogue.NewestVersion()));

        sSiteEnvironment environment;
        environment.catalog = &catalogue;
        environment.matrixFolder = CFolders::Instance().MatrixFolder();
        environment.appDataFolder = CFolders::Instance().AppDataFolder();
        environment.persistent = false;
        CSite site(environment);
        site.SetName(QStringLiteral("Demo"));
        CMainFrame::SetSite(&site);

        CScriptedPrompt prompt;
        prompt.answers = {eMsgAnswer::No};
        QVERIFY(!CMainFrame::Open(nullptr, nullptr, 0));
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY(prompt.messages[0].startsWith(LoadUiText(TXT_UI_OUTDATED_FIRMWARE)));
        QVERIFY(prompt.messages[0].contains(QStringLiteral("GasQualityIndex")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(CMainFrame::MainWindows().isEmpty());

        // The next window of the process opens without asking again.
        catalogue.SetCollectMissing(true);
        catalogue.Find(u"GasQualityIndex", catalogue.NewestVersion());
        CMainFrame* frame = CMainFrame::Open(nullptr, nullptr, 0);
        QVERIFY(frame);
        QCOMPARE(prompt.messages.size(), 1);
        delete frame;
        CMainFrame::SetSite(nullptr);
        app.Shutdown();
    }
};

KALMEDA_QTEST_MAIN(OutdatedFirmwareTest)
#include "OutdatedFirmwareTest.moc"
