/*
 * Checks how CLogData loads a semicolon-separated log file and answers for its samples. Each case
 * builds a file from kHead, a column line, a unit line and data lines made by Lines, writes it to
 * a fresh numbered file in the fixture's folder, and loads it with the four values of Active
 * switched on. A load either succeeds, after which Count, Span, First, Last, Position and the
 * sample getters are checked, or fails with a message naming the path, the file line and a reason
 * text. The last test loads the sample log found under the binary path instead.
 */
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/DeviceMonitor.h"
#include "recording/LogData.h"
#include "recording/RecordingTexts.h"

#include "support/TestEnvironment.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {
using SV = CDeviceMonitor;

// A device on which the error register, flow, temperature and pressure are active.
CLogData::ActiveValues Active()
{
    // Value-initialised, so every value other than the four set below stays inactive.
    CLogData::ActiveValues active{};
    for (int index : {SV::SV_ERROR_REGISTER0, SV::SV_QM, SV::SV_TEMP, SV::SV_PRESSURE})
        active[size_t(index)] = true;
    return active;
}

const char* const kHead = "OrbiskDEVICE Log File V1 Count=%1\n"
                          "1;MatrixVersion;Matrixversion;-\n"
                          "\n"
                          "recorded by test\n"
                          "%2\n"
                          "%3\n";
// The first column is the stamp; each other name is a macro matched against the values of
// CDeviceMonitor.
const char* const kColumns = "Time;ErrorRegister0;Qm;Temp;Pressure";
const char* const kUnits = ";;m3/h;°C;bar";

// Data lines for the seconds first, first + 1, ...: the pressure of second n is 1.0n.
QString Lines(int first, int count)
{
    // Second n becomes a zero-padded stamp, error register n % 2, flow "(10+n),5", temperature 20
    // and pressure "1.0n". For example Lines(3, 1) gives "2026-03-01 12:00:03;1;13,5;20;1.03"; the
    // pressure pattern holds for n up to 9.
    QString lines;
    for (int n = first; n < first + count; ++n)
        lines += QStringLiteral("2026-03-01 12:00:%1;%2;%3,5;20;1.0%4\n")
                     .arg(n, 2, 10, QLatin1Char('0'))
                     .arg(n % 2)
                     .arg(10 + n)
                     .arg(n);
    return lines;
}

QString File(int count, const QString& data, const char* columns = kColumns, const char* units = kUnits)
{
    // The two-argument arg fills %2 and %3 in one pass, so the column and unit texts are not
    // themselves scanned for placeholders.
    return QString::fromUtf8(kHead).arg(count).arg(QString::fromUtf8(columns), QString::fromUtf8(units)) + data;
}

qint64 At(int second)
{
    // The loader reads stamps as local time, which is why the expected values are built with
    // Qt::LocalTime.
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0, second), Qt::LocalTime).toSecsSinceEpoch();
}

class LogDataTest : public ::testing::Test
{
protected:
    QString Write(const QByteArray& bytes)
    {
        // Pre-increment makes the first file test1.log.csv; a new name per call keeps each loop
        // case from reading an earlier case's file.
        const QString path = m_folder + QStringLiteral("/test%1.log.csv").arg(++m_files);
        EXPECT_TRUE(TestEnv::WriteFile(path, bytes));
        return path;
    }

    // Stores the path first so expected messages can embed it.
    bool Load(const QString& text) { return m_data.Load(m_path = Write(text.toUtf8()), Active(), &m_message); }

    // Each fixture instance gets its own folder, so file numbering restarts without collisions.
    QString m_folder = TestEnv::NewFolder(QStringLiteral("logs"));
    int m_files = 0;
    CLogData m_data;
    QString m_path;
    QString m_message;
};
} // namespace

