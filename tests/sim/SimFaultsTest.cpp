/*
 * Tests the fault switchboard on its own: parsing fault texts with an optional argument and hit
 * fraction, the seeded draw that decides per request which faults strike, the in-place mutation of
 * answer frames, and per-record archive corruption. SwitchOn takes a text, and DrawRequest turns
 * the switched-on faults into a plan for one request. MutateAnswer then applies such a plan to a
 * frame.
 */
#include "SimFaults.h"

#include <QList>

#include <gtest/gtest.h>

TEST(SimFaults, FaultTextsSwitchFaultsOnOrAreRefused)
{
    struct sCase
    {
        const char* spec;
        bool accepted;
        eSimFault fault;
        int argument;
        double fraction;
    };
    // Without an argument, delay defaults to 2500, type to 1003 and version to 7. A fraction may
    // be written as 0.5 or 25%, and 0, 1.5 or a non-number is refused, as are exception codes 0
    // and 256.
    const sCase cases[] = {
        {"noanswer", true, eSimFault::NoAnswer, 0, 1.0},
        {"delay", true, eSimFault::Delay, 2500, 1.0},
        {"delay=300@25%", true, eSimFault::Delay, 300, 0.25},
        {"badcrc@0.5", true, eSimFault::BadCrc, 0, 0.5},
        {"exception=11", true, eSimFault::Exception, 11, 1.0},
        {"exception=0x0a@0.1", true, eSimFault::Exception, 10, 0.1},
        {"type", true, eSimFault::OtherType, 1003, 1.0},
        {"type=1001", true, eSimFault::OtherType, 1001, 1.0},
        {"version", true, eSimFault::OtherVersion, 7, 1.0},
        {"archivecrc@10%", true, eSimFault::ArchiveCrc, 0, 0.1},
        {"exception", false, eSimFault::Exception, 0, 0},    // needs a code
        {"exception=0", false, eSimFault::Exception, 0, 0},
        {"exception=256", false, eSimFault::Exception, 0, 0},
        {"badcrc=3", false, eSimFault::BadCrc, 0, 0},        // takes no argument
        {"badcrc@0", false, eSimFault::BadCrc, 0, 0},
        {"badcrc@1.5", false, eSimFault::BadCrc, 0, 0},
        {"badcrc@x", false, eSimFault::BadCrc, 0, 0},
        {"thunder", false, eSimFault::NoAnswer, 0, 0},
    };
    for (const sCase& c : cases) {
        CSimFaults faults(1);
        QString error;
        EXPECT_EQ(faults.SwitchOn(QString::fromLatin1(c.spec), &error), c.accepted) << c.spec;
        // A refused text must leave an error message and switch nothing on, so Describe still
        // reports "none".
        if (!c.accepted) {
            EXPECT_FALSE(error.isEmpty()) << c.spec;
            EXPECT_EQ(faults.Describe(), QStringLiteral("none"));
            continue;
        }
        EXPECT_TRUE(faults.IsOn(c.fault)) << c.spec;
        EXPECT_EQ(faults.Argument(c.fault), c.argument) << c.spec;
        EXPECT_DOUBLE_EQ(faults.Fraction(c.fault), c.fraction) << c.spec;
    }
}

TEST(SimFaults, FractionsHitThatShareOfRequestsAndRepeatWithTheSeed)
{
    auto pattern = [](uint64_t seed) {
        CSimFaults faults(seed);
        faults.SwitchOn(QStringLiteral("noanswer@0.3"), nullptr);
        faults.SwitchOn(QStringLiteral("badcrc@0.5"), nullptr);
        QString hits;
        for (int i = 0; i < 1000; ++i) {
            const sSimFaultPlan plan = faults.DrawRequest();
            // Each request becomes one digit, bit 1 for no answer and bit 2 for a bad CRC, so '3'
            // counts toward both tallies.
            hits += QChar(u'0' + (plan.noAnswer ? 1 : 0) + (plan.badCrc ? 2 : 0));
        }
        return hits;
    };
    const QString first = pattern(42);
    EXPECT_EQ(pattern(42), first);
    EXPECT_NE(pattern(43), first);
    const auto noAnswers = first.count(u'1') + first.count(u'3');
    const auto badCrcs = first.count(u'2') + first.count(u'3');
    // Over 1000 draws the expected counts are 300 and 500; the bounds allow 60 either side of
    // each.
    EXPECT_GT(noAnswers, 240);
    EXPECT_LT(noAnswers, 360);
    EXPECT_GT(badCrcs, 440);
    EXPECT_LT(badCrcs, 560);
}

