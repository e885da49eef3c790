/*
 * Simulates one Modbus device on top of a catalogue matrix layout. It answers unit frames for
 * reading holding registers (0x03), writing one register (0x06), writing several registers (0x10)
 * and reading file records (0x14), and it advances a simulated gas process once per Tick. The
 * constructor builds everything in a fixed order: layout, register image, process, archives,
 * faults and boot loader, then identity registers and the derived error, status, archive and CRC
 * registers. Every request first draws a fault plan, which can drop, delay, corrupt or replace the
 * answer. Accepted writes, error transitions and ticks all feed the same shared state (m_clock,
 * m_errorWord, m_latched, m_statusWord), which is mirrored into registers and appended to
 * archives.
 */
#include "SimDevice.h"

#include "SimBootLoader.h"
#include "SimModbusPdu.h"
#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueBytes.h"

#include <QDate>
#include <QDateTime>

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace {
// Register numbers here count from 1, so a Modbus start address of 15 reads register 16; every
// request handler adds 1 to the wire address.
constexpr int kTypeRegister = 16;
constexpr int kVersionRegister = 200;
// These are the Modbus standard limits for one request: 125 registers read and 123 registers
// written.
constexpr int kMaxReadQuantity = 125;
constexpr int kMaxWriteQuantity = 123;
constexpr int kMaxFileRecordBytes = 251; // PDU of 253 bytes minus function code and length
constexpr int kHardwareVersion = 3;
constexpr int kLoaderVersion = 105;
constexpr int kIdentModbus = 1;         // "IdentNumber" of records caused over Modbus

// Both values are 1. ACK_RESET is the ErrorReset value that acknowledges errors, and DST_EU is the
// SummerTimeMode menu index for EU rules.
enum eMenuIndex : int { ACK_RESET = 1, DST_EU = 1 };

QString Macro(const char* name)
{
    return QString::fromLatin1(name);
}

// Only StatusText uses this name. Any code outside the four listed ones reads as unknown.
QString DeviceKind(int typeCode)
{
    switch (typeCode) {
    case 1001:
        return QStringLiteral("Halrik");
    case 1002:
        return QStringLiteral("Pyralon");
    case 1003:
        return QStringLiteral("Dostrel");
    case 1004:
        return QStringLiteral("Varlix");
    default:
        return QStringLiteral("unknown Veltran device");
    }
}

// Checks only the first count bytes, so trailing bytes are ignored. An array shorter than count is
// rejected.
bool IsDigits(const QByteArray& bytes, int count)
{
    if (bytes.size() < count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    }
    return true;
}

// Does no checking of its own; callers run IsDigits first. For "240315" at offset 0 it gives 24.
int TwoDigits(const QByteArray& bytes, int offset)
{
    return (bytes[offset] - '0') * 10 + (bytes[offset + 1] - '0');
}
} // namespace

QDate CSimDevice::DeviceDate(int64_t time)
{
    // The device clock has no time zone: its seconds are read as UTC.
    return QDateTime::fromSecsSinceEpoch(time, Qt::UTC).date();
}

// Each device's seed is derived from the shared seed and its index, so devices differ but repeat
// from run to run. Faults and spontaneous events draw from their own derived seeds, so adding
// draws in one does not shift the other.
CSimDevice::CSimDevice(int index, const sSimDeviceConfig& config, const CMatrixCatalog& catalogue,
                       const QString& archivePath, uint64_t seed, int64_t deviceTime)
    : m_index(index), m_config(config), m_catalogue(catalogue),
      m_reportedVersion(config.version > 0 ? config.version : catalogue.HighestVersion()), m_address(uint8_t(config.address)),
      m_seed(CSimRandom::DeriveSeed(seed, uint64_t(index))), m_faults(m_seed),
      m_events(CSimRandom::DeriveSeed(m_seed, 0xe7e)), m_clock(deviceTime),
      m_calibrationOpen(config.calibrationOpen), m_codeWordOpen(config.codeWordOpen), m_codeWord(config.codeWord)
{
    // The returned layout may belong to a different version than the reported one; StatusText
    // shows that case.
    m_layout = catalogue.Version(m_reportedVersion);
    // Error-class bits are the ones later latched until acknowledged. Bits with no catalogue
    // record count as errors too, because MessageTypeLetter returns 'E' for them.
    for (int bit = 0; bit < ERROR_BIT_COUNT; ++bit) {
        if (MessageTypeLetter(bit) == 'E')
            m_errorClass |= 1u << bit;
    }
    // The conversion must be complete before Build, since Build and every later text-to-raw limit
    // check go through it.
    m_conversion.versionBit = m_layout->VersionBit();
    m_conversion.counterFactor = float(config.counterFactor);
    m_registers.Build(*m_layout, m_conversion, &m_warnings);
    // The program always reads the identification block and the matrix version.
    m_registers.Serve(10, 10);
    m_registers.Serve(kVersionRegister, 1);
    m_process = std::make_unique<CSimProcess>(m_registers,
                                              sSimOperatingPoint{config.flow, config.pressure, config.temperature}, m_seed);
    // A missing or unreadable archive file is not fatal. The device runs without archives, and the
    // archive lookups below then return null.
    QString error;
    if (!m_archives.Load(archivePath, *m_layout, &error, &m_warnings))
        m_warnings << error + QStringLiteral(", the device has no archives");
    for (const QString& fault : config.faults)
        m_faults.SwitchOn(fault, nullptr);

    // The default firmware is version × 100 + 12; version 7 gives 712, which StatusText shows as
    // 7.12.
    m_firmware = config.firmware > 0 ? uint32_t(config.firmware) : uint32_t(m_reportedVersion * 100 + 12);
    // Only devices without TCP get a boot loader. Its start callback brings the device back to
    // Modbus through LeaveBootLoader.
    if (!config.tcp) {
        m_bootLoader = std::make_unique<CSimBootLoader>(m_firmware, m_seed);
        m_bootLoader->SetStart([this] { LeaveBootLoader(); });
        m_inBootLoader = config.bootLoader;
    }
    // Order matters. UpdateStatus reads Visibility, SummerTimeMode and the error word, so
    // registers and errors come first. The CRC comes last so it covers every value set before it.
    InitialiseRegisters();
    FillHistory();
    UpdateErrors();
    UpdateStatus();
    m_process->Publish();
    UpdateArchiveRegisters();
    UpdateParameterCrc();
}

