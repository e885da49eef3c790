/*
 * Runs the parameter check and the parameter write sequence against a simulator process that is
 * started anew for each test. The fixture adds one device to a site. It then ticks the site until
 * the device is online and its monitor holds a status register sample. Helpers read every
 * parameter, store them as the check's reference file, write single values the way a user would,
 * and run the check to its end. ParameterWrites adds a device history and builds write sequences
 * with a blacklist and hooks. Its tests switch simulator faults on and off in the middle of a
 * sequence and answer the sequence's error questions. Nothing advances except through TickUntil on
 * the site, so each helper blocks until its condition holds or its time limit runs out.
 */
#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "base/Notifications.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/DeviceMonitor.h"
#include "devices/PolledRegisters.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/ConfigFile.h"
#include "protocols/ParameterCheck.h"
#include "protocols/ParameterFile.h"
#include "protocols/ParameterReader.h"
#include "protocols/ParameterWriteSequence.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// The parameter check and the parameter writer against the device simulator.
class ParameterSimulator : public ::testing::Test
{
protected:
    // Each test gets its own simulator and device. The spec string is passed to the simulator as
    // it stands.
    void SetUp() override { StartSimulator(QStringLiteral("tcp=0,addr=1,calib=open,codeword=open")); }

    void StartSimulator(const QString& spec)
    {
        QString error;
        // An ASSERT here only returns from this helper, but a fatal failure during SetUp still
        // keeps the test body from running.
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {spec}, m_folders.root, {}, &error))
            << error.toStdString();
        // TcpPort(1) is the port on which the simulator serves Modbus address 1.
        m_device = m_site.AddDevice(TcpSettings(m_simulator.TcpPort(1)), QStringLiteral("EVC 1"), 1, 0, 0, false);
        // The monitor's clock counts in units of 100 ms. For example, 1234567 ms since the epoch
        // gives 12345.
        m_device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        // Tests only start once the monitor has polled status register 0 at least once, not merely
        // once the connection is up.
        ASSERT_TRUE(TickUntil(m_site, [&] { return m_device->IsOnline() && m_device->Monitor()->LatestSample(CDeviceMonitor::SV_STATUS_REGISTER0).has_value(); }, 10s));
    }

    // Each call resolves the macro again through the catalogue head against the device's current
    // value table.
    CDeviceValue* Value(const QString& macro) const
    {
        return CMatrixCatalog::Resolve(Catalogue().FindHead(macro), m_device->Werte());
    }

    // The device's parameters, read as the check and the dialogs read them.
    ParameterSet ReadDevice()
    {
        CParameterReader reader(*m_device);
        reader.Start();
        // A reader that does not finish within 15 s only records a non-fatal failure, and whatever
        // Result yields is still returned.
        EXPECT_TRUE(TickUntil(m_site, [&] { return reader.State() != CParameterReader::eState::Running; }, 15s));
        EXPECT_EQ(reader.State(), CParameterReader::eState::Finished);
        return reader.Result({});
    }

    void WriteReference()
    {
        QString message;
        // The reference is a fresh full read of the device, tagged with the device's matrix
        // version number. The check compares the device against this file, and the test below
        // rejects a file whose version does not match.
        ASSERT_TRUE(WriteConfigFile(CParameterCheck::ReferencePath(*m_device), m_device->ConversionDevice(), ReadDevice(),
                                    m_device->Werte()->VersionNumber(), {}, &message))
            << message.toStdString();
    }

    // Writes one value as a user would and waits for its end.
    void WriteOnDevice(const QString& macro, const QString& text)
    {
        // The write being accepted is not enough. The loop below waits until the polled registers
        // show the new text, so the device really holds it.
        ASSERT_TRUE(m_device->WriteValue(Value(macro), text, nullptr, false));
        CMbId handle;
        // Registering the value's ranges on the handle makes the device poll them; AllValid turns
        // true only after every range has been read once.
        m_device->AddValueRanges(handle, Value(macro));
        ASSERT_TRUE(TickUntil(m_site, [&] {
            return handle.AllValid() && DisplayText(m_device->ConversionDevice(), Value(macro), CPolledRegisters(*m_device, handle),
                                                    sOutputForm::Screen()) == text;
        }, 5s));
    }

    sParCheckStatus RunCheck()
    {
        // For hands back the same check object per device, which is why a reference taken from it
        // can be inspected after RunCheck.
        CParameterCheck& check = CParameterCheck::For(*m_device);
        EXPECT_TRUE(check.Start());
        EXPECT_TRUE(TickUntil(m_site, [&] { return !check.IsRunning(); }, 20s));
        return check.Status();
    }

    static QStringList CheckTempFiles()
    {
        // Matches files in the system temp folder only. Tests compare the list before and after to
        // show that a check leaves no file of its own behind.
        return QDir::temp().entryList({QStringLiteral("kalmeda-check-*")}, QDir::Files);
    }

    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("par"));
    ModbusTest::CSimulatorRun m_simulator;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    // Members are built in declaration order, so m_folders is ready before the site's environment
    // is made from it.
    CSite m_site{Environment(m_folders)};
    CDevice* m_device = nullptr;
};

