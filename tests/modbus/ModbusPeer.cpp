/*
 * Plays a Modbus device for tests over loopback TCP or a pseudo terminal. It answers read holding
 * registers, write multiple registers and read file record from a register array and a map of file
 * records. ServeTcp or ServeRtu starts one background thread, which frames each request and passes
 * the unit (address, function and data, without CRC or TCP header) to Serve. Serve counts the
 * request and applies the seeded faults, then Execute builds the answer. Setters and readers on
 * the test thread share every table with that thread under m_lock. The destructor signals m_done,
 * which every wait in the thread also polls, so the thread returns before any descriptor is
 * closed.
 */
#include "ModbusPeer.h"

#include "modbus/ModbusFrame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace ModbusTest {
namespace {
int Word(const QByteArray& bytes, int offset)
{
    // Big-endian 16-bit value at offset; the caller guarantees that offset + 1 is inside bytes.
    return (uint8_t(bytes[offset]) << 8) | uint8_t(bytes[offset + 1]);
}

void AppendWord(QByteArray& bytes, int word)
{
    bytes.append(char((word >> 8) & 0xFF));
    bytes.append(char(word & 0xFF));
}

// Modbus exception answer: the function code with its high bit set, then the code; function 3 with
// code 2 gives address, 0x83, 0x02.
QByteArray Exception(uint8_t address, int function, int code)
{
    QByteArray answer;
    answer.append(char(address));
    answer.append(char(function | 0x80));
    answer.append(char(code));
    return answer;
}

// Waits for a descriptor or the peer's end; the revents of the descriptor, 0 on timeout,
// -1 when the peer is ending.
int WaitFor(int fd, int doneFd, int timeoutMs)
{
    // Any event on doneFd ends the wait as -1, even when data is also waiting on fd, so shutdown
    // always wins.
    pollfd entries[2] = {{fd, POLLIN, 0}, {doneFd, POLLIN, 0}};
    int ready;
    // An interrupted poll is restarted with the full timeout.
    while ((ready = poll(entries, 2, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready < 0 || entries[1].revents)
        return -1;
    return entries[0].revents;
}

bool SendAll(int fd, const QByteArray& bytes)
{
    // MSG_NOSIGNAL turns a send on a closed connection into an error instead of SIGPIPE; a short
    // send also counts as failure.
    return send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Length of the RTU request at the start of bytes (with CRC), 0 while more bytes are needed,
// -1 for a function the peer does not know.
int RtuRequestLength(const QByteArray& bytes)
{
    // The function code is the second byte, so no request can be sized before two bytes have
    // arrived.
    if (bytes.size() < 2)
        return 0;
    switch (uint8_t(bytes[1])) {
    case MB_READ_HOLDING_REGISTERS:
        // Fixed 8 bytes: address, function, start word, count word and CRC.
        return 8;
    case MB_WRITE_MULTIPLE_REGISTERS:
        // Byte 6 is the byte count: 7 header bytes, the data and 2 CRC bytes, so a byte count of 4
        // gives 13.
        return bytes.size() < 7 ? 0 : 9 + uint8_t(bytes[6]);
    case MB_READ_FILE_RECORD:
        // Byte 2 is the request's byte count: address, function, count byte, the counted bytes and
        // CRC, so 7 gives 12.
        return bytes.size() < 3 ? 0 : 5 + uint8_t(bytes[2]);
    default:
        return -1;
    }
}
} // namespace

CModbusPeer::CModbusPeer(uint8_t address)
    : m_address(address)
    , m_registers(65536, 0)
    , m_random(1)
{
}

CModbusPeer::~CModbusPeer()
{
    // Signals first so the thread's poll wakes, then joins before closing the descriptors the
    // thread still polls or reads.
    m_done.Set();
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
    if (m_ptyMaster >= 0)
        close(m_ptyMaster);
    if (m_ptySlave >= 0)
        close(m_ptySlave);
}

int CModbusPeer::ServeTcp()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A zero port lets the kernel pick a free one; getsockname below reads the chosen port back
    // into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Any failed step returns 0 without starting the thread; the listener, if it was created, is
    // left for the destructor to close.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listener, 4) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    m_thread = std::thread([this] { RunTcp(m_listener); });
    return ntohs(address.sin_port);
}

QString CModbusPeer::ServeRtu()
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // Both sides stay open for the peer's lifetime. The thread serves the master, and the returned
    // name is the slave path the tested port opens.
    if (openpty(&m_ptyMaster, &m_ptySlave, name, &raw, nullptr) != 0)
        return QString();
    m_thread = std::thread([this] { RunRtu(); });
    return QString::fromLocal8Bit(name);
}

void CModbusPeer::SetRegisters(int first, const std::vector<uint16_t>& words)
{
    std::lock_guard guard(m_lock);
    // There is no range check, so first + words.size() must not exceed the size of m_registers.
    for (size_t i = 0; i < words.size(); ++i)
        m_registers[size_t(first) + i] = words[i];
}

uint16_t CModbusPeer::Register(int number) const
{
    std::lock_guard guard(m_lock);
    return m_registers[size_t(number)];
}

QByteArray CModbusPeer::RegisterBytes(int first, int count) const
{
    std::lock_guard guard(m_lock);
    QByteArray bytes;
    // Uses the same big-endian layout as a read answer, so tests can compare it with received
    // data.
    for (int r = first; r < first + count; ++r)
        AppendWord(bytes, m_registers[size_t(r)]);
    return bytes;
}

void CModbusPeer::Protect(int first, int count)
{
    std::lock_guard guard(m_lock);
    for (int r = first; r < first + count; ++r)
        m_protected.insert(r);
}

void CModbusPeer::SetFileRecord(int file, int record, const QByteArray& bytes)
{
    std::lock_guard guard(m_lock);
    m_records[{file, record}] = bytes;
}

void CModbusPeer::SetFaults(const sPeerFaults& faults, uint64_t seed)
{
    std::lock_guard guard(m_lock);
    m_faults = faults;
    // Reseeding restarts the stream, so the same faults and seed give the same sequence of
    // decisions.
    m_random.seed(seed);
}

int CModbusPeer::Requests(int function) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_requests.find(function);
    // A function never received reads as 0 without inserting an entry.
    return found == m_requests.end() ? 0 : found->second;
}

