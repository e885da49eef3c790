/*
 * Simulates the device's archives as vectors of 16-bit registers. Load reads the archive
 * description and builds a header layout and a data layout for each archive, with field sizes and
 * types taken from the device version. Append encodes a data record into the next ring slot and
 * closes it with its CRC. It then rewrites the next header record with a fresh order number and
 * the ring's oldest and newest index. ReadFileRecord picks the archive by file number and copies
 * registers in wire order, spoiling the CRC of records the fault settings mark as corrupt. Until
 * the first Append, every register reads 0xFFFF.
 */
#include "SimArchives.h"

#include "SimFaults.h"
#include "SimModbusPdu.h"
#include "SimRegisters.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/ValueBytes.h"
#include "modbus/ModbusFrame.h"

#include <algorithm>

namespace {
// Fill value of both register vectors at construction, so a slot never appended reads as erased
// memory.
constexpr uint16_t kErased = 0xFFFF;
constexpr int kRecordOrderLimit = 65535; // 0xFFFF stays the mark of erased memory

// The stored layout of a described record for a device of this version: matrix fields take
// their size and type from the version (a field the version lacks holds no registers).
sSimRecordLayout Layout(const CRecordCfg& record, const CDeviceWerte& version)
{
    sSimRecordLayout layout;
    layout.name = record.name;
    for (const auto& field : record.fields) {
        sSimArchiveField stored;
        stored.name = field->name;
        if (const CDeviceValue* definition = field->Definition(&version)) {
            stored.type = definition->type;
            stored.registerCount = std::max(0, field->RegisterCount(&version));
        }
        // Fields are packed back to back in description order: fields of 2, 2 and 1 registers get
        // offsets 0, 2 and 4, and length ends at 5. A field the version lacks keeps registerCount
        // 0 and takes no space.
        stored.offset = layout.length;
        layout.length += stored.registerCount;
        layout.fields.append(stored);
    }
    return layout;
}

// Lays every word but the last into bytes, high byte first, computes ModbusCrc16 over them and
// stores the result in the last word; a one-register record gets the CRC of no bytes.
void StoreCrc(uint16_t* record, int length)
{
    if (length < 1)
        return;
    QByteArray wire(2 * (length - 1), '\0');
    for (int i = 0; i < length - 1; ++i) {
        wire[2 * i] = char(record[i] >> 8);
        wire[2 * i + 1] = char(record[i] & 0xFF);
    }
    record[length - 1] = ModbusCrc16(reinterpret_cast<const uint8_t*>(wire.constData()), int(wire.size()));
}
} // namespace

// Linear search by macro name; the first match wins, -1 when none does.
int sSimRecordLayout::FieldIndex(const QString& fieldName) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName)
            return i;
    }
    return -1;
}

CSimArchive::CSimArchive(const QString& name, int headerFile, const sSimRecordLayout& header, int headerCount,
                         int dataFile, const sSimRecordLayout& data, int dataCount)
    : m_name(name), m_headerFile(headerFile), m_dataFile(dataFile), m_header(header), m_data(data),
      m_headerCount(headerCount), m_dataCount(dataCount),
      m_headerWords(size_t(headerCount) * size_t(header.length), kErased),
      m_dataWords(size_t(dataCount) * size_t(data.length), kErased)
{
}

int CSimArchive::OldestIndex() const
{
    if (m_written == 0)
        return -1;
    // Once the ring is overrun, the slot the next Append overwrites holds the oldest record. With
    // 4 slots and 6 records written, the newest is at (6 - 1) % 4 = 1 and the oldest at 6 % 4 = 2;
    // before that the ring fills from slot 0.
    return HasWrapped() ? int((m_written) % m_dataCount) : 0;
}

int CSimArchive::NewestIndex() const
{
    return m_written == 0 ? -1 : int((m_written - 1) % m_dataCount);
}