CSimDevice::~CSimDevice() = default;

void CSimDevice::InitialiseRegisters()
{
    // A separate generator for identity values keeps serial numbers and dates stable for a given
    // seed and index, however often the other generators are used.
    CSimRandom identity(CSimRandom::DeriveSeed(m_seed, 0x1d));
    // A negative configured number means an 8-digit random device number is drawn.
    const qint64 number = m_config.number >= 0 ? m_config.number : identity.Integer(10000000, 89999999);
    m_registers.Set(kTypeRegister, uint16_t(m_config.typeCode));
    m_registers.Set(kVersionRegister, uint16_t(m_reportedVersion));
    m_registers.SetNumber(Macro("DeviceNumber"), double(number));
    m_registers.SetNumber(Macro("SerialNumber"), double(identity.Integer(20000000, 29999999)));
    // The build is derived from the firmware number, for example 712 → 1000 + 712 % 900 = 1712;
    // LeaveBootLoader repeats this after an update.
    m_registers.SetNumber(Macro("FirmwareBuild"), double(1000 + m_firmware % 900));
    m_registers.SetNumber(Macro("HardwareVersion"), kHardwareVersion);
    m_registers.SetNumber(Macro("BootloaderVersion"), kLoaderVersion);
    m_registers.SetNumber(Macro("CounterFactorModbus"), m_config.counterFactor);
    if (m_config.visibility >= 0)
        m_registers.SetNumber(Macro("Visibility"), double(m_config.visibility));
    if (m_config.intervalMinutes > 0)
        m_registers.SetNumber(Macro("IntervalPeriod"), m_config.intervalMinutes);
    m_registers.SetNumber(Macro("ModbusAddress"), m_address);
    if (m_config.tcp)
        m_registers.SetNumber(Macro("TcpPort"), m_config.tcpPort);
    // BaudRate holds an index into this list, for example 38400 → 2. A baud rate not in the list
    // leaves the register as built.
    static const int kBauds[] = {9600, 19200, 38400, 57600, 115200};
    for (int i = 0; i < 5; ++i) {
        if (kBauds[i] == m_config.line.baud)
            m_registers.SetNumber(Macro("BaudRate"), i);
    }
    // Parity also holds an index, for example "8E1" → 1. An unlisted format leaves the register as
    // built.
    static const char* const kFormats[] = {"8N1", "8E1", "8O1", "8N2"};
    for (int i = 0; i < 4; ++i) {
        if (m_config.line.Format() == QLatin1StringView(kFormats[i]))
            m_registers.SetNumber(Macro("Parity"), i);
    }
    m_restartCount = uint16_t(identity.Integer(2, 14));
    m_operatingHoursBase = identity.Integer(6000, 40000);
    m_batteryDays = int(identity.Integer(900, 2400));
    m_registers.SetNumber(Macro("LastRestartTime"), double(m_clock));
    // The last preset is placed 30 to 700 whole days before the device clock.
    m_registers.SetNumber(Macro("LastPresetTime"), double(m_clock - identity.Integer(30, 700) * 86400));
    m_registers.SetNumber(Macro("GasDataTime"), double(m_clock - identity.Integer(1, 20) * 3600));

    // Dates and serial texts a commissioned device has filled in.
    auto setText = [&](const char* macro, const QByteArray& text) {
        const CDeviceValue* value = m_registers.Find(Macro(macro));
        // Writes only if every host byte is zero, that is, the text is still empty, so values
        // already filled in are kept. An unknown macro is skipped.
        if (value && m_registers.HostBytes(value).count('\0') == 2 * value->registerCount)
            m_registers.SetHostBytes(value, text);
    };
    auto dateText = [&](int daysBack) {
        // Gives ddMMyy of the device date that many days back, for example 15 March → "1503"
        // followed by the two-digit year.
        return DeviceDate(m_clock - int64_t(daysBack) * 86400).toString(QStringLiteral("ddMMyy")).toLatin1();
    };
    setText("CalibrationDate", dateText(int(identity.Integer(200, 1500))));
    setText("CalibrationTime", QByteArrayLiteral("093000"));
    setText("PressureSensorCalDate", dateText(int(identity.Integer(200, 1500))));
    setText("TempSensorCalDate", dateText(int(identity.Integer(200, 1500))));
    setText("CurveCorrDate", dateText(int(identity.Integer(100, 900))));
    setText("BatteryChangeDate", dateText(int(identity.Integer(100, 600))));
    setText("PressureSensorSerial", QByteArray("PS") + QByteArray::number(identity.Integer(100000, 999999)));
    setText("MeterSerial", QByteArray("GM") + QByteArray::number(identity.Integer(1000000, 9999999)));
    setText("DeviceTag", QByteArray("EVC ") + QByteArray::number(m_index));
    // With a boot loader the CRC comes from its memory, so it matches what LeaveBootLoader writes
    // after an update. Otherwise it is a random 16-bit value.
    if (m_bootLoader) {
        m_registers.SetNumber(Macro("FirmwareCrc"), m_bootLoader->MemoryCrc());
    } else {
        m_registers.SetNumber(Macro("FirmwareCrc"), double(identity.Integer(0, 0xFFFF)));
    }
    m_registers.SetNumber(Macro("FirmwareVersion"), FirmwareVersion());
}

