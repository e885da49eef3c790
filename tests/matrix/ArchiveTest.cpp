// The archive description, the choice of the current header, the record checks and the listing,
// then whole archives read from the device simulator over loopback TCP.

#include "DeviceTestSupport.h"
#include "SimulatorRun.h"

#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/ArchiveData.h"
#include "matrix/ArchiveListing.h"
#include "matrix/ArchiveReader.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusLog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// A small description: header records of four registers, data records of order number, ident
// and CRC, a ring of five.
const QByteArray kSmallDescription = R"(<?xml version="1.0"?>
<Archives_Configuration>
  <Archive MacroName="Small" HeaderExtendedMemoryFileNumber="1" HeaderRecordName="Head" NumberOfHeaderRecords="4"
           DataExtendedMemoryFileNumber="2" DataRecordName="Data" NumberOfDataRecords="5"/>
  <Record MacroName="Head">
    <FixField MacroName="OrderNumber" DataType="uint16_t"/>
    <FixField MacroName="OldestIndex" DataType="uint16_t"/>
    <FixField MacroName="NewestIndex" DataType="uint16_t"/>
    <FixField MacroName="Crc" DataType="hex16_t"/>
  </Record>
  <Record MacroName="Data">
    <FixField MacroName="OrderNumber" DataType="uint16_t" DataFormat="%u"/>
    <FixField MacroName="IdentNumber" DataType="int16_t"/>
    <FixField MacroName="Crc" DataType="hex16_t" DataFormat="%04X"/>
  </Record>
</Archives_Configuration>
)";

// Registers in wire order with the CRC appended as the device stores it (high byte first).
void WriteRecord(quint8* target, std::initializer_list<quint16> registers)
{
    // The target must hold two bytes per register plus two for the CRC: {1, 2, 3} fills 8 bytes,
    // with the CRC computed over the first 6.
    int i = 0;
    for (const quint16 word : registers) {
        target[i++] = quint8(word >> 8);
        target[i++] = quint8(word & 0xFF);
    }
    const quint16 crc = ModbusCrc16(target, i);
    target[i++] = quint8(crc >> 8);
    target[i] = quint8(crc & 0xFF);
}

// Path of the catalogue's highest-version archive description in the installed matrix folder.
QString InstalledDescription()
{
    const CMatrixCatalog& catalog = Catalogue();
    return InstalledMatrixFolder() + u'/' + CMatrixCatalog::VersionFileName(catalog.HighestVersion(), "Arch.xml");
}

// Record lengths and offsets are in registers: the interval data record is 20 long and its third
// field starts at 6.
TEST(ArchiveDescription, InstalledFileGivesSixArchivesWithTheirRecords)
{
    CArchivesCfg archives;
    ASSERT_TRUE(archives.Load(InstalledDescription()));
    ASSERT_EQ(archives.Count(), 6);
    const CArchiveCfg& interval = *archives.Find(QStringLiteral("IntervalArchive"));
    EXPECT_EQ(interval.headerFile, 7);
    EXPECT_EQ(interval.dataFile, 8);
    EXPECT_EQ(interval.dataCount, 744);
    EXPECT_TRUE(interval.IsInterval());
    EXPECT_FALSE(archives.Find(QStringLiteral("EventArchive"))->IsInterval());
    ASSERT_NE(interval.dataRecord, nullptr);
    EXPECT_EQ(interval.dataRecord->name, QStringLiteral("IntervalRecord"));
    const CDeviceWerte* version = Catalogue().NewestVersion();
    EXPECT_EQ(interval.dataRecord->Length(version), 20);
    EXPECT_EQ(interval.dataRecord->FieldOffset(2, version), 6);
    EXPECT_EQ(interval.headerRecord->Length(version), 4);
    // The message record's matrix fields take their size from the version.
    const CRecordCfg& message = *archives.FindRecord(QStringLiteral("MessageRecord"));
    EXPECT_TRUE(message.Field(message.FieldIndex(QStringLiteral("ErrorRegister0")))->matrixField);
    EXPECT_EQ(message.Length(version), 9);
    EXPECT_EQ(message.ExtraColumnCount(), 1);
    // An unknown field name gives -1.
    EXPECT_EQ(message.FieldIndex(QStringLiteral("NoSuchField")), -1);
}