TEST_F(ParameterSimulator, TheCheckFindsNoDeviationThenTheChangedValue)
{
    const QStringList tempBefore = CheckTempFiles();
    sParCheckStatus status = RunCheck();
    // No reference file exists yet, so the check has to end with an error that names the missing
    // path.
    EXPECT_EQ(status.state, eParCheckState::Error);
    EXPECT_EQ(status.text, QStringLiteral("Konfigurationsfile %1 nicht vorhanden").arg(CParameterCheck::ReferencePath(*m_device)));
    EXPECT_TRUE(CParameterCheck::ReferencePath(*m_device).endsWith(QStringLiteral("/EVC 1.par.cfg")));

    WriteReference();
    status = RunCheck();
    EXPECT_EQ(status.state, eParCheckState::Ok) << status.text.toStdString();
    EXPECT_EQ(status.text, QStringLiteral("Parametercheck erfolgreich. Keine Abweichungen."));
    EXPECT_EQ(CParameterCheck::ShortText(status), status.text);

    // The reference stores 5 for ModbusTimeout, so writing 9 produces exactly one deviation, shown
    // in both decimal and hex form.
    WriteOnDevice(QStringLiteral("ModbusTimeout"), QStringLiteral("9"));
    status = RunCheck();
    EXPECT_EQ(status.state, eParCheckState::Deviations);
    const CDeviceValue* timeout = Value(QStringLiteral("ModbusTimeout"));
    EXPECT_EQ(status.text, QStringLiteral("%1 %2 (ModbusTimeout) : unterschiedliche Werte\r\n  aktuell\t\t: 9\r\n  \t\t: 0x0009\r\n"
                                          "  Konfigurationsfile\t: 5\r\n  \t\t: 0x0005\r\n")
                               .arg(timeout->CoordinateText(), timeout->Text()));
    // Above 100 characters the display points at the whole text.
    EXPECT_EQ(CParameterCheck::ShortText(status), QStringLiteral("Klicken Sie hier um weitere Informationen zu erhalten"));
    // Both a failing check and a succeeding one left the temp folder as it was.
    EXPECT_EQ(CheckTempFiles(), tempBefore);
}

TEST_F(ParameterSimulator, ANewMatrixVersionEndsTheCheckAndClearsItsResult)
{
    WriteReference();
    CParameterCheck& check = CParameterCheck::For(*m_device);
    EXPECT_EQ(RunCheck().state, eParCheckState::Ok);
    // Another device's version change leaves this check alone.
    CNotifier::Instance().Broadcast(eNotification::MatrixVersionChanged, &m_site);
    EXPECT_EQ(check.Status().state, eParCheckState::Ok);
    CNotifier::Instance().Broadcast(eNotification::MatrixVersionChanged, m_device);
    // A version change from this device resets the status to Idle and empties its text.
    EXPECT_EQ(check.Status().state, eParCheckState::Idle);
    EXPECT_TRUE(check.Status().text.isEmpty());

    ASSERT_TRUE(check.Start());
    ASSERT_TRUE(TickUntil(m_site, [&] { return check.Status().text == QStringLiteral("lese aktuelle Konfiguration"); }, 5s));
    // Broadcasting while the check reads stops it at once: the assertions that follow run without
    // ticking the site again.
    CNotifier::Instance().Broadcast(eNotification::MatrixVersionChanged, m_device);
    EXPECT_FALSE(check.IsRunning());
    EXPECT_EQ(check.Status().state, eParCheckState::Idle);
}