TEST_F(LogDataTest, AFileIsRefusedWithItsLineAndReason)
{
    struct sCase
    {
        const char* name;
        QString text;
        int line;
        int reason;
    };
    const sCase cases[] = {
        {"count 0", File(0, Lines(0, 3)), 1, TXT_REC_INVALID_FILE},
        {"count not a number", File(0, Lines(0, 3)).replace(QStringLiteral("Count=0"), QStringLiteral("Count=x")), 1,
         TXT_REC_INVALID_FILE},
        {"count beyond a month", File(0, Lines(0, 3)).replace(QStringLiteral("Count=0"), QStringLiteral("Count=2000000000")),
         1, TXT_REC_INVALID_FILE},
        {"other signature", File(3, Lines(0, 3)).replace(QStringLiteral("V1"), QStringLiteral("V2")), 1,
         TXT_REC_WRONG_VERSION},
        {"Zeit instead of Time", File(3, Lines(0, 3), "Zeit;ErrorRegister0;Qm;Temp;Pressure"), 5, TXT_REC_INVALID_FILE},
        {"units with a field less", File(3, Lines(0, 3), kColumns, ";;m3/h;°C"), 6, TXT_REC_WRONG_FIELD_COUNT},
        {"data line with a field less", File(3, Lines(0, 2) + QStringLiteral("2026-03-01 12:00:02;0;1;2\n")), 9,
         TXT_REC_WRONG_FIELD_COUNT},
        {"something after the stamp", File(3, QStringLiteral("2026-03-01 12:00:00x;0;1;2;3\n")), 7, TXT_REC_INVALID_FILE},
        {"impossible date", File(3, QStringLiteral("2026-02-30 12:00:00;0;1;2;3\n")), 7, TXT_REC_INVALID_FILE},
        {"ends in the header lines", QStringLiteral("OrbiskDEVICE Log File V1 Count=3\n1;a;b;c\n"), 3,
         TXT_REC_UNEXPECTED_END},
        {"no data line", File(3, QString()), 7, TXT_REC_UNEXPECTED_END},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Load(c.text));
        // A refused file yields the path, a line break, then "Zeile N: " and the reason text.
        EXPECT_EQ(m_message.toStdString(), QStringLiteral("%1\nZeile %2: %3")
                                               .arg(m_path)
                                               .arg(c.line)
                                               .arg(LoadUiText(c.reason))
                                               .toStdString());
        // A refused load leaves no span behind.
        EXPECT_EQ(m_data.Span(), 0);
    }
    // Pins the language of the reason texts, so the German "Zeile" prefix above matches.
    EXPECT_EQ(LoadUiText(TXT_REC_INVALID_FILE), QStringLiteral("ungültige Datei"));
}

TEST_F(LogDataTest, EveryActiveValueNeedsExactlyOneColumn)
{
    // A doubled Temp and a missing Pressure are both reported against the column line, with the
    // duplicate's count.
    EXPECT_FALSE(Load(File(3, Lines(0, 3), "Time;ErrorRegister0;Qm;Temp;Temp", ";;;;")));
    EXPECT_EQ(m_message, m_path + QStringLiteral("\nZeile 5:\n Macro Temp cnt=2\nMacro Pressure missing\n"));
    // Inactive values and unknown macros may come and go.
    EXPECT_TRUE(Load(File(1, Lines(0, 1).replace(QStringLiteral("\n"), QStringLiteral(";7;x\n")),
                          "Time;ErrorRegister0;Qm;Temp;Pressure;Frequency;Other", ";;;;;Hz;")));
    EXPECT_EQ(m_data.LatestSample(SV::SV_FREQUENCY), 7.0);
    EXPECT_EQ(m_data.UnitText(SV::SV_FREQUENCY), QStringLiteral("Hz"));
}

TEST_F(LogDataTest, MissingFileIsAReadError)
{
    // A file that cannot be opened gets a message without a line number.
    EXPECT_FALSE(m_data.Load(m_folder + QStringLiteral("/none.log.csv"), Active(), &m_message));
    EXPECT_EQ(m_message, QStringLiteral("Fehler beim Lesen von log-File %1").arg(m_folder + QStringLiteral("/none.log.csv")));
}

TEST_F(LogDataTest, SamplesAnswerByTimeAndThePositionStaysInTheSpan)
{
    ASSERT_TRUE(Load(File(5, Lines(0, 5))));
    EXPECT_EQ(m_data.Count(), 5);
    EXPECT_EQ(m_data.First(), At(0));
    EXPECT_EQ(m_data.Last(), At(4));
    // Position starts at the first stamp.
    EXPECT_EQ(m_data.Position(), At(0));
    EXPECT_EQ(m_data.LatestSample(SV::SV_QM), 10.5); // "," marks decimals
    EXPECT_EQ(m_data.SampleAt(SV::SV_PRESSURE, At(3)), 1.03);
    EXPECT_EQ(m_data.SampleAt(SV::SV_ERROR_REGISTER0, At(3)), 1.0);
    // Second 5 lies past Last, so there is no sample.
    EXPECT_EQ(m_data.SampleAt(SV::SV_QM, At(5)), std::nullopt);
    EXPECT_EQ(m_data.SampleAt(SV::SV_FREQUENCY, At(3)), std::nullopt); // no column
    EXPECT_EQ(m_data.UnitText(SV::SV_TEMP), QStringLiteral("°C"));
    EXPECT_EQ(m_data.DisplayText(SV::SV_MATRIX_VERSION), QStringLiteral("Matrixversion"));
    // SetPosition clamps to the range from First to Last on both sides.
    m_data.SetPosition(At(4) + 100);
    EXPECT_EQ(m_data.Position(), At(4));
    m_data.SetPosition(At(0) - 100);
    EXPECT_EQ(m_data.Position(), At(0));
}

