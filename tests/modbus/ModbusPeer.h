#pragma once

#include "modbus/StopEvent.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace ModbusTest {
// Misbehaviour of the peer: each a fraction (0 ... 1) of the requests, drawn from a seeded
// stream so that a run repeats.
struct sPeerFaults
{
    double drop = 0;      // no answer at all
    double badCrc = 0;    // RTU: the answer's CRC is spoiled
    double close = 0;     // TCP: the connection is closed instead of an answer
    double slow = 0;      // the answer comes after slowMs
    int slowMs = 300;
    double exception = 0; // exception 4 (device failure) instead of the answer
};

// A Modbus device played by the test, on loopback TCP or on a pseudo terminal: 65536 holding
// registers (all readable; writable except the protected ones, which refuse with exception 3)
// and file records for function 20. It serves on a thread of its own until destroyed.
class CModbusPeer
{
public:
    explicit CModbusPeer(uint8_t address = 1);
    ~CModbusPeer();
    CModbusPeer(const CModbusPeer&) = delete;
    CModbusPeer& operator=(const CModbusPeer&) = delete;

    // Serves Modbus TCP on 127.0.0.1; returns the port (0 on failure).
    int ServeTcp();
    // Serves Modbus RTU on a pseudo terminal; returns the path of its device side (empty on
    // failure).
    QString ServeRtu();

    void SetRegisters(int first, const std::vector<uint16_t>& words);
    uint16_t Register(int number) const;
    // Wire bytes of count registers from first.
    QByteArray RegisterBytes(int first, int count) const;
    void Protect(int first, int count);
    // A record's registers in wire order; reads of another length are refused (exception 2).
    void SetFileRecord(int file, int record, const QByteArray& bytes);
    void SetFaults(const sPeerFaults& faults, uint64_t seed = 1);
    // false: every request is swallowed (a pulled cable).
    void SetAnswering(bool on) { m_answering = on; }

    // Requests received, by function code.
    int Requests(int function) const;
    // TCP connections accepted so far: a master that reconnects opens a new one.
    int Connections() const { return m_connections.load(); }
    // The function 3 requests received, as (start register, count).
    std::vector<std::pair<int, int>> Reads() const;

private:
    struct sAnswer
    {
        QByteArray unit;   // empty: no answer
        bool close = false;
        bool badCrc = false;
        int delayMs = 0;
    };

    sAnswer Serve(const QByteArray& unit);
    QByteArray Execute(const QByteArray& unit);
    bool Chance(double fraction);
    // Waits; false when the peer is shutting down.
    bool Delay(int milliseconds);
    void RunTcp(int listener);
    void ServeConnection(int connection);
    void RunRtu();

    const uint8_t m_address;
    mutable std::mutex m_lock; // registers, records, faults, log
    std::vector<uint16_t> m_registers;
    std::set<int> m_protected;
    std::map<std::pair<int, int>, QByteArray> m_records;
    sPeerFaults m_faults;
    std::mt19937_64 m_random;
    std::map<int, int> m_requests;
    std::vector<std::pair<int, int>> m_reads;
    std::atomic<bool> m_answering{true};
    std::atomic<int> m_connections{0};

    CStopEvent m_done;
    std::thread m_thread;
    int m_listener = -1;
    int m_ptyMaster = -1;
    int m_ptySlave = -1;
};
} // namespace ModbusTest
