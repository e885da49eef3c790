/*
 * Checks the Modbus frame helpers against fixed byte sequences: the CRC-16 and its lookup table,
 * the request builders for RTU and TCP framing, and the response checks that turn exceptions and
 * malformed answers into result codes, log lines and background messages. Each response case
 * builds a fresh sReporterFixture, so its log and queue hold only what that one call produced. The
 * expected logged and posted lists compare both content and order. Response frames in the cases
 * carry no CRC, and their lengths are passed without one.
 */
#include "ModbusTestSupport.h"

#include "base/BackgroundMessages.h"
#include "base/UiText.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusReporter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace ModbusTest;

namespace {
// One CRC input and the 16-bit value ModbusCrc16 must return for it.
struct sCrcCase
{
    QByteArray data;
    uint16_t crc;
};

// Example frames published with the Modbus protocol and the customary CRC check value.
TEST(ModbusCrc, KnownAnswers)
{
    // The empty input yields 0xFFFF, the CRC's start value, since no byte is folded in.
    const sCrcCase cases[] = {
        {QByteArray("123456789"), 0x4B37},
        {Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), 0x0A84},
        {Bytes({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}), 0x8776},
        {Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}), 0xCDC5},
        {Bytes({0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02}), 0x3092},
        {QByteArray(), 0xFFFF},
    };
    // The length is cast because ModbusCrc16 takes an int; a failing case is identified by its
    // input printed as hex.
    for (const sCrcCase& c : cases)
        EXPECT_EQ(ModbusCrc16(Data(c.data), static_cast<int>(c.data.size())), c.crc) << c.data.toHex().constData();
}

TEST(ModbusCrc, TableIsTheStandardTable)
{
    // Spot-checks five entries, the first and last index among them, of the table the CRC is
    // computed from.
    const auto& table = ModbusCrcTable();
    EXPECT_EQ(table[0x00], 0x0000);
    EXPECT_EQ(table[0x01], 0xC0C1);
    EXPECT_EQ(table[0x02], 0xC181);
    EXPECT_EQ(table[0x80], 0xA001);
    EXPECT_EQ(table[0xFF], 0x4040);
}

TEST(ModbusCrc, AppendedLowByteFirstAndVerified)
{
    // Nine data bytes and two zeroed spare bytes to receive the CRC.
    uint8_t frame[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    AppendModbusCrc(frame, 9);
    // 0x4B37 is stored low byte first, 0x37 then 0x4B, the byte order Modbus RTU sends it in.
    EXPECT_EQ(frame[9], 0x37);
    EXPECT_EQ(frame[10], 0x4B);
    EXPECT_TRUE(IsModbusCrcValid(frame, 11));
    // Flipping a single data bit must make the check fail.
    frame[4] ^= 0x01;
    EXPECT_FALSE(IsModbusCrcValid(frame, 11));
    // A one-byte frame cannot hold the two CRC bytes and is rejected.
    EXPECT_FALSE(IsModbusCrcValid(frame, 1));
}

// Copies raw frame bytes into a QByteArray so whole frames can be compared at once.
QByteArray Frame(const uint8_t* frame, int length)
{
    return QByteArray(reinterpret_cast<const char*>(frame), length);
}

TEST(ModbusRequest, ReadRegistersOnRtuAndTcp)
{
    uint8_t frame[kModbusRequestSize];
    // Register 1 goes out as start 0x0000, so the builder sends register numbers minus one; the
    // quantity 10 is sent unchanged as 0x000A.
    const int length = BuildReadRegistersRequest(frame, 1, 1, 10);
    // The returned length excludes the CRC, so the frame is read back with length + 2; 0xCDC5
    // appears as C5 CD.
    AppendModbusCrc(frame, length);
    EXPECT_EQ(Frame(frame, length + 2), Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));

    uint8_t header[kModbusTcpHeaderSize];
    // The TCP header takes the frame length without CRC, 6 here with the unit address included,
    // and is expected to carry a zero transaction number.
    WriteModbusTcpHeader(header, length);
    EXPECT_EQ(Frame(header, kModbusTcpHeaderSize) + Frame(frame, length),
              Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}));
    EXPECT_EQ(ModbusTcpHeaderLength(header), 6);
}