TEST(ArchiveDescription, AttributesTakeTheirDefaultsAndTheTypeDecidesTheSize)
{
    CArchivesCfg archives;
    // Faulty attributes fall back to defaults or are cut to their stored width instead of failing
    // the parse.
    ASSERT_TRUE(archives.Parse(R"(<Archives_Configuration>
      <Archive MacroName="A" HeaderRecordName="Missing" DataRecordName="R" NumberOfHeaderRecords="260"
               NumberOfDataRecords="12x" HeaderExtendedMemoryFileNumber="65539"/>
      <Record MacroName="R">
        <FixField MacroName="F1" DataType="float" NumberOfRegisters="7"/>
        <FixField MacroName="F2" DataType="nonsense" NumberOfRegisters="3" ColumnSizeOrbisk="x" ColumnSizePdfDocument="55,5"/>
        <Comment/>
        <FixField MacroName="F3" DataType="uint16_t"/>
      </Record>
    </Archives_Configuration>)"));
    const CArchiveCfg& archive = *archives.At(0);
    // A header record name with no matching Record leaves the pointer null, which Prepare reports
    // below.
    EXPECT_EQ(archive.headerRecord, nullptr);
    // 260 is 0x104, so 4 remains.
    EXPECT_EQ(archive.headerCount, 4);    // only the low 8 bits count
    EXPECT_EQ(archive.dataCount, 0);      // malformed: the default
    // 65539 is 0x10003, so 3 remains.
    EXPECT_EQ(archive.headerFile, 3);     // stored as 16-bit
    const CRecordCfg& record = *archive.dataRecord;
    ASSERT_EQ(record.FieldCount(), 3);
    // A float takes 2 registers whatever NumberOfRegisters says; an unknown type keeps the
    // attribute's 3.
    EXPECT_EQ(record.Field(0)->registerCount, 2);
    EXPECT_EQ(record.Field(0)->format, QStringLiteral("%g"));
    EXPECT_EQ(record.Field(1)->type, T_UNKNOWN);
    EXPECT_EQ(record.Field(1)->registerCount, 3);
    // The malformed screen width falls back to 100, and the PDF width accepts a decimal comma.
    EXPECT_EQ(record.Field(1)->screenWidth, 100);
    EXPECT_DOUBLE_EQ(record.Field(1)->pdfWidth, 55.5);
    EXPECT_EQ(record.Field(2)->format, QStringLiteral("%d"));
    EXPECT_DOUBLE_EQ(record.Field(2)->pdfWidth, 100.0);
    // 2 + 3 + 1 registers; the Comment element adds no field.
    EXPECT_EQ(record.Length(nullptr), 6);
    CArchiveData data;
    QString reason;
    // Prepare refuses the archive because its header record is missing, and the reason names it.
    EXPECT_FALSE(data.Prepare(archive, nullptr, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("Missing"))) << reason.toStdString();
}

TEST(ArchiveDescription, BadFilesGiveNoArchives)
{
    CArchivesCfg archives;
    ASSERT_TRUE(archives.Parse(kSmallDescription));
    EXPECT_FALSE(archives.Parse("<Archives_Configuration><Archive"));
    // A failed parse also drops the archives that were loaded before it.
    EXPECT_EQ(archives.Count(), 0);
    // A document with another root element is refused.
    EXPECT_FALSE(archives.Parse("<BitTable_Configuration/>"));
    EXPECT_FALSE(archives.Load(TestEnv::NewFolder(QStringLiteral("arch")) + QStringLiteral("/missing.xml")));
    EXPECT_EQ(archives.Count(), 0);
}

struct sHeaderCase
{
    const char* name;
    // One order number per header slot, nullopt for a header whose CRC fails; expected is the
    // chosen slot or -1.
    std::vector<std::optional<int>> orders;
    int expected;
};

TEST(ArchiveHeaderChoice, TheNewestRecordInRingOrderIsCurrent)
{
    // Traced case: in {2, 9999, 0, 1}, 0 follows 9999, 1 follows 0 and 2 follows 1, so slot 0
    // holds the newest. 0xFFFF is not taken in these cases: alone it gives -1, and in the first
    // case 1 wins over it. Of two equal numbers the earlier slot wins.
    const sHeaderCase cases[] = {
        {"plain comparison, then the wrap", {4999, 5003, 1, 0xFFFF}, 2},
        {"right after the wrap", {2, 9999, 0, 1}, 0},
        {"just before the wrap", {9998, 9999, 9996, 9997}, 1},
        {"sixteen-bit wrap", {0, 1, 65533, 65534}, 1},
        {"no wrap around 5000", {5000, 5001, 4998, 4999}, 1},
        {"wrong CRCs do not count", {std::nullopt, 7, std::nullopt, 5}, 1},
        {"an equal number does not win", {7, 7, 3, 3}, 0},
        {"no valid header", {std::nullopt, 0xFFFF}, -1},
    };
    for (const sHeaderCase& test : cases)
        EXPECT_EQ(ChooseNewestHeader(test.orders), test.expected) << test.name;
}

TEST(ArchiveRecords, CrcIsCheckedHighByteFirstAndErasedMemoryFails)
{
    // Three registers fill bytes 0 to 5; bytes 6 and 7 carry the CRC.
    quint8 record[8] = {};
    WriteRecord(record, {1, 2, 3});
    EXPECT_TRUE(IsArchiveRecordCrcValid(record, 8));
    std::swap(record[6], record[7]); // low byte first, as an RTU frame carries it
    EXPECT_FALSE(IsArchiveRecordCrcValid(record, 8));
    const quint8 erased[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Erased flash, all 0xFF, must not pass as a valid record.
    EXPECT_FALSE(IsArchiveRecordCrcValid(erased, 8));
}

class SmallArchive : public ::testing::Test
{
protected:
    // Prepare sizes the buffers for the small description's four header and five data records,
    // using the newest version.
    void SetUp() override
    {
        ASSERT_TRUE(m_description.Parse(kSmallDescription));
        ASSERT_TRUE(m_data.Prepare(*m_description.At(0), Catalogue().NewestVersion()));
    }

    // The records' order numbers as listed.
    QStringList Listed()
    {
        QStringList orders;
        // Takes field 0, the order number, of each row in listing order.
        for (const QStringList& texts : ListArchive(context, m_data).fieldTexts)
            orders.append(texts[0]);
        return orders;
    }

    CArchivesCfg m_description;
    CArchiveData m_data;
    const CDeviceWerte* m_version = Catalogue().NewestVersion();
    // context reads m_version, so m_version must be declared above it: members are initialised in
    // declaration order.
    const sArchiveContext context{&Catalogue(), m_version, {m_version->VersionBit(), 1.0f, nullptr}};
};

TEST_F(SmallArchive, AWrappedRingIsListedFromTheNewestBackwards)
{
    // Current header: order 1 (after 9999 and 0), oldest 3, newest 1.
    WriteRecord(m_data.HeaderRecordBytes(0), {9999, 2, 0});
    WriteRecord(m_data.HeaderRecordBytes(1), {0, 3, 0});
    WriteRecord(m_data.HeaderRecordBytes(2), {1, 3, 1});
    for (int i = 0; i < 5; ++i)
        WriteRecord(m_data.DataRecordBytes(i), {quint16(100 + i), 0});
    m_data.MarkDataReceived(0, 5);
    // A cleared entry (ident -1) is not listed.
    WriteRecord(m_data.DataRecordBytes(0), {100, 0xFFFF});
    // From newest index 1 backwards around the ring: 1, 0, 4, 3 (oldest), that is 101, 100, 104,
    // 103, with 100 dropped as cleared.
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("101"), QStringLiteral("104"), QStringLiteral("103")}));
    EXPECT_TRUE(m_data.HeaderValid(2));
    EXPECT_FALSE(m_data.HeaderValid(3)); // never written
}

