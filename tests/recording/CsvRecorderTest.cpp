#include "DeviceTestSupport.h"
#include "ModbusPeer.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "devices/Device.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "recording/CsvRecorder.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Base time for the ticks: tick n is passed as kStart + n seconds, so every data line's stamp is
// kStart plus its tick count.
const QDateTime kStart(QDate(2024, 5, 6), QTime(7, 8, 9));

// A device played by a Modbus peer (Qm 12.5 m3/h, VbPreset 1300.00 m3 at counter factor 0.01)
// and a device nobody answers for, each with the handle a grid would have.
class CsvRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const int port = m_peer.ServeTcp();
        ASSERT_GT(port, 0);
        FillPeerWithKnownValues(m_peer);
        m_site = std::make_unique<CSite>(Environment(m_folders));
        m_live = m_site->AddDevice(TcpSettings(port), QStringLiteral("EVC 1"), 0x1E, 0, 0, false);
        m_offline = m_site->AddDevice(TcpSettings(1), QStringLiteral("EVC 2"), 0x1E, 0, 0, false);
        ASSERT_TRUE(m_live->AddValueRanges(m_liveHandle, Value("Qm")));
        ASSERT_TRUE(m_live->AddValueRanges(m_liveHandle, Value("VbPreset")));
        ASSERT_TRUE(m_offline->AddValueRanges(m_offlineHandle, Value("Qm")));
        // Waits up to 5 s of site ticks so the first data line already holds the peer's values
        // with the counter factor applied; a failure aborts the test.
        ASSERT_TRUE(TickUntil(*m_site, [&] { return m_liveHandle.AllValid() && m_live->CounterFactor() == 0.01f; }, 5s));
        m_path = TestEnv::NewFolder(QStringLiteral("recording")) + QStringLiteral("/rec.csv");
    }

    void TearDown() override
    {
        // The text module and the language are process-wide singletons that the Russian test
        // changes, so both are put back for the next test.
        CUiTexts::Instance().UnloadModule();
        CLanguage::Instance().Set(LANG_GERMAN);
    }

    static CDeviceValue* Value(const char* macro) { return Catalogue().FindHead(QString::fromLatin1(macro)); }

    // Both live columns share m_liveHandle; the third column reads the offline device through its
    // own handle.
    std::vector<CCsvRecorder::sColumn> Columns()
    {
        return {{m_live, Value("Qm"), &m_liveHandle},
                {m_live, Value("VbPreset"), &m_liveHandle},
                {m_offline, Value("Qm"), &m_offlineHandle}};
    }

    // The file's lines as written (each must end in CR LF), decoded from the code page.
    QStringList Lines(int codePage = 1252) const
    {
        const QByteArray bytes = TestEnv::ReadFile(m_path);
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines;
        for (const QByteArray& line : bytes.split('\n')) {
            // Splitting on '\n' leaves an empty piece after the final CR LF, which is skipped
            // here.
            if (line.isEmpty())
                continue;
            EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
            QString text;
            // Drops the trailing '\r' and decodes with the given code page, so non-Latin texts
            // compare as QStrings.
            EXPECT_TRUE(DecodeCodePage(codePage, line.chopped(1), text));
            lines.append(text);
        }
        return lines;
    }

    ModbusTest::CModbusPeer m_peer;
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("recording"));
    std::unique_ptr<CSite> m_site;
    CDevice* m_live = nullptr;
    CDevice* m_offline = nullptr;
    CMbId m_liveHandle;
    CMbId m_offlineHandle;
    QString m_path;
};

TEST_F(CsvRecorderTest, WritesTheHeaderLinesAndOneLinePerInterval)
{
    struct sCase
    {
        QChar separator;
        QChar decimalMark;
        QStringList expected;
    };
    const sCase cases[] = {
        {u';', u'.',
         {";Qm;VbPreset;Qm", "Zeit;Qm;Vb setzen;Qm", ";m3/h;m3;???", "2024-05-06 07:08:10;12.50;1300.00;???"}},
        // The CSV decimal mark holds for counters as well as for floating-point numbers.
        {u'\t', u',',
         {"\tQm\tVbPreset\tQm", "Zeit\tQm\tVb setzen\tQm", "\tm3/h\tm3\t???", "2024-05-06 07:08:10\t12,50\t1300,00\t???"}},
    };
    for (const sCase& c : cases) {
        CCsvRecorder recorder;
        // With interval 1, the single tick at kStart + 1 s yields exactly one data line after the
        // three header lines, stamped with that tick's time.
        ASSERT_TRUE(recorder.Start(m_path, 1, Columns(), {c.separator, c.decimalMark, 1252}));
        recorder.Tick(kStart.addSecs(1));
        recorder.Stop();
        EXPECT_EQ(Lines(), c.expected);
    }
}