TEST_F(LogDataTest, ACutOffFileLoadsWithTheLinesPresent)
{
    struct sCase
    {
        const char* name;
        QByteArray bytes;
        int span;
    };
    // The header announces 10 lines but carries only 3 data lines; each case appends to or alters
    // it.
    const QByteArray head = File(10, Lines(0, 3)).toUtf8();
    // An unfinished last line is dropped, whereas a finished line with a field less is refused in
    // the first test; a line count above the announced one is cut at the count.
    const sCase cases[] = {
        {"fewer lines than announced", head, 3},
        {"an empty line ends the data", head + "\n" + Lines(3, 1).toUtf8(), 3},
        {"an unfinished last line", head + "2026-03-01 12:00:03;1;2", 3},
        {"a finished last line without line break", head + Lines(3, 1).toUtf8().chopped(1), 4},
        {"BOM and CR LF", "\xEF\xBB\xBF" + QByteArray(head).replace("\n", "\r\n"), 3},
        {"no more than announced", File(2, Lines(0, 3)).toUtf8(), 2},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_path = Write(c.bytes);
        ASSERT_TRUE(m_data.Load(m_path, Active(), &m_message)) << m_message.toStdString();
        EXPECT_EQ(m_data.Span(), c.span);
        // The last sample's pressure follows from Lines: with span 4 it is 1.0 + 0.01 * 3 = 1.03
        // at second 3.
        EXPECT_EQ(m_data.SampleAt(SV::SV_PRESSURE, m_data.Last()), 1.0 + 0.01 * (c.span - 1));
    }
}

TEST_F(LogDataTest, GapsStayEmptyAndValuesThatAreNoNumbersAreNoValue)
{
    // Seconds 0, 1 and 3: the span is the three lines read, ending at the latest stamp.
    const QString data = QStringLiteral("2026-03-01 12:00:00;0;1;2;-\n"
                                        "2026-03-01 12:00:01;0;abc;2;3\n"
                                        "2026-03-01 12:00:03;0;4;2;5\n");
    ASSERT_TRUE(Load(File(3, data)));
    // First lies Span - 1 = 2 seconds before the latest stamp 3, so it falls on second 1, not on
    // the first line read.
    EXPECT_EQ(m_data.First(), At(1));
    EXPECT_EQ(m_data.SampleAt(SV::SV_PRESSURE, At(3)), 5.0);
    EXPECT_EQ(m_data.SampleAt(SV::SV_PRESSURE, At(2)), std::nullopt);
    EXPECT_EQ(m_data.SampleAt(SV::SV_PRESSURE, At(1)), 3.0);
    // "abc" is no number, so flow at second 1 has no value; the "-" at second 0 is outside the
    // span anyway.
    EXPECT_EQ(m_data.SampleAt(SV::SV_QM, At(1)), std::nullopt);
    EXPECT_EQ(m_data.SampleAt(SV::SV_PRESSURE, At(0)), std::nullopt); // before the span
}

TEST_F(LogDataTest, TheInstalledSampleLogPlaysThreeHoursWithAFlowWarning)
{
    // Every value of continuous kind is active, as the sample log is meant to carry them all.
    CLogData::ActiveValues active{};
    for (int index = 0; index < SV::kStandardValueCount; ++index)
        active[size_t(index)] = SV::Kind(index) == SV::KIND_CONTINUOUS;
    const QString path = TestEnv::BinaryPath(QStringLiteral("share/kalmeda/logs/EVC-demo.log.csv"));
    ASSERT_TRUE(m_data.Load(path, active, &m_message)) << m_message.toStdString();
    EXPECT_EQ(m_data.Span(), 3 * 3600);
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0), Qt::LocalTime);
    EXPECT_EQ(m_data.First(), start.toSecsSinceEpoch());
    constexpr int kFlowHighBit = 7;
    // 4500 seconds after the start, only the flow-high bit of the error register is set, giving
    // 128.
    EXPECT_EQ(m_data.SampleAt(SV::SV_ERROR_REGISTER0, m_data.First() + 4500), double(1 << kFlowHighBit));
    EXPECT_EQ(m_data.SampleAt(SV::SV_ERROR_REGISTER0, m_data.First()), 0.0);
    EXPECT_EQ(m_data.UnitText(SV::SV_PRESSURE), QStringLiteral("bar"));
}
