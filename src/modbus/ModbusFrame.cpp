/*
 * Builds Modbus request unit frames, computes and checks the RTU CRC, writes and reads the TCP
 * header, and validates the answers. The builders write big-endian words, with the 1-based
 * register number lowered by one, and the transport adds the CRC or the header around the unit
 * frame. For RTU reception, RtuAnswerLength works out from the first bytes how many bytes to wait
 * for, and RtuExpectedAnswerLength sizes the answer before it arrives. The Check functions first
 * pass the frame through CheckResponse, which maps exception answers through kExceptions to a
 * result code and a logged text, then compare address, function, byte count and length with the
 * request.
 */
#include "modbus/ModbusFrame.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "modbus/ModbusReporter.h"
#include "modbus/ModbusTexts.h"

#include <cstring>

namespace {
// Evaluated at compile time: each byte value is shifted right eight times, folding in 0xA001
// whenever the bit shifted out is 1, so ModbusCrc16 handles a whole byte per lookup.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[value] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// Writes the low 16 bits of value, high byte first; quantity 10 gives 0x00 0x0A.
void PutWord(uint8_t* at, int value)
{
    at[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

int GetWord(const uint8_t* at)
{
    return (at[0] << 8) | at[1];
}

// The function code with the bit 0x40 ignored, as devices of the family may set it.
int BaseFunction(uint8_t code)
{
    return code & ~0x40;
}

void LogUnexpectedFunction(uint8_t code, const CModbusReporter& reporter)
{
    reporter.Log(FormatText(QStringLiteral("read FC=%xh received"), code));
}

struct sException
{
    int code;
    int result;
    int text;
};

// The exception codes CheckResponse knows; any other code ends as MB_RESULT_UNKNOWN_EXCEPTION.
constexpr sException kExceptions[] = {
    {1, MB_RESULT_ILLEGAL_FUNCTION, TXT_MB_ILLEGAL_FUNCTION},
    {2, MB_RESULT_ILLEGAL_ADDRESS, TXT_MB_ILLEGAL_ADDRESS},
    {3, MB_RESULT_ILLEGAL_DATA, TXT_MB_ILLEGAL_DATA},
    {4, MB_RESULT_DEVICE_FAILURE, TXT_MB_DEVICE_FAILURE},
    {0x0A, MB_RESULT_GATEWAY_PATH, TXT_MB_GATEWAY_PATH},
    {0x0B, MB_RESULT_GATEWAY_TARGET, TXT_MB_GATEWAY_TARGET},
};
} // namespace

const std::array<uint16_t, 256>& ModbusCrcTable()
{
    return kCrcTable;
}

uint16_t ModbusCrc16(const uint8_t* data, int length)
{
    uint16_t crc = 0xFFFF;
    // Each byte is combined with the low byte of the running CRC to pick a table entry, and the
    // CRC shifted down by eight is combined with that entry.
    for (int i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

void AppendModbusCrc(uint8_t* frame, int length)
{
    const uint16_t crc = ModbusCrc16(frame, length);
    // Low byte first: a CRC of 0x1234 is appended as 0x34, then 0x12.
    frame[length] = static_cast<uint8_t>(crc & 0xFF);
    frame[length + 1] = static_cast<uint8_t>(crc >> 8);
}

bool IsModbusCrcValid(const uint8_t* frame, int length)
{
    if (length < 2)
        return false;
    // Rebuilt low byte first, matching AppendModbusCrc.
    const int received = frame[length - 2] | (frame[length - 1] << 8);
    return ModbusCrc16(frame, length - 2) == received;
}

void WriteModbusTcpHeader(uint8_t* header, int unitLength)
{
    PutWord(header, 0);
    PutWord(header + 2, 0);
    PutWord(header + 4, unitLength);
}

int ModbusTcpHeaderLength(const uint8_t* header)
{
    return GetWord(header + 4);
}

int BuildReadRegistersRequest(uint8_t* frame, uint8_t address, int startRegister, int quantity)
{
    frame[0] = address;
    frame[1] = MB_READ_HOLDING_REGISTERS;
    // The start address on the wire is the register number minus one, so register 100 goes out as
    // 0x00 0x63.
    PutWord(frame + 2, startRegister - 1);
    PutWord(frame + 4, quantity);
    return 6;
}

int BuildWriteRegistersRequest(uint8_t* frame, uint8_t address, int startRegister, int quantity, const uint8_t* data)
{
    // Address, function, start, quantity and byte count take 7 bytes, and 2 CRC bytes follow. So
    // 125 registers fit the 260-byte buffer (7 + 250 + 2 = 259), and 126 give 0.
    const int length = 7 + 2 * quantity;
    if (quantity < 1 || length + 2 > kModbusRequestSize)
        return 0;
    frame[0] = address;
    frame[1] = MB_WRITE_MULTIPLE_REGISTERS;
    PutWord(frame + 2, startRegister - 1);
    PutWord(frame + 4, quantity);
    frame[6] = static_cast<uint8_t>((2 * quantity) & 0xFF);
    std::memcpy(frame + 7, data, static_cast<size_t>(2 * quantity));
    return length;
}

int BuildReadFileRecordRequest(uint8_t* frame, uint8_t address, int fileNumber, int recordNumber, int recordLength)
{
    frame[0] = address;
    frame[1] = MB_READ_FILE_RECORD;
    // Byte count 7 for a single sub-request, then reference type 6 and the file, record and length
    // words.
    frame[2] = 0x07;
    frame[3] = 0x06;
    PutWord(frame + 4, fileNumber);
    PutWord(frame + 6, recordNumber);
    PutWord(frame + 8, recordLength);
    return 10;
}

int RtuAnswerLength(const uint8_t* frame, int count)
{
    constexpr int kCrc = 2;
    if (count < 2)
        return 0;
    // The high bit of the function code marks an exception answer, whose length is fixed whatever
    // the function.
    if (frame[1] & 0x80)
        return 3 + kCrc; // address, function, exception code
    switch (frame[1]) {
    case MB_WRITE_MULTIPLE_REGISTERS:
        return 6 + kCrc; // address, function, start, quantity
    case MB_READ_HOLDING_REGISTERS:
    case MB_READ_FILE_RECORD:
        // An answer with byte count 20 is 3 + 20 + 2 = 25 bytes; until the byte count has arrived,
        // the length stays unknown.
        return count < 3 ? 0 : 3 + frame[2] + kCrc; // address, function, byte count, data
    default:
        // Unlike the 0 of a short prefix, -1 means that more bytes will not tell the length.
        return -1;
    }
}

int RtuExpectedAnswerLength(const uint8_t* request, int length)
{
    constexpr int kCrc = 2;
    if (length < 2)
        return 0;
    switch (request[1]) {
    case MB_READ_HOLDING_REGISTERS:
        // A read of 10 registers expects 3 + 20 + 2 = 25 bytes, the same value RtuAnswerLength
        // derives from the answer's byte count.
        return length < 6 ? 0 : 3 + 2 * GetWord(request + 4) + kCrc;
    case MB_WRITE_MULTIPLE_REGISTERS:
        return 6 + kCrc;
    case MB_READ_FILE_RECORD: {
        // Each 7-byte sub-request (reference type, file, record, length) is answered with its
        // length byte, the reference type and the record's registers.
        int answer = 3 + kCrc;
        // Walks only as far as both the frame length and its byte count reach; one sub-request for
        // 4 registers gives 5 + 2 + 8 = 15 bytes.
        for (int at = 3; at + 7 <= length && at + 7 <= 3 + request[2]; at += 7)
            answer += 2 + 2 * GetWord(request + at + 5);
        return answer;
    }
    default:
        return 0;
    }
}

int CheckResponse(const uint8_t* frame, int length, bool notifyUser, const CModbusReporter& reporter)
{
    if (length < 3) {
        reporter.Log(FormatText(QStringLiteral("%s: %d"), LoadUiText(TXT_MB_FRAME_TOO_SHORT), length));
        return MB_RESULT_FRAME_TOO_SHORT;
    }
    if (!(frame[1] & 0x80))
        return MB_RESULT_OK;
    const int code = frame[2];
    for (const sException& exception : kExceptions) {
        if (exception.code != code)
            continue;
        const QString text = LoadUiText(exception.text);
        reporter.Log(text);
        // Only the illegal-data exception can reach the user; the other exceptions are only
        // logged.
        if (code == 3 && notifyUser)
            reporter.NotifyUser(text);
        return exception.result;
    }
    reporter.Log(FormatText(QStringLiteral("%s: %2.2Xh"), LoadUiText(TXT_MB_UNKNOWN_EXCEPTION), code));
    return MB_RESULT_UNKNOWN_EXCEPTION;
}

bool CheckReadRegistersResponse(const uint8_t* frame, int length, uint8_t address, int quantity, const CModbusReporter& reporter)
{
    bool failed = CheckResponse(frame, length, true, reporter) != MB_RESULT_OK;
    // CheckResponse has already logged this short frame, and frame[2] below would lie outside it.
    if (length < 3)
        return false;
    // Each step runs; a step only explains itself when no earlier one has failed.
    if (frame[0] != address) {
        // A wrong address fails without a log line of its own.
        failed = true;
    } else if (!failed && BaseFunction(frame[1]) != MB_READ_HOLDING_REGISTERS) {
        LogUnexpectedFunction(frame[1], reporter);
        failed = true;
    }
    // For 10 registers: byte count 20 and 23 bytes in all, counting address, function and byte
    // count.
    const int expected = 2 * quantity + 3;
    if (frame[2] != 2 * quantity) {
        failed = true;
    } else if (!failed && length != expected) {
        reporter.Log(FormatText(QStringLiteral("read size received: %d expected: %d"), length, expected));
        failed = true;
    }
    return !failed;
}

eWriteResponse CheckWriteRegistersResponse(const uint8_t* frame, int length, uint8_t address, int startRegister, int quantity,
                                           bool notifyUser, const CModbusReporter& reporter)
{
    const int result = CheckResponse(frame, length, notifyUser, reporter);
    // Tested before address and echo, so an illegal-data answer counts as a refused value rather
    // than a line failure.
    if (result == MB_RESULT_ILLEGAL_DATA)
        return eWriteResponse::Rejected;
    if (result != MB_RESULT_OK)
        return eWriteResponse::Failed;
    bool valid = frame[0] == address;
    if (BaseFunction(frame[1]) != MB_WRITE_MULTIPLE_REGISTERS) {
        LogUnexpectedFunction(frame[1], reporter);
        valid = false;
    }
    // The echo of start and quantity needs six bytes; a shorter answer is no valid echo.
    if (length < 6 || GetWord(frame + 2) != ((startRegister - 1) & 0xFFFF) || GetWord(frame + 4) != quantity)
        valid = false;
    // A wrong address or echo is reported only by this line; a wrong function has already logged
    // its code as well.
    if (!valid) {
        reporter.Log(QStringLiteral("read Func16 invalid response"));
        return eWriteResponse::Failed;
    }
    return eWriteResponse::Ok;
}

bool CheckReadFileRecordResponse(const uint8_t* frame, int length, uint8_t address, int recordLength, const CModbusReporter& reporter)
{
    // For a record of 4 registers the answer needs 13 bytes without CRC: response length 10,
    // sub-response length 9, reference type 6, then 8 data bytes from frame + 5.
    if (CheckResponse(frame, length, true, reporter) != MB_RESULT_OK)
        return false;
    // The record data must have arrived as well, not only a header that announces them.
    return length >= 5 + 2 * recordLength && frame[0] == address && frame[1] == MB_READ_FILE_RECORD
           && frame[2] == 2 * recordLength + 2 && frame[3] == 2 * recordLength + 1 && frame[4] == 6;
}
