/*
 * Reads an archive as a chain of single function 20 requests driven by result events. Start
 * prepares the buffers and the header run. Each answer reaches customEvent, which copies it into
 * the data, advances the position and calls RequestNext; that either sends the next block or, at
 * the end of the runs, calls StartDataPhase or Finish. StartDataPhase takes the window from a
 * decoded copy and sets up one or two data runs. Finish returns to Idle, drops the cookie so late
 * answers are ignored, and decodes unless the read was cancelled.
 */
#include "matrix/ArchiveReader.h"

#include "matrix/ArchiveCfg.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

CArchiveReader::CArchiveReader(QObject* parent)
    : QObject(parent)
{
}

CArchiveReader::~CArchiveReader()
{
    ReleaseBuffer();
}

bool CArchiveReader::Start(CModbusMaster& master, const CArchiveCfg& archive, const CDeviceWerte* version)
{
    if (IsRunning())
        return false;
    m_reason.clear();
    if (!m_data.Prepare(archive, version, &m_reason)) {
        // The data is reset so that a failed start leaves no half-sized buffers; the phase stays
        // Idle and Finished is not sent.
        m_data = CArchiveData();
        return false;
    }
    m_master = &master;
    m_requests = 0;
    m_failed = 0;
    m_failedInRow = 0;
    m_answered = 0;
    m_phase = ePhase::Header;
    m_runs = {{0, m_data.HeaderCount()}};
    m_run = 0;
    m_offset = 0;
    m_done = 0;
    m_total = m_data.HeaderCount();
    RequestNext();
    return true;
}

void CArchiveReader::Cancel()
{
    if (IsRunning())
        Finish(eArchiveReadEnd::Cancelled);
}

void CArchiveReader::ReleaseBuffer()
{
    if (m_buffer) {
        m_buffer->Release();
        m_buffer = nullptr;
    }
}

void CArchiveReader::RequestNext()
{
    // Runs already used up, including runs of zero records, are skipped.
    while (m_run < m_runs.size() && m_offset >= m_runs[m_run].count) {
        ++m_run;
        m_offset = 0;
    }
    if (m_run >= m_runs.size()) {
        if (m_phase == ePhase::Header)
            StartDataPhase();
        else
            Finish(m_failed > 0 ? eArchiveReadEnd::Partial : eArchiveReadEnd::Complete);
        return;
    }
    const bool header = m_phase == ePhase::Header;
    const int length = header ? m_data.HeaderLength() : m_data.DataLength();
    // As many whole records as fit in one block go in a request; a record longer than a block
    // still goes alone.
    const int perRequest = std::max(1, CModbusMaster::kMaxBlockRegisters / length);
    m_inFlightFirst = m_runs[m_run].first + m_offset;
    m_inFlight = std::min(perRequest, m_runs[m_run].count - m_offset);
    const CArchiveCfg& archive = *m_data.Archive();

    // Each request has its own buffer, so an answer to an earlier request can never write into the
    // current one.
    ReleaseBuffer();
    m_buffer = CModbusMaster::sMbBuffer::Create();
    // The cookie is random and never 0, because 0 marks that no request is in flight; a result
    // with any other cookie is ignored.
    do {
        m_cookie = qintptr(QRandomGenerator::global()->generate64());
    } while (m_cookie == 0);
    ++m_requests;
    m_master->QueueReadFileRecord(header ? archive.headerFile : archive.dataFile, m_inFlightFirst, length * m_inFlight,
                                  m_buffer, this, m_cookie);
}

void CArchiveReader::customEvent(QEvent* event)
{
    if (event->type() != UM_MODBUS_RESULT || !IsRunning())
        return;
    const auto* result = static_cast<CModbusResultEvent*>(event);
    if (result->Cookie() != m_cookie)
        return;
    const bool header = m_phase == ePhase::Header;
    if (result->Status() == MB_JOB_OK) {
        const int length = header ? m_data.HeaderLength() : m_data.DataLength();
        quint8* target = header ? m_data.HeaderRecordBytes(m_inFlightFirst) : m_data.DataRecordBytes(m_inFlightFirst);
        // Each register is two bytes, so the copy covers the whole block of records in wire order.
        std::memcpy(target, m_buffer->data, size_t(2 * length * m_inFlight));
        if (!header)
            m_data.MarkDataReceived(m_inFlightFirst, m_inFlight);
        ++m_answered;
        m_failedInRow = 0;
    } else {
        ++m_failed;
        ++m_failedInRow;
    }
    // A failed block still counts as done; its records keep their 0xFF fill and fail their CRC on
    // Decode.
    m_offset += m_inFlight;
    m_done += m_inFlight;
    // Example: 45 of 120 records done gives 37 percent.
    emit Progress(m_total > 0 ? int(qint64(m_done) * 100 / m_total) : 100);
    // Only consecutive failures count here; a success resets the count, so scattered failures end
    // as Partial.
    if (m_failedInRow >= kMaxFailuresInRow) {
        Finish(eArchiveReadEnd::NoAnswer);
        return;
    }
    RequestNext();
}

void CArchiveReader::StartDataPhase()
{
    // If no header request was answered there is nothing to take a window from, so the read ends
    // as NoAnswer; an archive with no header records goes on.
    if (m_data.HeaderCount() > 0 && m_answered == 0) {
        Finish(eArchiveReadEnd::NoAnswer);
        return;
    }
    // The window of the current header decides what to read; the header records are checked
    // on a copy, the buffers stay in wire order until the read is complete.
    CArchiveData probe = m_data;
    probe.Decode();
    const std::optional<sArchiveWindow> window = probe.CurrentWindow();
    m_phase = ePhase::Data;
    m_runs.clear();
    if (window) {
        // Example of a wrapped window in a ring of 100: oldest 90 and newest 9 give runs {90, 10}
        // and {0, 10}. Without a window there are no runs, and the read finishes at once as
        // Complete or Partial, depending on the header phase's failures.
        if (window->oldest <= window->newest) {
            m_runs.append({window->oldest, window->newest - window->oldest + 1});
        } else {
            m_runs.append({window->oldest, m_data.DataCount() - window->oldest});
            m_runs.append({0, window->newest + 1});
        }
    }
    m_run = 0;
    m_offset = 0;
    m_done = 0;
    m_answered = 0;
    m_total = 0;
    for (const sRun& run : std::as_const(m_runs))
        m_total += run.count;
    emit Progress(0);
    RequestNext();
}

void CArchiveReader::Finish(eArchiveReadEnd end)
{
    m_phase = ePhase::Idle;
    m_cookie = 0;
    ReleaseBuffer();
    // A cancelled read leaves the buffers undecoded, in wire order.
    if (end != eArchiveReadEnd::Cancelled)
        m_data.Decode();
    emit Finished(end);
}
