/*
 * Holds one archive's raw header and data records as read from the device and turns them into a
 * walk of the data ring. Prepare must run first: it resets the object, works out record lengths
 * for the device's matrix version and sizes 0xFF-filled buffers. The reader then writes wire bytes
 * through HeaderRecordBytes and DataRecordBytes and marks ring slots with MarkDataReceived. Decode
 * checks each record's CRC and converts the fields once. CurrentWindow then takes the ring indices
 * from the newest valid header, and RingWalk lists the slots newest first.
 */
#include "matrix/ArchiveData.h"

#include "matrix/ArchiveCfg.h"
#include "matrix/ValueBytes.h"
#include "modbus/ModbusFrame.h"

#include <algorithm>
#include <cstring>

namespace {
// The most registers one function 20 job of the master carries.
constexpr int kMaxRequestRegisters = 100;
} // namespace

bool IsNewerOrderNumber(int a, int b)
{
    // Order numbers wrap around. A difference between 0 and kArchiveOrderHalfRange means a is
    // newer, and a difference at or below minus that range means a has wrapped past the top, so a
    // small a after a large b counts as newer. Equal numbers are never newer.
    const int difference = a - b;
    return (difference > 0 && difference < kArchiveOrderHalfRange) || difference <= -kArchiveOrderHalfRange;
}

int ChooseNewestHeader(const std::vector<std::optional<int>>& orderNumbers)
{
    int best = -1;
    for (size_t i = 0; i < orderNumbers.size(); ++i) {
        // Headers that failed their CRC or carry the empty mark are skipped. Among equal numbers
        // the first index stays.
        if (!orderNumbers[i] || *orderNumbers[i] == kArchiveEmptyOrder)
            continue;
        if (best < 0 || IsNewerOrderNumber(*orderNumbers[i], *orderNumbers[size_t(best)]))
            best = int(i);
    }
    return best;
}

bool IsArchiveRecordCrcValid(const quint8* wire, int byteCount)
{
    if (byteCount < 2)
        return false;
    // The last two bytes hold the CRC, high byte first. For a 20-byte record the CRC runs over
    // bytes 0 to 17 and is compared with bytes 18 and 19.
    const quint16 stored = quint16((wire[byteCount - 2] << 8) | wire[byteCount - 1]);
    return ModbusCrc16(wire, byteCount - 2) == stored;
}

bool CArchiveData::Prepare(const CArchiveCfg& archive, const CDeviceWerte* version, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    *this = CArchiveData();
    m_archive = &archive;
    m_version = version;
    if (!archive.headerRecord || !archive.dataRecord)
        return refuse(QStringLiteral("archive %1: record %2 or %3 is not described")
                          .arg(archive.name, archive.headerRecordName, archive.dataRecordName));
    m_headerLength = archive.headerRecord->Length(version);
    m_dataLength = archive.dataRecord->Length(version);
    if (m_headerLength < 0 || m_dataLength < 0)
        return refuse(QStringLiteral("archive %1: a matrix field is missing from the device's matrix version").arg(archive.name));
    // A record must fit into one request, and a record without registers has no CRC.
    for (const int length : {m_headerLength, m_dataLength}) {
        if (length < 1 || length > kMaxRequestRegisters)
            return refuse(QStringLiteral("archive %1: a record of %2 registers cannot be read").arg(archive.name).arg(length));
    }
    m_headerCount = archive.headerCount;
    m_dataCount = archive.dataCount;
    m_header = QByteArray(qsizetype(2) * m_headerLength * m_headerCount, char(0xFF));
    m_data = QByteArray(qsizetype(2) * m_dataLength * m_dataCount, char(0xFF));
    m_headerValid = QList<bool>(m_headerCount, false);
    m_dataValid = QList<bool>(m_dataCount, false);
    m_dataReceived = QList<bool>(m_dataCount, false);
    return true;
}

quint8* CArchiveData::HeaderRecordBytes(int index)
{
    return reinterpret_cast<quint8*>(m_header.data()) + qsizetype(2) * m_headerLength * index;
}

quint8* CArchiveData::DataRecordBytes(int index)
{
    return reinterpret_cast<quint8*>(m_data.data()) + qsizetype(2) * m_dataLength * index;
}

const quint8* CArchiveData::HeaderRecordBytes(int index) const
{
    return reinterpret_cast<const quint8*>(m_header.constData()) + qsizetype(2) * m_headerLength * index;
}

