// The device's archives read the way the program reads them: function 20, header records,
// then the data ring, every record checked by its CRC-16/MODBUS.

#include "SimTestSupport.h"

#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusFrame.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace SimTest;

namespace {
// One record's registers.
using Record = QList<uint16_t>;

// archive stays null when no archive matches; headers and data hold the records in file order.
struct sArchiveImage
{
    const CSimArchive* archive = nullptr;
    QList<Record> headers;
    QList<Record> data;
};

// The last register holds the CRC over all registers before it, each serialised high byte first;
// the loop stops one short of the end to leave it out. An empty record is never valid.
bool CrcValid(const Record& record)
{
    QByteArray bytes;
    for (int i = 0; i + 1 < record.size(); ++i) {
        bytes.append(char(record[i] >> 8));
        bytes.append(char(record[i] & 0xFF));
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    return !record.isEmpty() && ModbusCrc16(data, int(bytes.size())) == record.last();
}

// All words 0xFFFF marks an unwritten slot; an empty record also counts as erased.
bool Erased(const Record& record)
{
    return std::all_of(record.begin(), record.end(), [](uint16_t word) { return word == 0xFFFF; });
}

// Reads count records of length registers through function 20, as many per request as fit
// into 100 registers.
QList<Record> ReadRecords(CSimDevice& device, int file, int length, int count)
{
    // perRequest keeps each request at 100 registers or fewer, or one record if a record is
    // longer. For example 12-register records give 8 per request, and 30 records are read at
    // indices 0, 8, 16 and 24 with n = 8, 8, 8 and 6.
    QList<Record> records;
    const int perRequest = std::max(1, 100 / length);
    for (int index = 0; index < count; index += perRequest) {
        const int n = std::min(perRequest, count - index);
        const sSimAnswer answer = device.Answer(FileRecordRequest(1, file, index, n * length));
        const QByteArray& frame = answer.unitFrame;
        // Five bytes precede the registers; 8 records of 12 registers make 197 bytes.
        EXPECT_EQ(frame.size(), 5 + 2 * n * length) << "file " << file << " record " << index;
        // A wrong-sized frame stops the read and returns the records gathered so far, so callers
        // see a short list rather than reading past the frame.
        if (frame.size() != 5 + 2 * n * length)
            return records;
        // Per the Modbus read-file-record answer: response data length, sub-response length, then
        // reference type 6.
        EXPECT_EQ(uint8_t(frame[2]), 2 * n * length + 2);
        EXPECT_EQ(uint8_t(frame[3]), 2 * n * length + 1);
        EXPECT_EQ(uint8_t(frame[4]), 6);
        for (int r = 0; r < n; ++r) {
            Record record;
            for (int i = 0; i < length; ++i) {
                const int at = 5 + 2 * (r * length + i);
                // Registers come big-endian, two bytes each.
                record.append(uint16_t((uint8_t(frame[at]) << 8) | uint8_t(frame[at + 1])));
            }
            records.append(record);
        }
    }
    return records;
}

// The archive whose data records have this name (the first one: the interval, day and month
// archives share theirs), or the one with this header file number.
sArchiveImage ReadArchive(CSimDevice& device, const QString& recordName, int headerFile = 0)
{
    sArchiveImage image;
    // Walking from the end lets the lowest-index match win, which is the first archive with that
    // record name. A non-zero headerFile selects by header file number and ignores the name.
    for (int i = device.Archives().Count() - 1; i >= 0; --i) {
        const CSimArchive* archive = device.Archives().At(i);
        if (headerFile ? archive->HeaderFile() == headerFile : archive->DataLayout().name == recordName)
            image.archive = archive;
    }
    if (!image.archive)
        return image;
    const CSimArchive& archive = *image.archive;
    // All header and data records are read, whether written or erased.
    image.headers = ReadRecords(device, archive.HeaderFile(), archive.HeaderLayout().length, archive.HeaderCount());
    image.data = ReadRecords(device, archive.DataFile(), archive.DataLayout().length, archive.DataCount());
    return image;
}

// The current header record as the program chooses it: highest order number, where one below
// 5000 beats one above 5000 (the number wraps).
Record CurrentHeader(const QList<Record>& headers)
{
    // Word 0 of a header is its order number; headers with a bad CRC are skipped, and the result
    // is empty when none is valid.
    Record best;
    for (const Record& header : headers) {
        if (!CrcValid(header))
            continue;
        if (best.isEmpty() || header[0] > best[0] || (header[0] < 5000 && best[0] > 5000))
            best = header;
    }
    return best;
}

int Field(const CSimArchive& archive, const QString& name)
{
    // Register offset of the named field inside a data record.
    return archive.DataLayout().fields.value(archive.DataLayout().FieldIndex(name)).offset;
}

float FloatAt(const Record& record, int offset)
{
    // Two registers, high word first, whose bits are copied into an IEEE float; 0x4120 0x0000
    // gives 10.0f.
    const uint32_t bits = (uint32_t(record[offset]) << 16) | record[offset + 1];
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t U32At(const Record& record, int offset)
{
    // Same word order as FloatAt, read as an unsigned count.
    return (uint32_t(record[offset]) << 16) | record[offset + 1];
}
} // namespace

TEST(SimArchive, EveryArchiveReadsWithValidRecordCrcs)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    ASSERT_GE(device->Archives().Count(), 4);
    // Archives are looked up by their data record name.
    for (const char* name : {"EventRecord", "MessageRecord", "ParamRecord", "IntervalRecord"}) {
        const sArchiveImage image = ReadArchive(*device, QString::fromLatin1(name));
        ASSERT_TRUE(image.archive) << name;
        ASSERT_EQ(image.data.size(), image.archive->DataCount()) << name;
        const Record header = CurrentHeader(image.headers);
        ASSERT_FALSE(header.isEmpty()) << name;
        // Header words 1 and 2 are the oldest and newest ring indices and must match the archive's
        // own.
        EXPECT_EQ(header[1], image.archive->OldestIndex()) << name;
        EXPECT_EQ(header[2], image.archive->NewestIndex()) << name;
        int written = 0;
        // Only unwritten slots are erased, every written slot carries a valid CRC, and the written
        // count equals Count; more than 10 ensures there is something to check.
        for (int i = 0; i < image.data.size(); ++i) {
            if (Erased(image.data[i]))
                continue;
            ++written;
            EXPECT_TRUE(CrcValid(image.data[i])) << name << " record " << i;
        }
        EXPECT_EQ(written, image.archive->Count()) << name;
        EXPECT_GT(written, 10) << name;
    }
}

TEST(SimArchive, IntervalRingHasWrappedAndItsHeaderOrderNumbersPassTheirWrap)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    // Header file 7 selects the interval archive.
    const sArchiveImage image = ReadArchive(*device, QString(), 7);
    ASSERT_TRUE(image.archive);
    EXPECT_TRUE(image.archive->HasWrapped());
    QList<int> orders;
    for (const Record& header : image.headers) {
        EXPECT_TRUE(CrcValid(header));
        orders.append(header[0]);
    }
    std::sort(orders.begin(), orders.end());
    // The four header order numbers have wrapped from 9999 to 0.
    EXPECT_EQ(orders, (QList<int>{0, 1, 9998, 9999}));
    const Record current = CurrentHeader(image.headers);
    EXPECT_EQ(current[0], 1);
    // A wrapped ring is full, so the oldest index follows the newest: with 100 slots and newest
    // 99, oldest is 0.
    EXPECT_EQ((current[2] + 1) % image.archive->DataCount(), current[1]); // newest just before oldest