uint32_t CSimDevice::FirmwareVersion() const
{
    // Devices with a boot loader take the loader's version, which LeaveBootLoader copies into the
    // registers again after each restart.
    return m_bootLoader ? m_bootLoader->FirmwareVersion() : m_firmware;
}

// --- Modbus ---------------------------------------------------------------------------------

sSimAnswer CSimDevice::Answer(const QByteArray& unitFrame)
{
    sSimAnswer answer;
    // A frame without both an address and a function code, or any frame sent while in the boot
    // loader, returns the default answer without being counted.
    if (m_inBootLoader || unitFrame.size() < 2)
        return answer; // the boot loader does not speak Modbus
    ++m_frames;
    // One fault plan is drawn per counted request, before the function runs. A planned drop or
    // close therefore never executes the request, including writes.
    const sSimFaultPlan plan = m_faults.DrawRequest();
    if (plan.noAnswer || plan.closeConnection) {
        ++m_faultyFrames;
        answer.closeConnection = plan.closeConnection;
        return answer;
    }
    const auto function = uint8_t(unitFrame[1]);
    // An injected exception replaces execution entirely, so a write with an injected exception
    // changes nothing.
    if (plan.exception != 0)
        answer.unitFrame = SimModbus::ExceptionFrame(uint8_t(unitFrame[0]), function, uint8_t(plan.exception));
    else
        answer.unitFrame = Execute(unitFrame, plan);
    // Both injected and real exception answers (function code with bit 0x80 set) count as faulty
    // frames.
    if (answer.unitFrame.size() >= 2 && (uint8_t(answer.unitFrame[1]) & 0x80))
        ++m_faultyFrames;
    // Mutation happens after counting, so a corrupted answer is still counted by what it
    // originally was.
    CSimFaults::MutateAnswer(answer.unitFrame, plan);
    answer.send = true;
    answer.badCrc = plan.badCrc;
    answer.delayMs = plan.delayMs;
    return answer;
}

QByteArray CSimDevice::Execute(const QByteArray& frame, const sSimFaultPlan& plan)
{
    const auto address = uint8_t(frame[0]);
    const auto function = uint8_t(frame[1]);
    auto exception = [&](uint8_t code) { return SimModbus::ExceptionFrame(address, function, code); };
    switch (function) {
    case 0x03:
        // Unit frames carry no CRC: address, function, 2-byte start and 2-byte quantity make
        // exactly 6 bytes.
        if (frame.size() != 6)
            return exception(SimModbus::EX_ILLEGAL_VALUE);
        return ReadRegisters(frame, plan);
    case 0x06: {
        if (frame.size() != 6)
            return exception(SimModbus::EX_ILLEGAL_VALUE);
        const int first = SimModbus::ReadU16(frame, 2) + 1;
        // A single-register write echoes the whole request as its answer, as Modbus expects.
        return WriteRegisters(frame, first, {SimModbus::ReadU16(frame, 4)}, plan, frame);
    }
    case 0x10: {
        if (frame.size() < 7)
            return exception(SimModbus::EX_ILLEGAL_VALUE);
        const int quantity = SimModbus::ReadU16(frame, 4);
        const int byteCount = uint8_t(frame[6]);
        // For example, quantity 2 needs byte count 4 and a frame of 7 + 4 = 11 bytes; any mismatch
        // is refused before anything is decoded.
        if (quantity < 1 || quantity > kMaxWriteQuantity || byteCount != 2 * quantity || frame.size() != 7 + byteCount)
            return exception(SimModbus::EX_ILLEGAL_VALUE);
        QList<uint16_t> words;
        for (int i = 0; i < quantity; ++i)
            words.append(SimModbus::ReadU16(frame, 7 + 2 * i));
        // The answer to a multiple write is the first 6 request bytes: address, function, start
        // and quantity.
        return WriteRegisters(frame, SimModbus::ReadU16(frame, 2) + 1, words, plan, frame.left(6));
    }
    case 0x14:
        return ReadFileRecords(frame);
    default:
        return exception(SimModbus::EX_ILLEGAL_FUNCTION);
    }
}

QByteArray CSimDevice::ReadRegisters(const QByteArray& frame, const sSimFaultPlan& plan)
{
    const auto address = uint8_t(frame[0]);
    const int start = SimModbus::ReadU16(frame, 2);
    const int quantity = SimModbus::ReadU16(frame, 4);
    // A zero or too-large quantity is a value error; the address check follows only after it.
    if (quantity < 1 || quantity > kMaxReadQuantity)
        return SimModbus::ExceptionFrame(address, 0x03, SimModbus::EX_ILLEGAL_VALUE);
    const int first = start + 1;
    // Every register in the span must be served. For example, start 9 with quantity 10 covers
    // registers 10 to 19, which the constructor serves.
    if (first + quantity > CSimRegisters::kRegisterSpace || !m_registers.AreServed(first, quantity))
        return SimModbus::ExceptionFrame(address, 0x03, SimModbus::EX_ILLEGAL_ADDRESS);
    QByteArray answer;
    answer.append(char(address));
    answer.append(char(0x03));
    // The byte count fits in one byte because the quantity is at most 125, giving 250.
    answer.append(char(2 * quantity));
    for (int r = first; r < first + quantity; ++r) {
        uint16_t word = m_registers.Get(r);
        // A fault plan can fake the type or version only in this answer; the stored registers stay
        // unchanged.
        if (r == kTypeRegister && plan.typeCode >= 0)
            word = uint16_t(plan.typeCode);
        if (r == kVersionRegister && plan.version >= 0)
            word = uint16_t(plan.version);
        SimModbus::AppendU16(answer, word);
    }
    return answer;
}

