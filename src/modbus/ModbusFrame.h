#pragma once

#include <array>
#include <cstdint>

class CModbusReporter;

// The bytes exchanged with a device: request builders, the RTU CRC, the TCP header and the
// response checks. A unit frame is the Modbus address followed by function code and data;
// RTU appends the CRC, TCP puts the 6-byte header in front. Register numbers are 1-based;
// on the wire the starting address is register number - 1.

// Fixed frame buffers: a request with room for its CRC, and a response.
constexpr int kModbusRequestSize = 260;
constexpr int kModbusResponseSize = 1000;
constexpr int kModbusTcpHeaderSize = 6;

enum eModbusFunction : uint8_t {
    MB_READ_HOLDING_REGISTERS = 0x03,
    MB_WRITE_MULTIPLE_REGISTERS = 0x10,
    MB_READ_FILE_RECORD = 0x14,
};

// Result codes of CheckResponse; callers compare them (130 marks a rejected write).
enum eModbusResult : int {
    MB_RESULT_OK = 0,
    MB_RESULT_FRAME_TOO_SHORT = 90,
    MB_RESULT_UNKNOWN_EXCEPTION = 100,
    MB_RESULT_ILLEGAL_FUNCTION = 110,
    MB_RESULT_ILLEGAL_ADDRESS = 120,
    MB_RESULT_ILLEGAL_DATA = 130,
    MB_RESULT_DEVICE_FAILURE = 140,
    MB_RESULT_GATEWAY_PATH = 150,
    MB_RESULT_GATEWAY_TARGET = 160,
};

// The standard Modbus CRC table (reflected polynomial 0xA001).
const std::array<uint16_t, 256>& ModbusCrcTable();
// CRC-16 in the Modbus RTU form (initial value 0xFFFF, no final exclusive-or).
uint16_t ModbusCrc16(const uint8_t* data, int length);
// Writes the CRC of frame[0..length) behind it, low byte first; the frame needs two bytes of room.
void AppendModbusCrc(uint8_t* frame, int length);
// True when the last two of `length` bytes are the CRC of the bytes before them.
bool IsModbusCrcValid(const uint8_t* frame, int length);

// RTU answers end without a marker: their length follows from the function code and the byte
// count. The length with CRC of the answer that has begun in frame[0..count): 0 while too few
// bytes tell it, -1 for a function whose answer length this program does not know.
int RtuAnswerLength(const uint8_t* frame, int count);
// The length with CRC of the regular (non-exception) answer to a request unit frame; 0 for a
// function whose answer length this program does not know.
int RtuExpectedAnswerLength(const uint8_t* request, int length);

// The TCP header for a unit frame of unitLength bytes: transaction 0, protocol 0, length.
void WriteModbusTcpHeader(uint8_t* header, int unitLength);
// The length field of a received header.
int ModbusTcpHeaderLength(const uint8_t* header);

// Request builders; each writes a unit frame into a buffer of kModbusRequestSize bytes and
// returns its length (without CRC). A write that would not fit gives 0.
int BuildReadRegistersRequest(uint8_t* frame, uint8_t address, int startRegister, int quantity);
int BuildWriteRegistersRequest(uint8_t* frame, uint8_t address, int startRegister, int quantity, const uint8_t* data);
int BuildReadFileRecordRequest(uint8_t* frame, uint8_t address, int fileNumber, int recordNumber, int recordLength);

// Exception and length check of a received unit frame: logs the text of a short frame or of
// an exception answer and returns its result code (0 when the frame is no exception). An
// illegal-data exception also reaches the user's background queue when notifyUser is set.
int CheckResponse(const uint8_t* frame, int length, bool notifyUser, const CModbusReporter& reporter);

// Checks of the responses the transport delivered. A read of registers passes with the
// quantity's data at frame + 3, a file record read with the record's data at frame + 5.
bool CheckReadRegistersResponse(const uint8_t* frame, int length, uint8_t address, int quantity, const CModbusReporter& reporter);

enum class eWriteResponse { Ok, Failed, Rejected };
// A write answered with the illegal-data exception is Rejected: the device refused the
// value, the line works. notifyUser as for CheckResponse.
eWriteResponse CheckWriteRegistersResponse(const uint8_t* frame, int length, uint8_t address, int startRegister, int quantity,
                                           bool notifyUser, const CModbusReporter& reporter);

bool CheckReadFileRecordResponse(const uint8_t* frame, int length, uint8_t address, int recordLength, const CModbusReporter& reporter);