    // From the oldest to the newest record: hourly time stamps, counters that never go back,
    // plausible averages.
    const CSimArchive& archive = *image.archive;
    const int time = Field(archive, QStringLiteral("TimeStamp"));
    const int vb = Field(archive, QStringLiteral("VolumeBaseValue"));
    const int vm = Field(archive, QStringLiteral("VolumeMeasurement"));
    const int pressure = Field(archive, QStringLiteral("PressureAverage"));
    const int temperature = Field(archive, QStringLiteral("TemperatureAverage"));
    const int compressibility = Field(archive, QStringLiteral("CompressibilityAverage"));
    const int exponent = Field(archive, QStringLiteral("Exponent"));
    // Visits DataCount - 1 consecutive pairs starting at the oldest slot, wrapping with the
    // modulo.
    for (int k = 1; k < archive.DataCount(); ++k) {
        const Record& previous = image.data[(current[1] + k - 1) % archive.DataCount()];
        const Record& record = image.data[(current[1] + k) % archive.DataCount()];
        // The unsigned difference must be exactly one hour.
        EXPECT_EQ(U32At(record, time) - U32At(previous, time), 3600u);
        EXPECT_GE(U32At(record, vb), U32At(previous, vb));
        EXPECT_GE(U32At(record, vm), U32At(previous, vm));
        EXPECT_GT(FloatAt(record, pressure), 3.0f);
        EXPECT_LT(FloatAt(record, pressure), 5.0f);
        EXPECT_GT(FloatAt(record, temperature), -15.0f);
        EXPECT_LT(FloatAt(record, temperature), 30.0f);
        EXPECT_GT(FloatAt(record, compressibility), 0.97f);
        EXPECT_LT(FloatAt(record, compressibility), 1.0f);
        EXPECT_EQ(record[exponent], 0);
    }
    // The newest interval is stamped no later than the simulation start.
    EXPECT_LE(U32At(image.data[current[2]], time), uint32_t(kStartTime));
}

