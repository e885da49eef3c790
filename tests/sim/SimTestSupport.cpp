/*
 * Helpers for simulator tests: they build Modbus request frames, decode answers, find the
 * installed matrix data and load its catalogue once, and run a whole simulator on a background
 * thread. CRunningSimulator starts the simulator in its constructor and runs its event loop on a
 * std::thread. Command, TcpPort and SlavePath hand their work to that thread through Invoke, and
 * the destructor stops the loop and joins it. CTcpClient wraps each unit frame in a TCP header and
 * rebuilds the answer from its length field. CPtyClient writes raw bytes to a pseudo-terminal and
 * reads until silence, a timeout or a byte count.
 */
#include "SimTestSupport.h"

#include "SimControl.h"
#include "SimRtuPty.h"
#include "SimTcpServer.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusFrame.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SimTest {

namespace {
using Clock = std::chrono::steady_clock;

// Time left until the deadline, clamped at 0. A passed deadline then gives poll a zero timeout, so
// poll returns at once; a negative value would make poll wait forever.
int RemainingMs(Clock::time_point deadline)
{
    return int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}
} // namespace

QString MatrixFolder()
{
    return TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx"));
}

QString ArchivePath()
{
    // Uses the archive description of the highest catalogue version, so calling this also loads
    // the catalogue.
    return MatrixFolder() + u'/' + CMatrixCatalog::VersionFileName(Catalogue().HighestVersion(), "Arch.xml");
}

const CMatrixCatalog& Catalogue()
{
    // A function-local static is built on the first call only, with thread-safe initialisation,
    // and lives until the program exits.
    static const std::unique_ptr<CMatrixCatalog> catalogue = [] {
        auto loaded = std::make_unique<CMatrixCatalog>();
        // The temporary cache folder is removed when the lambda returns, so the cache is used only
        // while LoadAll runs.
        QTemporaryDir cache;
        loaded->LoadAll(MatrixFolder(), cache.path());
        return loaded;
    }();
    return *catalogue;
}

std::unique_ptr<CSimDevice> MakeDevice(const QString& spec, uint64_t seed)
{
    sSimDeviceConfig config;
    QString error;
    // The parse error text is dropped: a bad spec only shows as nullptr, which callers must check.
    if (!SimConfig::ParseDevice(spec, config, &error))
        return nullptr;
    // Every test device is device number 1 and starts at kStartTime, so register values depend
    // only on the spec and the seed.
    return std::make_unique<CSimDevice>(1, config, Catalogue(), ArchivePath(), seed, kStartTime);
}

QByteArray ReadRequest(uint8_t address, int registerNumber, int count)
{
    uint8_t frame[kModbusRequestSize];
    // The builder returns the number of bytes it used, and only that prefix of the fixed buffer is
    // copied.
    const int length = BuildReadRegistersRequest(frame, address, registerNumber, count);
    return QByteArray(reinterpret_cast<const char*>(frame), length);
}

QByteArray WriteRequest(uint8_t address, int registerNumber, const QList<uint16_t>& words)
{
    QByteArray data;
    // Register words go high byte first, as Modbus sends them.
    for (uint16_t word : words) {
        data.append(char(word >> 8));
        data.append(char(word & 0xFF));
    }
    uint8_t frame[kModbusRequestSize];
    const int length = BuildWriteRegistersRequest(frame, address, registerNumber, int(words.size()),
                                                  reinterpret_cast<const uint8_t*>(data.constData()));
    return QByteArray(reinterpret_cast<const char*>(frame), length);
}

QByteArray FileRecordRequest(uint8_t address, int file, int record, int length)
{
    uint8_t frame[kModbusRequestSize];
    const int size = BuildReadFileRecordRequest(frame, address, file, record, length);
    return QByteArray(reinterpret_cast<const char*>(frame), size);
}

QList<uint16_t> Words(const QByteArray& answer)
{
    QList<uint16_t> words;
    // Only function 3 answers count: address, 0x03, byte count, data. Exception answers (0x83) and
    // anything shorter than 3 bytes give an empty list.
    if (answer.size() < 3 || uint8_t(answer[1]) != 0x03)
        return words;
    // Data starts at offset 3 and is read in pairs. The byte count field is not checked, and a
    // trailing odd byte is ignored. For example 01 03 02 03 EC gives {0x03EC} = {1004}.
    for (int i = 3; i + 1 < answer.size(); i += 2)
        words.append(uint16_t((uint8_t(answer[i]) << 8) | uint8_t(answer[i + 1])));
    return words;
}