std::vector<std::pair<int, int>> CModbusPeer::Reads() const
{
    std::lock_guard guard(m_lock);
    return m_reads;
}

bool CModbusPeer::Chance(double fraction)
{
    // A zero fraction returns before drawing, so disabled faults do not shift the draws of the
    // enabled ones. The caller must hold m_lock, which guards m_random.
    return fraction > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < fraction;
}

bool CModbusPeer::Delay(int milliseconds)
{
    // Only the stop descriptor is polled, so this is a sleep cut short by shutdown; a result of 0
    // means the full time passed.
    pollfd entry{m_done.Descriptor(), POLLIN, 0};
    return poll(&entry, 1, milliseconds) == 0;
}

CModbusPeer::sAnswer CModbusPeer::Serve(const QByteArray& unit)
{
    sAnswer answer;
    // With the wrong address or answering switched off, the request is neither counted nor
    // answered.
    if (!m_answering || unit.size() < 2 || uint8_t(unit[0]) != m_address)
        return answer;
    {
        std::lock_guard guard(m_lock);
        // Counted before any fault is decided, so dropped, closed and failed requests still show
        // in Requests.
        ++m_requests[uint8_t(unit[1])];
        // The draws run in a fixed order: drop, close, badCrc, slow, exception. Reordering them
        // changes which requests a given seed hits.
        if (Chance(m_faults.drop))
            return answer;
        if (Chance(m_faults.close)) {
            answer.close = true;
            return answer;
        }
        answer.badCrc = Chance(m_faults.badCrc);
        answer.delayMs = Chance(m_faults.slow) ? m_faults.slowMs : 0;
        if (Chance(m_faults.exception)) {
            // Uses exception code 4; the badCrc and delay decisions made above still apply to this
            // answer.
            answer.unit = Exception(m_address, uint8_t(unit[1]), 4);
            return answer;
        }
    }
    // Called after the guard is released because Execute locks m_lock itself, and std::mutex is
    // not recursive.
    answer.unit = Execute(unit);
    return answer;
}