TEST(ModbusRequest, WriteRegistersCarriesStartQuantityCountAndData)
{
    const uint8_t data[] = {0x12, 0x34, 0xAB, 0xCD};
    uint8_t frame[kModbusRequestSize];
    // Register 100 is sent as 0x0063, quantity 2 gives byte count 4, and the data bytes follow in
    // the given order.
    const int length = BuildWriteRegistersRequest(frame, 7, 100, 2, data);
    EXPECT_EQ(Frame(frame, length), Bytes({0x07, 0x10, 0x00, 0x63, 0x00, 0x02, 0x04, 0x12, 0x34, 0xAB, 0xCD}));
}

TEST(ModbusRequest, WriteThatDoesNotFitIsRefused)
{
    uint8_t data[2 * 126] = {};
    uint8_t frame[kModbusRequestSize];
    // 125 registers is the largest write accepted: 7 header bytes (address, function, start,
    // quantity, byte count) plus 250 data bytes.
    EXPECT_EQ(BuildWriteRegistersRequest(frame, 1, 1, 125, data), 7 + 250);
    // One register more, or none at all, makes the builder return 0, meaning no frame.
    EXPECT_EQ(BuildWriteRegistersRequest(frame, 1, 1, 126, data), 0);
    EXPECT_EQ(BuildWriteRegistersRequest(frame, 1, 1, 0, data), 0);
}

TEST(ModbusRequest, ReadFileRecordSendsNumbersUnchanged)
{
    uint8_t frame[kModbusRequestSize];
    // Unlike register numbers, file 0x0104, record 0x2030 and length 0x0040 appear exactly as
    // passed, after byte count 7 and reference type 6.
    const int length = BuildReadFileRecordRequest(frame, 2, 0x0104, 0x2030, 0x0040);
    EXPECT_EQ(Frame(frame, length), Bytes({0x02, 0x14, 0x07, 0x06, 0x01, 0x04, 0x20, 0x30, 0x00, 0x40}));
}

// A reporter with its own log and background queue.
struct sReporterFixture
{
    CModbusLog log;
    CBackgroundMessages background;
    // The reporter writes into the log and queue declared above it; members initialise in
    // declaration order, so they must stay before it.
    CModbusReporter reporter{QStringLiteral("EVC 1"), &log, &background};

    // Drains the queue through TakeAll, so a second call returns only messages posted since the
    // first.
    QStringList Posted()
    {
        QStringList texts;
        for (const auto& message : background.TakeAll())
            texts.append(message.deviceName + QStringLiteral(" | ") + message.text);
        return texts;
    }
};

// One CheckResponse call: the frame, the notifyUser flag, the expected return code, the log texts
// and the posted "device | text" lines.
struct sCheckCase
{
    QByteArray frame;
    bool notifyUser;
    int result;
    QStringList logged;
    QStringList posted;
};

// The same illegal-data text as the log stores it, with line breaks turned into blanks, and below
// as posted, with them kept.
const QString kIllegalData = QStringLiteral("Modbusfehler: Ungültige Daten Eichschalter ? Log-Speicher voll?");
const QString kIllegalDataRaw = QStringLiteral("Modbusfehler: Ungültige Daten\nEichschalter ?\nLog-Speicher voll?");