int ExceptionCode(const QByteArray& answer)
{
    // An exception answer is exactly 3 bytes: address, function with bit 0x80 set, and code. For
    // example 01 83 04 gives 4; any other answer gives 0.
    return answer.size() == 3 && (uint8_t(answer[1]) & 0x80) ? uint8_t(answer[2]) : 0;
}

QList<uint16_t> FloatWords(float value)
{
    uint32_t bits = 0;
    // memcpy copies the IEEE bit pattern without breaking aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    // High word first, for example 1.0f = 0x3F800000 gives {0x3F80, 0x0000}.
    return {uint16_t(bits >> 16), uint16_t(bits & 0xFFFF)};
}

float WordsFloat(const QList<uint16_t>& words, int index)
{
    // QList::value returns 0 for a missing index, so a list that is too short gives a partial bit
    // pattern instead of reading out of range.
    const uint32_t bits = (uint32_t(words.value(index)) << 16) | words.value(index + 1);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray WithCrc(const QByteArray& unitFrame)
{
    QByteArray frame = unitFrame;
    // The frame grows by two bytes for the CRC, and AppendModbusCrc gets only the length of the
    // unit part.
    frame.resize(unitFrame.size() + 2);
    AppendModbusCrc(reinterpret_cast<uint8_t*>(frame.data()), int(unitFrame.size()));
    return frame;
}

bool HasValidCrc(const QByteArray& frame)
{
    // At least 4 bytes are needed: address, function and two CRC bytes.
    return frame.size() >= 4 && IsModbusCrcValid(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
}

QString SimulatorBinary()
{
    return QStringLiteral(VARLIX_SIM_BINARY);
}

QString MbpollBinary()
{
    const QString path = QStringLiteral("/usr/bin/mbpoll");
    // Empty when mbpoll is not executable at that path, so tests that need it can skip.
    return QFileInfo(path).isExecutable() ? path : QString();
}

// --- CRunningSimulator ------------------------------------------------------------------------

CRunningSimulator::CRunningSimulator(const QStringList& deviceSpecs, const QString& extraFault, uint64_t seed)
{
    sSimOptions options;
    options.matrixFolder = MatrixFolder();
    options.seed = seed;
    options.startTime = QStringLiteral("2024-05-10 12:00:00");
    if (!extraFault.isEmpty())
        options.faults << extraFault;
    for (const QString& spec : deviceSpecs) {
        sSimDeviceConfig config;
        // The first spec that fails to parse stores its error in m_error and returns before any
        // simulator exists, so IsRunning stays false.
        if (!SimConfig::ParseDevice(spec, config, &m_error))
            return;
        options.devices.append(config);
    }
    m_simulator = std::make_unique<CSimulator>(options);
    // If Start fails, m_started stays false, no thread is started and the destructor does not
    // join.
    if (!m_simulator->Start(&m_error))
        return;
    m_started = true;
    // From here on the loop owns the simulator state on m_thread, so other threads reach it only
    // through Invoke.
    m_thread = std::thread([this] { m_simulator->Loop().Run(); });
}

CRunningSimulator::~CRunningSimulator()
{
    // Joining a thread that never started would throw, so the stop and join happen only after a
    // successful start.
    if (m_started) {
        // Stop must come before join, because otherwise Run never returns and join blocks forever.
        m_simulator->Loop().Stop();
        m_thread.join();
    }
}

QString CRunningSimulator::Command(const QString& line)
{
    QString answer;
    // The lambda captures answer by reference; this holds because Invoke waits for the task to
    // finish.
    Invoke([&] { answer = m_simulator->Control().Execute(line); });
    return answer;
}

int CRunningSimulator::TcpPort(int device)
{
    int port = 0;
    Invoke([&] {
        // Device numbers are 1-based here. The result is 0 when the device has no TCP port.
        if (const CSimTcpPort* tcp = m_simulator->TcpPortOf(m_simulator->Device(device - 1)))
            port = tcp->Port();
    });
    return port;
}

QString CRunningSimulator::SlavePath(int device)
{
    QString path;
    Invoke([&] {
        // Empty when the device is not on an RTU line.
        if (const CSimRtuLine* line = m_simulator->LineOf(m_simulator->Device(device - 1)))
            path = line->SlavePath();
    });
    return path;
}

// --- CTcpClient -----------------------------------------------------------------------------

CTcpClient::~CTcpClient()
{
    Close();
}

bool CTcpClient::Connect(int port)
{
    // Any earlier socket is closed first, so the same client can reconnect.
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved before Close, because close could change it.
        m_connectError = errno;
        Close();
        return false;
    }
    const int one = 1;
    // TCP_NODELAY sends each small frame at once instead of holding it back under Nagle's
    // algorithm.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void CTcpClient::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    // -1 marks the client as closed, so calling Close twice does no harm.
    m_fd = -1;
}

CTcpClient::eResult CTcpClient::Exchange(const QByteArray& unitFrame, QByteArray& answer, std::chrono::milliseconds timeout,
                                         QByteArray* header)
{
    answer.clear();
    // The MBAP header is transaction 0x1234 and protocol 0, then a big-endian length of the unit
    // frame. For example a 6-byte read request gives 12 34 00 00 00 06.
    QByteArray frame = QByteArray::fromHex("12340000");
    frame.append(char(unitFrame.size() >> 8));
    frame.append(char(unitFrame.size() & 0xFF));
    frame.append(unitFrame);
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE. A failed or short send
    // counts as Closed.
    if (send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
        return eResult::Closed;
    const auto deadline = Clock::now() + timeout;
    QByteArray received;
    for (;;) {
        // Once 6 header bytes are in, bytes 4 and 5 give the unit length. For example 00 17 means
        // 23 more bytes are needed before the answer is complete.
        if (received.size() >= 6) {
            const int length = (uint8_t(received[4]) << 8) | uint8_t(received[5]);
            if (received.size() >= 6 + length) {
                if (header)
                    *header = received.left(6);
                // Bytes after the first complete frame are dropped.
                answer = received.mid(6, length);
                return eResult::Answer;
            }
        }
        pollfd descriptor{m_fd, POLLIN, 0};
        // One deadline covers all reads. A poll timeout or a poll error both return Timeout.
        if (poll(&descriptor, 1, RemainingMs(deadline)) <= 0)
            return eResult::Timeout;
        char buffer[512];
        const ssize_t count = recv(m_fd, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer closes the connection and a negative value on error; both
        // count as Closed.
        if (count <= 0)
            return eResult::Closed;
        received.append(buffer, qsizetype(count));
    }
}

// --- CPtyClient -----------------------------------------------------------------------------

CPtyClient::~CPtyClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CPtyClient::Open(const QString& path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
    m_fd = open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    termios settings{};
    tcgetattr(m_fd, &settings);
    // Raw mode turns off echo, line editing and byte translation, so binary frames pass unchanged.
    cfmakeraw(&settings);
    tcsetattr(m_fd, TCSANOW, &settings);
    // Bytes queued before the test starts are discarded in both directions.
    tcflush(m_fd, TCIOFLUSH);
    return true;
}

void CPtyClient::Send(const QByteArray& bytes)
{
    qsizetype done = 0;
    // Partial writes are continued until all bytes are sent. Any error or zero-byte write stops
    // silently.
    while (done < bytes.size()) {
        const ssize_t written = write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return;
        done += written;
    }
}

void CPtyClient::SendFrame(const QByteArray& unitFrame)
{
    Send(WithCrc(unitFrame));
}

QByteArray CPtyClient::Receive(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet)
{
    QByteArray received;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Before the first byte, the wait runs to the deadline. After it, each wait is at most
        // `quiet`, so a pause of that length ends the read. With the default 30 ms, bytes less
        // than 30 ms apart are collected into one result.
        const int wait = received.isEmpty() ? RemainingMs(deadline) : std::min<int>(RemainingMs(deadline), int(quiet.count()));
        pollfd descriptor{m_fd, POLLIN, 0};
        // A timeout and a poll error both return what has arrived so far, which may be nothing.
        if (poll(&descriptor, 1, wait) <= 0)
            return received;
        char buffer[512];
        const ssize_t count = read(m_fd, buffer, sizeof buffer);
        if (count <= 0)
            return received;
        received.append(buffer, qsizetype(count));
    }
}

QByteArray CPtyClient::ReceiveCount(int count, std::chrono::milliseconds timeout)
{
    QByteArray received;
    const auto deadline = Clock::now() + timeout;
    while (received.size() < count) {
        pollfd descriptor{m_fd, POLLIN, 0};
        // On timeout the result can be shorter than count.
        if (poll(&descriptor, 1, RemainingMs(deadline)) <= 0)
            break;
        char buffer[512];
        // Each read is capped at the bytes still missing, so no byte past count is consumed and
        // later reads still see it.
        const ssize_t length = read(m_fd, buffer, size_t(std::min<qsizetype>(qsizetype(sizeof buffer), count - received.size())));
        if (length <= 0)
            break;
        received.append(buffer, qsizetype(length));
    }
    return received;
}

} // namespace SimTest
