// The menu command "Parameterprotokoll" against the simulator, with the program's settings, and
// its save dialog driven as the user would.
#include "DeviceTestSupport.h"
#include "ModbusPeer.h"
#include "SimulatorRun.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "base/Language.h"
#include "base/Settings.h"
#include "devices/Device.h"
#include "protocols/ParameterProtocolRun.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <limits>

using namespace DeviceTest;
using namespace std::chrono_literals;

// Each slot runs against a fresh app, simulator and site built in init and torn down in cleanup,
// so no state carries over between slots.
class ParameterProtocolRunTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CKalmedaApp> m_app;
    std::unique_ptr<ModbusTest::CSimulatorRun> m_simulator;
    std::unique_ptr<CSite> m_site;
    // The device added to m_site in init, which waits until it is online before any slot runs.
    CDevice* m_device = nullptr;
    // A fresh output folder per run; slots write their protocols here and list its files.
    QString m_folder;

    // What the save dialog was asked, and what it answers.
    struct sChooser
    {
        // Filled in by the chooser function, so a test can see what RunParameterProtocol offered
        // the dialog.
        QString suggested;
        // Stays empty when the dialog was never asked for, which is how a test proves that no
        // dialog appeared.
        std::optional<eProtTyp> preselected;
        // Returned as the user's choice; left empty it acts as a cancelled dialog.
        std::optional<sProtocolTarget> answer;

        // The lambda captures this, so the sChooser must outlive the RunParameterProtocol call;
        // every test keeps it on the stack around that call.
        ProtocolTargetChooser Function()
        {
            return [this](QWidget*, const QString& suggestedPath, eProtTyp type) {
                suggested = suggestedPath;
                preselected = type;
                return answer;
            };
        }
    };

    // Runs the dialog and, once it is open, types the name (if any) and accepts.
    static std::optional<sProtocolTarget> ChooseTyping(const QString& suggested, eProtTyp preselected, const QString& typed,
                                                       QString* filterShown, const std::function<void(QFileDialog&)>& before = {})
    {
        // A zero-delay timer runs once ChooseProtocolTarget's modal dialog is spinning its event
        // loop, so the reference captures are still valid when it fires.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            *filterShown = dialog->selectedNameFilter();
            // The hook runs after the filter is recorded, so filterShown is always the filter the
            // dialog opened with.
            if (before)
                before(*dialog);
            // An empty typed name keeps the suggested file name.
            if (!typed.isEmpty())
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            // Accepts the dialog as pressing OK would, which ends ChooseProtocolTarget.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        return ChooseProtocolTarget(nullptr, suggested, preselected);
    }