QByteArray CSimDevice::ReadFileRecords(const QByteArray& frame)
{
    const auto address = uint8_t(frame[0]);
    auto exception = [&](uint8_t code) { return SimModbus::ExceptionFrame(address, 0x14, code); };
    if (frame.size() < 3)
        return exception(SimModbus::EX_ILLEGAL_VALUE);
    const int byteCount = uint8_t(frame[2]);
    // Each sub-request is 7 bytes (reference type, file, record, length), so the byte count must
    // be a multiple of 7. The upper limit 0xF5 allows at most 35 sub-requests.
    if (byteCount < 7 || byteCount > 0xF5 || byteCount % 7 != 0 || frame.size() != 3 + byteCount)
        return exception(SimModbus::EX_ILLEGAL_VALUE);
    QByteArray data;
    for (int offset = 3; offset < frame.size(); offset += 7) {
        const int referenceType = uint8_t(frame[offset]);
        const int file = SimModbus::ReadU16(frame, offset + 1);
        const int record = SimModbus::ReadU16(frame, offset + 3);
        const int length = SimModbus::ReadU16(frame, offset + 5);
        if (referenceType != 6)
            return exception(SimModbus::EX_ILLEGAL_ADDRESS);
        // Each sub-response takes 2 header bytes plus 2 per register, and the running total may
        // not pass 251. For example, one record of 124 registers uses 250 bytes, so any further
        // sub-request is refused.
        if (length < 1 || data.size() + 2 + 2 * length > kMaxFileRecordBytes)
            return exception(SimModbus::EX_ILLEGAL_VALUE);
        QByteArray registers;
        // The archives return a Modbus exception code; a non-zero code aborts the whole request
        // and discards earlier sub-responses.
        const int code = m_archives.ReadFileRecord(file, record, length, m_faults, registers);
        if (code != 0)
            return exception(uint8_t(code));
        // The sub-response length counts the reference-type byte plus the data, so 2 × length + 1.
        data.append(char(2 * length + 1));
        data.append(char(6));
        data.append(registers);
    }
    QByteArray answer;
    answer.append(char(address));
    answer.append(char(0x14));
    answer.append(char(data.size()));
    answer.append(data);
    return answer;
}

// The write runs in three passes: split the words into whole values, check all of them, then apply
// all of them. One refused value therefore leaves every register of the request unwritten.
QByteArray CSimDevice::WriteRegisters(const QByteArray& frame, int firstRegister, const QList<uint16_t>& words,
                                      const sSimFaultPlan& plan, const QByteArray& answer)
{
    const auto address = uint8_t(frame[0]);
    const auto function = uint8_t(frame[1]);
    const int end = firstRegister + int(words.size());
    // A write covers whole values; a register of no value or half a value is no address.
    QList<QPair<const CDeviceValue*, QByteArray>> items;
    for (int r = firstRegister; r < end;) {
        const CDeviceValue* value = m_registers.ValueAt(r);
        // Starting inside a value or ending before its last register is an address error. For
        // example, with a 2-register value at 100, a write starting at 101 is refused.
        if (!value || value->registerNumber != r || r + value->registerCount > end)
            return SimModbus::ExceptionFrame(address, function, SimModbus::EX_ILLEGAL_ADDRESS);
        QByteArray wire;
        for (int i = 0; i < value->registerCount; ++i)
            SimModbus::AppendU16(wire, words[r - firstRegister + i]);
        // Wire words are converted to host byte order once here, so checks and storage both see
        // host bytes.
        items.append({value, SwapWireOrder(value->type, wire)});
        r += value->registerCount;
    }
    for (const auto& [value, host] : items) {
        const int code = CheckWrite(value, host, plan);
        if (code != 0) {
            if (value->macro == QStringLiteral("CodeWord"))
                SetCodeWordAccess(false); // a wrong code word locks the device again
            return SimModbus::ExceptionFrame(address, function, uint8_t(code));
        }
    }
    for (const auto& [value, host] : items)
        ApplyWrite(value, host, ArchiveNumber(value, m_registers.HostBytes(value)));
    return answer;
}

// Returns 0 to allow the write, otherwise a Modbus exception code.
int CSimDevice::CheckWrite(const CDeviceValue* value, const QByteArray& hostBytes, const sSimFaultPlan& plan) const
{
    bool allowed = false;
    switch (value->access) {
    case ACCESS_EICHSCHALTER:
        allowed = m_calibrationOpen;
        break;
    case ACCESS_CODEWORT:
        allowed = m_codeWordOpen;
        break;
    case ACCESS_EICHSCHALTER_CODEWORT:
        allowed = m_calibrationOpen && m_codeWordOpen;
        break;
    case ACCESS_FREI:
        allowed = true;
        break;
    default:
        break; // display values and unknown categories are read-only
    }
    if (!allowed)
        return SimModbus::EX_ILLEGAL_VALUE;
    // Calibration-relevant changes must be logged; a full log refuses them.
    const bool logged = value->access == ACCESS_EICHSCHALTER || value->access == ACCESS_EICHSCHALTER_CODEWORT;
    // Only calibration-switch categories are logged, so a full log blocks just those and leaves
    // code-word-only and free values writable.
    if (plan.logFull && logged)
        return SimModbus::EX_ILLEGAL_VALUE;
    // The code word is compared with the stored code instead of being range-checked; a mismatch
    // makes WriteRegisters lock access.
    if (value->macro == QStringLiteral("CodeWord"))
        return CSimRegisters::DecodeNumber(value->type, hostBytes) == m_codeWord ? 0 : SimModbus::EX_ILLEGAL_VALUE;
    return InRange(value, hostBytes) ? 0 : SimModbus::EX_ILLEGAL_VALUE;
}