TEST(SimArchive, EventsNameErrorBitsAndParameterChangesNameCoordinates)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    const sArchiveImage events = ReadArchive(*device, QStringLiteral("EventRecord"));
    ASSERT_TRUE(events.archive);
    const int number = Field(*events.archive, QStringLiteral("Number"));
    const int type = Field(*events.archive, QStringLiteral("MessageType"));
    // Only the first Count slots are checked, as the event ring has not wrapped.
    for (int i = 0; i < events.archive->Count(); ++i) {
        const Record& record = events.data[i];
        EXPECT_TRUE(Catalogue().ErrorBits().Find(record[number])) << "bit " << record[number];
        // The type's high byte is a letter from "EWH", its low byte 1 for an error coming and 0
        // for one going, as the forced-error test shows.
        EXPECT_TRUE(QByteArray("EWH").contains(char(record[type] >> 8)));
        EXPECT_LE(record[type] & 0xFF, 1);
    }

    const sArchiveImage parameters = ReadArchive(*device, QStringLiteral("ParamRecord"));
    ASSERT_TRUE(parameters.archive);
    const int coordinate = Field(*parameters.archive, QStringLiteral("Coordinate"));
    const int newValue = Field(*parameters.archive, QStringLiteral("NewValue"));
    bool menu = false;
    bool other = false;
    for (int i = 0; i < parameters.archive->Count(); ++i) {
        const Record& record = parameters.data[i];
        // A coordinate packs a letter in its high byte and a number in its low byte, and must name
        // a value in the device layout.
        const QString letter(QChar(char(record[coordinate] >> 8)));
        const CDeviceValue* value = device->Layout().FindByCoordinate(letter, record[coordinate] & 0xFF);
        ASSERT_TRUE(value) << letter.toStdString() << "-" << (record[coordinate] & 0xFF);
        (value->type == T_MENU16 ? menu : other) = true;
        EXPECT_NE(value->access, ACCESS_ANZEIGEWERT);
        // Each value changed once: its new value is the one it has now.
        const double present = device->Registers().Number(value);
        // Relative tolerance: for a present value of 650 the allowed difference is 0.651.
        EXPECT_NEAR(FloatAt(record, newValue), present, 1e-3 * (1.0 + std::abs(present)))
            << value->macro.toStdString();
    }
    EXPECT_TRUE(menu);
    EXPECT_TRUE(other);
}

