/*
 * Tests the protocol layout editor dialog. Each test builds an sEditorRig: a login at a chosen
 * level, a main window registered in the window lists, and a CTestDlgEditProt whose file choosers
 * return a path the test sets. The tests drive the dialog's buttons and fields, then compare
 * Lines() with the expected layout text. They also pass that text through TokeniseLayoutLine,
 * SplitLayoutFields or CParProt, so the editor writes exactly what the layout engine reads. Other
 * tests cover saving, loading (UTF-8 and Windows-1252), unsaved-change questions and the rendered
 * PDF.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "support/InstalledCatalogue.h"
#include "support/TestEnvironment.h"

#include "app/Login.h"
#include "base/Ini.h"
#include "devices/Site.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/DlgEditProt.h"
#include "protocols/LayoutLineBuilder.h"
#include "protocols/ParProt.h"
#include "protocols/ProtocolLayout.h"
#include "ui/WindowLists.h"
#include "views/ListCtrlDragOrder.h"
#include "views/TreeValues.h"
#include "views/ValueChooser.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {
// A dialog whose file choosers answer from the test.
class CTestDlgEditProt : public CDlgEditProt
{
public:
    using CDlgEditProt::CDlgEditProt;
    // Returned by all three choosers, so one assignment serves loading, saving and picking a
    // picture.
    QString chosenPath;
    // Counts chooser calls. A new layout's save shows 1 because it asks for a name; saving a
    // loaded file shows 0.
    int choices = 0;

protected:
    QString ChooseLayoutToLoad() override { return Choose(); }
    QString ChooseLayoutToSave() override { return Choose(); }
    QString ChoosePicture() override { return Choose(); }

private:
    // The three overrides share this method, so the counter covers any chooser the dialog opens.
    QString Choose()
    {
        ++choices;
        return chosenPath;
    }
};

// The login state of the program, with the bridge that passes its notification to the open
// windows: the dialog belongs to a main window, as when the menu opens it.
struct sEditorRig
{
    // The ini lives in a fresh folder, so every rig starts from its own settings. Steps run in
    // order: log in, fill the environment, install and fill the window lists, then create the
    // dialog. The dialog therefore opens at the rig's level and already has its main window.
    explicit sEditorRig(int level)
        : ini(TestEnv::NewFolder(QStringLiteral("rig")) + QStringLiteral("/settings.ini"))
        , login(ini, nullptr)
    {
        // Logging in before the dialog exists is what the opensAsExpert check relies on: the
        // dialog's first state follows this level.
        login.LogIn(level, {});
        environment.catalog = &TestEnv::InstalledCatalogue();
        // The lambda captures this, so the rig must stay where it was built while the environment
        // is in use.
        environment.loginLevel = [this] { return login.Level(); };
        CWindowLists::Instance().Install();
        CWindowLists::Instance().Add(CWindowLists::MAIN_WINDOWS, &mainWindow);
        dialog = std::make_unique<CTestDlgEditProt>(environment, nullptr, &mainWindow);
    }
    // The destructor body runs before the members are destroyed, so the main window leaves the
    // lists while it is still alive. Later rigs never find a destroyed widget there.
    ~sEditorRig() { CWindowLists::Instance().Remove(CWindowLists::MAIN_WINDOWS, &mainWindow); }

    // Declaration order matters. ini comes before login, which is built from it. mainWindow comes
    // before dialog, so the dialog, which is given it as parent, is destroyed first.
    CIni ini;
    CLogin login;
    sSiteEnvironment environment;
    QWidget mainWindow;
    std::unique_ptr<CTestDlgEditProt> dialog;
};

// Selects the first child of the first top-level item, which gives the value tree a selected
// value. The value-dependent field buttons need one.
void ChooseFirstValue(CDlgEditProt& dialog)
{
    CTreeValues* tree = dialog.Values()->Tree();
    QVERIFY(tree->topLevelItemCount() > 0);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QVERIFY(tree->SelectedValue());
}

// The line takes the position fields as they stand at the click. Callers set or clear them first.
void InsertTextLine(CDlgEditProt& dialog, const QString& text)
{
    dialog.TextField()->setText(text);
    dialog.InsertButton(CDlgEditProt::INSERT_TEXT)->click();
}

// The current row decides where the next inserted line goes and which line Up, Down and Delete act
// on.
void SelectRow(CDlgEditProt& dialog, int row)
{
    dialog.LineList()->setCurrentItem(dialog.LineList()->topLevelItem(row));
}

// Stands in for the system's viewer: notes the files the program opens.
class COpenedFiles : public QObject
{
    Q_OBJECT
public:
    // Records each URL in the order it was opened. The test button is expected to add exactly one.
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this slot by the name "Open", so the name and the QUrl parameter must
    // stay as they are.
    void Open(const QUrl& url) { urls.append(url); }
};

// toLatin1 turns characters outside Latin-1 into '?'. Only text with characters both encodings
// share may be passed here.
QByteArray Windows1252(const QString& text)
{
    // Latin-1 and Windows-1252 agree on the umlauts used here.
    return text.toLatin1();
}
} // namespace

class DlgEditProtTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the texts of the x, y, Höhe and Texthöhe fields, in that order, and the line
    // they must produce. Empty fields leave the keyword bare, e.g. "$(TEXT)Zähler". A comma is
    // written as a point: "2,5" gives x=2.5.
    void positionFieldsBuildTheLine_data()
    {
        QTest::addColumn<QStringList>("fields"); // x, y, Höhe, Texthöhe
        QTest::addColumn<QString>("line");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << "$(TEXT)Zähler";
        QTest::newRow("x only") << QStringList{"3", "", "", ""} << "$(TEXT:x=3)Zähler";
        QTest::newRow("all, comma and point")
            << QStringList{"2,5", "27", "0.5", "0,35"} << "$(TEXT:x=2.5:y=27:h=0.5:t=0.35)Zähler";
        // Trace: "abc" is not a number and is dropped. " 12 " is trimmed to y=12. "1e1" is read as
        // 10, so h=10. "-" is dropped. Dropped fields leave no key at all.
        QTest::newRow("not numbers left out") << QStringList{"abc", " 12 ", "1e1", "-"} << "$(TEXT:y=12:h=10)Zähler";
        QTest::newRow("text height only") << QStringList{"", "", "", "0,6"} << "$(TEXT:t=0.6)Zähler";
    }

    // Runs at monitor level, so position fields work without higher rights. After the insert, the
    // line list holds one line and the text field is cleared for the next line.
    void positionFieldsBuildTheLine()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, line);
        sEditorRig rig(LEVEL_MONITOR);
        CDlgEditProt& dialog = *rig.dialog;
        QLineEdit* positions[] = {dialog.XField(), dialog.YField(), dialog.HeightField(), dialog.TextHeightField()};
        for (int field = 0; field < 4; ++field)
            positions[field]->setText(fields[field]);
        InsertTextLine(dialog, QStringLiteral("Zähler"));
        QCOMPARE(dialog.Lines(), QStringList{line});
        QVERIFY(dialog.TextField()->text().isEmpty());

        // The engine reads back the numbers that were typed.
        const sLayoutLine read = TokeniseLayoutLine(line);
        QCOMPARE(read.keyword, eLayoutKeyword::Text);
        QCOMPARE(read.payload, QStringLiteral("Zähler"));
        // Kept in the same x, y, h, t order as the positions array, so the loop pairs each parsed
        // value with the field it came from.
        const std::optional<double> parts[] = {read.x, read.y, read.h, read.t};
        // ReadTypedNumber gives an empty optional for text that is not a number, so dropped fields
        // must also be missing after parsing.
        for (int field = 0; field < 4; ++field)
            QCOMPARE(parts[field], ReadTypedNumber(fields[field]));
    }

    // Needs configurator level because the KK insert buttons are only shown from there. The height
    // 4,5 is set once and must appear only on the two picture lines, as h=4.5.
    void otherInsertButtonsUseTheirKeywords()
    {
        sEditorRig rig(LEVEL_CONFIGURATOR);
        CTestDlgEditProt& dialog = *rig.dialog;
        dialog.HeightField()->setText(QStringLiteral("4,5"));
        // Picture insert stays disabled until the picture field holds a path.
        QVERIFY(!dialog.InsertButton(CDlgEditProt::INSERT_PICTURE)->isEnabled());
        dialog.chosenPath = QStringLiteral("/bilder/logo.jpg");
        // findChild returns the first QToolButton child. Another tool button created before the
        // picture browse button would change which one this clicks.
        dialog.findChild<QToolButton*>()->click();
        QCOMPARE(dialog.PictureField()->text(), dialog.chosenPath);
        // Clicked in this order, so the expected lines and keywords below follow it row for row.
        for (CDlgEditProt::eInsert insert : {CDlgEditProt::INSERT_PICTURE, CDlgEditProt::INSERT_PAGE_BREAK,
                                             CDlgEditProt::INSERT_KK_TABLE_START, CDlgEditProt::INSERT_KK_PICTURE,
                                             CDlgEditProt::INSERT_KK_TABLE_END})
            dialog.InsertButton(insert)->click();
        QCOMPARE(dialog.Lines(), (QStringList{"$(JPG:h=4.5)/bilder/logo.jpg", "$(FF)", "$(KK_STARTTAB)",
                                              "$(KK_IMG:h=4.5)", "$(KK_DOTAB)"}));
        const eLayoutKeyword keywords[] = {eLayoutKeyword::Picture, eLayoutKeyword::PageBreak,
                                           eLayoutKeyword::KkStartTable, eLayoutKeyword::KkPicture,
                                           eLayoutKeyword::KkDoTable};
        for (int row = 0; row < 5; ++row)
            QCOMPARE(TokeniseLayoutLine(dialog.Lines()[row]).keyword, keywords[row]);
    }

    // The value-dependent field buttons are disabled until a value is chosen in the tree. Each
    // field is inserted at the cursor of the text field, which setText leaves at the end.
    void fieldButtonsInsertAtTheCursor()
    {
        sEditorRig rig(LEVEL_CONFIGURATOR);
        CDlgEditProt& dialog = *rig.dialog;
        QVERIFY(!dialog.FieldButton(CDlgEditProt::FIELD_VALUE)->isEnabled());
        ChooseFirstValue(dialog);
        const QString macro = dialog.Values()->Tree()->SelectedValue()->macro;
        QVERIFY(dialog.FieldButton(CDlgEditProt::FIELD_VALUE)->isEnabled());

        dialog.TextField()->setText(QStringLiteral("Zählerstand "));
        // Relies on FIELD_COORDINATE to FIELD_DATE being consecutive enum values. The expected
        // text shows their order: K, N, W, E, Z, U, then S and D, which carry no macro.
        for (int field = CDlgEditProt::FIELD_COORDINATE; field <= CDlgEditProt::FIELD_DATE; ++field)
            dialog.FieldButton(CDlgEditProt::eField(field))->click();
        dialog.KkItemChoice()->setCurrentText(QStringLiteral("WME"));
        dialog.FieldButton(CDlgEditProt::FIELD_KK)->click();
        QCOMPARE(dialog.TextField()->text(),
                 QStringLiteral("Zählerstand $(K:%1)$(N:%1)$(W:%1)$(E:%1)$(Z:%1)$(U:%1)$(S)$(D)$(KK:WME)").arg(macro));

        // The selected text becomes the prompt of an ASK field; without a selection the cursor
        // waits inside the empty field.
        dialog.TextField()->setText(QStringLiteral("Prüfer: Name"));
        // Selects "Name", characters 8 to 11 of "Prüfer: Name". The ASK button replaces the
        // selection with $(A:Name).
        dialog.TextField()->setSelection(8, 4);
        dialog.FieldButton(CDlgEditProt::FIELD_ASK)->click();
        QCOMPARE(dialog.TextField()->text(), QStringLiteral("Prüfer: $(A:Name)"));
        dialog.TextField()->setText(QStringLiteral("Ort: "));
        // With no selection the button inserts an empty ASK field and leaves the cursor before its
        // closing bracket. The following insert of "Ort" therefore lands inside.
        dialog.FieldButton(CDlgEditProt::FIELD_ASK)->click();
        dialog.TextField()->insert(QStringLiteral("Ort"));
        QCOMPARE(dialog.TextField()->text(), QStringLiteral("Ort: $(A:Ort)"));

        // The engine sees every inserted field as the field it is.
        const std::vector<sLayoutField> parts =
            SplitLayoutFields(QStringLiteral("$(K:%1)$(U:%1)$(S)$(D)$(A:Ort)$(KK:WME)").arg(macro));
        const eFieldKind kinds[] = {eFieldKind::Coordinate, eFieldKind::ColumnHeading, eFieldKind::Page,
                                    eFieldKind::Date,       eFieldKind::Ask,           eFieldKind::Kk};
        // Compares the count first so that a missing or extra field fails here, not as an index
        // past the end.
        QCOMPARE(parts.size(), std::size(kinds));
        for (size_t part = 0; part < parts.size(); ++part)
            QCOMPARE(parts[part].kind, kinds[part]);
    }

    // The five KK controls follow login changes while the dialog is open. The dialog is never
    // shown, so isVisibleTo(&dialog) checks the visibility the dialog sets, not on-screen
    // visibility.
    void kkControlsFollowTheLoginLevel()
    {
        sEditorRig rig(LEVEL_MONITOR);
        CDlgEditProt& dialog = *rig.dialog;
        const QWidget* kkControls[] = {dialog.KkItemChoice(), dialog.FieldButton(CDlgEditProt::FIELD_KK),
                                       dialog.InsertButton(CDlgEditProt::INSERT_KK_TABLE_START),
                                       dialog.InsertButton(CDlgEditProt::INSERT_KK_TABLE_END),
                                       dialog.InsertButton(CDlgEditProt::INSERT_KK_PICTURE)};
        auto shown = [&] {
            int count = 0;
            for (const QWidget* control : kkControls)
                count += control->isVisibleTo(&dialog) ? 1 : 0;
            return count;
        };
        QCOMPARE(shown(), 0);
        // The page break button stays visible at monitor level, so only the KK controls are
        // hidden.
        QVERIFY(dialog.InsertButton(CDlgEditProt::INSERT_PAGE_BREAK)->isVisibleTo(&dialog));

        rig.login.LogIn(LEVEL_CONFIGURATOR, {});
        QCOMPARE(shown(), 5);
        rig.login.LogIn(LEVEL_EXPERT, QStringLiteral("anna"));
        QCOMPARE(shown(), 5);
        rig.login.LogIn(LEVEL_MONITOR, {});
        QCOMPARE(shown(), 0);

        // A second rig, opened directly at expert level, checks the initial state and not just the
        // reaction to a login change.
        sEditorRig opensAsExpert(LEVEL_EXPERT);
        QVERIFY(opensAsExpert.dialog->KkItemChoice()->isVisibleTo(opensAsExpert.dialog.get()));
    }

    void linesAreEditedMovedAndDeleted()
    {
        sEditorRig rig(LEVEL_MONITOR);
        CDlgEditProt& dialog = *rig.dialog;
        // Each inserted line becomes the selected row, so "c" goes below "a".
        InsertTextLine(dialog, QStringLiteral("a"));
        InsertTextLine(dialog, QStringLiteral("c"));
        // A new line goes below the selected one (the line just inserted is selected).
        SelectRow(dialog, 0);
        InsertTextLine(dialog, QStringLiteral("b"));
        QCOMPARE(dialog.Lines(), (QStringList{"$(TEXT)a", "$(TEXT)b", "$(TEXT)c"}));

        // Editing an item's text in the list changes Lines() directly, with no extra step.
        dialog.LineList()->topLevelItem(1)->setText(0, QStringLiteral("$(TEXT:x=5)B"));
        QCOMPARE(dialog.Lines(), (QStringList{"$(TEXT)a", "$(TEXT:x=5)B", "$(TEXT)c"}));

        SelectRow(dialog, 2);
        // Trace: [a, B, c] with c selected. Up gives [a, c, B], and up again gives [c, a, B]. The
        // selection follows the moved line, so the Down click moves c back to row 1.
        dialog.UpButton()->click();
        dialog.UpButton()->click();
        QCOMPARE(dialog.Lines(), (QStringList{"$(TEXT)c", "$(TEXT)a", "$(TEXT:x=5)B"}));
        dialog.DownButton()->click();
        QCOMPARE(dialog.Lines(), (QStringList{"$(TEXT)a", "$(TEXT)c", "$(TEXT:x=5)B"}));

        SelectRow(dialog, 0);
        dialog.DeleteButton()->click();
        QCOMPARE(dialog.Lines(), (QStringList{"$(TEXT)c", "$(TEXT:x=5)B"}));

        // Emptying a line removes it: a blank line is no layout line.
        dialog.LineList()->topLevelItem(0)->setText(0, QStringLiteral("  "));
        QCOMPARE(dialog.Lines(), QStringList{"$(TEXT:x=5)B"});
    }

    // The Cyrillic and umlaut lines check that text outside Latin-1 survives a save in a new file.
    // Saving clears Changed() and puts the file name in the window title. A second rig loads the
    // file unchanged.
    void saveAndLoadGiveTheSameLines()
    {
        const QString folder = TestEnv::NewFolder(QStringLiteral("utf8"));
        sEditorRig rig(LEVEL_MONITOR);
        CTestDlgEditProt& saving = *rig.dialog;
        saving.XField()->setText(QStringLiteral("3"));
        InsertTextLine(saving, QStringLiteral("Prüfprotokoll für $(N:Temp)"));
        InsertTextLine(saving, QStringLiteral("Отчёт"));
        saving.InsertButton(CDlgEditProt::INSERT_PAGE_BREAK)->click();
        const QStringList lines{"$(TEXT:x=3)Prüfprotokoll für $(N:Temp)", "$(TEXT:x=3)Отчёт", "$(FF)"};
        QCOMPARE(saving.Lines(), lines);
        QVERIFY(saving.Changed());
        saving.chosenPath = folder + QStringLiteral("/neu.rpr");
        saving.SaveButton()->click();
        QCOMPARE(saving.choices, 1); // a new layout asks for its name
        QCOMPARE(saving.FilePath(), saving.chosenPath);
        QVERIFY(!saving.Changed());
        QVERIFY(saving.windowTitle().endsWith(QStringLiteral("neu.rpr")));

        sEditorRig other(LEVEL_MONITOR);
        CTestDlgEditProt& loading = *other.dialog;
        loading.chosenPath = saving.chosenPath;
        loading.LoadButton()->click();
        QCOMPARE(loading.Lines(), lines);
        QVERIFY(!loading.Changed());
    }

    // The file is written as Windows-1252 with CRLF line ends before any dialog exists. After
    // loading and adding one line, the save must keep both the encoding and the line ends, and
    // must append the new line at the end.
    void windows1252LayoutKeepsItsEncoding()
    {
        const QString path = TestEnv::NewFolder(QStringLiteral("cp1252")) + QStringLiteral("/alt.rpr");
        QVERIFY(TestEnv::WriteFile(path, Windows1252(QStringLiteral("$(TEXT)Prüfer: $(A:Prüfer)\r\n$(FF)\r\n"))));

        sEditorRig rig(LEVEL_MONITOR);
        CTestDlgEditProt& dialog = *rig.dialog;
        QVERIFY(dialog.LoadFile(path));
        QCOMPARE(dialog.Lines(), (QStringList{"$(TEXT)Prüfer: $(A:Prüfer)", "$(FF)"}));
        InsertTextLine(dialog, QStringLiteral("Größe"));
        dialog.SaveButton()->click();
        // The loaded path is reused, so no chooser is asked.
        QCOMPARE(dialog.choices, 0); // saved under its own name
        QCOMPARE(TestEnv::ReadFile(path),
                 Windows1252(QStringLiteral("$(TEXT)Prüfer: $(A:Prüfer)\r\n$(FF)\r\n$(TEXT)Größe\r\n")));

        sEditorRig other(LEVEL_MONITOR);
        QVERIFY(other.dialog->LoadFile(path));
        // A fresh dialog reading the saved bytes gets the same lines, so the encoding was kept
        // both ways.
        QCOMPARE(other.dialog->Lines(), dialog.Lines());
    }

    // The scripted prompt records every question and answers them in the order of answers. With no
    // changes, closing asks nothing. After a change, loading and closing each ask once. The answer
    // No keeps both the lines and the open dialog; Yes lets it close.
    void unsavedChangesAreAskedFor()
    {
        CScriptedPrompt prompt;
        sEditorRig rig(LEVEL_MONITOR);
        CTestDlgEditProt& dialog = *rig.dialog;
        dialog.show();
        dialog.reject();
        QVERIFY(prompt.messages.isEmpty()); // nothing to lose
        QVERIFY(!dialog.isVisible());

        dialog.show();
        InsertTextLine(dialog, QStringLiteral("neu"));
        prompt.answers = {eMsgAnswer::No};
        dialog.LoadButton()->click();
        QCOMPARE(prompt.messages.size(), 1);
        // After No the load chooser is never reached.
        QCOMPARE(dialog.choices, 0);
        QCOMPARE(dialog.Lines(), QStringList{"$(TEXT)neu"});

        prompt.answers = {eMsgAnswer::No};
        dialog.reject();
        QCOMPARE(prompt.messages.size(), 2);
        QVERIFY(dialog.isVisible());

        prompt.answers = {eMsgAnswer::Yes};
        dialog.reject();
        QVERIFY(!dialog.isVisible());
    }

    // The test button renders the current lines to a PDF and opens it. The file URL handler is
    // redirected for the click, so the opened file can be read instead of shown.
    void testButtonOpensTheRenderedLayout()
    {
        sEditorRig rig(LEVEL_MONITOR);
        CDlgEditProt& dialog = *rig.dialog;
        InsertTextLine(dialog, QStringLiteral("Prüfung"));
        dialog.InsertButton(CDlgEditProt::INSERT_PAGE_BREAK)->click();
        InsertTextLine(dialog, QStringLiteral("Seite $(S)"));
        COpenedFiles viewer;
        // Routes QDesktopServices::openUrl for file URLs to viewer.Open. It is unset right after,
        // so no later code opens files into this test object.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "Open");
        dialog.TestButton()->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(viewer.urls.size(), 1);
        const QByteArray pdf = TestEnv::ReadFile(viewer.urls.front().toLocalFile());
        QVERIFY(pdf.startsWith("%PDF"));
        // "/Type /Page" also matches inside "/Type /Pages", so subtracting those counts leaves the
        // page objects. Two of them come from the one page break.
        QCOMPARE(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), qsizetype(2)); // the page break
        QVERIFY(dialog.Changed()); // a test is no save
    }

    // Builds a layout that uses position fields, a value field, a standard line, a KK table and a
    // page break. It renders it once from the editor's lines in memory and once from the saved
    // file. Every placed item must agree in page, text, position and size, so saving changes
    // nothing the renderer sees.
    void savedLayoutRendersAsBeforeSaving()
    {
        const QString folder = TestEnv::NewFolder(QStringLiteral("render"));
        const CDeviceWerte* version = TestEnv::InstalledCatalogue().Versions().value(0);
        QVERIFY(version);
        sEditorRig rig(LEVEL_CONFIGURATOR);
        CTestDlgEditProt& editor = *rig.dialog;
        ChooseFirstValue(editor);
        editor.YField()->setText(QStringLiteral("27,5"));
        editor.TextHeightField()->setText(QStringLiteral("0,5"));
        editor.TextField()->setText(QStringLiteral("Prüfung "));
        editor.FieldButton(CDlgEditProt::FIELD_NAME)->click();
        editor.InsertButton(CDlgEditProt::INSERT_TEXT)->click();
        // Cleared so the later lines carry no position keys, which tests unpositioned lines next
        // to a positioned one.
        editor.YField()->clear();
        editor.TextHeightField()->clear();
        editor.FieldButton(CDlgEditProt::FIELD_STANDARD_LINE)->click();
        editor.InsertButton(CDlgEditProt::INSERT_TEXT)->click();
        editor.InsertButton(CDlgEditProt::INSERT_KK_TABLE_START)->click();
        editor.FieldButton(CDlgEditProt::FIELD_KK)->click();
        editor.InsertButton(CDlgEditProt::INSERT_TEXT)->click();
        editor.InsertButton(CDlgEditProt::INSERT_KK_TABLE_END)->click();
        editor.InsertButton(CDlgEditProt::INSERT_PAGE_BREAK)->click();
        editor.TextField()->setText(QStringLiteral("Seite "));
        editor.FieldButton(CDlgEditProt::FIELD_PAGE)->click();
        editor.InsertButton(CDlgEditProt::INSERT_TEXT)->click();
        editor.chosenPath = folder + QStringLiteral("/layout.rpr");
        editor.show();
        // The dialog is shown before the screenshot so that it has been laid out.
        TestEnvQt::SaveScreenshot(&editor, QStringLiteral("protocol-editor"));

        CParProt::sInput input;
        input.version = version;
        input.editorTest = true;
        // A fixed time makes any date text identical in both renderings.
        input.when = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
        CParProt beforeSaving;
        // Given the folder the file will be saved into, so both layouts are built against the same
        // folder.
        beforeSaving.SetLines(editor.Lines(), folder);
        const CParProt::sLayout expected = beforeSaving.Layout(input);

        editor.SaveButton()->click();
        CParProt loaded;
        QString message;
        // Loads the saved file into a separate CParProt, so this side goes through the file reader
        // and not the editor.
        QVERIFY(loaded.Load(editor.chosenPath, &message));
        const CParProt::sLayout actual = loaded.Layout(input);

        QCOMPARE(actual.pageCount, 2);
        QCOMPARE(actual.pageCount, expected.pageCount);
        QVERIFY(expected.items.size() > 10); // the KK block repeats in an editor test
        QCOMPARE(actual.items.size(), expected.items.size());
        for (size_t index = 0; index < expected.items.size(); ++index) {
            const sPlacedItem& want = expected.items[index];
            const sPlacedItem& got = actual.items[index];
            QCOMPARE(got.page, want.page);
            QCOMPARE(got.text, want.text);
            // The coordinates are compared exactly: both come from the same calculation on the
            // same text, so any difference means the lines differ.
            QCOMPARE(got.x, want.x);
            QCOMPARE(got.y, want.y);
            QCOMPARE(got.size, want.size);
        }
    }
};

KALMEDA_QTEST_MAIN(DlgEditProtTest)
#include "DlgEditProtTest.moc"
