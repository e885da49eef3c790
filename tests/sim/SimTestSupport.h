#pragma once

#include "SimConfig.h"
#include "SimDevice.h"
#include "Simulator.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

class CMatrixCatalog;

namespace SimTest {

// The installed matrix data of the build (share/kalmeda/dmx) and its archive description.
QString MatrixFolder();
QString ArchivePath();
// The catalogue of the installed data, loaded once per test binary.
const CMatrixCatalog& Catalogue();

// The device clock every test device starts with: 2024-05-10 12:00:00.
constexpr int64_t kStartTime = 1715342400;

// A device of the installed matrix from a "--device" text ("tcp=0,addr=1,...").
std::unique_ptr<CSimDevice> MakeDevice(const QString& spec, uint64_t seed = 1);

// Unit frames of requests (address, function code, data) and their answers.
QByteArray ReadRequest(uint8_t address, int registerNumber, int count);
QByteArray WriteRequest(uint8_t address, int registerNumber, const QList<uint16_t>& words);
QByteArray FileRecordRequest(uint8_t address, int file, int record, int length);
// Register words of a function 3 answer (empty when it is none).
QList<uint16_t> Words(const QByteArray& answer);
// The exception code of an answer, 0 when it is no exception answer.
int ExceptionCode(const QByteArray& answer);
// A float value in two registers, high word first, and back.
QList<uint16_t> FloatWords(float value);
float WordsFloat(const QList<uint16_t>& words, int index = 0);

// A running simulator on its own thread; everything that touches it goes through Invoke.
class CRunningSimulator
{
public:
    explicit CRunningSimulator(const QStringList& deviceSpecs, const QString& extraFault = QString(), uint64_t seed = 1);
    ~CRunningSimulator();

    bool IsRunning() const { return m_started; }
    const QString& Error() const { return m_error; }
    CSimulator& Simulator() { return *m_simulator; }
    // Runs task on the simulator's thread and waits for it.
    void Invoke(const std::function<void()>& task) { m_simulator->Loop().Invoke(task); }
    // A control command, run on the simulator's thread.
    QString Command(const QString& line);
    int TcpPort(int device);
    QString SlavePath(int device);

private:
    std::unique_ptr<CSimulator> m_simulator;
    std::thread m_thread;
    bool m_started = false;
    QString m_error;
};

// A Modbus TCP master connection on loopback.
class CTcpClient
{
public:
    ~CTcpClient();
    // Connects; false with errno kept in ConnectError (ECONNREFUSED for a refused connection).
    bool Connect(int port);
    int ConnectError() const { return m_connectError; }
    // Sends a unit frame with the TCP header (transaction 0x1234) and waits for an answer.
    enum class eResult { Answer, Timeout, Closed };
    eResult Exchange(const QByteArray& unitFrame, QByteArray& answer, std::chrono::milliseconds timeout,
                     QByteArray* header = nullptr);
    void Close();

private:
    int m_fd = -1;
    int m_connectError = 0;
};

// A Modbus RTU master on the slave side of a simulator's pseudo-terminal.
class CPtyClient
{
public:
    ~CPtyClient();
    bool Open(const QString& path);
    void Send(const QByteArray& bytes);
    // Sends a unit frame with its CRC.
    void SendFrame(const QByteArray& unitFrame);
    // Reads until nothing more arrives for `quiet` after the first byte, or until timeout.
    QByteArray Receive(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet = std::chrono::milliseconds(30));
    // Reads until `count` bytes have arrived or timeout.
    QByteArray ReceiveCount(int count, std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};

// RTU frame helpers: the unit frame with CRC appended, and the check of a received frame.
QByteArray WithCrc(const QByteArray& unitFrame);
bool HasValidCrc(const QByteArray& frame);

// Path of the simulator executable and of mbpoll ("" when mbpoll is not installed).
QString SimulatorBinary();
QString MbpollBinary();

} // namespace SimTest
