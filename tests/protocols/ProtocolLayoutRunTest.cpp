/*
 * Runs the layout ("rpr") protocols the way the program does, through a Qt Test class. Some tests
 * start the whole application in German with one simulated device, and a timer answers the modal
 * ASK and save dialogs as they open. Other tests check the protocol menu for a device and for
 * none, and the ASK dialog on its own. The largest test loads every installed layout, reads the
 * values it needs from the simulator, lays them out and renders a PDF, using test curve-correction
 * data for the curve catalogues. One last test covers the error message of a PDF that cannot be
 * written.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"
#include "support/QtTestMain.h"
#include "support/TestEnvironment.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "base/Language.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceWerte.h"
#include "protocols/DlgAskFields.h"
#include "protocols/KkSource.h"
#include "protocols/ParProt.h"
#include "protocols/ParameterReader.h"
#include "protocols/ProtocolMenu.h"
#include "protocols/ProtocolRun.h"
#include "support/ScriptedPrompt.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Curve-correction data of three points, with a graph.
class CThreePoints : public IKkSource
{
public:
    int RowCount() const override { return 3; }
    QString Field(const QString& item, std::optional<int> row) const override
    {
        // Row values follow row*10+5, so row 2 of "X" gives "X=25", and a field without a row
        // gives "X=0".
        return QStringLiteral("%1=%2").arg(item).arg(row ? *row * 10 + 5 : 0);
    }
    QImage Picture(QSize pixels) const override
    {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
};

// Pages of a PDF as its page objects count them.
int PdfPageCount(const QByteArray& pdf)
{
    // Each pattern needs a newline, space or '>' after "Page", so the page tree's "/Type /Pages"
    // is not counted as a page.
    return pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page>") + pdf.count("/Type/Page\n");
}
} // namespace

class ProtocolLayoutRunTest : public QObject
{
    Q_OBJECT

    // The program as the menu command runs in it, with one simulated device.
    struct sProgram
    {
        std::unique_ptr<CKalmedaApp> app;
        ModbusTest::CSimulatorRun simulator;
        std::unique_ptr<CSite> site;
        CDevice* device = nullptr;

        // The site is destroyed before Shutdown. Otherwise the members would only be destroyed
        // after the body, with the site still alive during Shutdown.
        ~sProgram()
        {
            site.reset();
            if (app)
                app->Shutdown();
        }
    };

    static void StartProgram(sProgram& program)
    {
        program.app = std::make_unique<CKalmedaApp>();
        // The test counts a false return from Startup as success.
        QVERIFY(!program.app->Startup({}, TestEnv::BinaryPath(QStringLiteral("bin/kalmeda")), TestEnv::BinaryPath(QStringLiteral("bin"))));
        program.app->ApplyLanguage(LANG_GERMAN);
        QString error;
        QVERIFY2(program.simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {QStringLiteral("tcp=0,addr=1")},
                                         TestEnv::NewFolder(QStringLiteral("sim")), {}, &error),
                 qPrintable(error));
        sSiteEnvironment environment = program.app->SiteEnvironment();
        environment.persistent = false;
        program.site = std::make_unique<CSite>(environment);
        program.device = program.site->AddDevice(TcpSettings(program.simulator.TcpPort(1)), QStringLiteral("EVC 1"), 1, 0, 0, false);
        // Only being online is awaited here, unlike the parameter fixture, which also waits for a
        // status sample.
        QVERIFY(TickUntil(*program.site, [&] { return program.device->IsOnline(); }, 15s));
    }

    // Answers the modal dialogs of a run as they open: the ASK fields (typed and accepted, or
    // cancelled) and the save dialog (a path typed and accepted).
    struct sDialogs
    {
        QString askAnswer;
        bool cancelAsk = false;
        QString savePath;
        QStringList seen;
        QTimer timer;

        sDialogs()
        {
            timer.setInterval(20);
            // The timer also fires inside a modal dialog's own event loop, so it can answer
            // dialogs that block the call under test.
            QObject::connect(&timer, &QTimer::timeout, [this] { Answer(); });
            timer.start();
        }

        void Answer()
        {
            // Each tick handles only the dialog active at that moment; any other modal widget is
            // left alone.
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* ask = qobject_cast<CDlgAskFields*>(modal)) {
                seen.append(QStringLiteral("ask"));
                if (cancelAsk) {
                    ask->reject();
                    return;
                }
                ask->findChild<QLineEdit*>(QStringLiteral("askField0"))->setText(askAnswer);
                ask->accept();
            } else if (auto* save = qobject_cast<QFileDialog*>(modal)) {
                // Records the file filters so a test can check which file types were offered.
                seen.append(QStringLiteral("save:") + save->nameFilters().join(u'|'));
                save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(savePath);
                // Accept is invoked as a slot by name, the same way for the widget-based file
                // dialog.
                QMetaObject::invokeMethod(save, "accept");
            }
        }
    };

    static QString WriteLayout(const QString& folder)
    {
        const QString path = folder + QStringLiteral("/Kunde.rpr");
        // One ASK prompt, "Kunde", used twice, so the dialog asks for it only once.
        TestEnv::WriteFile(path, "$(TEXT:y=27)Protokoll f\xc3\xbcr $(A:Kunde)\r\n$(TEXT)$(Z:QmMin)\r\n$(TEXT)$(A:Kunde)\r\n");
        return path;
    }

private slots:
    void RunsALayoutWithItsDialogsAndRemembersTheFolder()
    {
        sProgram program;
        StartProgram(program);
        const QString folder = TestEnv::NewFolder(QStringLiteral("run"));
        CScriptedPrompt prompt;
        sDialogs dialogs;
        dialogs.askAnswer = QStringLiteral("Stadtwerke");
        dialogs.savePath = folder + QStringLiteral("/Kunde.pdf");
        QVERIFY(RunLayoutProtocol(nullptr, program.device, WriteLayout(folder), nullptr));
        // The dialogs opened in this order: first the answers, then the save dialog, offering PDF
        // only.
        QCOMPARE(dialogs.seen, (QStringList{QStringLiteral("ask"), QStringLiteral("save:PDF-Files (*.pdf)")}));
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Parameterprotokoll %1 erzeugt").arg(dialogs.savePath)});
        QVERIFY(TestEnv::ReadFile(dialogs.savePath).startsWith("%PDF-"));
        // Saving records the folder of the saved file under the "RprPdf" key.
        QCOMPARE(FileDialogStartFolder(QStringLiteral("RprPdf")), folder);
    }

    void CancellingTheAskFieldsProducesNothing()
    {
        sProgram program;
        StartProgram(program);
        const QString folder = TestEnv::NewFolder(QStringLiteral("cancel"));
        CScriptedPrompt prompt;
        sDialogs dialogs;
        dialogs.cancelAsk = true;
        QVERIFY(!RunLayoutProtocol(nullptr, program.device, WriteLayout(folder), nullptr));
        // Cancelling the ASK fields ends the run before any save dialog, message or file.
        QCOMPARE(dialogs.seen, QStringList{QStringLiteral("ask")});
        QVERIFY(prompt.messages.isEmpty());
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 0);
    }

    void ADeviceThatStopsAnsweringEndsTheRunWithAMessage()
    {
        sProgram program;
        StartProgram(program);
        // The fault takes effect before the run, so reading fails before any dialog opens.
        QVERIFY(program.simulator.Command(QStringLiteral("fault noanswer 1")).startsWith(QStringLiteral("ok")));
        const QString folder = TestEnv::NewFolder(QStringLiteral("offline"));
        CScriptedPrompt prompt;
        sDialogs dialogs;
        QVERIFY(!RunLayoutProtocol(nullptr, program.device, WriteLayout(folder), nullptr));
        QVERIFY(dialogs.seen.isEmpty());
        QCOMPARE(prompt.messages,
                 QStringList{QStringLiteral("kann Parameter nicht auslesen\n Überprüfen Sie die Modbusverbindung\n")});
    }

    void OffersTheLayoutsOfTheCataloguesInTheMenu()
    {
        sProgram program;
        StartProgram(program);
        const QString userFolder = TestEnv::NewFolder(QStringLiteral("layouts"));
        WriteLayout(userFolder);
        // The remembered layout folder is where the menu lists user layouts from, so "Kunde.rpr"
        // shows up.
        RememberFileDialogFolder(QStringLiteral("RprRpr"), userFolder + QStringLiteral("/Kunde.rpr"));
        const auto texts = [](const QMenu* menu) {
            QStringList result;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    result.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (aus)")));
            return result;
        };
        // The same menu is built once with the device and once without one. Without a device,
        // every entry that needs one is disabled and marked " (aus)".
        for (CDevice* device : {program.device, static_cast<CDevice*>(nullptr)}) {
            QMenu menu;
            FillProtocolsMenu(&menu, nullptr, [device] { return device; });
            const QString off = device ? QString() : QStringLiteral(" (aus)");
            QCOMPARE(texts(&menu), (QStringList{"Parameterprotokoll" + off, "benutzerdefinierte Protokolle",
                                                "Vordefinierte Protokolle"}));
            const QMenu* user = menu.actions()[1]->menu();
            // The editor is for experts only.
            QCOMPARE(texts(user), (QStringList{"Kunde.rpr" + off, ".rpr-File auswählen" + off, "Protokolleditor (aus)"}));
            // Customer and test-certificate layouts of the language; curve-correction layouts are not offered here.
            QCOMPARE(texts(menu.actions()[2]->menu()), (QStringList{"Parameterprotokoll_Kunde.rpr" + off, "Pruefbescheinigung.rpr" + off}));
        }
    }

    void AsksEveryPromptInOneDialog()
    {
        CDlgAskFields dialog({"Kunde", "Techniker"});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ASK-Felder"));
        auto* form = dialog.findChild<QFormLayout*>();
        QVERIFY(form);
        QCOMPARE(form->rowCount(), 2);
        // Labels appear in the order the prompts were given.
        auto* label = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Techniker"));
        dialog.show();
        // Line edits are named askField0, askField1 and so on, in prompt order; the dialog
        // answerer relies on these names.
        QTest::keyClicks(dialog.findChild<QLineEdit*>("askField0"), "Stadtwerke Nord");
        QTest::keyClicks(dialog.findChild<QLineEdit*>("askField1"), "M. Roth");
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QMap<QString, QString> expected = {{"Kunde", "Stadtwerke Nord"}, {"Techniker", "M. Roth"}};
        // Answers maps each prompt to the text typed for it.
        QCOMPARE(dialog.Answers(), expected);
    }

    void CancelStopsTheProtocol()
    {
        CDlgAskFields dialog({"Kunde"});
        dialog.show();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // What the menu command does, without its dialogs: read the layout's values from the
    // simulator, lay out and write the PDF, for every installed layout.
    void ProducesEveryInstalledLayoutFromTheSimulator()
    {
        sSiteFolders folders = NewSiteFolders(QStringLiteral("layouts"));
        ModbusTest::CSimulatorRun simulator;
        QString error;
        QVERIFY2(simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {QStringLiteral("tcp=0,addr=1")},
                                 folders.root, {}, &error),
                 qPrintable(error));
        CSite site(Environment(folders));
        CDevice* device = site.AddDevice(TcpSettings(simulator.TcpPort(1)), QStringLiteral("EVC 1"), 1, 0, 0, false);
        QVERIFY(TickUntil(site, [&] { return device->IsOnline(); }, 10s));
        QVERIFY(device->Werte());

        const QString output = TestEnv::NewFolder(QStringLiteral("pdf"));
        const QString share = TestEnv::BinaryPath(QStringLiteral("share/kalmeda"));
        const QStringList catalogues = QDir(share).entryList({QStringLiteral("rpr_*")}, QDir::Dirs);
        // Nine catalogues are expected, and the final file count below depends on this number.
        QCOMPARE(catalogues.size(), 9);
        CThreePoints kk;
        for (const QString& catalogue : catalogues) {
            const QDir dir(share + u'/' + catalogue);
            for (const QString& file : dir.entryList({QStringLiteral("*.rpr")}, QDir::Files)) {
                CParProt layout;
                QString message;
                QVERIFY2(layout.Load(dir.filePath(file), &message), qPrintable(message));

                // Given the layout's macros, the reader reads only those values instead of the
                // whole parameter set.
                CParameterReader reader(*device, layout.NeededMacros());
                QCOMPARE(reader.ValueCount(), layout.NeededMacros().size());
                reader.Start();
                QVERIFY(TickUntil(site, [&] { return reader.State() != CParameterReader::eState::Running; }, 15s));
                QCOMPARE(reader.State(), CParameterReader::eState::Finished);
                const ParameterSet values = reader.Result({});
                QCOMPARE(int(values.size()), reader.ValueCount());

                CParProt::sInput input;
                input.values = &values;
                input.version = device->Werte();
                // Only the curve-correction catalogues get curve data; every other catalogue gets
                // none.
                input.kk = catalogue.startsWith(QStringLiteral("rpr_kk")) ? &kk : nullptr;
                for (const QString& prompt : layout.AskPrompts())
                    input.askAnswers.insert(prompt, QStringLiteral("Antwort"));
                input.when = QDateTime::currentDateTime();

                const CParProt::sLayout laidOut = layout.Layout(input);
                QStringList texts;
                for (const sPlacedItem& item : laidOut.items)
                    texts.append(item.text);
                const QString all = texts.join(u'\n');
                // Any of these markers in the laid-out text means a field could not be filled.
                for (const char* failure : {"Macro nicht gefunden", "invalid token", "File nicht gefunden", "KK Item missing",
                                            "error generating image", "???"})
                    QVERIFY2(!all.contains(QLatin1String(failure)), qPrintable(catalogue + u':' + all));
                // Values read from the device reach the page: the device number is in every layout.
                const auto number = std::find_if(values.begin(), values.end(),
                                                 [](const sParWert& value) { return value.value->macro == u"DeviceNumber"; });
                QVERIFY(number != values.end());
                QVERIFY(!number->valueText.isEmpty());
                QVERIFY2(all.contains(number->valueText), qPrintable(catalogue));

                // The file is named after the catalogue, so several layouts in one catalogue
                // overwrite a single PDF.
                const QString pdfPath = output + u'/' + catalogue + QStringLiteral(".pdf");
                QVERIFY2(layout.RenderPdf(pdfPath, input, &message), qPrintable(message));
                const QByteArray pdf = TestEnv::ReadFile(pdfPath);
                QVERIFY(pdf.startsWith("%PDF-"));
                // The page objects in the file have to match the page count that layout worked
                // out.
                QCOMPARE(PdfPageCount(pdf), laidOut.pageCount);
            }
        }
        // Nothing but the PDFs is left behind.
        QCOMPARE(QDir(output).entryList(QDir::Files | QDir::Hidden).size(), 9);
    }

    void NamesTheReasonWhenThePdfCannotBeWritten()
    {
        CParProt layout;
        layout.SetLines({QStringLiteral("$(TEXT)x")}, QString());
        QString message;
        QVERIFY(!layout.RenderPdf(TestEnv::Home() + QStringLiteral("/kein/ordner/x.pdf"), {}, &message));
        // The prefix "PDF Error: \n " is 13 characters long, so a longer message shows that a
        // reason follows it.
        QVERIFY2(message.startsWith(QStringLiteral("PDF Error: \n ")) && message.size() > 13, qPrintable(message));
    }
};

// The moc include is needed because the class with Q_OBJECT is declared in this source file.
KALMEDA_QTEST_MAIN(ProtocolLayoutRunTest)
#include "ProtocolLayoutRunTest.moc"