private slots:
    // Starts the app from the build tree in German, because messages are compared as German text,
    // and starts the simulator with one TCP unit at address 1.
    void init()
    {
        m_app = std::make_unique<CKalmedaApp>();
        QVERIFY(!m_app->Startup({}, QStringLiteral(KALMEDA_BINARY_DIR "/bin/kalmeda"), QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        m_app->ApplyLanguage(LANG_GERMAN);
        m_folder = TestEnv::NewFolder(QStringLiteral("out"));
        m_simulator = std::make_unique<ModbusTest::CSimulatorRun>();
        QString error;
        QVERIFY2(m_simulator->Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {QStringLiteral("tcp=0,addr=1")},
                                    TestEnv::NewFolder(QStringLiteral("sim")), {}, &error),
                 qPrintable(error));
        sSiteEnvironment environment = m_app->SiteEnvironment();
        // A non-persistent site keeps the test from storing site data.
        environment.persistent = false;
        m_site = std::make_unique<CSite>(environment);
        m_device = m_site->AddDevice(TcpSettings(m_simulator->TcpPort(1)), QStringLiteral("EVC 1"), 1, 0, 0, false);
        // Fails init if the device is not online within 15 seconds.
        QVERIFY(TickUntil(*m_site, [this] { return m_device->IsOnline(); }, 15s));
    }

    // The site goes first so its device stops using the simulator before the simulator ends; the
    // app is shut down before it is destroyed.
    void cleanup()
    {
        m_site.reset();
        m_simulator.reset();
        m_app->Shutdown();
        m_app.reset();
    }

    // The stored type Pdf is offered as the preselection, with a "par_EVC 1_…pdf" name in the
    // ParProtDir start folder. After the user answers Html, the settings hold Html and the start
    // folder becomes the folder that was chosen.
    void writesTheChosenTypeAndRemembersTypeAndFolder()
    {
        m_app->Settings().protTyp = int(eProtTyp::Pdf);
        const QString startFolder = FileDialogStartFolder(QStringLiteral("ParProtDir"));
        // The start folder must differ from the output folder, or the update checked at the end
        // would prove nothing.
        QVERIFY(startFolder != m_folder);
        CScriptedPrompt prompt;
        sChooser chooser;
        const QString path = m_folder + QStringLiteral("/chosen.html");
        chooser.answer = sProtocolTarget{path, eProtTyp::Html};
        RunParameterProtocol(nullptr, m_device, chooser.Function());

        QCOMPARE(chooser.preselected, std::optional<eProtTyp>(eProtTyp::Pdf));
        const QString suggested = QFileInfo(chooser.suggested).fileName();
        QVERIFY2(suggested.startsWith(QStringLiteral("par_EVC 1_")) && suggested.endsWith(QStringLiteral(".pdf")), qPrintable(suggested));
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Parameterprotokoll %1 erzeugt").arg(path)});
        const QString html = QString::fromUtf8(TestEnv::ReadFile(path));
        QVERIFY(html.startsWith(QStringLiteral("<html><head>\r\n")));
        QVERIFY(html.contains(QStringLiteral("<h3>Spalte Druck</h3>")));
        QCOMPARE(m_app->Settings().protTyp, int(eProtTyp::Html));
        QCOMPARE(QFileInfo(chooser.suggested).absolutePath(), startFolder);
        QCOMPARE(FileDialogStartFolder(QStringLiteral("ParProtDir")), m_folder);
    }

    // The site picture must end up in the PDF as an image, and an existing file at the path is
    // replaced.
    void writesAPdfWithTheSitePictureThroughATemporaryFile()
    {
        QImage picture(260, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString picturePath = m_folder + QStringLiteral("/site.png");
        QVERIFY(picture.save(picturePath));
        m_site->SetInfo({QString(), QString(), QString(), picturePath});
        const QString path = m_folder + QStringLiteral("/par.pdf");
        QVERIFY(TestEnv::WriteFile(path, "an older protocol"));

        CScriptedPrompt prompt;
        sChooser chooser;
        chooser.answer = sProtocolTarget{path, eProtTyp::Pdf};
        RunParameterProtocol(nullptr, m_device, chooser.Function());
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Parameterprotokoll %1 erzeugt").arg(path)});
        const QByteArray pdf = TestEnv::ReadFile(path);
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains("/Subtype /Image"));
        // Hidden files are listed too, so a leftover temporary file would fail the comparison.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("par.pdf"), QStringLiteral("site.png")}));
        // Only the owner read/write and other-read bits are checked; any other bits may be set.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }

    // With the simulator gone, reading fails: exactly one message, and the chooser is never
    // called.
    void aDeviceThatStopsAnsweringGivesTheMessageAndNoDialog()
    {
        m_simulator.reset();
        CScriptedPrompt prompt;
        sChooser chooser;
        RunParameterProtocol(nullptr, m_device, chooser.Function());
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY2(prompt.messages[0].startsWith(QStringLiteral("kann Parameter nicht auslesen\n")), qPrintable(prompt.messages[0]));
        QVERIFY(!chooser.preselected);
    }

    // A second peer serves version 5 with PressureAlarmLow set to NaN; a CSV protocol is refused
    // with a message naming coordinate C-11, and no file is created.
    void invalidNumbersForACsvProtocolGiveTheMessageAndNoFile()
    {
        ModbusTest::CModbusPeer peer;
        int port = 0;
        const CDeviceWerte* version = ServeVersion5Peer(peer, port);
        QVERIFY(version && port > 0);
        // The NaN is stored as its bytes in host order, the same raw form the other tests use.
        const float notANumber = std::numeric_limits<float>::quiet_NaN();
        SetPeerRaw(peer, *version, QStringLiteral("PressureAlarmLow"),
                   QByteArray(reinterpret_cast<const char*>(&notANumber), sizeof notANumber));
        CDevice* device = m_site->AddDevice(TcpSettings(port), QStringLiteral("EVC 2"), 1, 0, 0, false);
        QVERIFY(TickUntil(*m_site, [device] { return device->IsOnline(); }, 15s));

        CScriptedPrompt prompt;
        sChooser chooser;
        const QString path = m_folder + QStringLiteral("/par.csv");
        chooser.answer = sProtocolTarget{path, eProtTyp::Csv};
        RunParameterProtocol(nullptr, device, chooser.Function());
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY2(prompt.messages[0].startsWith(QStringLiteral("Der DEVICE enthält ungültige Zahlen. Kann %1 nicht erzeugen\r\nC-11 PressureAlarmLow").arg(path)),
                 qPrintable(prompt.messages[0]));
        QVERIFY(!QFile::exists(path));
    }

    // The shown filter follows the preselected type; a name without an extension gets the
    // preselected one, a known extension picks its own type (".htm" gives Html), and an unknown
    // one (".txt") keeps both name and preselected type.
    void theSaveDialogPreselectsTheTypeAndATypedExtensionWins()
    {
        const struct
        {
            eProtTyp preselected;
            const char* typed;
            const char* fileName;
            eProtTyp type;
            const char* filter;
        } cases[] = {
            {eProtTyp::Pdf, "", "par_EVC.pdf", eProtTyp::Pdf, "PDF-Files (*.pdf)"},
            {eProtTyp::Pdf, "mine", "mine.pdf", eProtTyp::Pdf, "PDF-Files (*.pdf)"},
            {eProtTyp::Pdf, "mine.csv", "mine.csv", eProtTyp::Csv, "PDF-Files (*.pdf)"},
            {eProtTyp::Csv, "mine.htm", "mine.htm", eProtTyp::Html, "csv-Files (*.csv)"},
            {eProtTyp::Html, "mine.txt", "mine.txt", eProtTyp::Html, "html-Files (*.html *.htm)"},
        };
        for (const auto& c : cases) {
            QString filterShown;
            // The suggestion takes the preselected type's extension, so the dialog opens with a
            // matching name and filter.
            const QString suggested = m_folder + QStringLiteral("/par_EVC.") + ProtTypExtension(c.preselected);
            const std::optional<sProtocolTarget> target = ChooseTyping(suggested, c.preselected, QString::fromUtf8(c.typed), &filterShown);
            QVERIFY(target);
            QCOMPARE(filterShown, QString::fromUtf8(c.filter));
            QCOMPARE(target->path, m_folder + u'/' + QString::fromUtf8(c.fileName));
            QCOMPARE(target->type, c.type);
        }

        // Choosing another type renames the suggestion.
        QString filterShown;
        const std::optional<sProtocolTarget> switched =
            ChooseTyping(m_folder + QStringLiteral("/par_EVC.html"), eProtTyp::Html, QString(), &filterShown, [](QFileDialog& dialog) {
                auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                // Qt emits activated only on user interaction, so the test emits it by hand after
                // setting index 2, which the expected result shows to be the CSV filter.
                types->setCurrentIndex(2);
                emit types->activated(2);
            });
        QVERIFY(switched);
        QCOMPARE(switched->path, m_folder + QStringLiteral("/par_EVC.csv"));
        QCOMPARE(switched->type, eProtTyp::Csv);

        // Cancelled: nothing.
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        // Closing the dialog rejects it, so ChooseProtocolTarget returns no target.
        QVERIFY(!ChooseProtocolTarget(nullptr, m_folder + QStringLiteral("/par_EVC.pdf"), eProtTyp::Pdf));
    }
};

KALMEDA_QTEST_MAIN(ParameterProtocolRunTest)
#include "ParameterProtocolRunTest.moc"