QByteArray CModbusPeer::Execute(const QByteArray& unit)
{
    const int function = uint8_t(unit[1]);
    std::lock_guard guard(m_lock);
    QByteArray answer;
    answer.append(char(m_address));
    answer.append(char(function));
    switch (function) {
    case MB_READ_HOLDING_REGISTERS: {
        if (unit.size() != 6)
            return Exception(m_address, function, 3);
        // The wire start is zero-based while m_registers is indexed from 1: start 0 with count 2
        // reads registers 1 and 2, and index 0 is never served.
        const int first = Word(unit, 2) + 1;
        const int count = Word(unit, 4);
        // Logged before validation, so refused reads also appear in Reads.
        m_reads.emplace_back(first, count);
        if (count < 1 || count > 125)
            return Exception(m_address, function, 3);
        // With first at least 1, this keeps the last index at 65535. For example, start 0xFFFE
        // with count 2 gives first 65535, and 65537 > 65536 answers exception 2.
        if (first + count > 65536)
            return Exception(m_address, function, 2);
        answer.append(char(2 * count));
        for (int r = first; r < first + count; ++r)
            AppendWord(answer, m_registers[size_t(r)]);
        return answer;
    }
    case MB_WRITE_MULTIPLE_REGISTERS: {
        if (unit.size() < 7)
            return Exception(m_address, function, 3);
        const int first = Word(unit, 2) + 1;
        const int count = Word(unit, 4);
        // The byte count must equal twice the register count, and the unit must hold exactly that
        // many data bytes; count 2 needs byte count 4 and an 11-byte unit.
        if (count < 1 || uint8_t(unit[6]) != 2 * count || unit.size() != 7 + 2 * count || first + count > 65536)
            return Exception(m_address, function, 3);
        // Every target register is checked before any is written, so a refused write changes
        // nothing.
        for (int r = first; r < first + count; ++r) {
            if (m_protected.count(r))
                return Exception(m_address, function, 3);
        }
        for (int i = 0; i < count; ++i)
            m_registers[size_t(first + i)] = uint16_t(Word(unit, 7 + 2 * i));
        // The answer echoes address, function, start and count.
        return unit.left(6);
    }
    case MB_READ_FILE_RECORD: {
        // Only one sub-request is accepted: byte count 7 and reference type 6, followed by the
        // file, record and length words.
        if (unit.size() != 10 || uint8_t(unit[2]) != 7 || uint8_t(unit[3]) != 6)
            return Exception(m_address, function, 3);
        const int length = Word(unit, 8);
        const auto found = m_records.find({Word(unit, 4), Word(unit, 6)});
        // The stored bytes must match the requested length exactly; length 2 needs a 4-byte
        // record.
        if (found == m_records.end() || found->second.size() != 2 * length)
            return Exception(m_address, function, 2);
        // The response length also covers the sub-response length byte. For length 2 the answer
        // carries 6, then 5, then reference type 6 and 4 data bytes.
        answer.append(char(2 * length + 2));
        answer.append(char(2 * length + 1));
        answer.append(char(6));
        answer.append(found->second);
        return answer;
    }
    default:
        return Exception(m_address, function, 1);
    }
}

