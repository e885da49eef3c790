#pragma once

#include "SimulatorRun.h"

#include "flash/FlashWorker.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace FlashTest {
// One simulated device on a pty line of its own; its boot loader takes over at the first
// connect request.
class CSimulatedLine
{
public:
    // keys: further simulator keys of the device ("fault=noanswer@0.1,linespeed=on"); seed: the
    // simulator's seed, which also chooses the requests a fault hits.
    bool Start(const QString& keys = {}, int seed = 1);
    QString Path() const { return m_link; }
    // The simulator's status line of the device.
    QString Status() const;
    ModbusTest::CSimulatorRun& Simulator() { return m_simulator; }

private:
    ModbusTest::CSimulatorRun m_simulator;
    QString m_link;
};

// Everything a run reported, in order, with the time of each step's start.
struct sFlashEvents
{
    QList<int> steps;
    QList<qint64> stepStartMs;
    qint64 finishedMs = -1;
    QList<std::pair<int, int>> requestFailures;
    QList<std::pair<int, int>> answerFailures;
    QList<int> programmed;
    QList<std::array<int, 3>> verified; // percent, device CRC, computed CRC
    std::optional<sBootDeviceInfo> info;
    bool erased = false;
    bool madeValid = false;
    bool started = false;
    bool outsideMemory = false;
    std::optional<eFlashOutcome> outcome;
};

// Collects a worker's signals.
class CFlashRecorder
{
public:
    explicit CFlashRecorder(CFlashWorker& worker);
    // Runs the event loop until the run has finished or the time is up; true when finished.
    bool WaitFinished(int timeoutMs);
    // Runs the event loop until the condition holds or the time is up.
    bool WaitFor(const std::function<bool(const sFlashEvents&)>& condition, int timeoutMs);

    sFlashEvents events;

private:
    QElapsedTimer m_clock;
};

// A small image for the simulator's memory: pseudo-random bytes with a version tag.
sFirmwareImage TaggedImage(int size, int version, uint32_t start = 0x8000);
QString SampleImagePath();
} // namespace FlashTest