void CSimArchive::WriteRecord(std::vector<uint16_t>& words, const sSimRecordLayout& layout, int index,
                              const QHash<QString, double>& values) const
{
    uint16_t* record = words.data() + size_t(index) * size_t(layout.length);
    // Clearing the record first makes gaps and fields that encode to nothing read as 0 rather than
    // 0xFFFF.
    std::fill(record, record + layout.length, uint16_t(0));
    for (const sSimArchiveField& field : layout.fields) {
        // In a 5-register record a 1-register field at offset 4 gives 4 + 1 >= 5, so filling stops
        // before StoreCrc's register.
        if (field.offset + field.registerCount >= layout.length)
            break; // the last register is the CRC
        const QByteArray host = CSimRegisters::EncodeNumber(field.type, field.registerCount, values.value(field.name, 0.0));
        if (host.isEmpty())
            continue;
        // Only the field's own registers are taken from the encoding, turned into wire order and
        // stored high byte first in each register.
        const QByteArray wire = SwapWireOrder(field.type, host.left(2 * field.registerCount));
        for (int i = 0; i < field.registerCount && 2 * i + 1 < wire.size(); ++i)
            record[field.offset + i] = uint16_t((uint8_t(wire[2 * i]) << 8) | uint8_t(wire[2 * i + 1]));
    }
    StoreCrc(record, layout.length);
}

void CSimArchive::Append(const QHash<QString, double>& values)
{
    if (m_dataCount <= 0 || m_data.length <= 0)
        return;
    // Slot of the new record; once m_written passes m_dataCount this overwrites the oldest record.
    const int index = int(m_written % m_dataCount);
    QHash<QString, double> record = values;
    record.insert(QStringLiteral("OrderNumber"), m_recordOrder);
    // Next running number: 5 becomes 6, and 65534 becomes 65534 % 65534 + 1 = 1, so the sequence
    // wraps before 0xFFFF.
    m_recordOrder = m_recordOrder % (kRecordOrderLimit - 1) + 1;
    WriteRecord(m_dataWords, m_data, index, record);
    ++m_written;

    // The header comes after ++m_written, so its oldest and newest index already include the new
    // record; archives without header records stop here.
    if (m_headerCount <= 0 || m_header.length <= 0)
        return;
    QHash<QString, double> header;
    header.insert(QStringLiteral("OrderNumber"), m_headerOrder);
    header.insert(QStringLiteral("OldestIndex"), OldestIndex());
    header.insert(QStringLiteral("NewestIndex"), NewestIndex());
    WriteRecord(m_headerWords, m_header, m_headerSlot, header);
    // Header records are overwritten in turn, and their order number wraps at kOrderNumberWrap,
    // for example from 9999 to 0.
    m_headerSlot = (m_headerSlot + 1) % m_headerCount;
    m_headerOrder = (m_headerOrder + 1) % kOrderNumberWrap;
}

double CSimArchive::DataField(int index, const QString& field) const
{
    const int position = m_data.FieldIndex(field);
    // An unknown field or a slot outside the ring gives 0; a slot never appended decodes its
    // 0xFFFF registers.
    if (position < 0 || index < 0 || index >= m_dataCount)
        return 0.0;
    const sSimArchiveField& info = m_data.fields[position];
    QByteArray wire;
    for (int i = 0; i < info.registerCount; ++i)
        SimModbus::AppendU16(wire, m_dataWords[size_t(index) * size_t(m_data.length) + size_t(info.offset + i)]);
    // The registers go through SwapWireOrder, the same call WriteRecord used to reach wire order,
    // before decoding by the field's type.
    return CSimRegisters::DecodeNumber(info.type, SwapWireOrder(info.type, wire));
}

bool CSimArchive::ReadWords(const std::vector<uint16_t>& words, int recordLength, int record, int count, QByteArray& wire)
{
    // Computed in 64 bits so record × length cannot overflow int. The range may span several
    // records but must end inside the vector.
    const int64_t first = int64_t(record) * recordLength;
    if (record < 0 || count <= 0 || first + count > int64_t(words.size()))
        return false;
    wire.clear();
    for (int i = 0; i < count; ++i)
        SimModbus::AppendU16(wire, words[size_t(first + i)]);
    return true;
}

