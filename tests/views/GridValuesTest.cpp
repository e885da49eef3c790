/*
 * Drives a CGridValues widget in a real window against two devices run by an external simulator
 * process, and checks what a user sees and does: live value texts, a row per device, editing that
 * depends on the login level, tooltips, column widths, the scroll position across list changes,
 * and CSV recording with its questions. initTestCase loads the matrix catalogue, sets the folders
 * and starts the simulator once for all tests. init builds a fresh site with EVC 1 and EVC 2,
 * ticks it every 100 ms, shows the grid and waits until both devices are identified. cleanup tears
 * these down in the reverse order. Tests change m_level and m_settings directly, and broadcast
 * LoginChanged or SettingsChanged where the grid must follow at once.
 */
#include "QtScreenshot.h"
#include "QtTestMain.h"
#include "ScriptedPrompt.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "recording/DlgAufzeichnen.h"
#include "ui/WindowLists.h"
#include "views/GridValues.h"
#include "views/ValueFilter.h"
#include "views/ValueListCatalog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace {
// Builds settings for a TCP connection on the loopback address, so the two devices differ only in
// the port the simulator reports for each.
sDeviceSettings TcpSettings(int port)
{
    sDeviceSettings settings;
    settings.isTcp = true;
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    return settings;
}

// Fills and confirms the recording dialog as soon as it is open.
void AnswerRecordingDialog(const QString& path, const QString& interval)
{
    // The zero timer can only fire from an event loop, which runs while StartRecording shows the
    // dialog, so this must be called before StartRecording. It then fills the widgets named file
    // and interval in each visible recording dialog and presses Ok.
    QTimer::singleShot(0, [path, interval] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CDlgAufzeichnen*>(widget);
            // Hidden dialogs are skipped, so a dialog not yet shown or already closed is left
            // alone.
            if (!dialog || !dialog->isVisible())
                continue;
            dialog->findChild<QLineEdit*>(QStringLiteral("file"))->setText(path);
            dialog->findChild<QLineEdit*>(QStringLiteral("interval"))->setText(interval);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
}
} // namespace

// The value grid on a window of its own, against two devices of the simulator: EVC 1 with the
// calibration switch and code word open and counter factor 0.01, EVC 2 plain.
class GridValuesTest : public QObject
{
    Q_OBJECT

private:
    // Matrix definitions loaded once in initTestCase; both the macro lookups and each site use
    // them.
    CMatrixCatalog m_catalog;
    // The simulator process with two devices, started once for all tests; init asks it for each
    // device's TCP port by index.
    ModbusTest::CSimulatorRun m_simulator;
    // Holds the user data, the simulator's files and the recording CSVs; QTemporaryDir removes it
    // with the test object.
    QTemporaryDir m_folder;
    sSettings m_settings;
    // Read through the site environment's lambda at each query, so changing it takes effect
    // without rebuilding the site; init sets it back to monitor.
    int m_level = LEVEL_MONITOR;
    std::unique_ptr<CDeviceHistory> m_history;
    std::unique_ptr<CSite> m_site;
    // Calls CSite::Tick every 100 ms while the QTRY macros spin the event loop.
    QTimer m_siteTick;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through Qt parenting and destroyed with it in cleanup.
    CGridValues* m_grid = nullptr;
    // Owns every list made by MakeList, so the pointers passed to SetList stay valid until cleanup
    // clears them after the window is gone.
    std::vector<std::unique_ptr<sValueList>> m_lists;

    CDevice* Device(int index) const { return m_site->Device(index); }
    CDeviceValue* Value(const char* macro) { return m_catalog.FindHead(QString::fromLatin1(macro)); }

    // Builds a list whose entries all share one device key, and derives the list kind from it:
    // PARTICULAR_DEVICE gives site-specific, ALL_DEVICES gives all devices, any other key gives
    // selected device. Each macro is looked up with FindHead. For example, Qm and ModbusTimeout
    // with ALL_DEVICES give two entries with no device pointer and the kind KIND_ALL_DEVICES.
    const sValueList* MakeList(const QString& title, const QStringList& macros, sValueListEntry::eDeviceKey key = sValueListEntry::SELECTED_DEVICE,
                               CDevice* device = nullptr)
    {
        auto list = std::make_unique<sValueList>();
        list->title = title;
        list->kind = key == sValueListEntry::PARTICULAR_DEVICE ? KIND_SITE_SPECIFIC
                   : key == sValueListEntry::ALL_DEVICES       ? KIND_ALL_DEVICES
                                                               : KIND_SELECTED_DEVICE;
        for (const QString& macro : macros)
            list->entries.push_back({key, device, m_catalog.FindHead(macro)});
        m_lists.push_back(std::move(list));
        return m_lists.back().get();
    }

