/*
 * Tests the logs screen end to end against a Modbus simulator that serves two devices: reading
 * device archives with a progress box, behaviour when a device stops answering or is deleted
 * mid-read, CSV and PDF export, history filters and deletion, and saving and restoring screen
 * state. initTestCase installs the catalog and starts the simulator once. init then opens a fresh
 * two-device site with an emptied history, and cleanup closes it and clears simulator faults. Each
 * test opens a frame on device 0, picks a log type through the panel and waits on the grid's
 * IsReading flag. In the grid, visible rows, box text and note text are the observable results.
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
#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/XmlFile.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/Site.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/MatrixCatalog.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/WindowLists.h"
#include "views/GridLogs.h"
#include "views/ListLogs.h"
#include "views/ScreenLogs.h"
#include "views/ValueListCatalog.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {
// Rows of the archive entries in the panel.
constexpr int kEventArchive = CListLogs::kFirstArchive + 0;
// Panel rows are counted from CListLogs::kFirstArchive: the event archive is the first archive row
// and the interval archive the fourth.
constexpr int kIntervalArchive = CListLogs::kFirstArchive + 3;

// Texts of the grid's visible rows in one column.
QStringList VisibleCells(const QTableWidget* table, int column)
{
    // Rows hidden by the screen's filters are skipped, so the result shows what the filters leave.
    // Every visible row must have an item in the column.
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowHidden(row))
            cells.append(table->item(row, column)->text());
    }
    return cells;
}
} // namespace

// The members are shared by all tests, while the site and history are rebuilt in init for each
// test, so no test sees devices, history lines or fault settings left by another.
class ScreenLogsTest : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase by WindowTest::InstallCatalog. Its archive count sizes the
    // panel.
    CMatrixCatalog m_catalog;
    sSettings m_settings;
    ModbusTest::CSimulatorRun m_simulator;
    // Holds the simulator files, the history file and every export, and is removed with the test
    // object.
    QTemporaryDir m_folder;
    // Recreated in init so each test starts from a deleted history file.
    std::unique_ptr<CDeviceHistory> m_history;
    std::unique_ptr<CSite> m_site;
    QTimer m_tick; // the application timer's device part

    // Opens a frame on the site's first device at the given screen. The fixed size keeps
    // screenshots the same size.
    CMainFrame* OpenWindow(int screen)
    {
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, screen);
        frame->resize(1200, 700);
        return frame;
    }

    // The cast relies on SCREEN_LOGS being a CScreenLogs in every form.
    static CScreenLogs* LogsScreen(CMainFrame* frame) { return static_cast<CScreenLogs*>(frame->Form()->Screen(SCREEN_LOGS)); }

    // Chooses a log type in the panel as a click does and waits until an archive is read.
    static bool Choose(CScreenLogs* screen, int logType)
    {
        // Setting the current row starts the read at once, as the first test checks. Choose
        // returns false if the read is still running after 60 s.
        screen->Panel()->setCurrentRow(logType);
        return QTest::qWaitFor([screen] { return !screen->Grid()->IsReading(); }, 60000);
    }

private slots:
    void initTestCase()
    {
        // The simulator is started with two configurations, and init opens two devices, giving
        // Device(0) and Device(1). The first configuration adds an archive CRC fault option, which
        // the first test expects to show as "falsch" rows.
        QVERIFY(WindowTest::InstallCatalog(m_catalog, m_settings));
        QString error;
        QVERIFY2(WindowTest::StartSimulator(m_simulator,
                                            {QStringLiteral("tcp=0,addr=1,fault=archivecrc@20%"),
                                             QStringLiteral("tcp=0,addr=1")},
                                            m_folder.path(), &error),
                 qPrintable(error));
    }

    void init()
    {
        // The same folder serves both paths. The lambda's user name "Prüfer" is what the
        // Modbus-messages test later filters on.
        m_history = std::make_unique<CDeviceHistory>(m_folder.path(), m_folder.path(), [] { return QStringLiteral("Prüfer"); });
        m_history->Delete();
        sSiteEnvironment environment = WindowTest::SiteEnvironment(m_catalog);
        environment.history = m_history.get();
        // Two devices are opened with the site name "Demo", and m_tick is handed over so CloseSite
        // can stop it again.
        m_site = WindowTest::OpenSite(environment, m_simulator, 2, m_tick, QStringLiteral("Demo"));
        QVERIFY(m_site);
    }

    void cleanup()
    {
        WindowTest::CloseSite(m_site, m_tick);
        // Clears any fault set by a test, e.g. the "fault noanswer 2" of the second test, so the
        // next test's site answers normally.
        QVERIFY(m_simulator.Command(QStringLiteral("nofault noanswer")).startsWith(QStringLiteral("ok")));
    }

    void anArchiveIsReadWithProgressAndShowsFalschForCorruptedRecords()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        // The panel holds two fixed entries plus one per catalog archive.
        QCOMPARE(screen->Panel()->count(), 2 + m_catalog.Archives().Count());
        QCOMPARE(screen->Panel()->item(kEventArchive)->text(), QStringLiteral("Ereignisarchiv"));

        screen->Panel()->setCurrentRow(kEventArchive);
        // The read has started before any event runs. The export button stays hidden until rows
        // exist.
        QVERIFY(screen->Grid()->IsReading());
        QVERIFY2(screen->Grid()->BoxText().startsWith(QStringLiteral("Lese Daten...")), qPrintable(screen->Grid()->BoxText()));
        QVERIFY(screen->RightPanel()->IconButton(CScreenLogs::BUTTON_EXPORT)->isHidden());
        // The window stays responsive: its events run while the device answers.
        QVERIFY(QTest::qWaitFor([screen] { return !screen->Grid()->IsReading(); }, 60000));
        QCOMPARE(screen->Grid()->BoxText(), QString());
        QVERIFY(screen->Grid()->DataRowCount() > 10);
        QVERIFY(!screen->RightPanel()->IconButton(CScreenLogs::BUTTON_EXPORT)->isHidden());
        QCOMPARE(screen->RightPanel()->IconButton(CScreenLogs::BUTTON_EXPORT)->toolTip(), QStringLiteral("Export"));
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("Ereignisarchiv"));
        const QTableWidget* table = screen->Grid()->Table();
        // The last column holds the record check. With the fault option, both "falsch" and "ok"
        // rows must appear.
        const QStringList crc = VisibleCells(table, table->columnCount() - 1);
        QVERIFY(crc.contains(QStringLiteral("falsch")));
        QVERIFY(crc.contains(QStringLiteral("ok")));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("logs-event-archive"));

        // Another language renames the panel and the column headings without reading again.
        CLanguage::Instance().Set(LANG_ENGLISH);
        // The broadcast is what relabels the panel and the headers. IsReading staying false shows
        // that no new read was started.
        CNotifier::Instance().Broadcast(eNotification::LanguageChanged);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Order no."));
        QCOMPARE(screen->Panel()->item(kEventArchive)->text(), QStringLiteral("Event archive"));
        QVERIFY(!screen->Grid()->IsReading());
        // German is restored so the German texts expected by the later tests still match.
        CLanguage::Instance().Set(LANG_GERMAN);
        CNotifier::Instance().Broadcast(eNotification::LanguageChanged);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Ordnungsnr."));
    }

    void aDeviceThatStopsAnsweringLeavesAMessageAndAUsableScreen()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        // Reads from the second simulated device, which the fault below will silence.
        frame->SelectDevice(m_site->Device(1));
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        screen->Panel()->setCurrentRow(kIntervalArchive);
        // Waits for a two-digit percentage (10 % to 99 %) so the device stops answering partway
        // through the read, not before or after it.
        QVERIFY(QTest::qWaitFor([screen] { return screen->Grid()->BoxText().contains(QRegularExpression(QStringLiteral("[1-9][0-9] %"))); }, 30000));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("logs-reading"));
        // The note checked next names "EVC 2", so this command silences the second device.
        QVERIFY(m_simulator.Command(QStringLiteral("fault noanswer 2")).startsWith(QStringLiteral("ok")));
        QVERIFY(QTest::qWaitFor([screen] { return !screen->Grid()->IsReading(); }, 30000));
        QVERIFY2(screen->Grid()->NoteText().contains(QStringLiteral("EVC 2 antwortet nicht mehr")), qPrintable(screen->Grid()->NoteText()));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("logs-stopped-answering"));
        // Rows read before the device stopped answering stay in the grid.
        QVERIFY(screen->Grid()->DataRowCount() > 0);
        // Another log still works.
        screen->Panel()->setCurrentRow(CListLogs::kHistory);
        QCOMPARE(screen->Grid()->Table()->columnCount(), 4);
        QCOMPARE(screen->Grid()->NoteText(), QString());
        QVERIFY(screen->Filter(0)->isVisible());
    }

    void aHiddenScreenAsksForRefreshInsteadOfReading()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        QVERIFY(Choose(screen, kEventArchive));
        // A device change while another screen is shown must not start a read. The grid is emptied
        // and asks for a refresh instead.
        frame->Form()->SelectScreen(SCREEN_VALUES);
        frame->SelectDevice(m_site->Device(1));
        QVERIFY(!screen->Grid()->IsReading());
        QCOMPARE(screen->Grid()->BoxText(), QStringLiteral("Klicken Sie auf aktualisieren"));
        QCOMPARE(screen->Grid()->DataRowCount(), 0);
        frame->Form()->SelectScreen(SCREEN_LOGS);
        QVERIFY(!screen->Grid()->IsReading());
        // The refresh reads from the device chosen while the screen was hidden.
        screen->RightPanel()->IconButton(CScreenLogs::BUTTON_REFRESH)->click();
        QVERIFY(screen->Grid()->IsReading());
        QCOMPARE(screen->Device(), m_site->Device(1));
        QVERIFY(QTest::qWaitFor([screen] { return !screen->Grid()->IsReading(); }, 60000));
        QVERIFY(screen->Grid()->DataRowCount() > 0);
    }

    void aDeletedDeviceEndsTheReadAndIsNotKept()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        frame->SelectDevice(m_site->Device(1));
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        screen->Panel()->setCurrentRow(kIntervalArchive);
        QVERIFY(screen->Grid()->IsReading());
        QCOMPARE(screen->Grid()->ReadDevice(), m_site->Device(1));
        CDevice* deleted = m_site->Device(1);
        // Deleting while the read is running makes the window fall back to Device(0). The grid
        // must no longer hold the deleted device as its read device.
        m_site->DeleteDevice(*deleted);
        // The window shows the remaining device now, and so does the screen.
        QCOMPARE(screen->Device(), m_site->Device(0));
        QVERIFY(screen->Grid()->ReadDevice() != deleted);
        // Answers of the deleted device still under way find nothing to do.
        QVERIFY(QTest::qWaitFor([screen] { return !screen->Grid()->IsReading(); }, 60000));
        QCOMPARE(screen->Device(), m_site->Device(0));
        QVERIFY(screen->Grid()->DataRowCount() > 0);
    }

    void exportsWriteCsvAndAMultiPagePdfAndAskWhileTheFileCannotBeWritten()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        QVERIFY(Choose(screen, kIntervalArchive));
        // The simulator's interval archive yields 744 records.
        QCOMPARE(screen->Grid()->DataRowCount(), 744);
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("logs-interval-archive"));

        const QString csvPath = m_folder.filePath(QStringLiteral("interval.csv"));
        QVERIFY(screen->ExportTo(csvPath));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // There is one heading line, 744 records, and an empty piece after the final newline.
        QCOMPARE(lines.size(), 1 + 744 + 1);
        QVERIFY(lines[0].startsWith("OrderNumber;TimeStamp;TimeStampUnix;VolumeBaseValue;"));
        // The oldest record first: the last row of the grid.
        const QTableWidget* table = screen->Grid()->Table();
        // The grid lists the newest record first, so the grid's last row (index 743) is the first
        // CSV record.
        QVERIFY(lines[1].startsWith(table->item(743, 0)->text().toUtf8() + ';'));

        const QString pdfPath = m_folder.filePath(QStringLiteral("interval.pdf"));
        QVERIFY(screen->ExportTo(pdfPath));
        QFile pdf(pdfPath);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray content = pdf.readAll();
        QVERIFY(content.startsWith("%PDF-"));
        // 40 lines of 4 mm fit between 35 mm and 195 mm: 744 records and the headings need 19 pages.
        const qsizetype pages = content.count("/Type /Page\n") + content.count("/Type /Page ") + content.count("/Type /Page>");
        QCOMPARE(pages, qsizetype(19));
        // 842 × 595 points is A4 in landscape.
        QVERIFY2(content.contains("/MediaBox [0 0 842.000000 595.000000]"), "A4 landscape");

        // A file that cannot be created: Retry/Cancel until the user gives up; nothing written.
        CScriptedPrompt prompt;
        // After Retry the write is tried again and fails again, giving a second message. Cancel
        // then ends the export with false.
        prompt.answers = {eMsgAnswer::Retry, eMsgAnswer::Cancel};
        // The subfolder "missing" does not exist, so the file cannot be created and is not created
        // by the export.
        const QString blocked = m_folder.filePath(QStringLiteral("missing/archive.pdf"));
        QVERIFY(!screen->ExportTo(blocked));
        QCOMPARE(prompt.messages.size(), 2);
        QVERIFY(prompt.messages[0].contains(blocked));
        QVERIFY(!QFile::exists(blocked));
    }

    void historyFiltersHideOtherDevicesAndDeletingAsksFirst()
    {
        m_history->Append(QStringLiteral("EVC 1"), QStringLiteral("Qm geändert"));
        m_history->Append(QStringLiteral("EVC 2"), QStringLiteral("Temp geändert"));
        m_history->Append(QStringLiteral("EVC 1"), QStringLiteral("Druck geändert"));
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        screen->Panel()->setCurrentRow(CListLogs::kHistory);
        const QTableWidget* table = screen->Grid()->Table();
        // All three lines are shown at first. Column 1 holds the device name and column 3 the
        // text.
        QCOMPARE(VisibleCells(table, 1).size(), 3);
        // Matching ignores case and surrounding spaces: "  evc 1 " keeps both "EVC 1" rows.
        screen->Filter(0)->setText(QStringLiteral("  evc 1 "));
        QCOMPARE(VisibleCells(table, 1), (QStringList{QStringLiteral("EVC 1"), QStringLiteral("EVC 1")}));
        // Filters combine: filter 0 on column 1 and filter 2 on column 3 together leave one row.
        screen->Filter(2)->setText(QStringLiteral("DRUCK"));
        QCOMPARE(VisibleCells(table, 3), QStringList{QStringLiteral("Druck geändert")});
        screen->Filter(0)->clear();
        screen->Filter(2)->clear();
        QCOMPARE(VisibleCells(table, 1).size(), 3);
        // For the history the export button offers only PDF, unlike the archive's "Export".
        QCOMPARE(screen->RightPanel()->IconButton(CScreenLogs::BUTTON_EXPORT)->toolTip(), QStringLiteral("Als .pdf exportieren"));

        // The history PDF holds the visible rows.
        screen->Filter(0)->setText(QStringLiteral("EVC 2"));
        // Report is built only from the rows the filter leaves visible, here the single "EVC 2"
        // line.
        QCOMPARE(screen->Grid()->Report(QStringLiteral("t")).rows.size(), 1);
        QVERIFY(screen->ExportTo(m_folder.filePath(QStringLiteral("history.pdf"))));
        // A CSV export of the history is refused.
        QVERIFY(!screen->ExportTo(m_folder.filePath(QStringLiteral("history.csv"))));

        CScriptedPrompt prompt;
        // Answering No keeps the history file. A second click answered with Yes deletes it and
        // empties the grid.
        prompt.answers = {eMsgAnswer::No};
        screen->RightPanel()->IconButton(CScreenLogs::BUTTON_DELETE_HISTORY)->click();
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY(QFile::exists(m_history->FilePath()));
        prompt.answers = {eMsgAnswer::Yes};
        screen->RightPanel()->IconButton(CScreenLogs::BUTTON_DELETE_HISTORY)->click();
        QVERIFY(!QFile::exists(m_history->FilePath()));
        QCOMPARE(table->rowCount(), 0);
    }

    void modbusMessagesShowTheFiguresAndTheStateIsKept()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LOGS);
        CScreenLogs* screen = LogsScreen(frame);
        frame->show();
        screen->Panel()->setCurrentRow(CListLogs::kModbusMessages);
        // The Modbus message view hides filter 0 and the refresh and export buttons. It shows
        // per-device request figures and three columns.
        QVERIFY(!screen->Filter(0)->isVisible());
        QVERIFY(screen->RightPanel()->IconButton(CScreenLogs::BUTTON_REFRESH)->isHidden());
        QVERIFY(screen->RightPanel()->IconButton(CScreenLogs::BUTTON_EXPORT)->isHidden());
        const QString figures = screen->Grid()->StatisticsText();
        QVERIFY2(figures.contains(QStringLiteral("EVC 1: requests ")) && figures.contains(QStringLiteral("EVC 2: requests ")), qPrintable(figures));
        QCOMPARE(screen->Grid()->Table()->columnCount(), 3);

        screen->Filter(1)->setText(QStringLiteral("Prüfer"));
        const XmlDoc doc = NewXmlDoc("screen");
        xmlNodePtr element = xmlDocGetRootElement(doc.get());
        // The state is written as child values of the root: the log type (here "1") and each
        // filter text under "filter_<index>".
        screen->SaveState(element);
        QCOMPARE(XmlValue(element, "logtype").value_or(QString()), QStringLiteral("1"));
        QCOMPARE(XmlValue(element, "filter_1").value_or(QString()), QStringLiteral("Prüfer"));

        // The restore target is a frame opened on another screen, so the log type must come from
        // the state alone.
        CMainFrame* restoredFrame = OpenWindow(SCREEN_SITE);
        CScreenLogs* restored = LogsScreen(restoredFrame);
        restored->RestoreState(element);
        QCOMPARE(restored->Filter(1)->text(), QStringLiteral("Prüfer"));
        QCOMPARE(restored->LogType(), CListLogs::kModbusMessages);
        // An archive type is not chosen again: it would read from the device.
        SetXmlAttribute(element, "logtype", QStringLiteral("4"));
        xmlNodePtr child = XmlChild(element, "logtype");
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        restored->RestoreState(element);
        QCOMPARE(restored->LogType(), CListLogs::kModbusMessages);
    }
};

// Builds the test executable's main function for this class.
KALMEDA_QTEST_MAIN(ScreenLogsTest)
#include "ScreenLogsTest.moc"