TEST_F(ParameterSimulator, TheCheckRefusesAReferenceOfAnotherMatrixVersion)
{
    WriteReference();
    const QString path = CParameterCheck::ReferencePath(*m_device);
    QByteArray bytes = TestEnv::ReadFile(path);
    bytes.replace("MatrixVersion 5", "MatrixVersion 4");
    ASSERT_TRUE(TestEnv::WriteFile(path, bytes));
    const sParCheckStatus status = RunCheck();
    EXPECT_EQ(status.state, eParCheckState::Error);
    EXPECT_EQ(status.text, QStringLiteral("Datei %1\nZeile 2\nfalsche Matrixversion").arg(path));
}

TEST_F(ParameterSimulator, ADeviceThatStopsAnsweringEndsTheCheckWithTimeoutAndStopEndsItAtOnce)
{
    WriteReference();
    const QStringList tempBefore = CheckTempFiles();
    ASSERT_FALSE(m_simulator.Command(QStringLiteral("fault noanswer")).isEmpty());
    CParameterCheck& check = CParameterCheck::For(*m_device);
    // Short read limits make the silent device end the check with "Timeout" well inside RunCheck's
    // 20 s wait.
    check.SetReadLimits(1500, 1500);
    sParCheckStatus status = RunCheck();
    EXPECT_EQ(status.state, eParCheckState::Error);
    EXPECT_EQ(status.text, QStringLiteral("Timeout"));

    // Stopping the device while a check reads ends the check without waiting for the limits.
    check.SetReadLimits(60000, 60000);
    ASSERT_TRUE(check.Start());
    ASSERT_TRUE(TickUntil(m_site, [&] { return check.Status().text == QStringLiteral("lese aktuelle Konfiguration"); }, 5s));
    QElapsedTimer timer;
    timer.start();
    m_device->Stop();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(check.IsRunning());
    // Pending events are processed before the temp folder is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(CheckTempFiles(), tempBefore);
}

// Every write of the sequence, as the device's history and the simulator see it.
class ParameterWrites : public ParameterSimulator
{
protected:
    // A fresh folder per test means Read returns only the entries written by this test.
    CDeviceHistory m_history{TestEnv::NewFolder(QStringLiteral("hist")), QString(), [] { return QStringLiteral("Tester"); }};

    // The set and the blacklist are moved into the sequence; the blacklist matches the values'
    // macro names.
    std::unique_ptr<CParameterWriteSequence> Sequence(ParameterSet set, QSet<QString> blacklist, CParameterWriteSequence::sHooks hooks)
    {
        return std::make_unique<CParameterWriteSequence>(*m_device, std::move(set), std::move(blacklist), &m_history,
                                                         QStringLiteral("Tester"), std::move(hooks));
    }

    void RunToEnd(CParameterWriteSequence& sequence)
    {
        sequence.Start();
        ASSERT_TRUE(TickUntil(m_site, [&] { return !sequence.IsRunning(); }, 20s));
    }

    ParameterSet Changed(const QString& macro, const QString& text)
    {
        sParWert parameter;
        parameter.value = Value(macro);
        parameter.valueText = text;
        // A text that the device's conversion rejects fails the test, but the one-element set is
        // still returned.
        EXPECT_TRUE(TextToRaw(m_device->ConversionDevice(), parameter.value, text, parameter.raw));
        return {parameter};
    }
};

TEST_F(ParameterWrites, SkipsTheBlacklistAndRecordsEachWrite)
{
    ParameterSet set = Changed(QStringLiteral("ModbusTimeout"), QStringLiteral("8"));
    const ParameterSet flow = Changed(QStringLiteral("QmMax"), QStringLiteral("700"));
    set.insert(set.end(), flow.begin(), flow.end());
    // QmMax is blacklisted, so only ModbusTimeout may reach the device and the history.
    auto sequence = Sequence(set, {QStringLiteral("QmMax")}, {});
    RunToEnd(*sequence);
    EXPECT_EQ(sequence->End(), CParameterWriteSequence::eEnd::Finished);
    EXPECT_EQ(sequence->Written(), 1);
    EXPECT_EQ(sequence->Skipped(), 1);
    const ParameterSet device = ReadDevice();
    for (const sParWert& parameter : device) {
        if (parameter.value->macro == QStringLiteral("ModbusTimeout")) {
            EXPECT_EQ(parameter.valueText, QStringLiteral("8"));
        } else if (parameter.value->macro == QStringLiteral("QmMax")) {
            EXPECT_NE(parameter.hexText, flow[0].hexText);
        }
    }
    std::vector<sDeviceHistEntry> entries;
    ASSERT_TRUE(m_history.Read(entries));
    // Only the written value gets a history entry; the skipped one gets none.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].device, QStringLiteral("EVC 1"));
    EXPECT_EQ(entries[0].msg, QStringLiteral("%1 (ModbusTimeout) Tester neuer Wert: 8").arg(Value(QStringLiteral("ModbusTimeout"))->Text()));

    // A blacklist with every macro writes nothing and still finishes.
    auto nothing = Sequence(set, {QStringLiteral("QmMax"), QStringLiteral("ModbusTimeout")}, {});
    RunToEnd(*nothing);
    EXPECT_EQ(nothing->End(), CParameterWriteSequence::eEnd::Finished);
    EXPECT_EQ(nothing->Written(), 0);
    // Skipped entries still move Position forward, so Position ends at 2 after two entries, with
    // nothing written.
    EXPECT_EQ(nothing->Position(), 2);
}