TEST(SimFaults, SwitchingOnAgainRestartsTheSamePattern)
{
    CSimFaults faults(7);
    auto draw = [&] {
        QString hits;
        for (int i = 0; i < 50; ++i)
            hits += faults.DrawRequest().shortFrame ? u'x' : u'.';
        return hits;
    };
    faults.SwitchOn(QStringLiteral("short@0.4"), nullptr);
    const QString first = draw();
    faults.SwitchOff(eSimFault::ShortFrame);
    EXPECT_EQ(draw(), QString(50, u'.'));
    // Switching the same fault on again must replay the first 50 draws exactly, while none strike
    // during the time it is off.
    faults.SwitchOn(QStringLiteral("short@0.4"), nullptr);
    EXPECT_EQ(draw(), first);
}

TEST(SimFaults, AnswerMutations)
{
    const QByteArray read = QByteArray::fromHex("0103040001000204");
    const QByteArray write = QByteArray::fromHex("011000630002");
    struct sCase
    {
        QByteArray frame;
        sSimFaultPlan plan;
        QByteArray expected;
    };
    sSimFaultPlan address;
    address.otherAddress = true;
    sSimFaultPlan function;
    function.otherFunction = true;
    sSimFaultPlan count;
    count.wrongByteCount = true;
    sSimFaultPlan cut;
    cut.shortFrame = true;
    // The read answer is unit 1, function 3, byte count 4. The plans change the unit (f7 becomes
    // 01, 01 becomes 02), raise the function code by one, add 2 to a read byte count or 1 to a
    // write quantity, or cut the frame to its first two bytes.
    const sCase cases[] = {
        {read, address, QByteArray::fromHex("0203040001000204")},
        {QByteArray::fromHex("f70300"), address, QByteArray::fromHex("010300")},
        {read, function, QByteArray::fromHex("0104040001000204")},
        {QByteArray::fromHex("018302"), function, QByteArray::fromHex("018402")},
        {read, count, QByteArray::fromHex("0103060001000204")},
        {write, count, QByteArray::fromHex("011000630003")},
        {read, cut, QByteArray::fromHex("0103")},
    };
    for (const sCase& c : cases) {
        QByteArray frame = c.frame;
        CSimFaults::MutateAnswer(frame, c.plan);
        EXPECT_EQ(frame.toHex(), c.expected.toHex()) << c.frame.toHex().toStdString();
    }
}

TEST(SimFaults, ArchiveCorruptionDependsOnRecordNotOnReadingOrder)
{
    CSimFaults faults(3);
    EXPECT_FALSE(faults.IsArchiveRecordCorrupt(0, 5));
    faults.SwitchOn(QStringLiteral("archivecrc@0.5"), nullptr);
    QList<bool> forward;
    for (int record = 0; record < 200; ++record)
        forward.append(faults.IsArchiveRecordCorrupt(1, record));
    // Reading backwards must give the same verdicts, which holds only if corruption follows from
    // archive and record rather than from the order of calls.
    for (int record = 199; record >= 0; --record)
        EXPECT_EQ(faults.IsArchiveRecordCorrupt(1, record), forward[record]);
    const auto corrupt = forward.count(true);
    EXPECT_GT(corrupt, 70);
    EXPECT_LT(corrupt, 130);
}