TEST(SimArchive, AcceptedParameterWriteAppendsItsRecord)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,codeword=open"));
    CSimArchive* archive = nullptr;
    for (int i = 0; i < device->Archives().Count(); ++i) {
        if (device->Archives().At(i)->DataLayout().name == QStringLiteral("ParamRecord"))
            archive = device->Archives().At(i);
    }
    ASSERT_TRUE(archive);
    const int64_t before = archive->Written();
    const CDeviceValue* qmMax = device->Registers().Find(QStringLiteral("QmMax"));
    const CDeviceValue* unitFlow = device->Registers().Find(QStringLiteral("UnitFlow"));
    // Exception code 0 means the write was answered normally.
    EXPECT_EQ(ExceptionCode(device->Answer(WriteRequest(1, qmMax->registerNumber, FloatWords(700.0f))).unitFrame), 0);
    EXPECT_EQ(ExceptionCode(device->Answer(WriteRequest(1, unitFlow->registerNumber, {1})).unitFrame), 0);
    // A refused write leaves no record.
    EXPECT_EQ(ExceptionCode(device->Answer(WriteRequest(1, qmMax->registerNumber, FloatWords(-5.0f))).unitFrame), 3);
    // Exactly the two accepted writes add records.
    ASSERT_EQ(archive->Written(), before + 2);

    const sArchiveImage image = ReadArchive(*device, QStringLiteral("ParamRecord"));
    const Record header = CurrentHeader(image.headers);
    const Record& last = image.data[header[2]];
    // Adding DataCount - 1 before the modulo steps back from slot 0 to the last slot.
    const Record& previous = image.data[(header[2] + archive->DataCount() - 1) % archive->DataCount()];
    const int coordinate = Field(*archive, QStringLiteral("Coordinate"));
    const int oldValue = Field(*archive, QStringLiteral("OldValue"));
    const int newValue = Field(*archive, QStringLiteral("NewValue"));
    const int time = Field(*archive, QStringLiteral("TimeStamp"));
    EXPECT_TRUE(CrcValid(previous));
    // The QmMax write is stored with coordinate B 22, old value 650 and new value 700.
    EXPECT_EQ(previous[coordinate], uint16_t(('B' << 8) | 22));
    EXPECT_FLOAT_EQ(FloatAt(previous, oldValue), 650.0f);
    EXPECT_FLOAT_EQ(FloatAt(previous, newValue), 700.0f);
    // No tick ran, so the record carries the start time.
    EXPECT_EQ(U32At(previous, time), uint32_t(kStartTime));
    EXPECT_TRUE(CrcValid(last));
    // The second write, to UnitFlow, is the newest record.
    EXPECT_EQ(last[coordinate], uint16_t(('B' << 8) | 24));
    EXPECT_FLOAT_EQ(FloatAt(last, oldValue), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(last, newValue), 1.0f);
}

TEST(SimArchive, ForcedErrorWritesComingAndGoingEvents)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    device->ForceError(CSimDevice::ERR_FLOW_HIGH, true);
    device->ForceError(CSimDevice::ERR_FLOW_HIGH, false);
    const sArchiveImage events = ReadArchive(*device, QStringLiteral("EventRecord"));
    const Record header = CurrentHeader(events.headers);
    const int n = events.archive->DataCount();
    const int number = Field(*events.archive, QStringLiteral("Number"));
    const int type = Field(*events.archive, QStringLiteral("MessageType"));
    const Record& going = events.data[header[2]];
    // Switching the error on and off writes two events, coming just before going.
    const Record& coming = events.data[(header[2] + n - 1) % n];
    EXPECT_EQ(coming[number], CSimDevice::ERR_FLOW_HIGH);
    EXPECT_EQ(coming[type], uint16_t(('W' << 8) | 1));
    EXPECT_EQ(going[number], CSimDevice::ERR_FLOW_HIGH);
    EXPECT_EQ(going[type], uint16_t('W' << 8));
}