bool CSimDevice::InRange(const CDeviceValue* value, const QByteArray& hostBytes) const
{
    // Header, message-type and unknown types are never writable, whatever their access category.
    switch (value->type) {
    case T_HEAD16:
    case T_MESSAGETYPE16:
    case T_UNKNOWN:
        return false;
    // Dates are ddMMyy in the 2000s. For example, "310224" asks for 31 February and is refused.
    case T_DATE8_6: {
        if (!IsDigits(hostBytes, 6))
            return false;
        const int day = TwoDigits(hostBytes, 0);
        const int month = TwoDigits(hostBytes, 2);
        return QDate(2000 + TwoDigits(hostBytes, 4), month, day).isValid();
    }
    // Times are hhmmss; "240000" is refused because the hour must be below 24.
    case T_TIME8_6:
        return IsDigits(hostBytes, 6) && TwoDigits(hostBytes, 0) < 24 && TwoDigits(hostBytes, 2) < 60
            && TwoDigits(hostBytes, 4) < 60;
    case T_COORDINATE16: {
        // The high byte must be a capital letter, matching CoordinateWord; an all-zero word is
        // also accepted.
        const int word = int(CSimRegisters::DecodeNumber(value->type, hostBytes));
        const int letter = word >> 8;
        return (letter >= 'A' && letter <= 'Z') || word == 0;
    }
    // Counter factors and strings are accepted without any range check.
    case T_COUNTERFACTOR8_10:
    case T_COUNTERFACTOR8_12:
    case T_STRING8_8:
    case T_STRING8_10:
    case T_STRING8_12:
        return true;
    default:
        break;
    }
    const double number = CSimRegisters::DecodeNumber(value->type, hostBytes);
    if (!std::isfinite(number))
        return false;
    // A menu value is an index and must be below the number of menu keys; for example, with 3 keys
    // the index 3 is refused.
    if (value->type == T_MENU16 && number >= value->MenuKeys().size())
        return false;
    // Limits are stored as text. They go through the same conversion and decoding as the written
    // bytes, so both are compared in the same units. An empty or unconvertible limit means no
    // bound.
    auto bound = [&](const QString& text, double& limit) {
        QByteArray raw;
        if (text.trimmed().isEmpty() || !TextToRaw(m_conversion, value, text, raw))
            return false;
        limit = CSimRegisters::DecodeNumber(value->type, raw);
        return std::isfinite(limit);
    };
    double limit = 0.0;
    // An unparsable menu limit is skipped, so that side is unbounded.
    if (value->type == T_MENU16) {
        // Menu limits are indices.
        bool ok = false;
        const double low = value->minimum.toDouble(&ok);
        if (ok && number < low)
            return false;
        const double high = value->maximum.toDouble(&ok);
        return !(ok && number > high);
    }
    if (bound(value->minimum, limit) && number < limit)
        return false;
    if (bound(value->maximum, limit) && number > limit)
        return false;
    return true;
}

// Converts a value to the number kept in the parameter archive: dates and times become their six
// digits read as a number ("093000" → 93000). Non-digit text and non-finite numbers give 0.
double CSimDevice::ArchiveNumber(const CDeviceValue* value, const QByteArray& hostBytes) const
{
    if (value->type == T_DATE8_6 || value->type == T_TIME8_6)
        return IsDigits(hostBytes, 6) ? hostBytes.left(6).toDouble() : 0.0;
    const double number = CSimRegisters::DecodeNumber(value->type, hostBytes);
    return std::isfinite(number) ? number : 0.0;
}

void CSimDevice::ApplyWrite(const CDeviceValue* value, const QByteArray& hostBytes, double oldNumber)
{
    const QString& macro = value->macro;
    const double newNumber = ArchiveNumber(value, hostBytes);
    // A right code word opens access, but nothing is stored and no change is recorded.
    if (macro == QStringLiteral("CodeWord")) {
        SetCodeWordAccess(true); // the register itself never shows the code
        return;
    }
    if (macro == QStringLiteral("ErrorReset")) {
        // Any value other than ACK_RESET is ignored. After a reset, UpdateErrors rebuilds the word
        // from current conditions, so a cause still present latches again at once.
        if (int(newNumber) == ACK_RESET) {
            m_latched = 0;
            m_parameterChanged = false;
            UpdateErrors();
            UpdateStatus();
        }
        return; // a command, not a parameter: it reads 0 again
    }
    if (macro == QStringLiteral("CodeWordNew")) {
        // The new code is kept only in the member that CheckWrite compares against; the register
        // is left untouched.
        m_codeWord = int(newNumber);
        RecordParameterChange(value, 0.0, 0.0, kIdentModbus); // the log never shows codes
        return;
    }
    // The value is stored before the side effects below, so Publish and the CRC see it.
    m_registers.SetHostBytes(value, hostBytes);
    if (macro == QStringLiteral("VbPreset") || macro == QStringLiteral("VmPreset")) {
        // The preset is scaled by the process counter exponent; for example, 1234 with exponent 3
        // sets 1234000.
        const double volume = newNumber * std::pow(10.0, m_process->CounterExponent());
        if (macro == QStringLiteral("VbPreset"))
            m_process->SetVb(volume);
        else
            m_process->SetVm(volume);
        m_registers.SetNumber(Macro("LastPresetTime"), double(m_clock));
    } else if (macro == QStringLiteral("DateTime")) {
        // Setting DateTime moves the device clock itself, and Tick counts on from the new value.
        m_clock = int64_t(newNumber);
    } else if (macro == QStringLiteral("ModbusAddress")) {
        m_address = uint8_t(newNumber); // the answer still comes from the old address
    } else if (macro == QStringLiteral("CounterFactorModbus")) {
        m_conversion.counterFactor = float(newNumber);
    }
    // Recording bumps the change counter, CRC and status; Publish then refreshes the process
    // registers from the updated state.
    RecordParameterChange(value, oldNumber, newNumber, kIdentModbus);
    m_process->Publish();
}