const quint8* CArchiveData::DataRecordBytes(int index) const
{
    return reinterpret_cast<const quint8*>(m_data.constData()) + qsizetype(2) * m_dataLength * index;
}

void CArchiveData::MarkDataReceived(int first, int count)
{
    // Clamped to 0..m_dataCount-1, so a negative first or a range past the ring marks only the
    // slots that exist.
    for (int index = std::max(0, first); index < first + count && index < m_dataCount; ++index)
        m_dataReceived[index] = true;
}

void CArchiveData::Decode()
{
    // Guarded because the swap happens in place, and a second pass would turn the bytes back.
    if (m_decoded || !m_archive)
        return;
    DecodeRecords(*m_archive->headerRecord, m_headerLength, m_headerCount, m_header, m_headerValid);
    DecodeRecords(*m_archive->dataRecord, m_dataLength, m_dataCount, m_data, m_dataValid);
    m_decoded = true;
}

void CArchiveData::DecodeRecords(const CRecordCfg& record, int length, int count, QByteArray& bytes,
                                 QList<bool>& valid) const
{
    // The CRC covers the bytes as the device sent them, so it is checked before the conversion.
    for (int index = 0; index < count; ++index) {
        auto* recordBytes = reinterpret_cast<quint8*>(bytes.data()) + qsizetype(2) * length * index;
        valid[index] = IsArchiveRecordCrcValid(recordBytes, 2 * length);
        int offset = 0;
        for (const auto& field : record.fields) {
            const int fieldBytes = 2 * field->RegisterCount(m_version);
            const CDeviceValue* definition = field->Definition(m_version);
            // A matrix field converts by the type of its version definition, a fix field by its
            // own type. The result overwrites the wire bytes at the same offset.
            SwapWireOrder(definition ? definition->type : field->type, recordBytes + offset, fieldBytes, recordBytes + offset);
            offset += fieldBytes;
        }
    }
}

int CArchiveData::HeaderField(int header, const char* name) const
{
    const CRecordCfg& record = *m_archive->headerRecord;
    const QByteArray bytes = FieldBytes(record, HeaderRecordBytes(header), record.FieldIndex(QString::fromLatin1(name)));
    // Reads the converted bytes in host order, so Decode must have run. A 2-byte field is read
    // unsigned and a 4-byte field signed; a missing field or any other size gives -1.
    if (bytes.size() == 2) {
        quint16 value = 0;
        std::memcpy(&value, bytes.constData(), 2);
        return value;
    }
    if (bytes.size() == 4) {
        qint32 value = 0;
        std::memcpy(&value, bytes.constData(), 4);
        return value;
    }
    return -1;
}

std::optional<sArchiveWindow> CArchiveData::CurrentWindow() const
{
    // Header fields mean something only after Decode has converted them.
    if (!m_decoded)
        return std::nullopt;
    std::vector<std::optional<int>> orders(static_cast<size_t>(m_headerCount));
    for (int i = 0; i < m_headerCount; ++i) {
        if (m_headerValid[i])
            orders[size_t(i)] = HeaderField(i, "OrderNumber");
    }
    const int chosen = ChooseNewestHeader(orders);
    if (chosen < 0)
        return std::nullopt;
    sArchiveWindow window{chosen, *orders[size_t(chosen)], HeaderField(chosen, "OldestIndex"), HeaderField(chosen, "NewestIndex")};
    // Indices the ring does not have would send the walk past the buffer or round forever.
    if (window.oldest < 0 || window.newest < 0 || window.oldest >= m_dataCount || window.newest >= m_dataCount)
        return std::nullopt;
    return window;
}

QList<int> CArchiveData::RingWalk(const std::optional<sArchiveWindow>& window) const
{
    QList<int> indices;
    if (!window)
        return indices;
    int index = window->newest;
    // Stops at the oldest slot, or after m_dataCount entries if the oldest is never reached.
    // Example: 10 slots, newest 2 and oldest 7 give 2, 1, 0, 9, 8, 7.
    while (indices.size() < m_dataCount) {
        indices.append(index);
        if (index == window->oldest)
            break;
        index = index > 0 ? index - 1 : m_dataCount - 1;
    }
    return indices;
}

QByteArray CArchiveData::FieldBytes(const CRecordCfg& record, const quint8* recordBytes, int field) const
{
    const CFieldCfg* info = record.Field(field);
    const int offset = record.FieldOffset(field, m_version);
    // An invalid field index or an unresolved matrix field gives an empty array.
    if (!info || offset < 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(recordBytes) + offset, 2 * info->RegisterCount(m_version));
}