TEST_F(ParameterWrites, ADeviceThatStopsAnsweringMidWriteAsksAndRetryGoesOn)
{
    const ParameterSet reference = ReadDevice();
    ASSERT_GT(reference.size(), 20u);
    // Six parameters read from the device, so every write carries a value the device has already
    // accepted.
    const ParameterSet set(reference.begin(), reference.begin() + 6);
    struct sAsked
    {
        QString macro;
        bool dataError;
    };
    std::vector<sAsked> asked;
    int writing = 0;
    CParameterWriteSequence::sHooks hooks;
    hooks.writing = [&](const sParWert&) {
        // The device goes silent while the third value is on its way.
        if (++writing == 3)
            m_simulator.Command(QStringLiteral("fault noanswer"));
    };
    hooks.askOnError = [&](const sParWert& parameter, bool dataError) {
        asked.push_back({parameter.value->macro, dataError});
        // The fault is cleared before answering, so a Retry can succeed.
        m_simulator.Command(QStringLiteral("nofault all"));
        // The first question gets Retry and any later one gets Abort, which lets the first part
        // check that one retry is enough.
        return asked.size() == 1 ? eWriteErrorChoice::Retry : eWriteErrorChoice::Abort;
    };
    auto sequence = Sequence(set, {}, hooks);
    RunToEnd(*sequence);
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0].macro, set[2].value->macro);
    // A device that does not answer is not a data error.
    EXPECT_FALSE(asked[0].dataError);
    EXPECT_EQ(sequence->End(), CParameterWriteSequence::eEnd::Finished);
    // Written counts the retried third value, making 6 of 6.
    EXPECT_EQ(sequence->Written(), 6);

    // Abort leaves the rest unwritten and says how far it came.
    writing = 0;
    asked.clear();
    hooks.askOnError = [&](const sParWert& parameter, bool dataError) {
        asked.push_back({parameter.value->macro, dataError});
        m_simulator.Command(QStringLiteral("nofault all"));
        return eWriteErrorChoice::Abort;
    };
    auto aborted = Sequence(set, {}, hooks);
    RunToEnd(*aborted);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(aborted->End(), CParameterWriteSequence::eEnd::Aborted);
    // Writes 0 and 1 succeeded. Abort at the third value (index 2) leaves Written at 2 and
    // Position at the value that failed.
    EXPECT_EQ(aborted->Written(), 2);
    EXPECT_EQ(aborted->Position(), 2);
}

TEST_F(ParameterWrites, ARefusedValueIsADataErrorAndIgnoreGoesOn)
{
    ParameterSet set = Changed(QStringLiteral("ModbusTimeout"), QStringLiteral("6"));
    const ParameterSet more = Changed(QStringLiteral("ModbusTimeout"), QStringLiteral("5000"));
    set.insert(set.end(), more.begin(), more.end());
    // The set becomes 6, 5000, 6, all for ModbusTimeout. Only the middle value is refused by the
    // device.
    set.insert(set.end(), set.front());
    std::vector<bool> dataErrors;
    CParameterWriteSequence::sHooks hooks;
    hooks.askOnError = [&](const sParWert&, bool dataError) {
        dataErrors.push_back(dataError);
        return eWriteErrorChoice::Ignore;
    };
    auto sequence = Sequence(set, {}, hooks);
    RunToEnd(*sequence);
    EXPECT_EQ(sequence->End(), CParameterWriteSequence::eEnd::Finished);
    ASSERT_EQ(dataErrors.size(), 1u);
    EXPECT_TRUE(dataErrors[0]);
    EXPECT_EQ(sequence->Written(), 2);
    // Ignore moves on past the refused value: 2 written, 1 failed, and one question asked, flagged
    // as a data error.
    EXPECT_EQ(sequence->Failed(), 1);
}
} // namespace