TEST(ModbusCheckResponse, ResultCodesAndTexts)
{
    // Return codes: 0 for a normal answer, 110 to 160 for exception codes 1 to 4, 0x0A and 0x0B in
    // that order, 100 for any other code printed as two hex digits, and 90 for frames of two bytes
    // or fewer. Only exception 3 posts, and only with notifyUser; 0x90 and 0x94 show that the
    // exception bit is recognised on other function codes too.
    const sCheckCase cases[] = {
        {Bytes({0x01, 0x03, 0x02, 0x00, 0x01}), true, 0, {}, {}},
        {Bytes({0x01, 0x83, 0x01}), true, 110, {QStringLiteral("Modbusfehler: ungültiger Functioncode")}, {}},
        {Bytes({0x01, 0x83, 0x02}), true, 120, {QStringLiteral("Modbusfehler: ungültige Adresse")}, {}},
        {Bytes({0x01, 0x83, 0x03}), true, 130, {kIllegalData}, {QStringLiteral("EVC 1 | ") + kIllegalDataRaw}},
        {Bytes({0x01, 0x90, 0x03}), false, 130, {kIllegalData}, {}},
        {Bytes({0x01, 0x83, 0x04}), true, 140, {QStringLiteral("Modbusfehler: DEV_FAILURE")}, {}},
        {Bytes({0x01, 0x83, 0x0A}), true, 150, {QStringLiteral("Gateway: Pfad nicht verfügbar")}, {}},
        {Bytes({0x01, 0x83, 0x0B}), true, 160, {QStringLiteral("Gateway: Zielgerät antwortet nicht")}, {}},
        {Bytes({0x01, 0x83, 0x05}), true, 100, {QStringLiteral("Modbusfehler: ungültiger Exceptioncode: 05h")}, {}},
        {Bytes({0x01, 0x83, 0x00}), true, 100, {QStringLiteral("Modbusfehler: ungültiger Exceptioncode: 00h")}, {}},
        {Bytes({0x01, 0x94, 0xFE}), true, 100, {QStringLiteral("Modbusfehler: ungültiger Exceptioncode: FEh")}, {}},
        {Bytes({0x01, 0x03}), true, 90, {QStringLiteral("Modbusfehler: Telegramm zu kurz: 2")}, {}},
        {QByteArray(), true, 90, {QStringLiteral("Modbusfehler: Telegramm zu kurz: 0")}, {}},
    };
    for (const sCheckCase& c : cases) {
        // A fresh fixture per case keeps texts of earlier cases out of the comparison.
        sReporterFixture fixture;
        EXPECT_EQ(CheckResponse(Data(c.frame), static_cast<int>(c.frame.size()), c.notifyUser, fixture.reporter), c.result)
            << c.frame.toHex().constData();
        EXPECT_EQ(Texts(fixture.log), c.logged) << c.frame.toHex().constData();
        EXPECT_EQ(fixture.Posted(), c.posted) << c.frame.toHex().constData();
    }
}