bool CSimArchive::ReadHeader(int record, int count, QByteArray& wire) const
{
    return ReadWords(m_headerWords, m_header.length, record, count, wire);
}

bool CSimArchive::ReadData(int record, int count, int archiveIndex, const CSimFaults& faults, QByteArray& wire) const
{
    if (!ReadWords(m_dataWords, m_data.length, record, count, wire))
        return false;
    const int64_t first = int64_t(record) * m_data.length;
    const int written = Count();
    // Spoils the CRC word of each written record from the first requested one that lies inside the
    // range and is marked corrupt. With length 5, record 2 and count 10 the range is words 10..19.
    // So CRC words 14 and 19 of records 2 and 3 qualify, and record 4 (word 24) ends the loop.
    for (int index = record; index < written; ++index) {
        const int64_t crcWord = int64_t(index + 1) * m_data.length - 1;
        if (crcWord >= first + count)
            break;
        if (!faults.IsArchiveRecordCorrupt(archiveIndex, index))
            continue;
        const qsizetype at = qsizetype(2 * (crcWord - first));
        // Flipping bits in both bytes makes the stored CRC disagree with the record while its data
        // registers stay intact.
        wire[at] = char(uint8_t(wire[at]) ^ 0x5A);
        wire[at + 1] = char(uint8_t(wire[at + 1]) ^ 0xA5);
    }
    return true;
}

bool CSimArchives::Load(const QString& path, const CDeviceWerte& version, QString* error, QStringList* warnings)
{
    // Archives of an earlier load are dropped first, so a failed load leaves none.
    m_archives.clear();
    CArchivesCfg description;
    if (!description.Load(path)) {
        if (error)
            *error = QStringLiteral("%1: no archive description").arg(path);
        return false;
    }
    for (int i = 0; i < description.Count(); ++i) {
        const CArchiveCfg& archive = *description.At(i);
        // An archive missing either record description is skipped with a warning instead of
        // failing the whole load.
        if (!archive.headerRecord || !archive.dataRecord) {
            if (warnings)
                *warnings << QStringLiteral("archive %1: record %2 or %3 is not described, archive left out")
                                 .arg(archive.name, archive.headerRecordName, archive.dataRecordName);
            continue;
        }
        // Record numbers up to 0xFFFE: 0xFFFF stays the mark of erased memory.
        const int dataCount = std::min(archive.dataCount, 65534);
        m_archives.push_back(std::make_unique<CSimArchive>(archive.name, archive.headerFile, Layout(*archive.headerRecord, version),
                                                           archive.headerCount, archive.dataFile,
                                                           Layout(*archive.dataRecord, version), dataCount));
    }
    return true;
}

CSimArchive* CSimArchives::Find(const QString& name) const
{
    for (const auto& archive : m_archives) {
        if (archive->Name() == name)
            return archive.get();
    }
    return nullptr;
}

int CSimArchives::IndexOf(const CSimArchive* archive) const
{
    // The position in m_archives is the archive index that ReadData hands to the fault settings.
    for (size_t i = 0; i < m_archives.size(); ++i) {
        if (m_archives[i].get() == archive)
            return int(i);
    }
    return -1;
}

int CSimArchives::ReadFileRecord(int file, int record, int count, const CSimFaults& faults, QByteArray& wire) const
{
    // The first archive whose header or data file number matches serves the request, and its
    // header file is checked first. An unknown file or a range outside it answers with the illegal
    // address exception.
    for (size_t i = 0; i < m_archives.size(); ++i) {
        const CSimArchive& archive = *m_archives[i];
        if (archive.HeaderFile() == file)
            return archive.ReadHeader(record, count, wire) ? 0 : SimModbus::EX_ILLEGAL_ADDRESS;
        if (archive.DataFile() == file)
            return archive.ReadData(record, count, int(i), faults, wire) ? 0 : SimModbus::EX_ILLEGAL_ADDRESS;
    }
    return SimModbus::EX_ILLEGAL_ADDRESS;
}
