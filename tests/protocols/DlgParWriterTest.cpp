/*
 * Tests the dialog that writes a parameter set to a device, together with the read progress dialog
 * and the parameter status display. init starts a simulator with two devices, puts device 1 on a
 * new site as "EVC 1" and makes sure the blacklists "Keep codes" and "Everything" exist. It then
 * reads the device and saves the result as m_file, the file the tests write back. Tests then
 * change the device, the file, the blacklist or the simulator's behaviour, drive the dialog
 * through its buttons, and wait with Tick, which runs the site until a condition holds. Questions
 * go to a scripted prompt whose recorded messages the tests compare.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include "base/Settings.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/ConfigFile.h"
#include "protocols/DlgParReaderProgress.h"
#include "protocols/DlgParWriter.h"
#include "protocols/ParameterCheck.h"
#include "protocols/ParameterReader.h"
#include "protocols/WidgetStatusDisplay.h"
#include "views/ValueListCatalog.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <utility>

using namespace DeviceTest;
using namespace std::chrono_literals;

// Runs an action while the first question is open (as another window could), then answers as
// scripted.
class CPromptWithAction : public CScriptedPrompt
{
public:
    // Run once at most: std::exchange empties it before the call. A question raised by the action
    // itself, or any later question, is answered without running it again.
    std::function<void()> whileAsking;

    // The action runs before the scripted answer is taken, as it would if another window acted
    // while the modal question was open.
    eMsgAnswer ShowMessage(eMsgButtons buttons, const QString& text) override
    {
        if (whileAsking)
            std::exchange(whileAsking, nullptr)();
        return CScriptedPrompt::ShowMessage(buttons, text);
    }
};

class DlgParWriterTest : public QObject
{
    Q_OBJECT

private:
    sSiteFolders m_folders;
    sSettings m_settings;
    std::unique_ptr<ModbusTest::CSimulatorRun> m_simulator;
    std::unique_ptr<CSite> m_site;
    CDevice* m_device = nullptr;
    QString m_file;

    // Waits up to 15 seconds unless told otherwise. It returns false on timeout so callers can
    // QVERIFY it.
    bool Tick(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s)
    {
        return TickUntil(*m_site, condition, timeout);
    }

    // Resolves the macro's catalogue entry against the given device's values, which defaults to
    // EVC 1. It then waits up to 5 seconds until a fresh full read shows the text, so the write
    // has reached the device before the test goes on.
    void WriteDevice(const QString& macro, const QString& text, CDevice* device = nullptr)
    {
        device = device ? device : m_device;
        CDeviceValue* value = CMatrixCatalog::Resolve(Catalogue().FindHead(macro), device->Werte());
        QVERIFY(device->WriteValue(value, text, nullptr, false));
        QVERIFY(Tick([&] { return ValueOnDevice(macro, device) == text; }, 5s));
    }

    // Each call runs a complete parameter read. The result of the wait is not checked, and an
    // empty string is returned when no read parameter carries the macro.
    QString ValueOnDevice(const QString& macro, CDevice* device = nullptr)
    {
        CParameterReader reader(device ? *device : *m_device);
        reader.Start();
        Tick([&] { return reader.State() != CParameterReader::eState::Running; });
        for (const sParWert& parameter : reader.Result({})) {
            if (parameter.value->macro == macro)
                return parameter.valueText;
        }
        return {};
    }

    // Entries for the given macros are added as selected, then any extra entries are appended.
    // Passing nullptr as the list to replace adds the list; sListOfThisSite's destructor removes a
    // list by passing nullptr as the new one.
    static void AddList(const QString& title, const QStringList& macros, std::vector<sValueListEntry> more = {})
    {
        auto list = std::make_unique<sValueList>();
        list->title = title;
        for (const QString& macro : macros)
            list->entries.push_back(sValueListEntry::Selected(Catalogue().FindHead(macro)));
        list->entries.insert(list->entries.end(), more.begin(), more.end());
        CValueListCatalog::Instance().ReplaceList(nullptr, std::move(list));
    }

    // A list that names devices of this test's site leaves the catalogue with the test.
    struct sListOfThisSite
    {
        // Declare it before the dialog that uses the list. It is then destroyed after the dialog,
        // and before cleanup removes the site whose device its entry names.
        QString title;
        ~sListOfThisSite() { CValueListCatalog::Instance().ReplaceList(CValueListCatalog::Instance().FindByTitle(title), nullptr); }
    };

    // The simulator's second device, added to the site as "EVC 2" the way the user adds one.
    CDevice* AddSecondDevice()
    {
        // Port 2 is the simulator's second device.
        CDevice* device = m_site->AddDevice(TcpSettings(m_simulator->TcpPort(2)), QStringLiteral("EVC 2"), 1, 0, 0);
        // Gives the monitor a clock in tenths of a second: 1500 ms since the epoch reads as 15.
        device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        // Returns nullptr when the device is not online with an open calibration switch within 15
        // seconds. Callers check the result with QVERIFY.
        return Tick([&] { return device->IsOnline() && device->CalibrationSwitchOpen(); }) ? device : nullptr;
    }

    static QStringList ChoiceItems(const QComboBox* choice)
    {
        QStringList items;
        for (int i = 0; i < choice->count(); ++i)
            items.append(choice->itemText(i));
        return items;
    }

    // findText gives -1 when no list has the title, and setting index -1 leaves no blacklist
    // chosen.
    static int ListIndex(CDlgParWriter& dialog, const QString& title)
    {
        return dialog.BlacklistChoice()->findText(title);
    }

    // True only once a sequence exists and has stopped. Before Start there is no sequence, so a
    // click that never started a run times out after 30 seconds.
    bool WaitEnded(CDlgParWriter& dialog)
    {
        return Tick([&] { return dialog.Sequence() && !dialog.Sequence()->IsRunning(); }, 30s);
    }

private slots:
    // Runs before every test, so each one starts with new folders, a new simulator and a device
    // whose values are read again.
    void init()
    {
        m_folders = NewSiteFolders(QStringLiteral("dlg"));
        m_simulator = std::make_unique<ModbusTest::CSimulatorRun>();
        QString error;
        // Two device specs, one per simulated device, both with the calibration switch and code
        // word open. TcpPort(1) and TcpPort(2) refer to them in this order.
        QVERIFY2(m_simulator->Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {QStringLiteral("tcp=0,addr=1,calib=open,codeword=open"), QStringLiteral("tcp=0,addr=1,calib=open,codeword=open")},
                                    m_folders.root, {}, &error),
                 qPrintable(error));
        m_site = std::make_unique<CSite>(Environment(m_folders));
        m_device = m_site->AddDevice(TcpSettings(m_simulator->TcpPort(1)), QStringLiteral("EVC 1"), 1, 0, 0, false);
        m_device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        QVERIFY(Tick([&] { return m_device->IsOnline() && m_device->CalibrationSwitchOpen(); }));

        CValueListCatalog::Instance().SetEnvironment({&Catalogue(), m_folders.matrixFolder, m_folders.appDataFolder, &m_settings});
        CValueListCatalog::Instance().Load();
        // The lists are added only when loading the catalogue did not already find them, so
        // repeated inits do not create duplicates.
        if (!CValueListCatalog::Instance().FindByTitle(QStringLiteral("Keep codes"))) {
            AddList(QStringLiteral("Keep codes"), {QStringLiteral("CodeWord"), QStringLiteral("CodeWordNew"), QStringLiteral("DateTime"),
                                                   QStringLiteral("TcpPort")});
            AddList(QStringLiteral("Everything"), {});
        }
        // The device's configuration as it is now, as the file to write back.
        CParameterReader reader(*m_device);
        reader.Start();
        QVERIFY(Tick([&] { return reader.State() == CParameterReader::eState::Finished; }));
        m_file = TestEnv::NewFolder(QStringLiteral("file")) + QStringLiteral("/saved.par.cfg");
        QString message;
        QVERIFY2(WriteConfigFile(m_file, m_device->ConversionDevice(), reader.Result({}), 5, {}, &message), qPrintable(message));
    }

    // The site goes before the simulator, so its devices stop using their connections before the
    // simulated devices stop.
    void cleanup()
    {
        m_site.reset();
        m_simulator.reset();
    }

    // The file holds the timeout read in init ("5"), so setting it to 9 first makes the write-back
    // visible. "Keep codes" names four macros, and those four are skipped.
    void writesTheFileBackWithoutTheBlacklist()
    {
        WriteDevice(QStringLiteral("ModbusTimeout"), QStringLiteral("9"));
        CScriptedPrompt prompt;
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("EVC parametrieren saved.par.cfg"));
        // The first blacklist entry is empty, which stands for no blacklist.
        QCOMPARE(dialog.BlacklistChoice()->itemText(0), QString());
        dialog.BlacklistChoice()->setCurrentIndex(ListIndex(dialog, QStringLiteral("Keep codes")));
        dialog.show();
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        // Start stays disabled while the run is under way.
        QVERIFY(!dialog.StartButton()->isEnabled());
        QVERIFY(WaitEnded(dialog));
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("parametrise-device"));
        QCOMPARE(prompt.messages, QStringList());
        QCOMPARE(dialog.StatusText(), QStringLiteral("Fertig"));
        // At the end the cancel button becomes a close button, and its click closes the dialog.
        QCOMPARE(dialog.CancelButton()->text(), QStringLiteral("Beenden"));
        QCOMPARE(dialog.ProgressBar()->value(), dialog.ProgressBar()->maximum());
        QCOMPARE(dialog.Sequence()->Skipped(), 4);
        QCOMPARE(ValueOnDevice(QStringLiteral("ModbusTimeout")), QStringLiteral("5"));
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    // A prepared set carries both the text and the raw form of each value. Such a dialog has no
    // blacklist choice and writes without asking, even though no blacklist is used.
    void aPreparedSetIsWrittenWithoutBlacklist()
    {
        sParWert gap;
        gap.value = CMatrixCatalog::Resolve(Catalogue().FindHead(QStringLiteral("ModbusTimeout")), m_device->Werte());
        gap.valueText = QStringLiteral("11");
        // Fills gap.raw from the text for the device's conversion, as the set must carry both
        // forms.
        QVERIFY(TextToRaw(m_device->ConversionDevice(), gap.value, gap.valueText, gap.raw));
        CScriptedPrompt prompt;
        CDlgParWriter untitled(*m_device, {gap}, QString());
        // An empty title gives the dialog its default title.
        QCOMPARE(untitled.windowTitle(), QStringLiteral("Parameterübertragung"));
        CDlgParWriter dialog(*m_device, {gap}, QStringLiteral("Kennlinienkorrektur"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kennlinienkorrektur"));
        QVERIFY(dialog.BlacklistChoice() == nullptr);
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        QVERIFY(WaitEnded(dialog));
        QCOMPARE(prompt.messages, QStringList());
        QCOMPARE(dialog.StatusText(), QStringLiteral("Fertig"));
        QCOMPARE(ValueOnDevice(QStringLiteral("ModbusTimeout")), QStringLiteral("11"));
    }

    // Without a blacklist, Start asks for confirmation. Cancel leaves no sequence and Start
    // enabled again.
    void withoutBlacklistTheUserMustConfirm()
    {
        CScriptedPrompt prompt;
        prompt.answers = {eMsgAnswer::Cancel};
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        dialog.show();
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("ACHTUNG\nSie haben keine Blacklist ausgewählt!\nAlle Halrik09-Parameter werden überschrieben!  \n")});
        QVERIFY(dialog.Sequence() == nullptr);
        QVERIFY(dialog.StartButton()->isEnabled());

        // A list with every macro of the file writes nothing and ends with "Fertig".
        QStringList all;
        // Every macro of the device's values, so a blacklist made from them skips every line of
        // the file.
        for (CDeviceValue* value : m_device->Werte()->Values())
            all.append(value->macro);
        AddList(QStringLiteral("All of them"), all);
        CDlgParWriter everything(*m_device);
        QVERIFY(everything.OpenFile(m_file));
        everything.BlacklistChoice()->setCurrentIndex(ListIndex(everything, QStringLiteral("All of them")));
        QTest::mouseClick(everything.StartButton(), Qt::LeftButton);
        QVERIFY(WaitEnded(everything));
        QCOMPARE(everything.StatusText(), QStringLiteral("Fertig"));
        QCOMPARE(everything.Sequence()->Written(), 0);
    }

    // Once at least two values are written, Cancel lets the outstanding write finish and stops
    // before the end of the set. The button changes to "Beenden" at once and the dialog stays
    // open. Closing the window during a run keeps it open until the write ends, then closes it and
    // records the run as aborted.
    void cancelStopsAfterTheOutstandingWriteAndClosingWaitsForIt()
    {
        CScriptedPrompt prompt;
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        dialog.BlacklistChoice()->setCurrentIndex(ListIndex(dialog, QStringLiteral("Keep codes")));
        dialog.show();
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        QVERIFY(Tick([&] { return dialog.Sequence()->Written() >= 2; }));
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        QCOMPARE(dialog.CancelButton()->text(), QStringLiteral("Beenden"));
        QVERIFY(dialog.isVisible());
        QVERIFY(WaitEnded(dialog));
        QCOMPARE(dialog.StatusText(), QStringLiteral("Abgebrochen"));
        QVERIFY(dialog.Sequence()->Position() < int(dialog.Set().size()));
        QVERIFY(dialog.isVisible());

        // Closing the window while a write is on its way closes it once the write has ended.
        CDlgParWriter closed(*m_device);
        QVERIFY(closed.OpenFile(m_file));
        closed.BlacklistChoice()->setCurrentIndex(ListIndex(closed, QStringLiteral("Keep codes")));
        closed.show();
        QTest::mouseClick(closed.StartButton(), Qt::LeftButton);
        closed.reject();
        QVERIFY(closed.isVisible());
        QVERIFY(Tick([&] { return !closed.isVisible(); }));
        QCOMPARE(closed.Sequence()->End(), CParameterWriteSequence::eEnd::Aborted);
    }

    // With the switch closed on the simulator, opening the file is refused with a request to open
    // the switch. No set is loaded.
    void aClosedCalibrationSwitchRefuses()
    {
        QVERIFY(!m_simulator->Command(QStringLiteral("calib closed")).isEmpty());
        QVERIFY(Tick([&] { return !m_device->CalibrationSwitchOpen(); }, 5s));
        CScriptedPrompt prompt;
        CDlgParWriter dialog(*m_device);
        QVERIFY(!dialog.OpenFile(m_file));
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Öffnen Sie bitte zunächst den Eichschalter")});
    }

    // The guard list has the four code macros plus the timeout as an entry tied to EVC 1. Writing
    // to EVC 2 with it skips five values and leaves EVC 2's timeout at 9, so the entry skips the
    // value whichever device it names. With "Keep codes" only four are skipped and the timeout
    // becomes 5.
    void theChosenDeviceIsWrittenAndTheBlacklistHoldsWhateverDeviceItsEntriesName()
    {
        // The guard list keeps the codes and the timeout, whose entry names EVC 1.
        const sListOfThisSite guard{QStringLiteral("Keep the timeout of EVC 1")};
        AddList(guard.title, {QStringLiteral("CodeWord"), QStringLiteral("CodeWordNew"), QStringLiteral("DateTime"), QStringLiteral("TcpPort")},
                {sValueListEntry::For(m_device, Catalogue().FindHead(QStringLiteral("ModbusTimeout")))});
        CScriptedPrompt prompt;
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        // The device choice follows the site: a device added while the dialog is open appears in
        // it, and the first device stays chosen.
        QCOMPARE(ChoiceItems(dialog.DeviceChoice()), QStringList{QStringLiteral("EVC 1")});
        CDevice* second = AddSecondDevice();
        QVERIFY(second);
        QCOMPARE(ChoiceItems(dialog.DeviceChoice()), (QStringList{QStringLiteral("EVC 1"), QStringLiteral("EVC 2")}));
        QCOMPARE(dialog.DeviceChoice()->currentIndex(), 0);
        WriteDevice(QStringLiteral("ModbusTimeout"), QStringLiteral("9"), second);

        // Chooses the second device and writes with the blacklist; true when the run ended "Fertig" without a failure.
        const auto run = [&](CDlgParWriter& writer, const QString& blacklist) {
            writer.DeviceChoice()->setCurrentIndex(1);
            if (writer.Device() != second)
                return false;
            writer.BlacklistChoice()->setCurrentIndex(ListIndex(writer, blacklist));
            writer.show();
            QTest::mouseClick(writer.StartButton(), Qt::LeftButton);
            // Read right after the click, while the run is under way. The choice is locked then
            // and unlocked again at the end.
            const bool choiceLockedWhileWriting = !writer.DeviceChoice()->isEnabled();
            return choiceLockedWhileWriting && WaitEnded(writer) && prompt.messages.isEmpty()
                && writer.StatusText() == QStringLiteral("Fertig") && writer.Sequence()->Failed() == 0
                && writer.DeviceChoice()->isEnabled();
        };
        QVERIFY(run(dialog, guard.title));
        QCOMPARE(dialog.Sequence()->Skipped(), 5);
        QCOMPARE(ValueOnDevice(QStringLiteral("ModbusTimeout"), second), QStringLiteral("9"));

        CDlgParWriter codesOnly(*m_device);
        QVERIFY(codesOnly.OpenFile(m_file));
        QVERIFY(run(codesOnly, QStringLiteral("Keep codes")));
        QCOMPARE(codesOnly.Sequence()->Skipped(), 4);
        QCOMPARE(ValueOnDevice(QStringLiteral("ModbusTimeout"), second), QStringLiteral("5"));
    }

    // Choosing a device whose switch is closed is refused with a message. The choice goes back to
    // index 0 and the dialog keeps EVC 1 with Start enabled.
    void aChosenDeviceWithTheSwitchClosedIsRefused()
    {
        CDevice* second = AddSecondDevice();
        QVERIFY(second);
        // The trailing 2 limits the command to the second simulated device.
        QVERIFY(!m_simulator->Command(QStringLiteral("calib closed 2")).isEmpty());
        QVERIFY(Tick([&] { return !second->CalibrationSwitchOpen(); }, 5s));
        CScriptedPrompt prompt;
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        dialog.DeviceChoice()->setCurrentIndex(1);
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Öffnen Sie bitte zunächst den Eichschalter")});
        QVERIFY(dialog.Device() == m_device);
        QCOMPARE(dialog.DeviceChoice()->currentIndex(), 0);
        QVERIFY(dialog.StartButton()->isEnabled());
    }

    // Deleting the chosen device during a run ends the run at once. The device, sequence and set
    // are dropped, the choice lists only the remaining device with nothing selected, and Start is
    // disabled. Choosing EVC 1 again loads a set, so Start is enabled. A dialog built on a
    // prepared set has no device choice and closes when its device is deleted.
    void aDeviceDeletedWhileTheDialogIsOpenIsLetGo()
    {
        CScriptedPrompt prompt;
        CDevice* second = AddSecondDevice();
        QVERIFY(second);
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        dialog.DeviceChoice()->setCurrentIndex(1);
        dialog.BlacklistChoice()->setCurrentIndex(ListIndex(dialog, QStringLiteral("Keep codes")));
        dialog.show();
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        QVERIFY(Tick([&] { return dialog.Sequence()->Written() >= 1; }));
        m_site->DeleteDevice(*second);
        QVERIFY(dialog.Device() == nullptr);
        QVERIFY(dialog.Sequence() == nullptr);
        QVERIFY(dialog.Set().empty());
        QCOMPARE(ChoiceItems(dialog.DeviceChoice()), QStringList{QStringLiteral("EVC 1")});
        QCOMPARE(dialog.DeviceChoice()->currentIndex(), -1);
        QVERIFY(dialog.DeviceChoice()->isEnabled());
        QVERIFY(!dialog.StartButton()->isEnabled());
        QCOMPARE(dialog.StatusText(), QStringLiteral("Abgebrochen"));
        // The answer to the write that was on its way finds nobody.
        Tick([] { return false; }, 500ms);
        QVERIFY(dialog.isVisible());
        dialog.DeviceChoice()->setCurrentIndex(0);
        QVERIFY(dialog.Device() == m_device);
        QVERIFY(!dialog.Set().empty());
        QVERIFY(dialog.StartButton()->isEnabled());
        QCOMPARE(prompt.messages, QStringList());

        // A prepared set belongs to its one device: the dialog closes with it.
        CDevice* again = AddSecondDevice();
        QVERIFY(again);
        CDlgParWriter prepared(*again, dialog.Set(), QString());
        QVERIFY(prepared.DeviceChoice() == nullptr);
        prepared.show();
        m_site->DeleteDevice(*again);
        QVERIFY(!prepared.isVisible());
        QVERIFY(prepared.Device() == nullptr);
    }

    // The second device stops answering, so its first write raises an error question. While that
    // question is open the device is deleted, and the scripted Ignore must not continue the run.
    // Only that one question is ever asked.
    void aDeviceDeletedDuringTheWriteErrorQuestionEndsItsRun()
    {
        CDevice* second = AddSecondDevice();
        QVERIFY(second);
        CPromptWithAction prompt;
        prompt.answers = {eMsgAnswer::Ignore};
        prompt.whileAsking = [&] { m_site->DeleteDevice(*second); };
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        dialog.DeviceChoice()->setCurrentIndex(1);
        dialog.BlacklistChoice()->setCurrentIndex(ListIndex(dialog, QStringLiteral("Keep codes")));
        dialog.show();
        QVERIFY(!m_simulator->Command(QStringLiteral("fault noanswer 2")).isEmpty());
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        // Waits until the question has been asked, which is also when the device has been deleted.
        QVERIFY(Tick([&] { return !prompt.messages.isEmpty(); }, 30s));
        // "Ignore" would go on with the next value: the run ends instead, and nothing is written.
        QVERIFY(dialog.Device() == nullptr);
        QVERIFY(dialog.Sequence() == nullptr);
        QCOMPARE(dialog.StatusText(), QStringLiteral("Abgebrochen"));
        Tick([] { return false; }, 500ms);
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(ChoiceItems(dialog.DeviceChoice()), QStringList{QStringLiteral("EVC 1")});
    }

    // Renaming one macro to an unknown name makes a line invalid. Opening asks whether to go on
    // and names prot_errors.csv beside the file. The answer No makes OpenFile return false. The
    // error file keeps the invalid line with its reason and a CRLF ending.
    void invalidLinesGoToTheErrorFileAndNoCloses()
    {
        QByteArray bytes = TestEnv::ReadFile(m_file);
        bytes.replace(";ModbusTimeout;", ";NoSuchMacro;");
        QVERIFY(TestEnv::WriteFile(m_file, bytes));
        CScriptedPrompt prompt;
        prompt.answers = {eMsgAnswer::No};
        CDlgParWriter dialog(*m_device);
        QVERIFY(!dialog.OpenFile(m_file));
        const QString errors = QFileInfo(m_file).absolutePath() + QStringLiteral("/prot_errors.csv");
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0], QStringLiteral("%1\n\nenthält ungültige Zeilen.\nSie wurden in die Datei\n\n%2\n\ngeschrieben.\n\nWeitermachen?")
                                         .arg(m_file, errors));
        const QString content = QString::fromUtf8(TestEnv::ReadFile(errors));
        QVERIFY2(content.contains(QStringLiteral(";NoSuchMacro;0x0005;5: Makro NoSuchMacro nicht gefunden\r\n")), qPrintable(content));
    }

    // With every device silent, the first value of the set fails. The question names that value,
    // and Abort ends the run with nothing written.
    void aDeviceThatStopsAnsweringAsksAbortRetryIgnore()
    {
        CScriptedPrompt prompt;
        prompt.answers = {eMsgAnswer::Abort};
        CDlgParWriter dialog(*m_device);
        QVERIFY(dialog.OpenFile(m_file));
        dialog.BlacklistChoice()->setCurrentIndex(ListIndex(dialog, QStringLiteral("Keep codes")));
        dialog.show();
        QVERIFY(!m_simulator->Command(QStringLiteral("fault noanswer")).isEmpty());
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        QVERIFY(WaitEnded(dialog));
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0], QStringLiteral("Modbus-Fehler bei \n%1\n").arg(dialog.Set().front().value->Text()));
        QCOMPARE(dialog.StatusText(), QStringLiteral("Abgebrochen"));
        QCOMPARE(dialog.CancelButton()->text(), QStringLiteral("Beenden"));
        QCOMPARE(dialog.Sequence()->Written(), 0);
    }

    // The progress dialog rejects when the user cancels, and the reader is then Cancelled. Left
    // alone with a silent device and the limits given to SetLimits, the read fails by itself and
    // the dialog rejects in under five seconds.
    void theReadProgressEndsOnCancelAndWhenTheDeviceFallsSilent()
    {
        QVERIFY(!m_simulator->Command(QStringLiteral("fault noanswer")).isEmpty());
        CParameterReader cancelled(*m_device);
        CDlgParReaderProgress dialog(cancelled);
        // Runs once the dialog's event loop is going, checks the title and the percent label, then
        // rejects as a user would.
        QTimer::singleShot(300, &dialog, [&dialog] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("lese Parameter"));
            QVERIFY(dialog.findChild<QLabel*>()->text().endsWith(u'%'));
            dialog.reject();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(cancelled.State(), CParameterReader::eState::Cancelled);

        // Nobody at the dialog: the read ends by itself when the device stays silent.
        CParameterReader silent(*m_device);
        silent.SetLimits(1000, 1000);
        CDlgParReaderProgress unattended(silent);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(unattended.exec(), int(QDialog::Rejected));
        QCOMPARE(silent.State(), CParameterReader::eState::Failed);
        QVERIFY(timer.elapsed() < 5000);
    }

    // Setting the device starts a parameter check, which first reports that the reference file is
    // missing. CreateReference writes the reference from the device and confirms with a message.
    // The next check then finds no differences, because the reference was taken from the same
    // device.
    void theStatusDisplayCreatesTheReferenceAndShowsTheCheck()
    {
        CScriptedPrompt prompt;
        CWidgetStatusDisplay display;
        display.SetDevice(m_device);
        display.resize(display.sizeHint());
        display.show();
        // Waits for the check to finish and for the display to show its text. The display only
        // then reflects the check's status.
        QVERIFY(Tick([&] { return !CParameterCheck::For(*m_device).IsRunning() && !display.ShownText().isEmpty(); }));
        const sParCheckStatus missing = CParameterCheck::For(*m_device).Status();
        QCOMPARE(missing.text, QStringLiteral("Konfigurationsfile %1 nicht vorhanden").arg(CParameterCheck::ReferencePath(*m_device)));
        QCOMPARE(display.ShownText(), CParameterCheck::ShortText(missing));
        display.CreateReference();
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Konfigurationsfile %1 erzeugt").arg(CParameterCheck::ReferencePath(*m_device))});
        QVERIFY(Tick([&] { return display.ShownText() == QStringLiteral("Parametercheck erfolgreich. Keine Abweichungen."); }));
        TestEnvQt::SaveScreenshot(&display, QStringLiteral("status-display"));
    }
};

KALMEDA_QTEST_MAIN(DlgParWriterTest)
#include "DlgParWriterTest.moc"
