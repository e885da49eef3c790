#pragma once

#include "matrix/ValueType.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CDeviceWerte;
class CSimFaults;

// One field of an archive record as the device stores it: its macro, type, registers and the
// register offset within the record.
struct sSimArchiveField
{
    QString name;
    eValueType type = T_UNKNOWN;
    int registerCount = 0;
    int offset = 0;
};

// The layout of one record kind ("Record" element of the archive description).
struct sSimRecordLayout
{
    QString name;
    QList<sSimArchiveField> fields;
    int length = 0; // registers; the last one holds the record's CRC

    int FieldIndex(const QString& fieldName) const;
};

// One archive of the device: a small set of header records and a ring of data records, each
// record closed by its CRC-16/MODBUS (over the record's bytes in wire order, stored in the last
// register high byte first). Unwritten memory reads 0xFFFF. Every appended data record writes
// the next header record (in turn) with a new order number, the oldest and the newest index.
class CSimArchive
{
public:
    // Order numbers of header records count up to this value and start again at 0.
    static constexpr int kOrderNumberWrap = 10000;

    CSimArchive(const QString& name, int headerFile, const sSimRecordLayout& header, int headerCount, int dataFile,
                const sSimRecordLayout& data, int dataCount);

    const QString& Name() const { return m_name; }
    int HeaderFile() const { return m_headerFile; }
    int DataFile() const { return m_dataFile; }
    const sSimRecordLayout& HeaderLayout() const { return m_header; }
    const sSimRecordLayout& DataLayout() const { return m_data; }
    int HeaderCount() const { return m_headerCount; }
    int DataCount() const { return m_dataCount; }

    // Header order numbers continue from this one, written to the header records in turn from
    // this slot on (set before the first record).
    void SetNextHeaderOrder(int orderNumber, int slot = 0)
    {
        m_headerOrder = orderNumber % kOrderNumberWrap;
        m_headerSlot = m_headerCount > 0 ? slot % m_headerCount : 0;
    }
    // Data records get running order numbers from this one on (1..65534, then 1 again).
    void SetNextRecordOrder(int orderNumber) { m_recordOrder = orderNumber; }

    // Appends a data record. Fields are filled from values by name (numbers encoded by the
    // field's type); "OrderNumber" is the record's running number; missing fields are 0.
    void Append(const QHash<QString, double>& values);

    // Records written so far, records in the ring, oldest and newest index (-1 while empty).
    int64_t Written() const { return m_written; }
    int Count() const { return int(std::min<int64_t>(m_written, m_dataCount)); }
    int OldestIndex() const;
    int NewestIndex() const;
    bool HasWrapped() const { return m_written > m_dataCount; }

    // A data record's field as a number (for tests and the status of the device).
    double DataField(int index, const QString& field) const;

    // Registers [record × length, + count) of the header or data file in wire order, with the
    // CRC of written data records spoiled where the faults say so. False when the range is
    // outside the file.
    bool ReadHeader(int record, int count, QByteArray& wire) const;
    bool ReadData(int record, int count, int archiveIndex, const CSimFaults& faults, QByteArray& wire) const;

private:
    void WriteRecord(std::vector<uint16_t>& words, const sSimRecordLayout& layout, int index,
                     const QHash<QString, double>& values) const;
    static bool ReadWords(const std::vector<uint16_t>& words, int recordLength, int record, int count, QByteArray& wire);

    QString m_name;
    int m_headerFile;
    int m_dataFile;
    sSimRecordLayout m_header;
    sSimRecordLayout m_data;
    int m_headerCount;
    int m_dataCount;
    std::vector<uint16_t> m_headerWords;
    std::vector<uint16_t> m_dataWords;
    int64_t m_written = 0;
    int m_headerOrder = 0;
    int m_headerSlot = 0;
    int m_recordOrder = 1;
};

// The archives of a device, laid out by the archive description file of the matrix data.
class CSimArchives
{
public:
    // Reads the description ("Archives_Configuration" with "Archive" and "Record" elements);
    // matrix fields take type and size from the version. False with a message when the file
    // is missing or not a description; archives whose records are not described are skipped
    // and listed in warnings.
    bool Load(const QString& path, const CDeviceWerte& version, QString* error, QStringList* warnings);

    int Count() const { return int(m_archives.size()); }
    CSimArchive* At(int index) const { return m_archives[size_t(index)].get(); }
    CSimArchive* Find(const QString& name) const;
    int IndexOf(const CSimArchive* archive) const;

    // Function 20: count registers from record of a file. Returns 0 with the registers in wire
    // order, or the exception code (2 for a file or range the device does not have).
    int ReadFileRecord(int file, int record, int count, const CSimFaults& faults, QByteArray& wire) const;

private:
    std::vector<std::unique_ptr<CSimArchive>> m_archives;
};