uint16_t CSimDevice::CoordinateWord(const CDeviceValue* value)
{
    // The record names the menu column by its (first) letter and the line by its number.
    const int letter = value->coordLetters.isEmpty() ? 0 : value->coordLetters[0].toLatin1();
    // Packs the letter into the high byte and the number into the low byte; for example, 'B' and
    // 12 give 0x420C.
    return uint16_t((letter << 8) | (value->coordNumber & 0xFF));
}

void CSimDevice::AppendParameterRecord(int64_t time, const CDeviceValue* value, double oldNumber, double newNumber,
                                       int ident)
{
    // Without a parameter archive only LastChangedCoordinate is updated.
    if (CSimArchive* archive = ArchiveWithRecord(QStringLiteral("ParamRecord"))) {
        archive->Append({{QStringLiteral("IdentNumber"), ident},
                         {QStringLiteral("TimeStamp"), double(time)},
                         {QStringLiteral("Coordinate"), CoordinateWord(value)},
                         {QStringLiteral("OldValue"), oldNumber},
                         {QStringLiteral("NewValue"), newNumber}});
    }
    m_registers.SetNumber(Macro("LastChangedCoordinate"), CoordinateWord(value));
}

void CSimDevice::RecordParameterChange(const CDeviceValue* value, double oldNumber, double newNumber, int ident)
{
    // The order matters: the CRC is recomputed after the archive append, and UpdateStatus then
    // sees m_parameterChanged set, which only an ErrorReset clears.
    AppendParameterRecord(m_clock, value, oldNumber, newNumber, ident);
    ++m_paramChangeCount;
    m_parameterChanged = true;
    m_registers.SetNumber(Macro("ParamChangeCount"), m_paramChangeCount);
    UpdateParameterCrc();
    UpdateStatus();
    UpdateArchiveRegisters();
}

void CSimDevice::UpdateParameterCrc()
{
    // CRC-32 over every parameter in display order, as the device checks its settings.
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC is chained over the register words exactly as they go on the wire. Display values
    // are left out, so measured values moving each tick do not change it.
    for (const CDeviceValue* value : m_registers.Values()) {
        if (value->access == ACCESS_ANZEIGEWERT)
            continue;
        QByteArray wire;
        for (int i = 0; i < value->registerCount; ++i)
            SimModbus::AppendU16(wire, m_registers.Get(value->registerNumber + i));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(wire.constData()), uInt(wire.size()));
    }
    m_registers.SetNumber(Macro("ParameterCrc"), double(crc));
}

// --- State ----------------------------------------------------------------------------------

void CSimDevice::SetCalibrationSwitch(bool open)
{
    // Only status follows the switch; nothing here rechecks or undoes writes made while it was
    // open.
    m_calibrationOpen = open;
    UpdateStatus();
}

void CSimDevice::SetCodeWordAccess(bool open)
{
    m_codeWordOpen = open;
    UpdateStatus();
}

void CSimDevice::ExchangeMeasuringUnit(quint32 number)
{
    // Only the device number register changes; counters, archives and the CRC are left as they
    // are.
    m_registers.SetNumber(Macro("DeviceNumber"), double(number));
}

bool CSimDevice::ForceError(int bit, bool on)
{
    // A bit outside the error word is refused with false and changes nothing.
    if (bit < 0 || bit >= ERROR_BIT_COUNT)
        return false;
    // A forced bit stays active on every UpdateErrors until it is cleared here.
    if (on)
        m_forcedErrors |= 1u << bit;
    else
        m_forcedErrors &= ~(1u << bit);
    UpdateErrors();
    UpdateStatus();
    return true;
}

char CSimDevice::MessageTypeLetter(int bit) const
{
    const CBitCfg* record = m_catalogue.ErrorBits().Find(bit);
    // A bit without a catalogue record counts as an error, so it is latched too.
    if (!record || record->category == QStringLiteral("Fehler"))
        return 'E';
    return record->category == QStringLiteral("Warnung") ? 'W' : 'H';
}

void CSimDevice::UpdateErrors()
{
    // Forced bits are the base; the conditions below can only add bits, never remove forced ones.
    uint32_t active = m_forcedErrors;
    auto condition = [&](int bit, bool on) {
        if (on)
            active |= 1u << bit;
    };
    const CSimProcess& process = *m_process;
    // A forced sensor fault suppresses that sensor's high and low limit alarms.
    const bool pressureSensorOk = !(m_forcedErrors & (1u << ERR_PRESSURE_SENSOR));
    const bool tempSensorOk = !(m_forcedErrors & (1u << ERR_TEMP_SENSOR));
    // Pressure and temperature are converted to the display unit so they compare with the alarm
    // limit registers.
    const double pressure = process.PressureInUnit(process.Pressure());
    const double temperature = process.TemperatureInUnit(process.Temperature());
    auto limit = [&](const char* macro) { return m_registers.Number(Macro(macro)); };
    condition(ERR_PRESSURE_LOW, pressureSensorOk && pressure < limit("PressureAlarmLow"));
    condition(ERR_PRESSURE_HIGH, pressureSensorOk && pressure > limit("PressureAlarmHigh"));
    condition(ERR_TEMP_LOW, tempSensorOk && temperature < limit("TempAlarmLow"));
    condition(ERR_TEMP_HIGH, tempSensorOk && temperature > limit("TempAlarmHigh"));
    const double qmMax = limit("QmMax");
    // A QmMax of zero or less disables the flow alarm.
    condition(ERR_FLOW_HIGH, qmMax > 0.0 && process.FlowInUnit(process.Qm()) > qmMax);
    // The current output is flagged outside the window from 3.8 to 20.5.
    condition(ERR_CURRENT_OUT, process.CurrentOut() >= 20.5 || process.CurrentOut() <= 3.8);
    // A spontaneous note shows only while the clock is below its end time; Tick sets both.
    if (m_spontaneousBit >= 0 && m_clock < m_spontaneousUntil)
        active |= 1u << m_spontaneousBit;

    // Errors stay shown until acknowledged; warnings and notes go with their cause.
    m_latched |= active & m_errorClass;
    const uint32_t word = active | m_latched;
    // Each flipped bit records one event. For example, going from 0b0101 to 0b0100 records bit 0
    // as going.
    const uint32_t changed = word ^ m_errorWord;
    m_errorWord = word;
    for (int bit = 0; bit < ERROR_BIT_COUNT; ++bit) {
        if (changed & (1u << bit))
            RecordEvent(m_clock, bit, (word >> bit) & 1u, word, m_statusWord);
    }
    // The 32-bit word is split over two registers, low half first.
    m_registers.SetNumber(Macro("ErrorRegister0"), word & 0xFFFF);
    m_registers.SetNumber(Macro("ErrorRegister1"), word >> 16);
}

