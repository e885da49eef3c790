#include "flash/FlashWorker.h"

#include <algorithm>

namespace {
// A request is at most 249 bytes (about 70 ms at 38400 baud); a port that cannot take it in
// this time is stuck.
constexpr int kWriteTotalMs = 2000;
} // namespace

bool sFlashJob::NeedsImage() const
{
    return (steps & (FlashStepBit(FLASH_PROGRAM) | FlashStepBit(FLASH_VERIFY) | FlashStepBit(FLASH_MAKE_VALID))) != 0;
}

CFlashWorker::CFlashWorker(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<sBootDeviceInfo>();
    qRegisterMetaType<eFlashOutcome>();
}

CFlashWorker::~CFlashWorker()
{
    Stop();
}

sLineSettings CFlashWorker::LineSettings()
{
    sLineSettings settings;
    settings.baudRate = kBaudRate;
    settings.dataBits = 8;
    settings.parity = 'O';
    settings.stopBits = 1;
    return settings;
}

uint32_t CFlashWorker::ProgramBlockAt(const sFirmwareImage& image, uint32_t from, uint32_t* length)
{
    // Erased flash reads 0xFF already: such bytes need no programming.
    const uint32_t size = image.Size();
    uint32_t offset = from;
    while (offset < size && uint8_t(image.bytes[offset]) == 0xFF)
        ++offset;
    *length = std::min<uint32_t>(size - offset, BootLoader::kMaxProgramBytes);
    return offset;
}

bool CFlashWorker::Start(sFlashJob job)
{
    if (IsRunning() || (job.NeedsImage() && job.image.IsEmpty()))
        return false;
    if (m_thread.joinable())
        m_thread.join();
    // Every run starts from scratch: nothing of an earlier run counts as done.
    m_job = std::move(job);
    m_job.steps |= FlashStepBit(FLASH_CONNECT);
    m_done = 0;
    m_info = {};
    m_requestFailures = m_answerFailures = 0;
    m_failureStep = -1;
    m_programOffset = 0;
    m_verifyFromStart = true;
    m_verifyOffset = 0;
    m_verifyCrc = 0;
    m_stopEvent.Reset();
    m_stopRequested = false;
    m_ended = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CFlashWorker::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stopRequested = true;
    m_stopEvent.Set();
    m_thread.join();
}

void CFlashWorker::Run()
{
    emit StepStarted(FLASH_CONNECT);
    int step = FLASH_CONNECT;
    int previous = FLASH_CONNECT;
    eFlashOutcome outcome = eFlashOutcome::StoppedByUser;
    while (!Stopping()) {
        const int next = RunStep(step, previous);
        if (next < 0) {
            outcome = eFlashOutcome::Refused;
            break;
        }
        if (next == FLASH_FINISHED) {
            outcome = eFlashOutcome::Completed;
            break;
        }
        if (next != step)
            emit StepStarted(next);
        previous = step;
        step = next;
    }
    // The port is free for the device's own communication (or the next run) at once.
    m_port.Close();
    m_ended = true;
    emit Finished(outcome);
}

int CFlashWorker::NextStep(int from) const
{
    for (int step = from; step < FLASH_FINISHED; ++step) {
        if ((m_job.steps & FlashStepBit(step)) && !(m_done & FlashStepBit(step)))
            return step;
    }
    return FLASH_FINISHED;
}

int CFlashWorker::RunStep(int step, int previous)
{
    if (step != m_failureStep) {
        m_failureStep = step;
        m_requestFailures = m_answerFailures = 0;
    }
    switch (step) {
    case FLASH_CONNECT: return Connect();
    case FLASH_ERASE: return Erase();
    case FLASH_PROGRAM: return Program(previous);
    case FLASH_VERIFY: return Verify(previous);
    case FLASH_MAKE_VALID: return Acknowledged(step, BOOT_CMD_MAKE_VALID);
    case FLASH_START: return Acknowledged(step, BOOT_CMD_START);
    default: return FLASH_FINISHED;
    }
}

