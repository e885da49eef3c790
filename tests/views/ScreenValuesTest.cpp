/*
 * Runs Qt tests of the values screen, the custom lists screen, the list editor dialogs, the
 * drag-order list and saving and restoring screen state, all against a simulated site of two
 * devices. Setup works as in the status screen tests. cleanup also removes every user-origin list
 * from the process-wide list catalog, deletes the user list file and resets settings, because the
 * catalog and the file outlive each site. Modal dialogs are handled by OnNextDialog, which queues
 * its action to run once the dialog's own event loop is running. An action can arm the next
 * OnNextDialog itself, which handles one dialog that opens another. Helpers flatten panels, grids
 * and entry lists into strings for comparison.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/SimulatedWindows.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include "../modbus/SimulatorRun.h"
#include "base/Folders.h"
#include "base/LoginLevel.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/XmlFile.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "recording/DlgAufzeichnen.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/WindowLists.h"
#include "views/DlgAddCustomList.h"
#include "views/DlgEditList.h"
#include "views/GridValues.h"
#include "views/GridValuesModel.h"
#include "views/ListCtrlDragOrder.h"
#include "views/ListCustomLists.h"
#include "views/ScreenCustomLists.h"
#include "views/TreeValues.h"
#include "views/ValueListCatalog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Runs act on the modal dialog of type T that the next event loop shows.
template <typename T>
void OnNextDialog(std::function<void(T*)> act)
{
    // A zero timer fires only once the dialog's exec loop is running, because the click that opens
    // a modal dialog blocks until the dialog closes.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<T*>(modal);
        // If the active modal is of another type, the action is skipped; the dialog is then
        // rejected below and the QVERIFY fails.
        if (dialog)
            act(dialog);
        // A failed step must not leave the dialog waiting for a user.
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            open && (!dialog || QTest::currentTestFailed()))
            open->reject();
        // QVERIFY inside the lambda returns only from the lambda; the failure is still recorded
        // for the running test.
        QVERIFY(dialog);
    });
}

// The panel's rows: headers in brackets, empty rows empty, the chosen row with a leading "*".
QStringList PanelRows(const CSparkHoverList* panel)
{
    // For example "[Universell]" for a header and "*Standardwerte" for the current row.
    QStringList rows;
    for (int row = 0; row < panel->RowCount(); ++row) {
        const CSparkHoverList::sRow& entry = panel->Row(row);
        const QString text = entry.kind == CSparkHoverList::ROW_HEADER ? u'[' + entry.text + u']' : entry.text;
        rows.append(row == panel->CurrentRow() ? u'*' + text : text);
    }
    return rows;
}

int RowOfText(const CSparkHoverList* panel, const QString& text)
{
    for (int row = 0; row < panel->RowCount(); ++row) {
        // Returns the first row with exactly this text, or -1 when there is none; callers pass the
        // result straight to ChooseRow.
        if (panel->Row(row).text == text)
            return row;
    }
    return -1;
}

const CGridValuesModel& Model(const CGridValues* grid)
{
    // The cast assumes the grid's model is a CGridValuesModel.
    return *static_cast<const CGridValuesModel*>(grid->model());
}

// "macro@device" per grid row.
QStringList GridRows(const CGridValues* grid)
{
    QStringList rows;
    // For example "Vb@EVC 1".
    for (const sGridRow& row : Model(grid).Rows())
        rows.append(row.value->macro + u'@' + row.device->Name());
    return rows;
}

QStringList EntryTexts(const CListCtrlDragOrder* list, int column)
{
    QStringList texts;
    // Reads only top-level items, since the entry lists are flat.
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts.append(list->topLevelItem(row)->text(column));
    return texts;
}

// A drop of the dragged rows at a row of the list (-1: below the last row).
void DropAt(CListCtrlDragOrder* list, int row)
{
    // For -1 the point lies 5 px from the left and 3 px above the viewport's bottom, which is
    // below the last row as long as the rows do not fill the view.
    const QPoint point = row >= 0 ? list->visualItemRect(list->topLevelItem(row)).center()
                                  : QPoint(5, list->viewport()->height() - 3);
    // The drag of an item view carries its model's format; the drop goes where the drag entered.
    QMimeData data;
    // The payload is empty; callers select the rows to move before dropping, and the test results
    // show those selected rows moving.
    data.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    // The view takes the drop only if it accepted the enter event at the same point.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
}

void SelectRows(QTreeWidget* list, const QList<int>& rows)
{
    // Clearing first makes the given rows the whole selection; each row must exist.
    list->clearSelection();
    for (int row : rows)
        list->topLevelItem(row)->setSelected(true);
}

// Chooses the value of a macro in the editor's tree and presses "Hinzufügen".
void AddValue(CDlgEditList* editor, const QString& macro)
{
    QTreeWidgetItem* item = editor->Tree()->ItemOf(macro);
    // On failure the macro's name is printed and the helper returns without clicking.
    QVERIFY2(item, qPrintable(macro));
    // The Add button works on the tree's current item.
    editor->Tree()->setCurrentItem(item);
    editor->Button(CDlgEditList::BUTTON_ADD)->click();
}

QString Macros(const std::vector<sValueListEntry>& entries)
{
    QStringList macros;
    // Joined with commas, for example "Vb,Vm", so two entry lists compare as one string.
    for (const sValueListEntry& entry : entries)
        macros.append(entry.value->macro);
    return macros.join(u',');
}

} // namespace

class ScreenValuesTest : public QObject
{
    Q_OBJECT

private:
    CMatrixCatalog m_catalog;
    sSettings m_settings;
    int m_level = LEVEL_MONITOR;
    ModbusTest::CSimulatorRun m_simulator;
    QTemporaryDir m_simulatorFolder;
    std::unique_ptr<CSite> m_site;
    QTimer m_tick; // the application timer's device part

    // A process-wide catalog that every window, and the site through environment.siteLists, works
    // on.
    CValueListCatalog& Lists() { return CValueListCatalog::Instance(); }
    // The file where user lists are written; tests read it to check what was saved.
    QString UserFile() const { return CFolders::Instance().AppDataFolder() + QStringLiteral("/usrlist.xml"); }

    CMainFrame* OpenWindow(int screen)
    {
        CMainFrame* frame = CMainFrame::Open(m_site->Device(0), nullptr, screen);
        frame->resize(1100, 700);
        return frame;
    }

    static CScreenCustomLists* ListsScreen(CMainFrame* frame)
    {
        return static_cast<CScreenCustomLists*>(frame->Form()->Screen(SCREEN_LISTS));
    }

    static CScreenValues* ValuesScreen(CMainFrame* frame)
    {
        return static_cast<CScreenValues*>(frame->Form()->Screen(SCREEN_VALUES));
    }

    void SetLevel(int level)
    {
        m_level = level;
        CNotifier::Instance().Broadcast(eNotification::LoginChanged);
    }

    // ReplaceList with a null old list adds the new one. The pointer is taken before the move, and
    // the catalog owns the list from then on; the pointer is valid until the list is removed.
    const sValueList* AddList(const QString& title, int origin, int kind, std::vector<sValueListEntry> entries)
    {
        auto list = std::make_unique<sValueList>();
        list->title = title;
        list->origin = origin;
        list->kind = kind;
        list->entries = std::move(entries);
        const sValueList* added = list.get();
        Lists().ReplaceList(nullptr, std::move(list));
        return added;
    }

    CDeviceValue* Value(const char* macro) const { return m_catalog.FindHead(QString::fromLatin1(macro)); }

    // Creates a list through "neue Liste definieren": kind, then the editor does the rest.
    void CreateThroughDialogs(CScreenCustomLists* screen, int kind, std::function<void(CDlgEditList*)> edit)
    {
        OnNextDialog<CDlgAddCustomList>([kind, edit](CDlgAddCustomList* choice) {
            choice->KindChoice(kind)->setChecked(true);
            OnNextDialog<CDlgEditList>(edit);
            choice->accept();
        });
        screen->LeftPanel()->IconButton(CScreenValues::BUTTON_NEW_LIST)->click();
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
        environment.loginLevel = [this] { return m_level; };
        environment.siteLists = &Lists();
        m_site = WindowTest::OpenSite(environment, m_simulator, 2, m_tick, QStringLiteral("Demo"));
        QVERIFY(m_site);
    }

    void cleanup()
    {
        WindowTest::CloseSite(m_site, m_tick);
        // Lists to remove are collected first, because ReplaceList with a null new list changes
        // the container being walked.
        std::vector<const sValueList*> own;
        for (const auto& list : Lists().Lists())
            if (list->origin == LIST_USER)
                own.push_back(list.get());
        for (const sValueList* list : own)
            Lists().ReplaceList(list, nullptr);
        QFile::remove(UserFile());
        // Restores defaults such as defaultList and useMacroForFiltering, which tests change.
        m_settings = sSettings();
        m_level = LEVEL_MONITOR;
    }

    void valuesOfTheDeviceAppearLiveGroupedByMenuColumn()
    {
        CMainFrame* frame = OpenWindow(SCREEN_VALUES);
        CScreenValues* screen = ValuesScreen(frame);
        const CSparkHoverList* panel = screen->Panel();
        QCOMPARE(screen->LeftPanel()->Title(), QStringLiteral("Werte"));
        // At monitor level the panel shows these groups, and the first one is chosen on opening.
        QCOMPARE(PanelRows(panel),
                 (QStringList{"*Zählwerke", "Messwerte", "Druck", "Temperatur", "Gasbeschaffenheit", "Pfad 1",
                              "Pfad 2",
                              "Kennlinie", "Ausgänge", "Archive", "Schnittstellen", "Status", "Gerät"}));
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("EVC 1: Zählwerke"));
        // The column's values of visibility class STANDARD, in menu order.
        QCOMPARE(GridRows(screen->Grid()),
                 (QStringList{"Vb@EVC 1", "Vm@EVC 1", "VbErr@EVC 1", "VmErr@EVC 1", "VbTotal@EVC 1", "VmTotal@EVC 1",
                              "VbToday@EVC 1", "VbYesterday@EVC 1", "CounterFactorModbus@EVC 1",
                              "CounterFactorPulse@EVC 1"}));

        // Live: the counter's value text arrives from the simulator.
        const int vb = int(GridRows(screen->Grid()).indexOf(QStringLiteral("Vb@EVC 1")));
        const QModelIndex value = Model(screen->Grid()).index(vb, CGridValues::COLUMN_VALUE);
        QTRY_VERIFY_WITH_TIMEOUT(!value.data().toString().isEmpty() && value.data().toString() != QStringLiteral("???"),
                                 10000);
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("values-screen"));

        // Expert sees every value, also the diagnostics column; the group stays chosen.
        SetLevel(LEVEL_EXPERT);
        QCOMPARE(PanelRows(panel).first(), QStringLiteral("*Zählwerke"));
        QVERIFY(GridRows(screen->Grid()).contains(QStringLiteral("VbPreset@EVC 1")));
        QCOMPARE(PanelRows(panel).last(), QStringLiteral("Diagnose"));

        QVERIFY(screen->Panel()->ChooseRow(RowOfText(panel, QStringLiteral("Druck"))));
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("EVC 1: Druck"));
        QVERIFY(GridRows(screen->Grid()).contains(QStringLiteral("AtmPressure@EVC 1")));

        // Another device of the window: the same group for that device.
        frame->SelectDevice(m_site->Device(1));
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("EVC 2: Druck"));
        QVERIFY(GridRows(screen->Grid()).contains(QStringLiteral("AtmPressure@EVC 2")));
    }

    void searchFiltersHalfASecondAfterTheLastKey_data()
    {
        QTest::addColumn<bool>("useMacro");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("groups");
        // An empty groups list means nothing matches and every group is hidden. Text search
        // ignores case and macros; macro search ignores case and display texts.
        QTest::newRow("text, upper case finds lower") << false << "LUFTDRUCK" << QStringList{"*Druck"};
        QTest::newRow("text ignores macros") << false << "vbtoday" << QStringList{};
        QTest::newRow("text") << false << "vb heute" << QStringList{"*Zählwerke"};
        QTest::newRow("macro, lower case finds upper") << true << "atmpressure" << QStringList{"*Druck"};
        QTest::newRow("macro ignores texts") << true << "luftdruck" << QStringList{};
    }

    void searchFiltersHalfASecondAfterTheLastKey()
    {
        QFETCH(bool, useMacro);
        QFETCH(QString, typed);
        QFETCH(QStringList, groups);
        m_settings.useMacroForFiltering = useMacro;
        CMainFrame* frame = OpenWindow(SCREEN_VALUES);
        CScreenValues* screen = ValuesScreen(frame);
        const QStringList before = PanelRows(screen->Panel());
        QTest::keyClicks(screen->SearchField(), typed);
        // Half the delay after the last key the panel must still be unchanged; the filter is
        // applied only once the delay has passed.
        QTest::qWait(CScreenValues::kSearchDelayMs / 2);
        QCOMPARE(PanelRows(screen->Panel()), before);
        QTRY_COMPARE_WITH_TIMEOUT(PanelRows(screen->Panel()), groups, 2000);
        if (!groups.isEmpty())
            QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("EVC 1: ") + groups.first().mid(1));
    }

    void aUserListIsCreatedEditedMadeDefaultAndDeleted()
    {
        // Answers the confirmation prompts from the answers list and records their texts. The
        // second window checks that list changes reach every open screen.
        CScriptedPrompt prompt;
        CMainFrame* frame = OpenWindow(SCREEN_LISTS);
        CMainFrame* other = OpenWindow(SCREEN_LISTS);
        CScreenCustomLists* screen = ListsScreen(frame);
        QCOMPARE(PanelRows(screen->Panel()).mid(0, 2), (QStringList{"[Universell]", "*Standardwerte"}));
        const int listsBefore = int(Lists().Lists().size());

        // The click that creates the list blocks until this editor closes, so the checks after it
        // see the saved result.
        CreateThroughDialogs(screen, KIND_SELECTED_DEVICE, [](CDlgEditList* editor) {
            QCOMPARE(editor->windowTitle(),
                     QStringLiteral("Liste bearbeiten - Benutzerdefinierte Liste 1 (ausgewählter EVC)"));
            QVERIFY(editor->EntryList()->isColumnHidden(0));
            AddValue(editor, QStringLiteral("Vb"));
            AddValue(editor, QStringLiteral("Vm"));
            // Adding a macro that is already an entry leaves the entries unchanged, as the
            // three-entry check below shows.
            AddValue(editor, QStringLiteral("Vb")); // already there
            editor->SearchField()->setText(QStringLiteral("Luftdruck"));
            QTreeWidgetItem* item = editor->Tree()->ItemOf(QStringLiteral("AtmPressure"));
            QVERIFY(item);
            const QPoint point = editor->Tree()->visualItemRect(item).center();
            // A double click on the filtered tree adds the value as well, listed under its text
            // "Luftdruck".
            QTest::mouseClick(editor->Tree()->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(editor->Tree()->viewport(), Qt::LeftButton, {}, point);
            QCOMPARE(EntryTexts(editor->EntryList(), 1), (QStringList{"Vb", "Vm", "Luftdruck"}));
            TestEnvQt::SaveScreenshot(editor, QStringLiteral("list-editor"));
            editor->accept();
        });
        QCOMPARE(int(Lists().Lists().size()), listsBefore + 1);
        const sValueList* created = Lists().FindByTitle(QStringLiteral("Benutzerdefinierte Liste 1"));
        QVERIFY(created);
        QCOMPARE(created->origin, int(LIST_USER));
        QCOMPARE(screen->Panel()->SelectedList(), created);
        QCOMPARE(GridRows(screen->Grid()), (QStringList{"Vb@EVC 1", "Vm@EVC 1", "AtmPressure@EVC 1"}));
        QVERIFY(PanelRows(ListsScreen(other)->Panel()).contains(QStringLiteral("Benutzerdefinierte Liste 1")));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("lists-screen"));
        // The saved file keeps the entries in list order.
        const QByteArray written = TestEnv::ReadFile(UserFile());
        QVERIFY(written.contains("title=\"Benutzerdefinierte Liste 1\""));
        QVERIFY(written.indexOf("macro=\"Vb\"") < written.indexOf("macro=\"Vm\""));
        QVERIFY(written.indexOf("macro=\"Vm\"") < written.indexOf("macro=\"AtmPressure\""));

        // Default toggle.
        QToolButton* toggle = screen->LeftPanel()->IconButton(CScreenValues::BUTTON_DEFAULT_LIST);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Liste als Default setzen"));
        // Clicking stores the list's title as the default in the settings and changes the tooltip.
        toggle->click();
        QCOMPARE(m_settings.defaultList, QStringLiteral("Benutzerdefinierte Liste 1"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Liste ist Default"));

        // Edit: rename, add, move to the top, delete with the key, drag onto the first row.
        OnNextDialog<CDlgEditList>([](CDlgEditList* editor) {
            editor->TitleField()->setText(QStringLiteral("Meine Liste"));
            editor->SearchField()->setText(QStringLiteral("Temperatur"));
            AddValue(editor, QStringLiteral("Temp"));
            CListCtrlDragOrder* entries = editor->EntryList();
            SelectRows(entries, {3});
            editor->Button(CDlgEditList::BUTTON_TOP)->click();
            QCOMPARE(EntryTexts(entries, 1), (QStringList{"Temperatur", "Vb", "Vm", "Luftdruck"}));
            SelectRows(entries, {2});
            entries->setFocus();
            QTest::keyClick(entries, Qt::Key_Delete);
            QCOMPARE(EntryTexts(entries, 1), (QStringList{"Temperatur", "Vb", "Luftdruck"}));
            SelectRows(entries, {2});
            DropAt(entries, 0);
            QCOMPARE(EntryTexts(entries, 1), (QStringList{"Luftdruck", "Temperatur", "Vb"}));
            editor->accept();
        });
        // Blocks until the editor closes. The rename has to carry the default setting and the
        // selection with it, and the other window must still list the edited list.
        screen->RightPanel()->IconButton(CScreenValues::BUTTON_EDIT_LIST)->click();
        const sValueList* edited = Lists().FindByTitle(QStringLiteral("Meine Liste"));
        QVERIFY(edited);
        QVERIFY(!Lists().FindByTitle(QStringLiteral("Benutzerdefinierte Liste 1")));
        QCOMPARE(m_settings.defaultList, QStringLiteral("Meine Liste"));
        QCOMPARE(screen->Panel()->SelectedList(), edited);
        QCOMPARE(ListsScreen(other)->Panel()->RowOf(edited) >= 0, true);
        QCOMPARE(GridRows(screen->Grid()), (QStringList{"AtmPressure@EVC 1", "Temp@EVC 1", "Vb@EVC 1"}));
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("EVC 1: Meine Liste"));

        // Delete.
        prompt.answers = {eMsgAnswer::Yes};
        screen->LeftPanel()->IconButton(CScreenValues::BUTTON_DELETE_LIST)->click();
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Wollen Sie die Liste Meine Liste wirklich löschen?")});
        QVERIFY(!Lists().FindByTitle(QStringLiteral("Meine Liste")));
        QCOMPARE(int(Lists().Lists().size()), listsBefore);
        QVERIFY(m_settings.defaultList.isEmpty());
        // With no user list left, the file holds no list element and the default setting is
        // cleared.
        QVERIFY(!TestEnv::ReadFile(UserFile()).contains("<vlist"));
        // Nothing shows the deleted list; the panels fell back to the first list.
        QCOMPARE(PanelRows(screen->Panel()).value(1), QStringLiteral("*Standardwerte"));
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("EVC 1: Standardwerte"));
        QCOMPARE(PanelRows(ListsScreen(other)->Panel()).value(1), QStringLiteral("*Standardwerte"));
    }

    // The editor is accepted with no entries: no list is added and no file is written.
    void aNewListConfirmedWithoutEntriesChangesNothing()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LISTS);
        CScreenCustomLists* screen = ListsScreen(frame);
        const QStringList panelBefore = PanelRows(screen->Panel());
        const int listsBefore = int(Lists().Lists().size());
        CreateThroughDialogs(screen, KIND_SELECTED_DEVICE, [](CDlgEditList* editor) { editor->accept(); });
        QCOMPARE(int(Lists().Lists().size()), listsBefore);
        QCOMPARE(PanelRows(screen->Panel()), panelBefore);
        QVERIFY(!QFile::exists(UserFile()));
    }

    // The older version starts at the second-newest installed one, so the list is not empty.
    void aListOfNewParametersStartsWithWhatTheNewerVersionBrings()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LISTS);
        QString entries;
        OnNextDialog<CDlgAddCustomList>([&entries](CDlgAddCustomList* choice) {
            // The default kind leaves the version choice disabled until the new-parameters kind is
            // picked.
            QVERIFY(choice->KindChoice(KIND_SELECTED_DEVICE)->isChecked());
            QVERIFY(!choice->OlderChoice()->isEnabled());
            choice->KindChoice(KIND_NEW_PARAMETERS)->setChecked(true);
            QVERIFY(choice->OlderChoice()->isEnabled());
            // The catalog installs versions 4 and 5, and the defaults are the two newest.
            QCOMPARE(choice->OlderChoice()->currentText(), QStringLiteral("4"));
            QCOMPARE(choice->NewerChoice()->currentText(), QStringLiteral("5"));
            OnNextDialog<CDlgEditList>([&entries](CDlgEditList* editor) {
                QCOMPARE(editor->VersionChoice()->currentText(), QStringLiteral("5"));
                // Captures the entries by reference; NewList blocks until both dialogs close, so
                // entries is still alive.
                entries = Macros(editor->Entries());
                // Rejecting the editor must not create a list.
                editor->reject();
            });
            choice->accept();
        });
        ListsScreen(frame)->NewList();
        const CDeviceWerte* older = m_catalog.FindVersion(4);
        const CDeviceWerte* newer = m_catalog.FindVersion(5);
        QVERIFY(older && newer);
        // The editor starts with the same macros as NewParameterEntries gives for the two
        // versions.
        QCOMPARE(entries, Macros(NewParameterEntries(*older, *newer)));
        QVERIFY(!entries.isEmpty());
        QVERIFY(!Lists().FindByTitle(QStringLiteral("Benutzerdefinierte Liste 1")));
    }

    void entriesAreOrderedByMovesDragsAndKeys_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("order");
        // Worked cases: top of B,D gives BDACE; up keeps A first and swaps C with B, giving ACBDE;
        // down keeps E last and swaps B with C; dropping A,B onto row 3 puts them before D, giving
        // CABDE; Ctrl+A selects every row, so the preset selection does not matter.
        QTest::newRow("to the top") << QList<int>{1, 3} << "top" << "BDACE";
        QTest::newRow("up, the first stays") << QList<int>{0, 2} << "up" << "ACBDE";
        QTest::newRow("down, the last stays") << QList<int>{1, 4} << "down" << "ACBDE";
        QTest::newRow("to the end") << QList<int>{0, 2} << "end" << "BDEAC";
        QTest::newRow("dropped onto a row") << QList<int>{0, 1} << "drop3" << "CABDE";
        QTest::newRow("dropped below the rows") << QList<int>{1} << "dropend" << "ACDEB";
        QTest::newRow("Delete key") << QList<int>{1, 3} << "delete" << "ACE";
        QTest::newRow("Ctrl+A and Delete") << QList<int>{2} << "all" << "";
    }

    void entriesAreOrderedByMovesDragsAndKeys()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, action);
        QFETCH(QString, order);
        CListCtrlDragOrder list;
        list.setColumnCount(1);
        for (const char* text : {"A", "B", "C", "D", "E"})
            list.addTopLevelItem(new QTreeWidgetItem({QString::fromLatin1(text)}));
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        SelectRows(&list, selected);
        // The spy is created before the action, so any RowsChanged it emits is counted.
        QSignalSpy changed(&list, &CListCtrlDragOrder::RowsChanged);
        if (action == QStringLiteral("top"))
            list.MoveSelectedToTop();
        else if (action == QStringLiteral("up"))
            list.MoveSelectedUp();
        else if (action == QStringLiteral("down"))
            list.MoveSelectedDown();
        else if (action == QStringLiteral("end"))
            list.MoveSelectedToEnd();
        else if (action == QStringLiteral("drop3"))
            DropAt(&list, 3);
        else if (action == QStringLiteral("dropend"))
            DropAt(&list, -1);
        else if (action == QStringLiteral("delete"))
            QTest::keyClick(&list, Qt::Key_Delete);
        else {
            QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&list, Qt::Key_Delete);
        }
        QCOMPARE(EntryTexts(&list, 0).join(QString()), order);
        QVERIFY(!changed.isEmpty());
        // Moved rows stay selected, in their order.
        if (action != QStringLiteral("delete") && action != QStringLiteral("all"))
            QCOMPARE(list.SelectedRows().size(), selected.size());
    }

    void aSiteListLosesTheEntriesOfADeletedDevice()
    {
        CMainFrame* frame = OpenWindow(SCREEN_LISTS);
        CScreenCustomLists* screen = ListsScreen(frame);
        CDevice* first = m_site->Device(0);
        CDevice* second = m_site->Device(1);
        CreateThroughDialogs(screen, KIND_SITE_SPECIFIC, [](CDlgEditList* editor) {
            // A site-specific list has a visible device column in the editor and starts on the
            // first device.
            QVERIFY(!editor->EntryList()->isColumnHidden(0));
            QCOMPARE(editor->DeviceChoice()->currentText(), QStringLiteral("EVC 1"));
            AddValue(editor, QStringLiteral("Vb"));
            editor->DeviceChoice()->setCurrentIndex(1);
            // The same macro for another device is a new entry, unlike adding Vb twice for one
            // device.
            AddValue(editor, QStringLiteral("Vb"));
            QCOMPARE(EntryTexts(editor->EntryList(), 0), (QStringList{"EVC 1", "EVC 2"}));
            editor->TitleField()->setText(QStringLiteral("Both"));
            editor->accept();
        });
        const sValueList* both = Lists().FindByTitle(QStringLiteral("Both"));
        QVERIFY(both);
        QCOMPARE(both->origin, int(LIST_SITE));
        // Added directly to the catalog; the open panel must pick it up under the site-specific
        // header.
        const sValueList* onlySecond =
            AddList(QStringLiteral("Only EVC 2"), LIST_SITE, KIND_SITE_SPECIFIC,
                    {sValueListEntry::For(second, Value("Vm"))});
        QVERIFY(PanelRows(screen->Panel()).contains(QStringLiteral("[Anlagenspezifisch]")));
        QVERIFY(PanelRows(screen->Panel()).contains(QStringLiteral("Only EVC 2")));
        // A list of two devices: the grid has a device column, the header a marker instead of the name.
        QCOMPARE(screen->Panel()->SelectedList(), both);
        QCOMPARE(screen->RightPanel()->Title(), QStringLiteral("Both"));
        QVERIFY(screen->RightPanel()->HasTitleIcon());
        QVERIFY(!screen->Grid()->isColumnHidden(CGridValues::COLUMN_DEVICE));
        QCOMPARE(GridRows(screen->Grid()), (QStringList{"Vb@EVC 1", "Vb@EVC 2"}));
        TestEnvQt::SaveScreenshot(frame, QStringLiteral("lists-several-devices"));

        // The list being deleted is the one shown when its device goes.
        QVERIFY(screen->Panel()->SelectList(onlySecond));
        // Deleting device 2 removes "Only EVC 2", whose entries were all for that device; "Both"
        // keeps only its device-1 entry, and the grid keeps only device-1 rows.
        m_site->DeleteDevice(*second);
        QVERIFY(!Lists().FindByTitle(QStringLiteral("Only EVC 2")));
        QVERIFY(!PanelRows(screen->Panel()).contains(QStringLiteral("Only EVC 2")));
        const sValueList* left = Lists().FindByTitle(QStringLiteral("Both"));
        QVERIFY(left);
        QCOMPARE(left->entries.size(), size_t(1));
        QCOMPARE(left->entries.front().device, first);
        for (const sGridRow& row : Model(screen->Grid()).Rows())
            QCOMPARE(row.device, first);
        QVERIFY(screen->RightPanel()->Title() != QStringLiteral("Only EVC 2"));
    }

    // With equal titles the chosen list stays chosen when the panel is refilled.
    void theChosenOfTwoListsWithOneTitleStaysChosen()
    {
        // Two lists with the same title; only their entries tell them apart in the grid.
        const sValueList* firstTwin = AddList(QStringLiteral("Twin"), LIST_USER, KIND_SELECTED_DEVICE,
                                              {sValueListEntry::Selected(Value("Vb"))});
        const sValueList* secondTwin = AddList(QStringLiteral("Twin"), LIST_USER, KIND_SELECTED_DEVICE,
                                               {sValueListEntry::Selected(Value("Vm"))});
        CMainFrame* frame = OpenWindow(SCREEN_LISTS);
        CScreenCustomLists* screen = ListsScreen(frame);
        QVERIFY(screen->Panel()->ChooseRow(screen->Panel()->RowOf(secondTwin)));
        // Adding a list refills the panel; the chosen list must be found again by identity, not by
        // title.
        AddList(QStringLiteral("Another"), LIST_USER, KIND_SELECTED_DEVICE, {sValueListEntry::Selected(Value("Temp"))});
        QCOMPARE(screen->Panel()->SelectedList(), secondTwin);
        QCOMPARE(GridRows(screen->Grid()), QStringList{"Vm@EVC 1"});
        QVERIFY(firstTwin != secondTwin);
    }

    void choosingAnotherListWhileRecordingAsksFirst()
    {
        CScriptedPrompt prompt;
        CMainFrame* frame = OpenWindow(SCREEN_LISTS);
        CScreenCustomLists* screen = ListsScreen(frame);
        const sValueList* recorded = screen->Panel()->SelectedList();
        QVERIFY(recorded);
        const QString file = TestEnv::NewFolder(QStringLiteral("recording")) + QStringLiteral("/values.csv");
        // The first line edit of the recording dialog receives the csv path.
        OnNextDialog<CDlgAufzeichnen>([file](CDlgAufzeichnen* dialog) {
            dialog->findChildren<QLineEdit*>().first()->setText(file);
            dialog->accept();
        });
        QToolButton* record = screen->RightPanel()->IconButton(CScreenValues::BUTTON_RECORD);
        record->click();
        QVERIFY(screen->Grid()->IsRecording());
        QCOMPARE(record->toolTip(), QStringLiteral("Aufzeichnen beenden"));
        QVERIFY(record->text().startsWith(QStringLiteral("Dauer ")));
        // While recording, lists cannot be created or deleted.
        QVERIFY(!screen->LeftPanel()->IconButton(CScreenValues::BUTTON_NEW_LIST)->isEnabled());
        QVERIFY(!screen->LeftPanel()->IconButton(CScreenValues::BUTTON_DELETE_LIST)->isEnabled());

        // The row after the current one; choosing it stops the recording.
        const int other = screen->Panel()->CurrentRow() + 1;
        prompt.answers = {eMsgAnswer::No};
        // With a "no" answer the choice is refused and recording goes on; the prompt names the
        // file.
        QVERIFY(!screen->Panel()->ChooseRow(other));
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY(prompt.messages.first().contains(file));
        QCOMPARE(screen->Panel()->SelectedList(), recorded);
        QVERIFY(screen->Grid()->IsRecording());

        prompt.answers = {eMsgAnswer::Yes};
        // With a "yes" answer recording stops, the file stays, and the grid shows the newly chosen
        // list.
        QVERIFY(screen->Panel()->ChooseRow(other));
        QVERIFY(!screen->Grid()->IsRecording());
        QCOMPARE(screen->Grid()->List(), screen->Panel()->SelectedList());
        QVERIFY(screen->LeftPanel()->IconButton(CScreenValues::BUTTON_NEW_LIST)->isEnabled());
        QCOMPARE(record->toolTip(), QStringLiteral("Aufzeichnung in csv Datei starten"));
        QVERIFY(QFile::exists(file));
    }

    void windowStateRoundTrip_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("asAttributes");
        // Each row gives the screen, the row to choose, the key that the state then stores for it,
        // and a filter; asAttributes also restores from an attribute form.
        QTest::newRow("Listen") << int(SCREEN_LISTS) << "Zählwerke" << "Counters" << "vb" << false;
        QTest::newRow("Listen, attributes") << int(SCREEN_LISTS) << "Zählwerke" << "Counters" << "vb" << true;
        QTest::newRow("Werte") << int(SCREEN_VALUES) << "Druck" << "C" << "druck" << false;
    }

    void windowStateRoundTrip()
    {
        QFETCH(int, screen);
        QFETCH(QString, chosen);
        QFETCH(QString, key);
        QFETCH(QString, filter);
        QFETCH(bool, asAttributes);
        CMainFrame* frame = OpenWindow(screen);
        auto* saved = static_cast<CScreenValues*>(frame->Form()->Screen(screen));
        // The panel width is saved as splitterpos.
        saved->SetPanelWidth(180);
        QVERIFY(saved->Panel()->ChooseRow(RowOfText(saved->Panel(), chosen)));
        QTest::keyClicks(saved->SearchField(), filter);

        XmlDoc doc = NewXmlDoc("CScreen");
        xmlNodePtr element = xmlDocGetRootElement(doc.get());
        saved->SaveState(element);
        QCOMPARE(XmlValue(element, "splitterpos").value_or(QString()), QStringLiteral("180"));
        QCOMPARE(XmlValue(element, "filter").value_or(QString()), filter);
        QCOMPARE(XmlValue(element, "selectedlist").value_or(QString()), key);
        // SaveState's output is replaced by a hand-built element that carries the same three
        // values as attributes, so RestoreState is checked on that form too.
        if (asAttributes) {
            doc = NewXmlDoc("CScreen");
            element = xmlDocGetRootElement(doc.get());
            SetXmlAttribute(element, "splitterpos", QStringLiteral("180"));
            SetXmlAttribute(element, "filter", filter);
            SetXmlAttribute(element, "selectedlist", key);
        }

        // Restored into a window that shows another screen: the list is chosen when it is shown.
        CMainFrame* restoredFrame = OpenWindow(SCREEN_SITE);
        auto* restored = static_cast<CScreenValues*>(restoredFrame->Form()->Screen(screen));
        restored->RestoreState(element);
        restoredFrame->Form()->SelectScreen(screen);
        QCOMPARE(restored->PanelWidth(), 180);
        QCOMPARE(restored->SearchField()->text(), filter);
        QCOMPARE(restored->Panel()->SelectedKey(), key);
        QCOMPARE(restored->Panel()->Row(restored->Panel()->CurrentRow()).text, chosen);
    }
};

// Provides main() for the test object; the moc output is included because the class is declared in
// this source file.
KALMEDA_QTEST_MAIN(ScreenValuesTest)
#include "ScreenValuesTest.moc"