TEST_F(SmallArchive, IndicesOutsideTheRingOrNoValidHeaderListNothing)
{
    WriteRecord(m_data.HeaderRecordBytes(0), {4, 0, 5}); // newest beyond the ring of five
    for (int i = 0; i < 5; ++i)
        WriteRecord(m_data.DataRecordBytes(i), {quint16(i), 0});
    m_data.MarkDataReceived(0, 5);
    EXPECT_TRUE(Listed().isEmpty());
    CArchiveData unread;
    // Prepared but given no data, so the listing has no valid header and no rows.
    ASSERT_TRUE(unread.Prepare(*m_description.At(0), nullptr));
    const sArchiveListing listing = ListArchive(context, unread);
    EXPECT_FALSE(listing.headerValid);
    EXPECT_EQ(listing.RowCount(), 0);
}

TEST_F(SmallArchive, CorruptedRecordsShowFalschAndTheCsvListsTheOldestFirst)
{
    WriteRecord(m_data.HeaderRecordBytes(0), {3, 0, 2});
    for (int i = 0; i < 3; ++i)
        WriteRecord(m_data.DataRecordBytes(i), {quint16(10 + i), 0});
    m_data.MarkDataReceived(0, 3);
    // Byte 5 is the low CRC byte: the two registers take bytes 0 to 3 and the CRC follows at 4 and
    // 5.
    m_data.DataRecordBytes(1)[5] ^= 0x5A;
    const sArchiveListing listing = ListArchive(context, m_data);
    // The damaged record still gets a row; only its CRC column says falsch.
    ASSERT_EQ(listing.RowCount(), 3);
    EXPECT_EQ(listing.cells[0].last(), QStringLiteral("ok"));
    EXPECT_EQ(listing.cells[1].last(), QStringLiteral("falsch"));
    // Lines end in \r\n, so splitting at \n leaves \r on each line and an empty piece after the
    // last.
    const QList<QByteArray> lines = ArchiveCsv(listing).split('\n');
    ASSERT_EQ(lines.size(), 5); // heading, three records, nothing after the last line end
    // The heading uses the interval record's column names even for this small archive.
    EXPECT_EQ(lines[0], "OrderNumber;TimeStamp;TimeStampUnix;VolumeBaseValue;VolumeMeasurement;VolumeBaseError;"
                        "VolumeMeasurementError;Exponent;TemperatureAverage;PressureAverage;CompressibilityAverage;OverallStatus;\r");
    // Fields beyond the record's three are written empty.
    EXPECT_EQ(lines[1], "10;0;;ok;;;;;;;;;\r");
    // CSV rows run oldest first, so 12 is on the third data line.
    EXPECT_EQ(lines[3], "12;0;;ok;;;;;;;;;\r");
}