    // The open cell editor (closed ones may still wait for their deletion).
    template <typename T>
    T* Editor() const
    {
        // Item editors are children of the viewport. The first visible one of type T is returned,
        // and nullptr when none is open, for example after an edit call on a read-only cell.
        for (T* editor : m_grid->viewport()->findChildren<T*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    // Display text of a model cell, which the tests compare with formatted strings such as 1300,00
    // with its decimal comma.
    QString Cell(int row, int column) const { return m_grid->model()->index(row, column).data().toString(); }

    // Reads all entries of the device history and keeps only their message texts, in the order
    // Read returns them.
    QStringList HistoryMessages() const
    {
        std::vector<sDeviceHistEntry> entries;
        m_history->Read(entries);
        QStringList messages;
        for (const sDeviceHistEntry& entry : entries)
            messages.append(entry.msg);
        return messages;
    }

    // Types a text into a value cell and ends the edit with Return, as a user does.
    void TypeIntoCell(int row, const QString& text)
    {
        const QModelIndex index = m_grid->model()->index(row, CGridValues::COLUMN_VALUE);
        // Making the index current and then calling edit opens the editor on that very cell; if no
        // line edit opens, QVERIFY fails and the helper returns.
        m_grid->setCurrentIndex(index);
        m_grid->edit(index);
        auto* editor = Editor<QLineEdit>();
        QVERIFY(editor);
        editor->setText(text);
        // Return commits the text to the model as a user would; the callers then wait for the cell
        // to show the device's answer.
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Reads a recording as Latin-1 and splits it at CRLF. The empty piece after the final line end
    // is dropped, so three lines that each end in CRLF give three items, not four. A file that
    // cannot be opened gives an empty list.
    QStringList FileLines(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    // The folders must be set before the catalogue loads from the binary directory. The value-list
    // environment and the history must exist before init builds any site. The simulator gets one
    // spec string per device, and init later asks it for each device's port by index.
    void initTestCase()
    {
        QVERIFY(CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        CFolders::Instance().SetUserDataFolder(m_folder.path());
        QVERIFY(m_catalog.LoadAll(QStringLiteral(KALMEDA_BINARY_DIR "/share/kalmeda/dmx"), CFolders::Instance().AppDataFolder()));
        CWindowLists::Instance().Install();
        CValueListCatalog::Instance().SetEnvironment({&m_catalog, QString(), QString(), &m_settings});
        // The history file lives in the app data folder and is shared by every site that init
        // builds; init deletes the file before each test.
        m_history = std::make_unique<CDeviceHistory>(CFolders::Instance().AppDataFolder(), QString(),
                                                     [] { return QStringLiteral("Anna"); });

        QString error;
        QVERIFY2(m_simulator.Start(QStringLiteral(KALMEDA_BINARY_DIR "/bin/varlix-sim"),
                                   {QStringLiteral("tcp=0,addr=1,calib=open,codeword=open,factor=0.01,visibility=30"),
                                    QStringLiteral("tcp=0,addr=1,visibility=30")},
                                   m_folder.path(), {}, &error),
                 qPrintable(error));
    }

    // Runs before each test. It resets the level and settings, deletes the history file so each
    // test counts only its own entries, and builds a non-persistent site with EVC 1 and EVC 2 on
    // the simulator's ports. The grid fills a 900 by 400 window registered as a main window. The
    // test starts only after both devices have finished their first identification, waiting at
    // most 10 s.
    void init()
    {
        m_level = LEVEL_MONITOR;
        m_settings = sSettings();
        QFile::remove(m_history->FilePath());
        sSiteEnvironment environment;
        environment.catalog = &m_catalog;
        environment.matrixFolder = CFolders::Instance().MatrixFolder();
        environment.appDataFolder = CFolders::Instance().AppDataFolder();
        environment.persistent = false;
        environment.loginLevel = [this] { return m_level; };
        environment.history = m_history.get();
        m_site = std::make_unique<CSite>(environment);
        m_site->SetName(QStringLiteral("Demo"));
        for (int device = 1; device <= 2; ++device)
            m_site->AddDevice(TcpSettings(m_simulator.TcpPort(device)), QStringLiteral("EVC %1").arg(device), 0x1E, 0, 0, false);
        // The timer outlives each site, so this connection is undone by disconnect in cleanup;
        // otherwise each test would add another call into a destroyed site.
        connect(&m_siteTick, &QTimer::timeout, this, [this] { m_site->Tick(); });
        m_siteTick.start(100);

        m_window = std::make_unique<QWidget>();
        m_grid = new CGridValues(m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(m_grid);
        m_window->resize(900, 400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        CWindowLists::Instance().Add(CWindowLists::MAIN_WINDOWS, m_window.get());
        QTRY_VERIFY_WITH_TIMEOUT(Device(0)->Monitor()->FirstIdentificationDone() && Device(1)->Monitor()->FirstIdentificationDone(), 10000);
    }

    void cleanup()
    {
        // Order matters: the window and with it the grid go first, then the tick that calls into
        // the site, then the site, and last the lists the grid was given.
        CWindowLists::Instance().Remove(CWindowLists::MAIN_WINDOWS, m_window.get());
        m_window.reset(); // the grid lets its devices go before they do
        m_siteTick.stop();
        m_siteTick.disconnect();
        m_site.reset();
        m_lists.clear();
    }

    // A selected-device list on EVC 1 gives one row per macro, a title made of device name and
    // list title, one TitleChanged and a hidden device column; the values arrive from the
    // simulator within 5 s.
    void liveValuesAppearForTheShownDevice()
    {
        const sValueList* list = MakeList(QStringLiteral("Flow"), {"Qm", "VbPreset", "ModbusTimeout"});
        QSignalSpy titles(m_grid, &CGridValues::TitleChanged);
        m_grid->SetList(Device(0), list);
        QCOMPARE(m_grid->RowCount(), 3);
        QCOMPARE(m_grid->Title(), QStringLiteral("EVC 1: Flow"));
        QCOMPARE(titles.size(), 1);
        QVERIFY(m_grid->isColumnHidden(CGridValues::COLUMN_DEVICE));
        QCOMPARE(Cell(0, CGridValues::COLUMN_COORDINATE), QStringLiteral("B-2"));
        QCOMPARE(Cell(0, CGridValues::COLUMN_TEXT), QStringLiteral("Qm"));
        // The simulator's flow moves; its text has the format's two decimals and a variable unit.
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^-?\\d+,\\d\\d$")).match(Cell(0, CGridValues::COLUMN_VALUE)).hasMatch(), 5000);
        QCOMPARE(Cell(0, CGridValues::COLUMN_UNIT), QStringLiteral("m3/h"));
        // VbPreset is awaited as a non-negative number with two decimals.
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^\\d+,\\d\\d$")).match(Cell(1, CGridValues::COLUMN_VALUE)).hasMatch(), 5000);
        QCOMPARE(Cell(2, CGridValues::COLUMN_UNIT), QStringLiteral("ms"));
        TestEnvQt::SaveScreenshot(m_window.get(), QStringLiteral("grid-values"));
    }

    // An all-devices list repeats each macro for every device: two macros on two devices give four
    // rows, ordered value by value, with the device column shown and the list title alone as the
    // title.
    void allDevicesListShowsARowPerDeviceAndTheirNames()
    {
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Everyone"), {"Qm", "ModbusTimeout"}, sValueListEntry::ALL_DEVICES));
        QCOMPARE(m_grid->RowCount(), 4);
        QVERIFY(m_grid->ShowsSeveralDevices());
        QCOMPARE(m_grid->Title(), QStringLiteral("Everyone"));
        QVERIFY(!m_grid->isColumnHidden(CGridValues::COLUMN_DEVICE));
        // Column 0 holds the device names, alternating EVC 1 and EVC 2 for each macro.
        const QStringList names{Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(3, 0)};
        QCOMPARE(names, (QStringList{"EVC 1", "EVC 2", "EVC 1", "EVC 2"}));
    }

    // At configurator level the three parameter cells are editable. Two typed texts and one menu
    // choice are written to EVC 1, and each successful write adds one history entry.
    void configuratorWritesThroughTheCellIntoDeviceAndHistory()
    {
        m_level = LEVEL_CONFIGURATOR;
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Settings"), {"ModbusTimeout", "VbPreset", "DeviceLanguage"}));
        QTRY_VERIFY_WITH_TIMEOUT(Cell(0, CGridValues::COLUMN_VALUE) != QStringLiteral("???")
                                     && Cell(1, CGridValues::COLUMN_VALUE) != QStringLiteral("???"), 5000);
        const QString oldTimeout = Cell(0, CGridValues::COLUMN_VALUE);
        // An editable parameter cell is white; at monitor level the same cell is red.
        QCOMPARE(m_grid->model()->index(0, CGridValues::COLUMN_VALUE).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));

        TypeIntoCell(0, QStringLiteral("17"));
        QTRY_COMPARE_WITH_TIMEOUT(Cell(0, CGridValues::COLUMN_VALUE), QStringLiteral("17"), 5000);
        TypeIntoCell(1, QStringLiteral("1300"));
        // 1300 comes back in the value's format with two decimals and a decimal comma.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(1, CGridValues::COLUMN_VALUE), QStringLiteral("1300,00"), 5000);

        // A menu value is chosen from its menu texts.
        const QModelIndex language = m_grid->model()->index(2, CGridValues::COLUMN_VALUE);
        m_grid->setCurrentIndex(language);
        m_grid->edit(language);
        auto* choice = Editor<QComboBox>();
        QVERIFY(choice);
        // The combo box lists exactly the menu texts of the value resolved for this device, so
        // index 2 selects the third menu text.
        const QStringList menu = CMatrixCatalog::Resolve(Value("DeviceLanguage"), Device(0)->Werte())->MenuTexts();
        QCOMPARE(choice->count(), menu.size());
        choice->setCurrentIndex(2);
        QTest::keyClick(choice, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(2, CGridValues::COLUMN_VALUE), menu.at(2), 5000);

        // A text that does not convert sends nothing and the cell shows the value again.
        TypeIntoCell(0, QStringLiteral("seventeen"));
        QCOMPARE(Cell(0, CGridValues::COLUMN_VALUE), QStringLiteral("17"));

        const QStringList history = HistoryMessages();
        // Three entries, because the text that did not convert wrote nothing and left no history
        // line.
        QCOMPARE(history.size(), 3);
        QVERIFY2(history.at(0).endsWith(QStringLiteral("alter Wert: %1 neuer Wert: 17").arg(oldTimeout)), qPrintable(history.at(0)));
        QVERIFY2(history.at(1).endsWith(QStringLiteral("neuer Wert: 1300,00")), qPrintable(history.at(1)));
        QVERIFY2(history.at(2).endsWith(QStringLiteral("neuer Wert: ") + menu.at(2)), qPrintable(history.at(2)));
    }

    // At monitor level a parameter cell is read-only and red, its tooltip names the level needed,
    // and edit opens no editor. After a switch to expert and LoginChanged, the cell becomes
    // editable and loses the tooltip, while the display value Qm stays read-only.
    void monitorCellsRefuseAndSaySo()
    {
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Settings"), {"ModbusTimeout", "Qm"}));
        const QModelIndex parameter = m_grid->model()->index(0, CGridValues::COLUMN_VALUE);
        QVERIFY(!(parameter.flags() & Qt::ItemIsEditable));
        QCOMPARE(parameter.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 153, 153));
        m_grid->edit(parameter);
        QCOMPARE(Editor<QLineEdit>(), nullptr);
        const QPoint inCell = m_grid->visualRect(parameter).center();
        QCOMPARE(m_grid->ToolTipAt(inCell), QStringLiteral("Nur lesen: Werte schreiben ist erst ab der Login-Stufe Konfigurator möglich."));
        // A display value is no parameter: neither coloured nor explained.
        const QModelIndex display = m_grid->model()->index(1, CGridValues::COLUMN_VALUE);
        QVERIFY(!display.data(Qt::BackgroundRole).isValid());
        QCOMPARE(m_grid->ToolTipAt(m_grid->visualRect(display).center()), QString());

        m_level = LEVEL_EXPERT;
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
        // The same index is used again; its flags are asked from the model after the broadcast.
        QVERIFY(parameter.flags() & Qt::ItemIsEditable);
        QVERIFY(!(display.flags() & Qt::ItemIsEditable));
        QCOMPARE(m_grid->ToolTipAt(inCell), QString());
    }

    void refusedWriteIsReported()
    {
        // Captures the messages shown to the user, for the checks below.
        CScriptedPrompt prompt;
        m_level = LEVEL_CONFIGURATOR;
        // Closing the calibration switch of simulator device 1 makes it refuse the write; the
        // switch is opened again at the end, since the simulator serves all later tests.
        QCOMPARE(m_simulator.Command(QStringLiteral("calib closed 1")).left(2), QStringLiteral("ok"));
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Pressure"), {"PressureMode"}));
        QTRY_VERIFY_WITH_TIMEOUT(Cell(0, CGridValues::COLUMN_VALUE) != QStringLiteral("???"), 5000);
        const QString before = Cell(0, CGridValues::COLUMN_VALUE);
        const QStringList menu = CMatrixCatalog::Resolve(Value("PressureMode"), Device(0)->Werte())->MenuTexts();
        // Picks the menu text after the current one and wraps to the first: with three texts and
        // the current one at index 2, it picks index 0.
        const QString other = menu.at((menu.indexOf(before) + 1) % menu.size());
        // setData itself succeeds; the refusal arrives later from the device as one message naming
        // EVC 1, and the cell keeps its old text.
        QVERIFY(m_grid->model()->setData(m_grid->model()->index(0, CGridValues::COLUMN_VALUE), other));
        QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, 5000);
        QVERIFY2(prompt.messages.first().contains(QStringLiteral("abgelehnt")), qPrintable(prompt.messages.first()));
        QVERIFY(prompt.messages.first().contains(QStringLiteral("EVC 1")));
        QCOMPARE(Cell(0, CGridValues::COLUMN_VALUE), before);
        QCOMPARE(m_simulator.Command(QStringLiteral("calib open 1")).left(2), QStringLiteral("ok"));
    }

    // The coordinate cell shows the value's definition only within kToolTipZone pixels of its left
    // edge, and only while the tooltips setting is on. The text is a table of labels padded to one
    // width.
    void toolTipShowsTheDefinitionNearTheCoordinate()
    {
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Net"), {"ModbusTimeout"}));
        const QRect cell = m_grid->visualRect(m_grid->model()->index(0, CGridValues::COLUMN_COORDINATE));
        // The last pixel inside the zone and the first pixel past it.
        const QPoint inZone(cell.left() + CGridValues::kToolTipZone - 1, cell.center().y());
        const QPoint beyond(cell.left() + CGridValues::kToolTipZone, cell.center().y());
        QCOMPARE(m_grid->ToolTipAt(inZone), QString()); // "Tooltips" off
        // ToolTipAt follows the setting without a broadcast.
        m_settings.tooltips = true;
        const QString tip = m_grid->ToolTipAt(inZone);
        QVERIFY2(tip.startsWith(QStringLiteral("Modbusadresse            : 903\nKoordinate               : K-4\n"
                                               "Makro                    : ModbusTimeout\nAnzahl Register          : 1\n"
                                               "Typ                      : uint16_t\n")),
                 qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("\nEinheit                  : ms\nEinheit (russisch)       : ")));
        QVERIFY(tip.contains(QStringLiteral("\nMinimum                  : 2\nMaximum                  : 1000\nVorgabewert              : 5\n")));
        QVERIFY(tip.contains(QStringLiteral("\nBeschreibung (englisch)  : ")));
        QCOMPARE(m_grid->ToolTipAt(beyond), QString());

        // Resting the pointer there shows it, in a fixed-width font so that the columns line up.
        QHelpEvent help(QEvent::ToolTip, inZone, m_grid->viewport()->mapToGlobal(inZone));
        // A QHelpEvent sent to the viewport takes the same path as a resting pointer; QTRY_VERIFY
        // processes events until the tooltip is visible.
        QApplication::sendEvent(m_grid->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().startsWith(QStringLiteral("<pre>Modbusadresse")));
        // Hidden again so that no tooltip is left over for the next test.
        QToolTip::hideText();
    }

    // The Modbus address column is hidden until the setting is on and SettingsChanged is
    // broadcast; it then shows the address and takes width from the text column.
    void modbusColumnFollowsTheSettingAtOnce()
    {
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Net"), {"ModbusTimeout"}));
        QVERIFY(m_grid->isColumnHidden(CGridValues::COLUMN_ADDRESS));
        const int textWidth = m_grid->columnWidth(CGridValues::COLUMN_TEXT);
        const int valueWidth = m_grid->columnWidth(CGridValues::COLUMN_VALUE);
        // The value column gets a third of text plus value, so the text column is twice as wide:
        // with text 400 and value 200, (400 + 200) / 3 = 200.
        QCOMPARE(valueWidth, (textWidth + valueWidth) / 3);
        m_settings.modbusColumn = true;
        CNotifier::Instance().Broadcast(eNotification::SettingsChanged);
        QVERIFY(!m_grid->isColumnHidden(CGridValues::COLUMN_ADDRESS));
        QCOMPARE(Cell(0, CGridValues::COLUMN_ADDRESS), QStringLiteral("903"));
        QVERIFY(m_grid->columnWidth(CGridValues::COLUMN_TEXT) < textWidth);
        QVERIFY(m_grid->columnWidth(CGridValues::COLUMN_ADDRESS) >= m_grid->columnWidth(CGridValues::COLUMN_COORDINATE));

        // A width the user dragged stays when the grid is resized.
        QHeaderView* header = m_grid->horizontalHeader();
        const int fitted = m_grid->columnWidth(CGridValues::COLUMN_TEXT);
        // The press lands on the last pixel of the text section, where the header's resize handle
        // is; moving 40 px left and releasing there shrinks the column.
        const QPoint border(header->sectionViewportPosition(CGridValues::COLUMN_TEXT) + header->sectionSize(CGridValues::COLUMN_TEXT) - 1,
                            header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, border);
        QMouseEvent drag(QEvent::MouseMove, border - QPoint(40, 0), header->viewport()->mapToGlobal(border - QPoint(40, 0)),
                         Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(header->viewport(), &drag);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, border - QPoint(40, 0));
        const int dragged = m_grid->columnWidth(CGridValues::COLUMN_TEXT);
        QVERIFY(dragged < fitted);
        // Widening the window keeps the width the user dragged; only an explicit ApplyColumnWidths
        // fits the columns again, now wider than before because the viewport grew.
        m_window->resize(1000, 400);
        // Waits until the resize has reached the viewport before the widths are checked.
        QTRY_COMPARE(m_grid->viewport()->width() > 900, true);
        QCOMPARE(m_grid->columnWidth(CGridValues::COLUMN_TEXT), dragged);
        m_grid->ApplyColumnWidths();
        QVERIFY(m_grid->columnWidth(CGridValues::COLUMN_TEXT) > fitted);
    }

    // When a new list for the same device is set, the grid keeps the value that was at the top of
    // the view at the top, at its row in the new list.
    void firstVisibleRowStaysBetweenListsOfTheSelectedDevice()
    {
        // Up to 60 non-heading values of EVC 1 that the filter shows, enough to scroll in a 400 px
        // high window.
        QStringList macros;
        for (CDeviceValue* value : Device(0)->Werte()->Values())
            if (!value->IsHeading() && sValueFilter::Visible(value, *Device(0), false))
                macros.append(value->macro);
        macros = macros.mid(0, 60);
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Long"), macros));
        QCoreApplication::processEvents(); // the new rows are laid out before the user scrolls
        m_grid->scrollTo(m_grid->model()->index(30, 1), QAbstractItemView::PositionAtTop);
        QCOMPARE(m_grid->rowAt(0), 30);
        QStringList reordered = macros.mid(25);
        reordered.append(macros.mid(0, 25)); // the top value moves from row 30 to row 5
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Reordered"), reordered));
        // Checked right after SetList without processing events, so the grid restores the position
        // inside SetList itself.
        QCOMPARE(m_grid->rowAt(0), 5);
    }

    // A recording of a hidden grid goes on, writes the file as specified and holds its rows.
    void recordingWritesTheFile()
    {
        m_settings.csvTrennzeichen = 1; // tab
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Flow"), {"Qm", "VbPreset"}));
        QTRY_VERIFY_WITH_TIMEOUT(Cell(1, CGridValues::COLUMN_VALUE) != QStringLiteral("???"), 5000);
        QSignalSpy recording(m_grid, &CGridValues::RecordingChanged);
        const QString path = m_folder.path() + QStringLiteral("/flow.csv");
        // The answer is queued before StartRecording shows the dialog; the path lies in the test's
        // temporary folder.
        AnswerRecordingDialog(path, QStringLiteral("1"));
        QVERIFY(m_grid->StartRecording());
        QCOMPARE(recording.size(), 1);
        QVERIFY(m_grid->IsRecording());
        // Hiding the window does not end the recording; the file still receives rows.
        m_window->hide();

        // The rows are frozen: a new list waits for the stop.
        const sValueList* other = MakeList(QStringLiteral("Other"), {"Temp"});
        // During a recording SetList keeps the two recorded rows and the old title; StopRecording
        // applies the waiting list, which shows its single row.
        m_grid->SetList(Device(0), other);
        QCOMPARE(m_grid->RowCount(), 2);
        QCOMPARE(m_grid->Title(), QStringLiteral("EVC 1: Flow"));

        // Waits up to 5 s for 3 recorded seconds, while DurationText still has a single-digit
        // seconds field.
        QTRY_VERIFY_WITH_TIMEOUT(m_grid->ElapsedSeconds() >= 3, 5000);
        QVERIFY2(QRegularExpression(QStringLiteral("^Dauer 00:00:0\\d$")).match(m_grid->DurationText()).hasMatch(),
                 qPrintable(m_grid->DurationText()));
        m_grid->StopRecording();
        QCOMPARE(recording.size(), 2);
        QCOMPARE(m_grid->RowCount(), 1);
        QCOMPARE(m_grid->Title(), QStringLiteral("EVC 1: Other"));

        const QStringList lines = FileLines(path);
        // Three header lines and at least three data rows.
        QVERIFY2(lines.size() >= 3 + 3, qPrintable(lines.join(u'|')));
        // The header has a row of macros, a row of texts led by Zeit and a row of units, each
        // split by the tab chosen above.
        QCOMPARE(lines.at(0), QStringLiteral("\tQm\tVbPreset"));
        QCOMPARE(lines.at(1), QStringLiteral("Zeit\tQm\tVb setzen"));
        QCOMPARE(lines.at(2), QStringLiteral("\tm3/h\tm3"));
        // Data rows start with date and time, then each value with a decimal point and two
        // decimals, unlike the decimal comma in the grid.
        const QRegularExpression data(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t-?\\d+\\.\\d\\d\t\\d+\\.\\d\\d$"));
        for (const QString& line : lines.mid(3))
            QVERIFY2(data.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(m_grid->RecordingInterval(), 1);
    }

    // Deleting a device whose values are recorded asks first. No vetoes the deletion and the
    // recording goes on; Yes stops the recording. The actual deletion then empties the grid and
    // clears its device.
    void deletingARecordedDeviceAsksFirst()
    {
        CScriptedPrompt prompt;
        m_grid->SetList(Device(1), MakeList(QStringLiteral("Flow"), {"Qm"}));
        AnswerRecordingDialog(m_folder.path() + QStringLiteral("/evc2.csv"), QStringLiteral("1"));
        QVERIFY(m_grid->StartRecording());

        // Another device is none of the grid's business.
        QVERIFY(CNotifier::Instance().Broadcast(eNotification::QueryDeleteDevice, Device(0)));
        QVERIFY(prompt.messages.isEmpty());

        prompt.answers = {eMsgAnswer::No};
        // Broadcast returns false when a receiver vetoes; the question names the recording file.
        QVERIFY(!CNotifier::Instance().Broadcast(eNotification::QueryDeleteDevice, Device(1)));
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY(prompt.messages.first().contains(m_folder.path() + QStringLiteral("/evc2.csv")));
        QVERIFY(m_grid->IsRecording());

        prompt.answers = {eMsgAnswer::Yes};
        QVERIFY(CNotifier::Instance().Broadcast(eNotification::QueryDeleteDevice, Device(1)));
        QVERIFY(!m_grid->IsRecording());
        m_site->DeleteDevice(*Device(1));
        QCOMPARE(m_grid->RowCount(), 0);
        QCOMPARE(m_grid->Device(), nullptr);
    }

    // A device that goes without the question (an import) first ends the recording.
    void recordedDeviceLeavingUnaskedStopsTheRecording()
    {
        const sValueList* list = MakeList(QStringLiteral("Both"), {"Qm"}, sValueListEntry::ALL_DEVICES);
        m_grid->SetList(Device(0), list);
        const QString path = m_folder.path() + QStringLiteral("/both.csv");
        AnswerRecordingDialog(path, QStringLiteral("1"));
        QVERIFY(m_grid->StartRecording());
        // No question is asked here. The grid stops the recording before EVC 2 goes, so the file
        // header still has both Qm columns while the grid keeps only EVC 1's row.
        m_site->DeleteDevice(*Device(1));
        QVERIFY(!m_grid->IsRecording());
        QCOMPARE(m_grid->RowCount(), 1);
        QCOMPARE(Cell(0, CGridValues::COLUMN_DEVICE), QStringLiteral("EVC 1"));
        // The separator is a semicolon because init reset the settings.
        QCOMPARE(FileLines(path).value(0), QStringLiteral(";Qm;Qm"));
    }

    // The window's device goes while a list of another device's values records: the recording
    // goes on, and the title no longer names the device that is gone.
    void windowDeviceLeavingWhileAnotherDeviceRecords()
    {
        CScriptedPrompt prompt;
        // A particular-device list for EVC 2 shown in EVC 1's window: the title names the window's
        // device, not the recorded one.
        const sValueList* list = MakeList(QStringLiteral("Second"), {"Qm"}, sValueListEntry::PARTICULAR_DEVICE, Device(1));
        m_grid->SetList(Device(0), list);
        QCOMPARE(m_grid->Title(), QStringLiteral("EVC 1: Second"));
        AnswerRecordingDialog(m_folder.path() + QStringLiteral("/second.csv"), QStringLiteral("1"));
        QVERIFY(m_grid->StartRecording());
        // The recorded device is EVC 2, so deleting EVC 1 needs no question and leaves the
        // recording running.
        QVERIFY(CNotifier::Instance().Broadcast(eNotification::QueryDeleteDevice, Device(0)));
        QVERIFY(prompt.messages.isEmpty());
        m_site->DeleteDevice(*Device(0));
        QVERIFY(m_grid->IsRecording());
        QCOMPARE(m_grid->Title(), QStringLiteral("Second"));
        m_grid->StopRecording();
    }

    // Without a recording, QueryClose is allowed silently. During one, the grid asks: No refuses
    // the close and keeps recording, Yes allows it and stops the recording, two questions in all.
    void closingTheWindowAsksWhileRecording()
    {
        CScriptedPrompt prompt;
        QVERIFY(CNotifier::Instance().Broadcast(eNotification::QueryClose));
        QVERIFY(prompt.messages.isEmpty());
        m_grid->SetList(Device(0), MakeList(QStringLiteral("Flow"), {"Qm"}));
        AnswerRecordingDialog(m_folder.path() + QStringLiteral("/close.csv"), QStringLiteral("5"));
        QVERIFY(m_grid->StartRecording());
        prompt.answers = {eMsgAnswer::No};
        QVERIFY(!CNotifier::Instance().Broadcast(eNotification::QueryClose));
        QVERIFY(m_grid->IsRecording());
        prompt.answers = {eMsgAnswer::Yes};
        QVERIFY(CNotifier::Instance().Broadcast(eNotification::QueryClose));
        QVERIFY(!m_grid->IsRecording());
        QCOMPARE(prompt.messages.size(), 2);
    }
};

KALMEDA_QTEST_MAIN(GridValuesTest)
#include "GridValuesTest.moc"
