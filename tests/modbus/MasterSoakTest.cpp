/*
 * Soak-tests the Modbus master with a TCP master and an RTU master running against a
 * fault-injecting simulator for twelve seconds of random work, then checks that every queued job
 * ended and both links recovered. A seeded loop picks a device on each pass and does one of three
 * things: it queues a write or a file-record read with its own buffer and cookie, it adds or
 * removes a registration on a throwaway CMbId, or it replaces that CMbId. Past six seconds the RTU
 * master is stopped and started once. After the faults are switched off, the results collected by
 * a CResultRecorder are matched to the jobs by cookie and checked against each job's kind, and the
 * buffers are released last.
 */
#include "MasterTestSupport.h"
#include "SimulatorRun.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "modbus/ModbusFrame.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

using namespace ModbusTest;
using namespace std::chrono_literals;

namespace {
// One job of the soak run, with the creator's reference on its buffer.
struct sSoakJob
{
    // The loop casts its draws 0 to 2 straight to this enum, so the order of these kinds must
    // match those action numbers.
    enum eKind { FreeWrite, RefusedWrite, HeaderRead };
    eKind kind;
    int device;
    // Unique and increasing from 1; it is the only link between a result in the window's list and
    // the job that caused it.
    qintptr cookie;
    // Whether the result event goes to the window; it is drawn true three times in four.
    bool hasWindow;
    // Kept until after the final checks, which read data and Result from it, and released only at
    // the very end.
    CModbusMaster::sMbBuffer* buffer;
};

// Searches the ranges in their given order and returns the first value whose register, count and
// access all match one range exactly, or nullptr if none does. ValueRanges yields ascending
// starts, so the lowest matching start wins.
const CDeviceValue* FirstValue(const CDeviceWerte& version, int access, const std::vector<std::pair<int, int>>& ranges)
{
    for (const auto& [start, count] : ranges) {
        for (const CDeviceValue* value : version.Values()) {
            if (value->registerNumber == start && value->registerCount == count && value->access == access)
                return value;
        }
    }
    return nullptr;
}

// Two masters (TCP and RTU) against a simulator whose devices drop answers, spoil CRCs, close
// connections, answer late and answer with exceptions, while jobs and registrations come and
// go; one master is stopped and started again on the way. Then the faults end.
TEST(MasterSoak, RandomFaultsOnBothLinks)
{
    CModbusLog::Instance().Clear();
    const CMatrixCatalog* catalogue = InstalledCatalogue(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx")));
    ASSERT_NE(catalogue, nullptr);
    const CDeviceWerte& version = *catalogue->NewestVersion();
    // At most 40 ranges: all of them are registered with both masters, and the churn step draws
    // from the same list.
    const std::vector<std::pair<int, int>> ranges = ValueRanges(version, 40);
    const CDeviceValue* free = FirstValue(version, ACCESS_FREI, ranges);
    // Refused-write jobs target this value; the checks below require that no such write ever ends
    // with Result 0.
    const CDeviceValue* calibrated = FirstValue(version, ACCESS_EICHSCHALTER, ranges);
    ASSERT_NE(free, nullptr);
    ASSERT_NE(calibrated, nullptr);

    const QString folder = TestEnv::NewFolder(QStringLiteral("soak"));
    const QString link = folder + QStringLiteral("/evc");
    const QString mapFile = folder + QStringLiteral("/comports.map");
    // The map file points COM3 at the simulator's serial link path, so the RTU device's port name
    // "COM3" resolves to that simulator device.
    ASSERT_TRUE(TestEnv::WriteFile(mapFile, (QStringLiteral("COM3=") + link + QStringLiteral("\n")).toUtf8()));
    CSimulatorRun simulator;
    QString error;
    // Fixed seeds here and in the test's own generator fix the sequence of random draws, although
    // timing still varies from run to run.
    ASSERT_TRUE(simulator.Start(TestEnv::BinaryPath(QStringLiteral("bin/varlix-sim")),
                                {QStringLiteral("tcp=0,addr=1"), QStringLiteral("rtu=%1,addr=2,baud=38400").arg(link)}, folder,
                                {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--fault"), QStringLiteral("noanswer@3%"),
                                 QStringLiteral("--fault"), QStringLiteral("badcrc@5%"), QStringLiteral("--fault"), QStringLiteral("close@3%"),
                                 QStringLiteral("--fault"), QStringLiteral("delay=300@5%"), QStringLiteral("--fault"),
                                 QStringLiteral("exception=4@3%")},
                                &error))
        << error.toStdString();

    CTestDevice tcp(QStringLiteral("EVC soak tcp"), mapFile);
    CTestDevice rtu(QStringLiteral("EVC soak rtu"), mapFile);
    CTestDevice* devices[2] = {&tcp, &rtu};
    tcp.UseTcp(simulator.TcpPort(1));
    rtu.UseSerial(QStringLiteral("COM3"));
    sModbusSettings settings = rtu.Master().Settings();
    // Address 2 matches the simulator's RTU device, which is started with addr=2.
    settings.address = 2;
    rtu.Master().SetSettings(settings);
    CMbId handles[2];
    for (int d = 0; d < 2; ++d) {
        // Block ends and registrations are all set before Start, so the first poll already sees
        // every range.
        devices[d]->UseBlockEnds(version);
        for (const auto& [start, count] : ranges)
            ASSERT_TRUE(handles[d].Add(*devices[d], start, count));
        ASSERT_TRUE(devices[d]->Master().Start());
    }

    CResultRecorder window;
    std::vector<sSoakJob> jobs;
    auto churn = std::make_unique<CMbId>();
    std::mt19937 random(11);
    qintptr cookie = 0;
    bool sawError[2] = {false, false};
    bool restarted = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 12000) {
        const int d = int(random() % 2);
        CModbusMaster& master = devices[d]->Master();
        // The flag stays set once a master has shown its error state, and the end of the test
        // requires it for both links to prove the faults reached them.
        sawError[d] = sawError[d] || master.ErrorState();
        // Counts only this device's unfinished jobs, so each master has at most four pending jobs
        // from the loop at any time.
        const auto outstanding = std::count_if(jobs.begin(), jobs.end(), [d](const sSoakJob& j) { return j.device == d && !j.buffer->IsDone(); });
        // Actions 0 to 2 queue a job (60%), 3 changes a churn registration (20%), and 4 replaces
        // the churn handle one time in eight (2.5% overall).
        const int action = int(random() % 5);
        if (action < 3 && outstanding < 4) {
            // The cookie is pre-incremented, so the first job has cookie 1; the buffer starts
            // empty and is set to send a result event.
            sSoakJob job{sSoakJob::eKind(action), d, ++cookie, random() % 4 != 0, NewBuffer(QByteArray(), true)};
            QObject* receiver = job.hasWindow ? &window : nullptr;
            uint8_t current[CModbusMaster::kBufferBytes] = {};
            switch (job.kind) {
            case sSoakJob::FreeWrite:
                // Read's return value is ignored: the write sends back whatever the handle holds
                // for the value, which is all zeros if nothing has been read yet.
                handles[d].Read(*devices[d], free->registerNumber, free->registerCount, current);
                // Each register takes 2 bytes, so a 2-register value copies 4 bytes.
                std::memcpy(job.buffer->data, current, size_t(2 * free->registerCount));
                master.QueueWriteRegisters(free->registerNumber, free->registerCount, job.buffer, receiver, job.cookie);
                break;
            case sSoakJob::RefusedWrite:
                master.QueueWriteRegisters(calibrated->registerNumber, calibrated->registerCount, job.buffer, receiver, job.cookie);
                break;
            case sSoakJob::HeaderRead:
                // Reads 4 registers, which is 8 bytes, of a random record from 0 to 3; the final
                // checks expect bytes 6 and 7 of a successful read to carry a CRC.
                master.QueueReadFileRecord(7, int(random() % 4), 4, job.buffer, receiver, job.cookie);
                break;
            }
            jobs.push_back(job);
        } else if (action == 3) {
            // A random range may be added twice or removed when the handle does not hold it, so
            // both duplicate and absent registrations get exercised.
            const auto& range = ranges[random() % ranges.size()];
            if (random() % 2)
                churn->Add(*devices[d], range.first, range.second);
            else
                churn->Remove(*devices[d], range.first);
            // 200 bytes hold 100 registers, the largest count Add accepts in the CMbId tests.
            uint8_t bytes[200];
            churn->Read(*devices[d], range.first, range.second, bytes);
        } else if (action == 4 && random() % 8 == 0) {
            // Dropping the old handle lets its destructor remove its registrations while both
            // masters are running.
            churn = std::make_unique<CMbId>();
        }
        // Done once, while RTU jobs may still be pending, so that queued work has to survive a
        // stop and start.
        if (!restarted && timer.elapsed() > 6000) {
            rtu.Master().Stop();
            ASSERT_TRUE(rtu.Master().Start());
            restarted = true;
        }
        RunEvents(10ms);
    }

    // The simulator's reply must begin with "ok" before recovery is awaited.
    ASSERT_EQ(simulator.Command(QStringLiteral("nofault all")).left(2), QStringLiteral("ok"));
    const bool allDone = WaitUntil(
        [&] { return std::all_of(jobs.begin(), jobs.end(), [](const sSoakJob& j) { return j.buffer->IsDone(); }); }, 30s);
    EXPECT_TRUE(allDone);
    // The faults are over: both masters confirm their connection again, and the data are current.
    EXPECT_TRUE(WaitUntil([&] { return !tcp.Master().ErrorState() && !rtu.Master().ErrorState(); }, 20s))
        << LoggedTexts(tcp.Name()).join(u'|').toStdString() << " / " << LoggedTexts(rtu.Name()).join(u'|').toStdString();
    uint8_t bytes[200];
    for (int d = 0; d < 2; ++d) {
        // d in the message identifies which link failed the check.
        EXPECT_TRUE(sawError[d]) << d;
        EXPECT_TRUE(handles[d].AllValid()) << d;
        EXPECT_TRUE(handles[d].Read(*devices[d], ranges.front().first, ranges.front().second, bytes)) << d;
    }
    // Gives result events posted around the time the buffers finished a chance to reach the window
    // before results are counted.
    RunEvents(300ms);

    // Every job ended exactly once, with a status its kind allows.
    int succeeded = 0;
    for (const sSoakJob& job : jobs) {
        ASSERT_TRUE(job.buffer->IsDone()) << job.cookie;
        // Looks for the first result with this cookie; when none exists, status becomes -1 and
        // fails any status check.
        const auto result = std::find_if(window.results.begin(), window.results.end(), [&](const auto& r) { return r.second == job.cookie; });
        // Windowed jobs must have exactly one result and other jobs none, so no result is lost or
        // duplicated.
        EXPECT_EQ(window.CountOf(job.cookie), job.hasWindow ? 1 : 0) << job.cookie;
        const int status = result == window.results.end() ? -1 : result->first;
        switch (job.kind) {
        case sSoakJob::FreeWrite:
        case sSoakJob::HeaderRead:
            if (job.hasWindow) {
                EXPECT_TRUE(status == MB_JOB_OK || status == MB_JOB_FAILED) << status;
            }
            break;
        case sSoakJob::RefusedWrite:
            if (job.hasWindow) {
                EXPECT_TRUE(status == MB_JOB_REJECTED || status == MB_JOB_FAILED) << status;
            }
            // Holds with or without a window: a refused write never reports success in its buffer.
            EXPECT_EQ(job.buffer->Result(), 1);
            break;
        }
        if (job.hasWindow) {
            // The buffer's Result is 0 exactly when the window saw MB_JOB_OK, and 1 otherwise.
            EXPECT_EQ(job.buffer->Result(), status == MB_JOB_OK ? 0 : 1);
        }
        if (job.kind == sSoakJob::HeaderRead && job.buffer->Result() == 0) {
            // Bytes 6 and 7, read high byte first, must equal ModbusCrc16 over bytes 0 to 5 of the
            // record.
            EXPECT_EQ((job.buffer->data[6] << 8) | job.buffer->data[7], ModbusCrc16(job.buffer->data, 6));
        }
        succeeded += job.buffer->Result() == 0;
    }
    // Together with the per-job counts, this rules out results with cookies that belong to no job.
    EXPECT_EQ(window.results.size(), size_t(std::count_if(jobs.begin(), jobs.end(), [](const sSoakJob& j) { return j.hasWindow; })));
    RecordProperty("jobs", int(jobs.size()));
    RecordProperty("succeeded", succeeded);
    EXPECT_GT(succeeded, 0);
    // Drops the creator's reference on each buffer; this must come after every check that reads
    // the buffers.
    for (const sSoakJob& job : jobs)
        job.buffer->Release();
    // Removes the churn registrations before both masters are stopped.
    churn.reset();
    for (CTestDevice* device : devices)
        device->Master().Stop();
}
} // namespace