TEST(ModbusCheckResponse, TextsFollowTheLanguage)
{
    const struct
    {
        const char* module;
        const char* text;
    } cases[] = {
        {"en_US", "Modbus error: invalid exception code: 07h"},
        {"ru_RU", "Ошибка Modbus: недопустимый код исключения: 07h"},
    };
    const QByteArray frame = Bytes({0x01, 0x83, 0x07});
    for (const auto& c : cases) {
        // Loads a translation from the build's share folder; the assertion stops the test if a
        // module is missing.
        ASSERT_TRUE(CUiTexts::Instance().LoadModule(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/lang/")) + QLatin1String(c.module)));
        sReporterFixture fixture;
        CheckResponse(Data(frame), 3, true, fixture.reporter);
        // The module is unloaded before the log is compared, yet the log keeps the translated
        // text, so the text is resolved when it is logged.
        CUiTexts::Instance().UnloadModule();
        EXPECT_EQ(Texts(fixture.log), QStringList{QString::fromUtf8(c.text)});
    }
}

// One read-registers check: the answer frame, whether it passes and the texts it logs.
struct sReadCase
{
    QByteArray frame;
    bool passes;
    QStringList logged;
};

TEST(ModbusReadRegistersCheck, StepsInOrder)
{
    // A read of quantity 2 from address 1.
    const sReadCase cases[] = {
        {Bytes({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}), true, {}},
        {Bytes({0x01, 0x43, 0x04, 0x00, 0x01, 0x00, 0x02}), true, {}},
        {Bytes({0x01, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02}), false, {QStringLiteral("read FC=4h received")}},
        {Bytes({0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}), false, {}},
        // Another address hides the wrong function code as well.
        {Bytes({0x02, 0x10, 0x04, 0x00, 0x01, 0x00, 0x02}), false, {}},
        {Bytes({0x01, 0x03, 0x02, 0x00, 0x01}), false, {}},
        {Bytes({0x01, 0x03, 0x04, 0x00, 0x01, 0x00}), false, {QStringLiteral("read size received: 6 expected: 7")}},
        {Bytes({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00}), false, {QStringLiteral("read size received: 8 expected: 7")}},
        // A wrong function code explains the failure; the size is not reported on top of it.
        {Bytes({0x01, 0x04, 0x04, 0x00, 0x01}), false, {QStringLiteral("read FC=4h received")}},
        {Bytes({0x01, 0x83, 0x02}), false, {QStringLiteral("Modbusfehler: ungültige Adresse")}},
        {Bytes({0x01, 0x03}), false, {QStringLiteral("Modbusfehler: Telegramm zu kurz: 2")}},
    };
    // The frames trace the check's order: exceptions and short frames first, logged by
    // CheckResponse; then the address, which fails silently and hides any later fault; then the
    // function code, where bit 0x40 doesn't count (0x43 passes) and a mismatch is logged; then the
    // byte count, silently; then the size, expected 3 + 2 × 2 = 7 bytes and logged. The 5-byte
    // frame with byte count 2 fails with no size message, so the byte count comes first.
    for (const sReadCase& c : cases) {
        sReporterFixture fixture;
        EXPECT_EQ(CheckReadRegistersResponse(Data(c.frame), static_cast<int>(c.frame.size()), 1, 2, fixture.reporter), c.passes)
            << c.frame.toHex().constData();
        EXPECT_EQ(Texts(fixture.log), c.logged) << c.frame.toHex().constData();
    }
}

TEST(ModbusReadRegistersCheck, IllegalDataReachesTheBackgroundQueue)
{
    sReporterFixture fixture;
    const QByteArray frame = Bytes({0x01, 0x83, 0x03});
    // The read check takes no notifyUser argument, yet the illegal-data text is both logged and
    // posted.
    EXPECT_FALSE(CheckReadRegistersResponse(Data(frame), 3, 1, 2, fixture.reporter));
    EXPECT_EQ(Texts(fixture.log), QStringList{kIllegalData});
    EXPECT_EQ(fixture.Posted(), QStringList{QStringLiteral("EVC 1 | ") + kIllegalDataRaw});
}

// One write echo check; posted counts background messages instead of comparing their texts.
struct sWriteCase
{
    QByteArray frame;
    bool notifyUser;
    eWriteResponse result;
    QStringList logged;
    int posted;
};

TEST(ModbusWriteRegistersCheck, StepsAndRejection)
{
    // Logged whenever the echo doesn't match, after any function-code message.
    const QString invalid = QStringLiteral("read Func16 invalid response");
    // A write of 2 registers at register number 100 to address 1.
    const sWriteCase cases[] = {
        {Bytes({0x01, 0x10, 0x00, 0x63, 0x00, 0x02}), true, eWriteResponse::Ok, {}, 0},
        {Bytes({0x01, 0x50, 0x00, 0x63, 0x00, 0x02}), true, eWriteResponse::Ok, {}, 0},
        {Bytes({0x01, 0x90, 0x03}), false, eWriteResponse::Rejected, {kIllegalData}, 0},
        {Bytes({0x01, 0x90, 0x03}), true, eWriteResponse::Rejected, {kIllegalData}, 1},
        {Bytes({0x01, 0x90, 0x02}), true, eWriteResponse::Failed, {QStringLiteral("Modbusfehler: ungültige Adresse")}, 0},
        {Bytes({0x02, 0x10, 0x00, 0x63, 0x00, 0x02}), true, eWriteResponse::Failed, {invalid}, 0},
        {Bytes({0x01, 0x03, 0x00, 0x63, 0x00, 0x02}), true, eWriteResponse::Failed, {QStringLiteral("read FC=3h received"), invalid}, 0},
        {Bytes({0x01, 0x10, 0x00, 0x64, 0x00, 0x02}), true, eWriteResponse::Failed, {invalid}, 0},
        {Bytes({0x01, 0x10, 0x00, 0x63, 0x00, 0x01}), true, eWriteResponse::Failed, {invalid}, 0},
        {Bytes({0x01, 0x10, 0x00, 0x63}), true, eWriteResponse::Failed, {invalid}, 0},
    };
    // The echo must repeat address 1, the function code, start 0x0063 (register 100 minus one) and
    // quantity 2. Exception 3 yields Rejected and posts only with notifyUser; exception 2 yields
    // Failed. Unlike the read check, a wrong address is logged here, and a wrong function code
    // logs two lines. The 4-byte echo passes CheckResponse's length test and then fails the
    // comparison.
    for (const sWriteCase& c : cases) {
        sReporterFixture fixture;
        EXPECT_EQ(CheckWriteRegistersResponse(Data(c.frame), static_cast<int>(c.frame.size()), 1, 100, 2, c.notifyUser, fixture.reporter),
                  c.result)
            << c.frame.toHex().constData();
        EXPECT_EQ(Texts(fixture.log), c.logged) << c.frame.toHex().constData();
        EXPECT_EQ(fixture.Posted().size(), c.posted) << c.frame.toHex().constData();
    }
}

TEST(ModbusReadFileRecordCheck, EveryFieldMustMatch)
{
    // A record of 2 registers from address 1.
    const QByteArray good = Bytes({0x01, 0x14, 0x06, 0x05, 0x06, 0xDE, 0xAD, 0xBE, 0xEF});
    // Each change corrupts one header byte: address, function code with bit 0x40 set (refused
    // here, unlike the read-register check), response length, sub-response length and reference
    // type.
    const struct
    {
        int offset;
        int value;
    } changes[] = {{0, 0x02}, {1, 0x54}, {2, 0x07}, {3, 0x04}, {4, 0x07}};

    sReporterFixture fixture;
    // good holds address 1, function 0x14, response length 6, sub-response length 5, reference
    // type 6 and two registers as four bytes, 9 bytes in all.
    EXPECT_TRUE(CheckReadFileRecordResponse(Data(good), static_cast<int>(good.size()), 1, 2, fixture.reporter));
    for (const auto& change : changes) {
        QByteArray frame = good;
        frame[change.offset] = static_cast<char>(change.value);
        EXPECT_FALSE(CheckReadFileRecordResponse(Data(frame), static_cast<int>(frame.size()), 1, 2, fixture.reporter)) << change.offset;
    }
    // The header alone, without the record data it announces.
    EXPECT_FALSE(CheckReadFileRecordResponse(Data(good), 7, 1, 2, fixture.reporter));
    // The fixture is shared by all these calls, so an empty log shows that every header and length
    // failure, the 7-byte frame included, is silent.
    EXPECT_TRUE(Texts(fixture.log).isEmpty());

    const QByteArray exception = Bytes({0x01, 0x94, 0x02});
    // Exceptions still go through CheckResponse and are logged.
    EXPECT_FALSE(CheckReadFileRecordResponse(Data(exception), 3, 1, 2, fixture.reporter));
    EXPECT_EQ(Texts(fixture.log), QStringList{QStringLiteral("Modbusfehler: ungültige Adresse")});
}
} // namespace