void CSimDevice::RecordEvent(int64_t time, int bit, bool coming, uint32_t errorWord, uint32_t statusWord)
{
    // The letter goes in the high byte and 1 for an arrival in the low byte; for example, an
    // arriving warning gives 0x5701.
    const double type = double((MessageTypeLetter(bit) << 8) | (coming ? 1 : 0));
    // Event records are kept for both arrivals and departures, with only the low status word.
    if (CSimArchive* events = ArchiveWithRecord(QStringLiteral("EventRecord"))) {
        events->Append({{QStringLiteral("IdentNumber"), 0},
                        {QStringLiteral("TimeStamp"), double(time)},
                        {QStringLiteral("Number"), bit},
                        {QStringLiteral("MessageType"), type},
                        {QStringLiteral("StatusRegister0"), statusWord & 0xFFFF}});
    }
    // The message archive keeps the arrivals with the error registers they led to.
    if (CSimArchive* messages = ArchiveWithRecord(QStringLiteral("MessageRecord")); messages && coming) {
        messages->Append({{QStringLiteral("IdentNumber"), 0},
                          {QStringLiteral("TimeStamp"), double(time)},
                          {QStringLiteral("MessageNumber"), bit},
                          {QStringLiteral("MessageType"), type},
                          {QStringLiteral("ErrorRegister0"), errorWord & 0xFFFF},
                          {QStringLiteral("ErrorRegister1"), errorWord >> 16}});
    }
    // The last-message registers are updated for departures as well as arrivals.
    m_registers.SetNumber(Macro("LastMessage"), type);
    m_registers.SetNumber(Macro("LastMessageNumber"), bit);
    m_registers.SetNumber(Macro("LastMessageTime"), double(time));
    UpdateArchiveRegisters();
}

void CSimDevice::UpdateStatus()
{
    // The measuring bit is always set; the other bits are rebuilt from scratch on each call.
    uint32_t word = 1u << ST_MEASURING;
    auto set = [&](int bit, bool on) {
        if (on)
            word |= 1u << bit;
    };
    set(ST_CODEWORD_OPEN, m_codeWordOpen);
    set(ST_CALSWITCH_OPEN, m_calibrationOpen);
    // Summer time is shown only in EU mode and is decided by date alone, so it switches at
    // midnight of the last Sunday.
    if (int(m_registers.Number(Macro("SummerTimeMode"))) == DST_EU) {
        // EU summer time: from the last Sunday of March to the last Sunday of October.
        const QDate date = DeviceDate(m_clock);
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so % 7 gives 0 for Sunday. For example, a
        // month ending on a Wednesday (3) steps back 3 days.
        auto lastSunday = [&](int month) {
            QDate day(date.year(), month, QDate(date.year(), month, 1).daysInMonth());
            return day.addDays(-(day.dayOfWeek() % 7));
        };
        set(ST_SUMMER_TIME, date >= lastSunday(3) && date < lastSunday(10));
    }
    set(ST_PATH1_ACTIVE, true);
    // Path 2 counts as active when bit 16 of Visibility is set; a non-finite value leaves it off.
    const double visibility = m_registers.Number(Macro("Visibility"));
    set(ST_PATH2_ACTIVE, std::isfinite(visibility) && (uint32_t(visibility) & (1u << 16)));
    set(ST_CURVE_CORR_ON, m_registers.Number(Macro("QKLKorr")) > 0);
    set(ST_ERROR_COUNTING, (m_errorWord & m_errorClass) != 0);
    set(ST_EXTERNAL_POWER, !(m_errorWord & (1u << ERR_MAINS_FAIL)));
    set(ST_PARAM_CHANGED, m_parameterChanged);
    const bool flowing = m_process->Qm() > 0.0;
    set(ST_PULSEOUT1, flowing && m_registers.Number(Macro("PulseOut1Source")) > 0);
    set(ST_PULSEOUT2, flowing && m_registers.Number(Macro("PulseOut2Source")) > 0);
    set(ST_FLOW_ZERO, !flowing);
    // The cached word is what Tick passes to the process and what RecordEvent stores.
    m_statusWord = word;
    m_registers.SetNumber(Macro("StatusRegister0"), word & 0xFFFF);
    m_registers.SetNumber(Macro("StatusRegister1"), word >> 16);
}

void CSimDevice::UpdateArchiveRegisters()
{
    // An archive that is missing counts 0 entries.
    auto count = [](const CSimArchive* archive) { return archive ? archive->Count() : 0; };
    m_registers.SetNumber(Macro("EventArchiveEntries"), count(ArchiveWithRecord(QStringLiteral("EventRecord"))));
    m_registers.SetNumber(Macro("ParamArchiveEntries"), count(ArchiveWithRecord(QStringLiteral("ParamRecord"))));
    m_registers.SetNumber(Macro("IntervalArchiveEntries"), count(ArchiveWithHeaderFile(7)));
    m_registers.SetNumber(Macro("DayArchiveEntries"), count(ArchiveWithHeaderFile(9)));
}

