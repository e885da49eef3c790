#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class CArchiveCfg;
class CDeviceWerte;
class CRecordCfg;

// Order numbers of header records count up and start again at 0, so "newest" is decided in
// ring order: a number is newer than another when it is ahead of it by less than half the
// range (a difference of 1..4999, or one of -5000 and below after a wrap).
inline constexpr int kArchiveOrderHalfRange = 5000;
// The order number of an erased header record.
inline constexpr int kArchiveEmptyOrder = 0xFFFF;

// True when a is newer than b in ring order.
bool IsNewerOrderNumber(int a, int b);
// The newest header among the candidates (nullopt: CRC wrong or record empty); a later record
// wins only when it is strictly newer. -1 when there is no candidate.
int ChooseNewestHeader(const std::vector<std::optional<int>>& orderNumbers);
// CRC-16/MODBUS over all bytes of a record in wire order except the last two, compared with
// the last register read high byte first.
bool IsArchiveRecordCrcValid(const quint8* wire, int byteCount);

// The window of valid data records that the current header record gives.
struct sArchiveWindow
{
    int header = -1; // index of the header record chosen
    int orderNumber = 0;
    int oldest = 0;
    int newest = 0;
};

// The bytes of one archive as read from a device: header and data records (each ring sized by
// the description and filled with 0xFF until answers arrive, so an unread record fails its
// CRC), checked and turned into host order by Decode, and the records to list.
class CArchiveData
{
public:
    // Sizes the buffers for a device of this version. False with the reason when the archive
    // cannot be read for it (a record not described, a matrix field missing from the version, a
    // record of no registers or of more than one request can carry).
    bool Prepare(const CArchiveCfg& archive, const CDeviceWerte* version, QString* reason = nullptr);

    const CArchiveCfg* Archive() const { return m_archive; }
    const CDeviceWerte* Version() const { return m_version; }
    int HeaderLength() const { return m_headerLength; } // registers
    int DataLength() const { return m_dataLength; }
    int HeaderCount() const { return m_headerCount; }
    int DataCount() const { return m_dataCount; }

    // Where request answers go (wire order until Decode).
    quint8* HeaderRecordBytes(int index);
    quint8* DataRecordBytes(int index);
    const quint8* HeaderRecordBytes(int index) const;
    const quint8* DataRecordBytes(int index) const;

    // Data records whose request was answered; only those are listed.
    void MarkDataReceived(int first, int count);
    bool DataReceived(int index) const { return m_dataReceived.value(index); }

    // Checks every record's CRC and converts every field to host order (once).
    void Decode();
    bool IsDecoded() const { return m_decoded; }
    bool HeaderValid(int index) const { return m_headerValid.value(index); }
    bool DataValid(int index) const { return m_dataValid.value(index); }

    // The newest header record with a valid CRC, with indices inside the ring; nullopt when
    // there is none (the header is invalid) or its indices lie outside the ring.
    std::optional<sArchiveWindow> CurrentWindow() const;
    // Data records of the window, from the newest backwards to the oldest across the end of the
    // ring, at most the ring's size.
    QList<int> RingWalk(const std::optional<sArchiveWindow>& window) const;

    // A field's bytes within a record (host order after Decode); empty for a bad field.
    QByteArray FieldBytes(const CRecordCfg& record, const quint8* recordBytes, int field) const;

private:
    void DecodeRecords(const CRecordCfg& record, int length, int count, QByteArray& bytes, QList<bool>& valid) const;
    int HeaderField(int header, const char* name) const;

    const CArchiveCfg* m_archive = nullptr;
    const CDeviceWerte* m_version = nullptr;
    int m_headerLength = 0;
    int m_dataLength = 0;
    int m_headerCount = 0;
    int m_dataCount = 0;
    QByteArray m_header;
    QByteArray m_data;
    QList<bool> m_headerValid;
    QList<bool> m_dataValid;
    QList<bool> m_dataReceived;
    bool m_decoded = false;
};
