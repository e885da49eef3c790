/*
 * Drives the simulator's text commands through a running simulator and checks two things. First,
 * each command answers with a fixed opening such as "ok", "error: …" or "commands", and every
 * answer ends in a newline. Second, commands that name a device number change only that device, as
 * seen both in the device objects and in the "status" answer.
 */
#include "SimTestSupport.h"

#include "SimControl.h"

#include <gtest/gtest.h>

using namespace SimTest;

TEST(SimControl, CommandsAnswerOkOrError)
{
    // Device 1 is on TCP and device 2 on a serial line, so "bootloader 1" is refused and
    // "bootloader 2" counts one device, while a device number of 3 names no device at all.
    CRunningSimulator simulator({QStringLiteral("tcp=0"), QStringLiteral("rtu=,addr=2")});
    ASSERT_TRUE(simulator.IsRunning()) << simulator.Error().toStdString();
    struct sCase
    {
        const char* command;
        const char* answerStart;
    };
    // Only the start of each answer is compared, since several answers carry more text after it;
    // "quit" comes last so that no later command is sent after it.
    const sCase cases[] = {
        {"fault badcrc@0.5", "ok badcrc@0.5"},
        {"fault delay=100 2", "ok delay=100"},
        {"fault thunder", "error: unknown fault"},
        {"fault badcrc 3", "error: no device"},
        {"fault", "error: usage"},
        {"nofault badcrc 1", "ok"},
        {"nofault thunder", "error: unknown fault"},
        {"nofault all", "ok"},
        {"calib open 1", "ok"},
        {"calib ajar", "error: usage"},
        {"codeword closed all", "ok"},
        {"error 7 on 1", "ok"},
        {"error 40 on", "error: error bits are 0..31"},
        {"error x on", "error: usage"},
        {"process flow=90 pressure=5 1", "ok flow 90 m3/h, pressure 5 bar"},
        {"process flow=auto", "ok"},
        {"process speed=3", "error: unknown or bad setting"},
        {"process flow=fast", "error: bad value"},
        {"bootloader 1", "error: only devices on a serial line"},
        {"bootloader 2", "ok 1 device(s) in boot loader"},
        {"exchange 41777 1", "ok"},
        {"exchange many", "error: usage"},
        {"dance", "error: unknown command"},
        {"help", "commands"},
        {"quit", "ok bye"},
    };
    for (const sCase& c : cases) {
        const QString answer = simulator.Command(QString::fromLatin1(c.command));
        EXPECT_TRUE(answer.startsWith(QString::fromLatin1(c.answerStart))) << c.command << " -> " << answer.toStdString();
        EXPECT_TRUE(answer.endsWith(u'\n')) << c.command;
    }
}

TEST(SimControl, CommandsReachTheAddressedDevices)
{
    CRunningSimulator simulator({QStringLiteral("tcp=0"), QStringLiteral("tcp=0")});
    simulator.Command(QStringLiteral("fault noanswer@0.25 2"));
    simulator.Command(QStringLiteral("calib open 1"));
    simulator.Command(QStringLiteral("error 19 on 2"));
    // Device(0) is the first device while command device numbers start at 1, so the fault and the
    // error bit addressed to 2 must land on Device(1) and nowhere else.
    simulator.Invoke([&] {
        CSimDevice* first = simulator.Simulator().Device(0);
        CSimDevice* second = simulator.Simulator().Device(1);
        EXPECT_FALSE(first->Faults().IsOn(eSimFault::NoAnswer));
        EXPECT_TRUE(second->Faults().IsOn(eSimFault::NoAnswer));
        EXPECT_DOUBLE_EQ(second->Faults().Fraction(eSimFault::NoAnswer), 0.25);
        EXPECT_TRUE(first->CalibrationSwitchOpen());
        EXPECT_FALSE(second->CalibrationSwitchOpen());
        EXPECT_EQ(first->ErrorWord() & (1u << 19), 0u);
        EXPECT_NE(second->ErrorWord() & (1u << 19), 0u);
    });
    // Status gives one line per device; error bit 19 is 1 << 19, which the line shows in hex as
    // 00080000.
    const QString status = simulator.Command(QStringLiteral("status"));
    const QStringList lines = status.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("faults: none; calibration switch open")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("faults: noanswer@0.25; calibration switch closed")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("errors 00080000")));
}