CSimArchive* CSimDevice::ArchiveWithRecord(const QString& recordName) const
{
    // Returns the first archive whose record layout has this name, or null.
    for (int i = 0; i < m_archives.Count(); ++i) {
        if (m_archives.At(i)->DataLayout().name == recordName)
            return m_archives.At(i);
    }
    return nullptr;
}

CSimArchive* CSimDevice::ArchiveWithHeaderFile(int file) const
{
    // Returns the first archive with this header file, or null.
    for (int i = 0; i < m_archives.Count(); ++i) {
        if (m_archives.At(i)->HeaderFile() == file)
            return m_archives.At(i);
    }
    return nullptr;
}

void CSimDevice::Tick()
{
    // Each tick is one second of device time; the clock and the process step advance together.
    ++m_clock;
    const uint32_t errors = m_errorWord;
    sSimProcessInputs inputs;
    // The process inputs come from the error and status words of the previous tick, before they
    // are recomputed below.
    inputs.errorCounting = (m_statusWord >> ST_ERROR_COUNTING) & 1u;
    inputs.pressureSensorFault = errors & (1u << ERR_PRESSURE_SENSOR);
    inputs.temperatureSensorFault = errors & (1u << ERR_TEMP_SENSOR);
    m_process->Step(1.0, m_clock, inputs);

    // Now and then the device raises a note by itself (a mains dip, a digital input).
    if (m_spontaneousBit >= 0 && m_clock >= m_spontaneousUntil)
        m_spontaneousBit = -1;
    // With no note active, one starts on average once every 1800 ticks and lasts 20 to 240 ticks.
    if (m_spontaneousBit < 0 && m_events.Chance(1.0 / 1800.0)) {
        m_spontaneousBit = m_events.Chance(0.5) ? ERR_MAINS_FAIL : ERR_DIGITAL_INPUT;
        m_spontaneousUntil = m_clock + m_events.Integer(20, 240);
    }
    UpdateErrors();
    UpdateStatus();
    m_process->Publish();
    const CSimProcess& process = *m_process;
    const auto status = uint16_t(m_errorWord & 0xFFFF);
    // The interval, day and month accumulators each receive the same sample, with the low error
    // word as status.
    for (CSimAccumulator* conditions : {&m_intervalConditions, &m_dayConditions, &m_monthConditions})
        conditions->Add(process.Pressure(), process.Temperature(), process.Compressibility(), status);
    WriteIntervalRecords();

    m_registers.SetNumber(Macro("DateTime"), double(m_clock));
    ++m_ticks;
    // Operating hours and battery count from ticks, not from the clock, so a written DateTime does
    // not affect them. For example, 7200 ticks add 2 hours.
    const int64_t running = m_ticks;
    m_registers.SetNumber(Macro("OperatingHours"), double(m_operatingHoursBase + running / 3600));
    // Battery days drop by one per 86400 ticks and stop at 0.
    m_registers.SetNumber(Macro("BatteryRemaining"), std::max<double>(0.0, m_batteryDays - double(running / 86400)));
    m_registers.SetNumber(Macro("ModbusFrames"), m_frames);
    m_registers.SetNumber(Macro("ModbusErrors"), m_faultyFrames);
    m_registers.SetNumber(Macro("RestartCount"), m_restartCount);
    m_registers.SetNumber(Macro("WatchdogCount"), 0);
}

// --- Boot loader ----------------------------------------------------------------------------

bool CSimDevice::EnterBootLoader()
{
    // Only serial devices have a boot loader, so TCP devices refuse this. While in the loader,
    // Answer sends nothing.
    if (!m_bootLoader)
        return false;
    m_inBootLoader = true;
    return true;
}

void CSimDevice::LeaveBootLoader()
{
    // Reached through the boot loader's start callback. The restart is counted, and the firmware
    // registers are refreshed from the loader, whose version may differ after an update.
    m_inBootLoader = false;
    ++m_restartCount;
    m_registers.SetNumber(Macro("LastRestartTime"), double(m_clock));
    m_registers.SetNumber(Macro("FirmwareVersion"), FirmwareVersion());
    m_registers.SetNumber(Macro("FirmwareBuild"), double(1000 + FirmwareVersion() % 900));
    m_registers.SetNumber(Macro("FirmwareCrc"), m_bootLoader->MemoryCrc());
}

// --- Status ---------------------------------------------------------------------------------

QString CSimDevice::StatusText(const QString& transport) const
{
    // When the layout comes from another version, the text shows both versions.
    QString version = QString::number(m_reportedVersion);
    if (m_layout->VersionNumber() != m_reportedVersion)
        version += QStringLiteral(" (not installed, layout of version %1)").arg(m_layout->VersionNumber());
    // The firmware shows as major.minor with the minor part padded to two digits; for example, 705
    // gives "7.05".
    const uint32_t firmware = FirmwareVersion();
    QString text = QStringLiteral("device %1: %2 type %3, matrix version %4, address %5, Messwerk-Nr %6, counter factor %7, "
                                  "firmware %8.%9, %10")
                       .arg(m_index)
                       .arg(DeviceKind(m_config.typeCode))
                       .arg(m_config.typeCode)
                       .arg(version)
                       .arg(m_address)
                       .arg(qint64(m_registers.Number(Macro("DeviceNumber"))))
                       .arg(m_config.counterFactor)
                       .arg(firmware / 100)
                       .arg(firmware % 100, 2, 10, QChar(u'0'))
                       .arg(transport);
    // The boot loader state is appended because the device gives no Modbus answers while in it.
    if (m_inBootLoader)
        text += QStringLiteral(", in boot loader");
    return text;
}