TEST(ArchiveCsv, AveragesStayUnderTheirNamesWhateverTheirOrder)
{
    sArchiveListing listing;
    const QStringList values = {QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("vb"), QStringLiteral("vm"),
                                QStringLiteral("vbe"), QStringLiteral("vme"), QStringLiteral("0"), QStringLiteral("A7"),
                                QStringLiteral("A8"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("ok")};
    listing.fieldTexts = {values};
    // Sets the listing's field names and returns the first data line of the CSV.
    const auto line = [&listing](const QStringList& names) {
        listing.fieldNames = names;
        return ArchiveCsv(listing).split('\n').value(1);
    };
    QStringList names = {QStringLiteral("OrderNumber"), QStringLiteral("TimeStamp"), QStringLiteral("VolumeBaseValue"),
                         QStringLiteral("VolumeMeasurement"), QStringLiteral("VolumeBaseError"), QStringLiteral("VolumeMeasurementError"),
                         QStringLiteral("Exponent"), QStringLiteral("PressureAverage"), QStringLiteral("TemperatureAverage"),
                         QStringLiteral("CompressibilityAverage"), QStringLiteral("OverallStatus"), QStringLiteral("Crc")};
    // The installed order: field 8 (temperature) under "TemperatureAverage", field 7 under "PressureAverage".
    EXPECT_EQ(line(names), "1;t;;vb;vm;vbe;vme;0;A8;A7;k;s;\r");
    names.swapItemsAt(7, 8);
    // With the names swapped, A7 now sits under TemperatureAverage; the Crc field's ok is written
    // in neither line.
    EXPECT_EQ(line(names), "1;t;;vb;vm;vbe;vme;0;A7;A8;k;s;\r");
}

TEST(ArchiveIntervalVolume, TheExponentScalesInDoublePrecision)
{
    // Value times ten to the exponent, with two decimals and the given separator: 123456789 ×
    // 10^-2 = 1234567.89, written with a comma. 20000001 has more digits than a float keeps
    // exactly.
    EXPECT_EQ(ScaledIntervalVolume(QStringLiteral("20000001"), 0, u'.'), QStringLiteral("20000001.00"));
    EXPECT_EQ(ScaledIntervalVolume(QStringLiteral("123456789"), -2, u','), QStringLiteral("1234567,89"));
    EXPECT_EQ(ScaledIntervalVolume(QStringLiteral("42"), 3, u'.'), QStringLiteral("42000.00"));
    // Text that is not a number comes back unchanged.
    EXPECT_EQ(ScaledIntervalVolume(QStringLiteral("???"), 1, u'.'), QStringLiteral("???"));
}

// Whole archives of a simulated device, read through its master's jobs.
class SimulatedArchive : public ::testing::Test
{
protected:
    // The Modbus log is one process-wide instance; clearing it keeps earlier tests' traffic out of
    // this one.
    void SetUp() override { CModbusLog::Instance().Clear(); }

    CDevice* Connect(const QString& spec)
    {
        QString error;
        // Starts the simulator binary with the given spec, then adds the device reached over its
        // first TCP port at address 1.
        EXPECT_TRUE(m_simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")), {spec}, m_folders.root, {}, &error))
            << error.toStdString();
        CDevice* device = m_site.AddDevice(TcpSettings(m_simulator.TcpPort(1), 1), QStringLiteral("EVC 1"), 1, 0, 0, false);
        // Monitor clock in tenths of a second.
        device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        // A failed wait is only an EXPECT, so the device is returned even if identification never
        // finished.
        EXPECT_TRUE(TickUntil(m_site, [&] { return device->Monitor()->FirstIdentificationDone(); }, 10s));
        return device;
    }

    // Reads an archive to its end; onProgress sees every progress report.
    eArchiveReadEnd Read(CDevice& device, const QString& name, const std::function<void(int)>& onProgress = {})
    {
        const CArchiveCfg* archive = Catalogue().Archives().Find(name);
        EXPECT_NE(archive, nullptr);
        std::optional<eArchiveReadEnd> end;
        // end is local to this call; the connection writes into it when Finished fires.
        QObject::connect(&m_reader, &CArchiveReader::Finished, [&end](eArchiveReadEnd how) { end = how; });
        if (onProgress)
            QObject::connect(&m_reader, &CArchiveReader::Progress, onProgress);
        EXPECT_TRUE(m_reader.Start(device.Master(), *archive, device.Werte()));
        // Ticks the site so the master's jobs run, for at most 120 s.
        TickUntil(m_site, [&] { return end.has_value(); }, 120s);
        // Drops every connection made above, since the first lambda captures the local end by
        // reference and must not fire after Read returns.
        m_reader.disconnect();
        // Cancelled stands for a read that did not finish in time.
        return end.value_or(eArchiveReadEnd::Cancelled);
    }

    sArchiveListing List(CDevice& device)
    {
        // The listing uses the device's own version and conversion device.
        const sArchiveContext context{&Catalogue(), device.Werte(), device.ConversionDevice()};
        return ListArchive(context, m_reader.Data());
    }

    // m_site is built from m_folders, so m_folders must be declared first.
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("archive"));
    ModbusTest::CSimulatorRun m_simulator;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    CSite m_site{Environment(m_folders)};
    CArchiveReader m_reader;
};

TEST_F(SimulatedArchive, TheWrappedIntervalArchiveIsReadWholeAndListedNewestFirst)
{
    CDevice* device = Connect(QStringLiteral("tcp=0,addr=1"));
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Read(*device, QStringLiteral("IntervalArchive")), eArchiveReadEnd::Complete);
    // One header request, then five records of 20 registers per request over the ring of 744,
    // in two runs (the window crosses the end of the ring).
    EXPECT_GE(m_reader.Requests(), 1 + 149);
    EXPECT_LE(m_reader.Requests(), 1 + 150);
    const sArchiveListing listing = List(*device);
    ASSERT_TRUE(listing.headerValid);
    // The simulator's header order numbers have just wrapped (9998, 9999, 0, 1): the record
    // with 1 is current, and its window is the whole ring.
    ASSERT_EQ(listing.RowCount(), 744);
    EXPECT_EQ(listing.columns.size(), 11); // fields 0 to 10, without the CRC
    // Going down the list, order numbers fall by one; 1 directly follows 65534, so 0 and 65535 are
    // not used.
    for (int row = 1; row < listing.RowCount(); ++row) {
        const int newer = listing.fieldTexts[row - 1][0].toInt();
        const int older = listing.fieldTexts[row][0].toInt();
        ASSERT_TRUE(newer == older + 1 || (older == 65534 && newer == 1)) << row << ": " << older << " then " << newer;
    }
    // Volumes scaled by the exponent, with two decimals in German.
    EXPECT_TRUE(listing.cells[0][2].contains(u',')) << listing.cells[0][2].toStdString();
    // Field 11, the CRC check text, reads ok for the newest record.
    EXPECT_EQ(listing.fieldTexts[0][11], QStringLiteral("ok"));
}