TEST(SimArchive, IntervalRecordIsWrittenAtTheEndOfEachPeriod)
{
    auto device = MakeDevice(QStringLiteral("tcp=0,interval=1"));
    CSimArchive* archive = nullptr;
    for (int i = 0; i < device->Archives().Count(); ++i) {
        if (device->Archives().At(i)->HeaderFile() == 7)
            archive = device->Archives().At(i);
    }
    ASSERT_TRUE(archive);
    const int64_t before = archive->Written();
    // 120 ticks yield two interval records, and the newest is stamped with the tick that ends its
    // period.
    for (int i = 0; i < 120; ++i)
        device->Tick();
    EXPECT_EQ(archive->Written(), before + 2);
    EXPECT_EQ(int64_t(archive->DataField(archive->NewestIndex(), QStringLiteral("TimeStamp"))), kStartTime + 120);
}

TEST(SimArchive, CorruptionSwitchSpoilsSomeRecordCrcsRepeatably)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    // Rereads the event archive on each call and lists the written records whose CRC fails.
    auto invalidRecords = [&] {
        const sArchiveImage image = ReadArchive(*device, QStringLiteral("EventRecord"));
        QList<int> invalid;
        for (int i = 0; i < image.archive->Count(); ++i) {
            if (!CrcValid(image.data[i]))
                invalid.append(i);
        }
        for (const Record& header : image.headers)
            EXPECT_TRUE(Erased(header) || CrcValid(header)); // headers stay intact
        return invalid;
    };
    EXPECT_TRUE(invalidRecords().isEmpty());
    // With a parameter, some but not all records fail, and a second read shows the same ones, so
    // the spoiling is repeatable.
    ASSERT_TRUE(device->Faults().SwitchOn(QStringLiteral("archivecrc@0.3"), nullptr));
    const QList<int> first = invalidRecords();
    EXPECT_GT(first.size(), 0);
    EXPECT_LT(first.size(), device->Archives().Find(QStringLiteral("EventArchive"))->Count());
    EXPECT_EQ(invalidRecords(), first);
    // Without a parameter every written record fails.
    device->Faults().SwitchOn(QStringLiteral("archivecrc"), nullptr);
    EXPECT_EQ(invalidRecords().size(), device->Archives().Find(QStringLiteral("EventArchive"))->Count());
    // Switching the fault off restores every CRC.
    device->Faults().SwitchOff(eSimFault::ArchiveCrc);
    EXPECT_TRUE(invalidRecords().isEmpty());
}

TEST(SimArchive, BadFileRecordRequestsGetExceptions)
{
    auto device = MakeDevice(QStringLiteral("tcp=0"));
    struct sCase
    {
        QByteArray request;
        int exception;
    };
    // Per Modbus, exception 2 is an illegal data address and 3 an illegal data value.
    const sCase cases[] = {
        {FileRecordRequest(1, 99, 0, 4), 2},                   // no such file
        {FileRecordRequest(1, 1, 4, 4), 2},                    // beyond the four header records
        {FileRecordRequest(1, 1, 3, 8), 2},                    // runs past the end
        {FileRecordRequest(1, 2, 0, 0), 3},                    // nothing to read
        {FileRecordRequest(1, 2, 0, 125), 3},                  // answer longer than a frame
        {QByteArray::fromHex("011407050001000000040000"), 3},  // byte count does not fit
        {QByteArray::fromHex("01140705000100000004"), 2},      // reference type 5
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ExceptionCode(device->Answer(c.request).unitFrame), c.exception) << c.request.toHex().toStdString();
}
