#pragma once

#include "SimRandom.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The faults a simulated device can show. Each one is switched on for every request or for a
// fraction of them; the choice is drawn from a seeded stream of its own, so a run repeats.
enum class eSimFault : int {
    NoAnswer,         // the request is swallowed
    Delay,            // the answer comes after <arg> ms (default 2500)
    BadCrc,           // RTU: the answer's CRC is wrong
    ShortFrame,       // the answer is cut to address and function code
    OtherAddress,     // the answer carries another address
    OtherFunction,    // the answer carries another function code
    WrongByteCount,   // the answer's byte count (write: echoed quantity) is wrong
    Exception,        // an exception answer with code <arg> instead of the real answer
    CloseConnection,  // TCP: the connection is closed after the request, without answer
    RefuseConnection, // TCP: connections are refused
    OtherType,        // register 16 reads type code <arg> (default 1003)
    OtherVersion,     // register 200 reads matrix version <arg> (default 7)
    ArchiveCrc,       // archive data records are stored with a wrong CRC
    LogFull,          // the parameter archive is full: calibration-protected writes are refused
    Count
};

// What the faults do to one request, drawn once when it arrives.
struct sSimFaultPlan
{
    bool noAnswer = false;
    bool closeConnection = false;
    bool badCrc = false;
    bool shortFrame = false;
    bool otherAddress = false;
    bool otherFunction = false;
    bool wrongByteCount = false;
    bool logFull = false;
    int delayMs = 0;
    int exception = 0;    // 0: none
    int typeCode = -1;    // -1: the device's own
    int version = -1;     // -1: the device's own
};

// The fault switchboard of one device.
class CSimFaults
{
public:
    static constexpr int kFaultCount = int(eSimFault::Count);

    explicit CSimFaults(uint64_t seed = 1);

    // Parses "NAME[=ARG][@FRACTION]" (FRACTION as 0.25 or 25%) and switches the fault on.
    // Returns false with a message for an unknown name or a bad argument.
    bool SwitchOn(const QString& spec, QString* error);
    void SwitchOn(eSimFault fault, int argument, double fraction);
    void SwitchOff(eSimFault fault);
    void SwitchAllOff();

    bool IsOn(eSimFault fault) const { return m_faults[size_t(fault)].on; }
    int Argument(eSimFault fault) const { return m_faults[size_t(fault)].argument; }
    double Fraction(eSimFault fault) const { return m_faults[size_t(fault)].fraction; }

    // The plan for the next request (draws from each switched-on fault's stream).
    sSimFaultPlan DrawRequest();
    // Whether the next TCP connection is refused (only meaningful for a fraction below 1:
    // with every connection refused the port stops listening).
    bool DrawRefuse();
    // Whether a stored archive record gets a wrong CRC; depends only on the seed, the archive
    // and the record, not on the order of reads.
    bool IsArchiveRecordCorrupt(int archive, int record) const;

    // "badcrc@0.5 delay=2500 ..." or "none".
    QString Describe() const;

    static QString Name(eSimFault fault);
    static int FaultFromName(const QString& name);
    static int DefaultArgument(eSimFault fault);

    // Applies the plan's answer faults to a unit frame (address, function code, data).
    static void MutateAnswer(QByteArray& unitFrame, const sSimFaultPlan& plan);

private:
    struct sFault
    {
        bool on = false;
        int argument = 0;
        double fraction = 1.0;
        CSimRandom stream;
    };
    bool Draw(eSimFault fault);

    uint64_t m_seed;
    std::array<sFault, kFaultCount> m_faults;
};