TEST_F(SimulatedArchive, RecordsCorruptedByTheDeviceShowFalsch)
{
    // archivecrc@30% makes the simulator corrupt part of the archive records.
    CDevice* device = Connect(QStringLiteral("tcp=0,addr=1,fault=archivecrc@30%"));
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Read(*device, QStringLiteral("EventArchive")), eArchiveReadEnd::Complete);
    const sArchiveListing listing = List(*device);
    ASSERT_GT(listing.RowCount(), 10);
    // The event archive's last column is the CRC check.
    const int crcColumn = int(listing.columns.size()) - 1;
    EXPECT_EQ(listing.columns[crcColumn].fieldName, QStringLiteral("Crc"));
    int wrong = 0;
    for (const QStringList& cells : listing.cells)
        wrong += cells[crcColumn] == QStringLiteral("falsch") ? 1 : 0;
    // Some rows, but not all, fail the check.
    EXPECT_GT(wrong, 0);
    EXPECT_LT(wrong, listing.RowCount());
    // Event numbers show their error bit's text, not the number.
    ASSERT_EQ(listing.columns[3].fieldName, QStringLiteral("Number"));
    bool number = false;
    // Parsing as an integer must fail, because the cell holds text.
    listing.cells[0][3].toInt(&number);
    EXPECT_FALSE(number) << listing.cells[0][3].toStdString();
    EXPECT_FALSE(listing.cells[0][3].isEmpty());
}