void CModbusPeer::RunTcp(int listener)
{
    for (;;) {
        // Connections are served one at a time; a second client stays in the backlog until the
        // first is closed.
        const int ready = WaitFor(listener, m_done.Descriptor(), -1);
        if (ready < 0)
            return;
        // A failed accept just goes back to waiting.
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        ++m_connections;
        ServeConnection(connection);
        close(connection);
    }
}

void CModbusPeer::ServeConnection(int connection)
{
    for (;;) {
        if (WaitFor(connection, m_done.Descriptor(), -1) < 0)
            return;
        uint8_t header[kModbusTcpHeaderSize];
        // MSG_WAITALL blocks until the whole header has arrived; a closed connection or a short
        // read ends the connection.
        if (recv(connection, header, sizeof header, MSG_WAITALL) != kModbusTcpHeaderSize)
            return;
        // The size of the second read comes from the header's length field; an empty unit skips
        // that read.
        QByteArray unit(ModbusTcpHeaderLength(header), '\0');
        if (!unit.isEmpty() && recv(connection, unit.data(), size_t(unit.size()), MSG_WAITALL) != unit.size())
            return;
        const sAnswer answer = Serve(unit);
        // Returning lets RunTcp close the socket, which the master sees as a dropped connection.
        if (answer.close)
            return;
        // A dropped request leaves the connection open, waiting for the next request.
        if (answer.unit.isEmpty())
            continue;
        if (answer.delayMs && !Delay(answer.delayMs))
            return;
        // The header echoes the request's transaction and protocol identifiers.
        uint8_t reply[kModbusTcpHeaderSize];
        WriteModbusTcpHeader(reply, int(answer.unit.size()));
        std::memcpy(reply, header, 4);
        if (!SendAll(connection, QByteArray(reinterpret_cast<const char*>(reply), kModbusTcpHeaderSize) + answer.unit))
            return;
    }
}

void CModbusPeer::RunRtu()
{
    QByteArray pending;
    for (;;) {
        const int ready = WaitFor(m_ptyMaster, m_done.Descriptor(), -1);
        if (ready < 0)
            return;
        char buffer[512];
        const ssize_t n = read(m_ptyMaster, buffer, sizeof buffer);
        if (n <= 0) {
            // The port side is closed for a moment (the master reopens it).
            if (!Delay(5))
                return;
            continue;
        }
        // Bytes build up across reads because a request may arrive split, or several may arrive in
        // one read.
        pending.append(buffer, n);
        for (;;) {
            const int length = RtuRequestLength(pending);
            // With an unknown function the frame boundary is lost, so all buffered bytes are
            // discarded rather than searched.
            if (length < 0) {
                pending.clear();
                break;
            }
            if (length == 0 || pending.size() < length)
                break;
            // The CRC check spans length bytes, including the CRC itself; a failed check also
            // clears the buffer.
            if (!IsModbusCrcValid(reinterpret_cast<const uint8_t*>(pending.constData()), length)) {
                pending.clear();
                break;
            }
            // The unit leaves out the two CRC bytes. The consumed bytes are removed before
            // serving, so any further request in the buffer is sized next.
            const QByteArray unit = pending.left(length - 2);
            pending.remove(0, length);
            const sAnswer answer = Serve(unit);
            // A close fault also lands here as an empty unit, so on RTU it means no answer at all.
            if (answer.unit.isEmpty())
                continue;
            if (answer.delayMs && !Delay(answer.delayMs))
                return;
            QByteArray frame = answer.unit;
            // Two bytes of room at the end for AppendModbusCrc, which writes the CRC after the
            // first answer.unit.size() bytes.
            frame.resize(frame.size() + 2);
            AppendModbusCrc(reinterpret_cast<uint8_t*>(frame.data()), int(answer.unit.size()));
            if (answer.badCrc)
                frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x5A);
            // A failed or short write ends the thread.
            if (write(m_ptyMaster, frame.constData(), size_t(frame.size())) != frame.size())
                return;
        }
    }
}
} // namespace ModbusTest