bool CFlashWorker::Send(const QByteArray& request)
{
    int error = 0;
    if (!m_port.IsOpen()) {
        // A port that cannot be opened fails every request; it is tried again each time, so
        // that an adapter plugged in late is taken.
        if (m_port.Open(m_job.portPath, &error) != CSerialPort::eOpen::Ok)
            return false;
        m_port.Configure(LineSettings());
        m_port.WatchStop(m_stopEvent.Descriptor());
    }
    // Bytes of a late or repeated answer must not pass for the answer to this request.
    m_port.PurgeInput();
    int written = 0;
    return m_port.Write(reinterpret_cast<const uint8_t*>(request.constData()), int(request.size()), kWriteTotalMs,
                        &written, &error)
        && written == request.size();
}

bool CFlashWorker::ReadAck(int timeoutMs)
{
    uint8_t byte = 0;
    int count = 0;
    int error = 0;
    return m_port.Read(&byte, 1, kReadIntervalMs, timeoutMs, &count, &error) && count == 1 && byte == BootLoader::kAck;
}

bool CFlashWorker::ReadFrame(int timeoutMs, uint8_t& command, QByteArray& data)
{
    QByteArray buffer(BootLoader::kMaxAnswerBytes, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    int count = 0;
    int error = 0;
    const auto complete = [bytes](int received) {
        return BootLoader::HoldsCompleteFrame(QByteArrayView(bytes, received));
    };
    if (!m_port.Read(bytes, int(buffer.size()), kReadIntervalMs, timeoutMs, &count, &error, complete))
        return false;
    return BootLoader::FindAnswer(QByteArrayView(bytes, count), command, data);
}

void CFlashWorker::Pause(int milliseconds)
{
    if (!Stopping())
        m_stopEvent.Wait(milliseconds);
}

int CFlashWorker::RequestFailure(int step)
{
    if (Stopping())
        return step; // the stop cut the wait short: no failure to show
    emit RequestFailed(step, ++m_requestFailures);
    Pause(kRequestPauseMs);
    return step;
}

int CFlashWorker::AnswerFailure(int step)
{
    if (Stopping())
        return step;
    ++m_answerFailures;
    if (step == FLASH_CONNECT) {
        // Waiting for a device to enter its boot loader is normal: show every third attempt.
        if (m_answerFailures % 3 == 1)
            emit AnswerFailed(step, m_answerFailures);
        Pause(kConnectPauseMs);
    } else {
        emit AnswerFailed(step, m_answerFailures);
        Pause(kRequestPauseMs);
    }
    return step;
}

int CFlashWorker::Connect()
{
    if (!Send(BootLoader::Request(BOOT_CMD_CONNECT)))
        return RequestFailure(FLASH_CONNECT);
    uint8_t command = 0;
    QByteArray data;
    sBootDeviceInfo info;
    if (!ReadFrame(kConnectAnswerMs, command, data) || !BootLoader::ParseDeviceInfo(data, info))
        return AnswerFailure(FLASH_CONNECT);
    m_info = info;
    emit DeviceInfo(info);
    m_requestFailures = m_answerFailures = 0;
    if (!info.IsVarlix()) {
        // Shown, but not our application's loader: keep connecting, at the pace of a failure.
        Pause(kConnectPauseMs);
        return FLASH_CONNECT;
    }
    // Blocks outside the device's memory would be written nowhere or over the loader.
    const sFirmwareImage& image = m_job.image;
    if (!image.IsEmpty() && (image.start < info.memoryStart || image.End() > info.MemoryEnd())) {
        emit OutsideMemory(info, image.start, image.End());
        return -1;
    }
    MarkDone(FLASH_CONNECT);
    return NextStep(FLASH_CONNECT);
}

int CFlashWorker::Erase()
{
    if (!Send(BootLoader::Request(BOOT_CMD_ERASE)))
        return RequestFailure(FLASH_ERASE);
    uint8_t command = 0;
    QByteArray data;
    if (!ReadAck(kLongAnswerMs) || !ReadFrame(kLongAnswerMs, command, data)
        || (command != BOOT_CMD_ERASE && command != BOOT_CMD_ERASE_DONE) || !data.isEmpty())
        return AnswerFailure(FLASH_ERASE);
    m_requestFailures = m_answerFailures = 0;
    emit Erased();
    MarkDone(FLASH_ERASE);
    return NextStep(FLASH_ERASE);
}

int CFlashWorker::Program(int previous)
{
    const uint32_t size = m_job.image.Size();
    if (previous != FLASH_PROGRAM)
        m_programOffset = 0;
    uint32_t length = 0;
    const uint32_t offset = ProgramBlockAt(m_job.image, m_programOffset, &length);
    if (length == 0) {
        emit Programmed(100);
        MarkDone(FLASH_PROGRAM);
        return NextStep(FLASH_PROGRAM);
    }
    if (!Send(BootLoader::ProgramRequest(m_job.image.start + offset, QByteArrayView(m_job.image.bytes).sliced(offset, length))))
        return RequestFailure(FLASH_PROGRAM);
    // Without the acknowledge the same block goes again: m_programOffset stays.
    if (!ReadAck(kLongAnswerMs))
        return AnswerFailure(FLASH_PROGRAM);
    m_requestFailures = m_answerFailures = 0;
    m_programOffset = offset + length;
    if (m_programOffset < size) {
        emit Programmed(int(uint64_t(m_programOffset) * 100 / size));
        return FLASH_PROGRAM;
    }
    emit Programmed(100);
    MarkDone(FLASH_PROGRAM);
    return NextStep(FLASH_PROGRAM);
}

int CFlashWorker::Verify(int previous)
{
    const sFirmwareImage& image = m_job.image;
    const uint32_t size = image.Size();
    if (previous != FLASH_VERIFY)
        m_verifyFromStart = true;
    // The first request resets the device's verify position; its CRC covers the erased memory
    // below the image.
    const bool first = m_verifyFromStart;
    const uint32_t offset = first ? 0 : m_verifyOffset;
    const uint32_t length = first ? 0 : std::min<uint32_t>(size - offset, BootLoader::kMaxVerifyBytes);
    const QByteArray request = first ? BootLoader::Request(BOOT_CMD_VERIFY)
                                     : BootLoader::VerifyRequest(image.start + offset, length);
    m_verifyFromStart = true; // until this block is confirmed, a failure starts again
    if (!Send(request))
        return RequestFailure(FLASH_VERIFY);
    uint8_t command = 0;
    QByteArray data;
    uint16_t deviceCrc = 0;
    if (!ReadAck(kLongAnswerMs) || !ReadFrame(kLongAnswerMs, command, data) || !BootLoader::ParseVerifyCrc(data, deviceCrc))
        return AnswerFailure(FLASH_VERIFY);
    const uint16_t startCrc = first ? BootLoader::Crc16Erased(image.start - m_info.memoryStart) : m_verifyCrc;
    const uint16_t computedCrc = BootLoader::Crc16(QByteArrayView(image.bytes).sliced(offset, length), startCrc);
    if (deviceCrc != computedCrc)
        return AnswerFailure(FLASH_VERIFY);
    // The first request succeeds on every new start; only a confirmed block ends a series of
    // failures.
    if (!first)
        m_requestFailures = m_answerFailures = 0;
    m_verifyFromStart = false;
    m_verifyOffset = offset + length;
    m_verifyCrc = computedCrc;
    if (m_verifyOffset < size) {
        emit Verified(int(uint64_t(m_verifyOffset) * 100 / size), deviceCrc, computedCrc);
        return FLASH_VERIFY;
    }
    emit Verified(100, deviceCrc, computedCrc);
    MarkDone(FLASH_VERIFY);
    return NextStep(FLASH_VERIFY);
}

int CFlashWorker::Acknowledged(int step, uint8_t command)
{
    if (!Send(BootLoader::Request(command)))
        return RequestFailure(step);
    if (!ReadAck(kLongAnswerMs))
        return AnswerFailure(step);
    m_requestFailures = m_answerFailures = 0;
    if (step == FLASH_MAKE_VALID)
        emit MadeValid();
    else
        emit ApplicationStarted();
    MarkDone(step);
    return NextStep(step);
}
