/*
 * Tests CDlgLogPlayer against a simulator whose two devices are opened as a site. WriteLog
 * produces a one-minute log for a device. OpenFile loads it and puts that device into replay, and
 * the tests drive Advance and the player's buttons directly. The player is a single instance found
 * through Instance() and Of(device). Cleanup deletes it before closing the site, so every test
 * starts without one. Checks cover pink replayed rows in the error and status grids, position
 * limits and progress, a log that fails to load, and a device deleted while being replayed.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/SimulatedWindows.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/Language.h"
#include "base/LoginLevel.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/BitState.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCatalog.h"
#include "recording/DlgLogPlayer.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/WindowLists.h"
#include "views/GridBits.h"
#include "views/ScreenStatus.h"
#include "views/ValueListCatalog.h"
#include "views/WidGetDeviceStatus.h"

#include <QDateTime>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <memory>

class DlgLogPlayerTest : public QObject
{
    Q_OBJECT

private:
    // Installed once in initTestCase and shared by every site opened in init.
    CMatrixCatalog m_catalog;
    sSettings m_settings;
    // Two simulated devices that become the site's devices 0 and 1 in init.
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_simulatorFolder;
    std::unique_ptr<CSite> m_site;
    QTimer m_tick; // the application timer's device part
    // Log length: one row per second, so the span is 60 and positions run from First to First +
    // 59.
    static constexpr int kSeconds = 60;
    // Bit of ErrorRegister0 that the log sets in its second half and that the tests read as the
    // pressure sensor error.
    static constexpr int kPressureSensorBit = 0;

    // A minute of log for the device: every active standard value, the error register with
    // the pressure sensor error in the second half.
    QString WriteLog(const CDevice& device)
    {
        // After Time come only the standard values that are active on this device and continuous,
        // each with an empty unit.
        QStringList macros{QStringLiteral("Time")};
        QStringList units{QString()};
        for (int index = 0; index < CDeviceMonitor::kStandardValueCount; ++index) {
            if (device.Monitor()->Value(index).active && CDeviceMonitor::Kind(index) == CDeviceMonitor::KIND_CONTINUOUS) {
                macros.append(CDeviceMonitor::Macro(index));
                units.append(QString());
            }
        }
        // A header line carrying the row count, then a blank line and a line the reader skips,
        // then the macro and unit lines joined by ';'.
        QString text = QStringLiteral("OrbiskDEVICE Log File V1 Count=%1\n\nignored\n").arg(kSeconds) + macros.join(u';')
                     + u'\n' + units.join(u';') + u'\n';
        const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), Qt::LocalTime);
        for (int second = 0; second < kSeconds; ++second) {
            // Time stamps are written without zero padding.
            QStringList fields{start.addSecs(second).toString(QStringLiteral("yyyy-M-d H:m:s"))};
            // ErrorRegister0 is 0 through second 29 and 1 << kPressureSensorBit from second 30 on;
            // other registers stay 0, and every other value equals its second, e.g. row 30 holds
            // 30.
            for (qsizetype column = 1; column < macros.size(); ++column)
                fields.append(macros[column] == QStringLiteral("ErrorRegister0")
                                  ? QString::number(second >= kSeconds / 2 ? 1 << kPressureSensorBit : 0)
                              : macros[column].contains(QStringLiteral("Register")) ? QStringLiteral("0")
                                                                                    : QString::number(second));
            text += fields.join(u';') + u'\n';
        }
        // Written as UTF-8 into a fresh folder; the path goes to OpenFile.
        const QString path = TestEnv::NewFolder(QStringLiteral("log")) + QStringLiteral("/device.log.csv");
        TestEnv::WriteFile(path, text.toUtf8());
        return path;
    }

    static QStringList Shown(const CGridBits* grid)
    {
        QStringList rows;
        // Each row becomes "device: text", with " (pink)" appended when the grid marks the row as
        // replayed.
        for (const sStatusRow& row : grid->Rows())
            rows.append(row.device + QStringLiteral(": ") + row.text + (row.replayed ? QStringLiteral(" (pink)") : QString()));
        return rows;
    }

    QString BitText(const char* macro) const
    {
        // German description of a bit macro, or the macro itself when the table has none.
        return m_catalog.Languages().LookupOrKey(QString::fromLatin1(macro), LANG_GERMAN, CLanguageTable::KIND_DESCRIPTION);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(WindowTest::InstallCatalog(m_catalog, m_settings));
        QString error;
        QVERIFY2(WindowTest::StartSimulator(m_simulator,
                                            {QStringLiteral("tcp=0,addr=1,visibility=2"),
                                             QStringLiteral("tcp=0,addr=1,visibility=2")},
                                            m_simulatorFolder.path(), &error),
                 qPrintable(error));
    }

    void init()
    {
        sSiteEnvironment environment = WindowTest::SiteEnvironment(m_catalog);
        // The site runs with monitor login level and the shared value list catalogue.
        environment.loginLevel = [] { return int(LEVEL_MONITOR); };
        environment.siteLists = &CValueListCatalog::Instance();
        m_site = WindowTest::OpenSite(environment, m_simulator, 2, m_tick, QStringLiteral("Demo"));
        QVERIFY(m_site);
        // Waits up to 15 s until the first device is identified, since WriteLog reads which of its
        // monitor values are active.
        QTRY_COMPARE_WITH_TIMEOUT(m_site->Device(0)->Monitor()->State(), int(CDeviceMonitor::STATE_IDENTIFIED), 15000);
    }

    void cleanup()
    {
        // Deleting the singleton player first ends any replay before the site and its devices are
        // closed.
        delete CDlgLogPlayer::Instance();
        WindowTest::CloseSite(m_site, m_tick);
    }

    void replayedDeviceShowsTheLogsBitsPinkUntilThePlayerCloses()
    {
        CDevice& device = *m_site->Device(0);
        CMainFrame* frame = CMainFrame::Open(&device, nullptr, SCREEN_ERRORS);
        frame->resize(1000, 600);
        // The errors and status screens each hold a CGridBits; both are checked for the replay
        // marking.
        auto* errors = static_cast<CScreenBits*>(frame->Form()->Screen(SCREEN_ERRORS))->Grid();
        auto* status = static_cast<CScreenBits*>(frame->Form()->Screen(SCREEN_STATUS))->Grid();
        // Without replay, and with no errors, the grid shows one row with an empty device name.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(errors), QStringList{QStringLiteral(": keine Fehler")}, 10000);

        // Opening the player puts this device into replay and registers the player for it alone.
        CDlgLogPlayer* player = CDlgLogPlayer::OpenFile(device, WriteLog(device), frame);
        QVERIFY(player);
        QCOMPARE(CDlgLogPlayer::Of(device), player);
        QVERIFY(!CDlgLogPlayer::Of(*m_site->Device(1)));
        QCOMPARE(player->windowTitle(), QStringLiteral("Log Player - EVC 1 - ") + LoadUiText(TXT_APP_NAME));
        QVERIFY(device.IsReplayed());
        // Into the second half, where the log has the pressure sensor error.
        player->Button(CDlgLogPlayer::BUTTON_PAUSE)->click();
        // The player is paused so only these steps move the position; the count of fast steps is
        // chosen to pass second 30, the first row with the pressure sensor bit.
        for (int step = 0; step < kSeconds / 2 / CDlgLogPlayer::kFastStep + 1; ++step) {
            player->Button(CDlgLogPlayer::BUTTON_FF)->click();
            player->Advance();
        }
        // Pausing again holds the position in the second half for the checks below.
        player->Button(CDlgLogPlayer::BUTTON_PAUSE)->click();
        QVERIFY(device.ErrorBits()->TestBit(kPressureSensorBit));
        const QString pressureSensor = QStringLiteral("EVC 1: ") + BitText("ERR_PRESSURE_SENSOR") + QStringLiteral(" (pink)");
        QTRY_COMPARE_WITH_TIMEOUT(Shown(errors), (QStringList{pressureSensor}), 2500);
        // The live samples do not overwrite the log's bits, the other device stays white.
        QTest::qWait(1500);
        // Live samples have had time to arrive during the wait, yet the grid still shows the
        // logged bit.
        QCOMPARE(Shown(errors), (QStringList{pressureSensor}));
        status->Refresh();
        // After a refresh the status grid's first row is marked as replayed too.
        QVERIFY(Shown(status).first().endsWith(QStringLiteral(" (pink)")));
        // The device cell of a replayed row gets a fixed background colour.
        QCOMPARE(errors->item(0, CGridBits::COLUMN_DEVICE)->background().color(), QColor(253, 128, 128));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("errors-replayed"));
        // With the other device selected the grid shows no errors; with no selection the replayed
        // device's row is back.
        frame->SelectDevice(m_site->Device(1));
        QCOMPARE(Shown(errors), QStringList{QStringLiteral(": keine Fehler")});
        frame->SelectDevice(nullptr);
        QCOMPARE(Shown(errors), QStringList{pressureSensor});

        // A second player while one is open: nothing.
        QVERIFY(!CDlgLogPlayer::OpenFile(*m_site->Device(1), WriteLog(*m_site->Device(1)), frame));
        // The refused second OpenFile leaves the first player as the instance.
        QCOMPARE(CDlgLogPlayer::Instance(), player);

        player->close();
        // Closing only schedules deletion, so posted deletes are flushed before checking that the
        // player and the replay are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!CDlgLogPlayer::Instance());
        QVERIFY(!device.IsReplayed());
        // Once replay ends the live bits show again, and they hold no error.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(errors), QStringList{QStringLiteral(": keine Fehler")}, 2500);
    }

    void buttonsMoveThePositionWithinTheSpan()
    {
        CDevice& device = *m_site->Device(0);
        CDlgLogPlayer* player = CDlgLogPlayer::OpenFile(device, WriteLog(device), nullptr);
        QVERIFY(player);
        // A reference to the player's data, so the checks below see each position change.
        const CLogData& data = player->Data();
        QCOMPARE(data.Span(), kSeconds);
        QCOMPARE(data.Position(), data.First());
        QCOMPARE(player->Mode(), int(CDlgLogPlayer::MODE_PLAYING));
        // Progress runs from 0 to span - 1, one unit per second of log.
        QCOMPARE(player->Progress()->maximum(), kSeconds - 1);
        const QDateTime first = QDateTime::fromSecsSinceEpoch(data.First());
        // Before any step the position text is the first time stamp in the system locale's short
        // format.
        QCOMPARE(player->PositionText(), QLocale::system().toString(first, QLocale::ShortFormat));

        // While playing, each Advance moves one second and the progress bar follows.
        player->Advance();
        QCOMPARE(data.Position(), data.First() + 1);
        QCOMPARE(player->Progress()->value(), 1);
        // FR near the start stops at the first second.
        player->Button(CDlgLogPlayer::BUTTON_FR)->click();
        QCOMPARE(player->Mode(), int(CDlgLogPlayer::MODE_FAST_BACKWARD));
        // The fast step back from First + 1 is clamped to First instead of going before the log.
        player->Advance();
        QCOMPARE(data.Position(), data.First());
        // FF near the end stops at the last second.
        player->Button(CDlgLogPlayer::BUTTON_FF)->click();
        // More advances than fast steps fit in the span, so the position must end clamped at Last.
        for (int step = 0; step < kSeconds / CDlgLogPlayer::kFastStep + 2; ++step)
            player->Advance();
        QCOMPARE(data.Position(), data.Last());
        QCOMPARE(player->Progress()->value(), kSeconds - 1);
        player->Button(CDlgLogPlayer::BUTTON_PAUSE)->click();
        // While paused, Advance leaves the position unchanged.
        player->Advance();
        QCOMPARE(data.Position(), data.Last());
        QCOMPARE(player->Mode(), int(CDlgLogPlayer::MODE_PAUSED));
        // REW jumps to First and resets the step to 1; every logged value is 0 there, so the
        // strip's flow item reads "0.00 ".
        player->Button(CDlgLogPlayer::BUTTON_REW)->click();
        QCOMPARE(data.Position(), data.First());
        QCOMPARE(player->Step(), 1);
        // The device's status strip shows the log's flow at the play position.
        QCOMPARE(CWidGetDeviceStatus::ItemsOf(&device).at(1).text, QStringLiteral("0.00 "));
        // The timer plays on by itself.
        QTRY_COMPARE_WITH_TIMEOUT(data.Position(), data.First() + 1, 2500);
    }

    void aFileThatDoesNotLoadIsReportedAndLeavesNoPlayer()
    {
        CScriptedPrompt prompt;
        const QString path = TestEnv::NewFolder(QStringLiteral("bad")) + QStringLiteral("/bad.log.csv");
        // The macro line has no Pressure column, and the only data row is empty.
        QVERIFY(TestEnv::WriteFile(path, "OrbiskDEVICE Log File V1 Count=10\n\n\nTime;Temp\n;\n"));
        // Loading fails, so no player is created and the device is not put into replay.
        QVERIFY(!CDlgLogPlayer::OpenFile(*m_site->Device(0), path, nullptr));
        QVERIFY(!CDlgLogPlayer::Instance());
        QVERIFY(!m_site->Device(0)->IsReplayed());
        QCOMPARE(prompt.messages.size(), 1);
        // The single message names the missing macro.
        QVERIFY2(prompt.messages.first().contains(QStringLiteral("Macro Pressure missing\n")),
                 qPrintable(prompt.messages.first()));
    }

    void thePlayerLetsGoOfADeviceThatIsDeleted()
    {
        CDevice& device = *m_site->Device(0);
        // A QPointer becomes null once the player is deleted, which lets the test observe the
        // deferred deletion.
        QPointer<CDlgLogPlayer> player = CDlgLogPlayer::OpenFile(device, WriteLog(device), nullptr);
        QVERIFY(player);
        // The delete query makes the player drop its device at once; the player itself is deleted
        // only when posted deletes run.
        CNotifier::Instance().Broadcast(eNotification::QueryDeleteDevice, &device);
        QVERIFY(!player->Device());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!player);
        QVERIFY(!device.IsReplayed());
    }
};

// The moc include below is needed because this Q_OBJECT class is declared in a .cpp file.
KALMEDA_QTEST_MAIN(DlgLogPlayerTest)
#include "DlgLogPlayerTest.moc"