TEST_F(SimulatedArchive, ADeviceThatStopsAnsweringEndsTheReadWithWhatWasRead)
{
    CDevice* device = Connect(QStringLiteral("tcp=0,addr=1"));
    ASSERT_NE(device, nullptr);
    bool silenced = false;
    // The progress callback silences the device once, after data reading has passed 20 percent.
    const eArchiveReadEnd end = Read(*device, QStringLiteral("IntervalArchive"), [&](int percent) {
        // ReadingData keeps progress from the header request from triggering it.
        if (!silenced && m_reader.ReadingData() && percent >= 20) {
            silenced = true;
            EXPECT_TRUE(m_simulator.Command(QStringLiteral("fault noanswer 1")).startsWith(QStringLiteral("ok")));
        }
    });
    ASSERT_TRUE(silenced);
    EXPECT_EQ(end, eArchiveReadEnd::NoAnswer);
    // The reader stops after kMaxFailuresInRow failed requests in a row and reports NoAnswer.
    EXPECT_EQ(m_reader.FailedRequests(), CArchiveReader::kMaxFailuresInRow);
    EXPECT_FALSE(m_reader.IsRunning());
    // The records read before are listed; those never answered are not.
    const sArchiveListing listing = List(*device);
    // At least the 20 percent read before silencing: 744 / 5 = 148 rows.
    EXPECT_GE(listing.RowCount(), 744 / 5);
    EXPECT_LT(listing.RowCount(), 744);
    for (const QStringList& texts : listing.fieldTexts)
        ASSERT_EQ(texts[11], QStringLiteral("ok"));
}
} // namespace
