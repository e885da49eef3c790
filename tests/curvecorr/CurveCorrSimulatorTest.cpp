/*
 * Starts a device simulator process, connects a site device to it over TCP and sends
 * curve-correction settings to it. Sets are built with BuildTransferSet, written with
 * CParameterWriteSequence and read back with CParameterReader, and each register's hex text is
 * compared with what was sent. SetUp switches to German and waits until the device is online and
 * has its value definitions. TearDown restores the language that was saved when the fixture was
 * built. The single test sends an acfh interpolation table for run 2 and then a five-term
 * polynomial, and checks the menu texts the device reports after each one.
 */
#include "curvecorr/CurveCorrTransfer.h"

#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "base/Language.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/ParameterReader.h"
#include "protocols/ParameterWriteSequence.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// A transfer set written into the device simulator by the parameter writer's sequence, and read
// back from its registers.
class KkTransferToSimulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // German is set before any set is built, because the expected menu texts such as "Lin.
        // Interpolation" are the German entries.
        CLanguage::Instance().Set(LANG_GERMAN);
        QString error;
        // An ASSERT in SetUp ends the test at once if the simulator does not start, and prints the
        // error it reported.
        ASSERT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                      {QStringLiteral("tcp=0,addr=1,calib=open,codeword=open")}, m_folders.root, {}, &error))
            << error.toStdString();
        m_device = m_site.AddDevice(TcpSettings(m_simulator.TcpPort(1)), QStringLiteral("EVC 1"), 1, 0, 0, false);
        // Dividing milliseconds by 100 gives the monitor a clock that counts tenths of a second.
        m_device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        // Both conditions are needed: Device() dereferences Werte(), so the test must not run
        // before the value definitions have arrived. The site is ticked for up to 10 s.
        ASSERT_TRUE(TickUntil(m_site, [&] { return m_device->IsOnline() && m_device->Werte(); }, 10s));
    }
    void TearDown() override { CLanguage::Instance().Set(m_language); }

    // Only valid after SetUp has waited for Werte(); it bundles the catalogue, the device's
    // definitions and its conversion for BuildTransferSet.
    sParameterFileDevice Device() const { return {&Catalogue(), m_device->Werte(), m_device->ConversionDevice()}; }

    void Write(const ParameterSet& set)
    {
        // Runs the whole set as one sequence; the write counts below must equal the set's size,
        // with no failures.
        CParameterWriteSequence sequence(*m_device, set, {}, nullptr, QStringLiteral("Tester"), {});
        sequence.Start();
        // This ASSERT only leaves Write, so on a timeout the test goes on and the read-back checks
        // report the state that follows.
        ASSERT_TRUE(TickUntil(m_site, [&] { return !sequence.IsRunning(); }, 20s));
        EXPECT_EQ(sequence.End(), CParameterWriteSequence::eEnd::Finished);
        EXPECT_EQ(sequence.Written(), int(set.size()));
        EXPECT_EQ(sequence.Failed(), 0);
    }

    // The registers of the set's values as the device holds them now.
    ParameterSet ReadBack(const ParameterSet& set)
    {
        // The macros are collected in the set's order, so entry i of the result lines up with
        // set[i], which ExpectHeld relies on.
        QStringList macros;
        for (const sParWert& parameter : set)
            macros.append(parameter.value->macro);
        CParameterReader reader(*m_device, macros);
        reader.Start();
        // EXPECT instead of ASSERT lets the function still return a result; ExpectHeld's size
        // check then catches an incomplete read.
        EXPECT_TRUE(TickUntil(m_site, [&] { return reader.State() != CParameterReader::eState::Running; }, 15s));
        EXPECT_EQ(reader.State(), CParameterReader::eState::Finished);
        return reader.Result({});
    }

    // Compares hex text rather than value text, so the device must hold exactly the bytes that
    // were sent, not just an equal-looking value.
    void ExpectHeld(const ParameterSet& set)
    {
        const ParameterSet read = ReadBack(set);
        ASSERT_EQ(read.size(), set.size());
        for (size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(read[i].value->macro, set[i].value->macro);
            EXPECT_EQ(read[i].hexText, set[i].hexText) << set[i].value->macro.toStdString();
        }
    }

    // Members are initialised in declaration order, so the folders exist before m_simulator uses
    // their root and before m_site is built from them.
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("kk"));
    ModbusTest::CSimulatorRun m_simulator;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CSite m_site{Environment(m_folders)};
    CDevice* m_device = nullptr;

private:
    // Captured at construction, before SetUp switches to German, so TearDown puts back whatever
    // language was active before.
    int m_language = CLanguage::Instance().Current();
};

TEST_F(KkTransferToSimulator, TheDeviceHoldsTheInterpolationTableAndThenThePolynomial)
{
    // Interpolation needs the CalibUnitFlow entry; without it BuildTransferSet refuses the table.
    ASSERT_TRUE(HasCalibUnitFlow(Device()));
    sKkTransferInput interpolation;
    interpolation.run = 2;
    interpolation.interpolation = true;
    interpolation.inputUnit = eFlowUnit::Acfh;
    for (const auto& [flow, error] : {std::pair{706.29, 1.1}, {3531.47, 0.2}, {14125.9, -0.3}})
        interpolation.points.Add(sMp::FromFlow(eFlowUnit::Acfh, flow, error));
    const sKkTransferSet table = BuildTransferSet(Device(), interpolation);
    ASSERT_TRUE(table.Ok()) << table.message.toStdString();
    Write(table.set);
    ExpectHeld(table.set);
    const ParameterSet read = ReadBack(table.set);
    // The set starts with the unit entry and then the method menu, so read-back positions 0 and 1
    // are those two.
    EXPECT_EQ(read[0].valueText, QStringLiteral("acfh"));
    EXPECT_EQ(read[1].valueText, QStringLiteral("Lin. Interpolation"));

    sKkTransferInput polynomial;
    // A polynomial set needs only the correction; no points are given and none are sent.
    polynomial.correction = sCorrection{{-200, 30, -0.2, 1e-3, -2e-6}, eFlowUnit::M3h};
    const sKkTransferSet coefficients = BuildTransferSet(Device(), polynomial);
    ASSERT_TRUE(coefficients.Ok()) << coefficients.message.toStdString();
    Write(coefficients.set);
    ExpectHeld(coefficients.set);
    // Writing the polynomial switches the method menu from the interpolation written before to
    // POLYNOM.
    EXPECT_EQ(ReadBack(coefficients.set)[1].valueText, QStringLiteral("POLYNOM"));
}
} // namespace