TEST_F(CsvRecorderTest, IntervalCountsTicksFromTheStart)
{
    struct sCase
    {
        int interval;
        int ticks;
        QStringList stamps;
    };
    // A data line is written each time the tick count reaches a multiple of the interval: with
    // interval 10, nine ticks write none, and 21 ticks write lines at ticks 10 and 20, i.e. kStart
    // + 10 s and kStart + 20 s.
    const sCase cases[] = {
        {1, 3, {"2024-05-06 07:08:10", "2024-05-06 07:08:11", "2024-05-06 07:08:12"}},
        {10, 9, {}},
        {10, 21, {"2024-05-06 07:08:19", "2024-05-06 07:08:29"}},
    };
    for (const sCase& c : cases) {
        CCsvRecorder recorder;
        ASSERT_TRUE(recorder.Start(m_path, c.interval, Columns(), {}));
        for (int tick = 1; tick <= c.ticks; ++tick)
            recorder.Tick(kStart.addSecs(tick));
        // ElapsedSeconds counts every tick since Start, whether or not that tick wrote a line.
        EXPECT_EQ(recorder.ElapsedSeconds(), c.ticks);
        recorder.Stop();
        QStringList stamps;
        // Skips the three header lines and keeps each line's first cell, the time stamp; default
        // options separate with ';'.
        for (const QString& line : Lines().mid(3))
            stamps.append(line.section(u';', 0, 0));
        EXPECT_EQ(stamps, c.stamps) << "interval " << c.interval;
    }
}

TEST_F(CsvRecorderTest, TwentyTicksReachTheDiskWithoutStopping)
{
    CCsvRecorder recorder;
    ASSERT_TRUE(recorder.Start(m_path, 1, Columns(), {}));
    for (int tick = 1; tick <= 20; ++tick)
        recorder.Tick(kStart.addSecs(tick));
    ASSERT_TRUE(recorder.IsRecording());
    // The file is read while recording is still on, so all twenty data lines must already be on
    // disk without Stop.
    EXPECT_EQ(Lines().size(), 3 + 20);
}

TEST_F(CsvRecorderTest, RussianTextsAreWrittenInCodePage1251)
{
    ASSERT_TRUE(CUiTexts::Instance().LoadModule(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/lang/ru_RU"))));
    CLanguage::Instance().Set(LANG_RUSSIAN);
    CCsvRecorder recorder;
    // CodePageFor(LANG_RUSSIAN) must yield 1251, since the lines are decoded with that page below.
    ASSERT_TRUE(recorder.Start(m_path, 1, Columns(), {u';', u',', CCsvRecorder::CodePageFor(LANG_RUSSIAN)}));
    recorder.Stop();
    // Compares the raw bytes right after the first header line, so the encoding is checked apart
    // from the decoding done in Lines().
    EXPECT_EQ(TestEnv::ReadFile(m_path).mid(QByteArray(";Qm;VbPreset;Qm\r\n").size(), 5), QByteArray("\xC2\xF0\xE5\xEC\xFF"));
    EXPECT_EQ(Lines(1251), (QStringList{";Qm;VbPreset;Qm", "Время;Qр;Установка Vс;Qр", ";м3/ч;м3;???"}));
}

TEST_F(CsvRecorderTest, RefusesWhatCannotBeRecorded)
{
    CCsvRecorder recorder;
    // Each of these is refused: interval 0, an empty column list, and a file in a folder that does
    // not exist.
    EXPECT_FALSE(recorder.Start(m_path, 0, Columns(), {}));
    EXPECT_FALSE(recorder.Start(m_path, 1, {}, {}));
    EXPECT_FALSE(recorder.Start(TestEnv::Home() + QStringLiteral("/missing/rec.csv"), 1, Columns(), {}));
    EXPECT_FALSE(recorder.IsRecording());
    // A recorder that never started ignores ticks, so its elapsed count stays 0.
    recorder.Tick(kStart);
    EXPECT_EQ(recorder.ElapsedSeconds(), 0);
}

TEST(CsvRecorderText, DurationIsHoursMinutesSeconds)
{
    EXPECT_EQ(CCsvRecorder::DurationText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(CCsvRecorder::DurationText(3 * 3600 + 4 * 60 + 5), QStringLiteral("03:04:05"));
    // Hours are not wrapped at 24 and may use more than two digits.
    EXPECT_EQ(CCsvRecorder::DurationText(100 * 3600), QStringLiteral("100:00:00"));
}
} // namespace
