#pragma once

#include "matrix/DeviceValue.h"
#include "matrix/ValueType.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class CDeviceWerte;
class CLanguageTable;

// One field of an archive record. A fix field carries its type in the description; a matrix
// field is a matrix value whose type, size and format are those of its definition valid for the
// device's matrix version.
class CFieldCfg
{
public:
    QString name; // the macro
    int registerCount = 1;
    eValueType type = T_UNKNOWN;
    QString format;
    QString unit;
    int screenWidth = 100;
    double pdfWidth = 100.0;
    bool matrixField = false;
    int extraColumn = -1; // position among the record's extra "Name" columns, -1 for none

    // The definition the field's bytes are converted with: for a matrix field the macro's
    // definition of the version (nullptr when the version lacks it), for a fix field one built
    // from its type, register count and format.
    CDeviceValue* Definition(const CDeviceWerte* version) const;
    // Registers of the field for a device of this version; -1 when a matrix field's macro is
    // missing from the version.
    int RegisterCount(const CDeviceWerte* version) const;
    // Column title: a matrix field's definition text, a fix field's catalogue text (or the macro).
    QString ColumnTitle(const CDeviceWerte* version, const CLanguageTable& texts) const;

    // Fills the definition of a fix field (after name, type, count, format and unit are set).
    void BuildDefinition();

private:
    mutable CDeviceValue m_definition;
};

// The layout of one record: its fields in order; the last register holds the record's CRC.
class CRecordCfg
{
public:
    QString name;
    std::vector<std::unique_ptr<CFieldCfg>> fields;

    int FieldCount() const { return int(fields.size()); }
    const CFieldCfg* Field(int index) const;
    // Exact name comparison; -1 when no field has that name.
    int FieldIndex(const QString& fieldName) const;
    // Record length in registers for a device of this version; -1 when a matrix field cannot be
    // resolved (the record cannot be read for that device).
    int Length(const CDeviceWerte* version) const;
    // Byte offset of field k within a record; -1 as above.
    int FieldOffset(int k, const CDeviceWerte* version) const;
    // Number of extra "Name" columns (fields "Coordinate" and "MessageNumber").
    int ExtraColumnCount() const;
};

// One archive of the device: header records and a ring of data records in two extended memory
// files read with function 20.
class CArchiveCfg
{
public:
    QString name;
    quint16 headerFile = 0;
    const CRecordCfg* headerRecord = nullptr;
    QString headerRecordName;
    int headerCount = 0;
    quint16 dataFile = 0;
    const CRecordCfg* dataRecord = nullptr;
    QString dataRecordName;
    int dataCount = 0;

    // Interval archives (header files 7, 9 and 11): volumes scaled by the record's exponent.
    bool IsInterval() const { return headerFile == 7 || headerFile == 9 || headerFile == 11; }
    // The archive's title: its text catalogue entry, or its name.
    QString Title(const CLanguageTable& texts) const;
};

// The archive description of the newest installed matrix version ("Varlix_%3.3d_Arch.xml"):
// archives and records in file order. Loaded once; afterwards only read.
class CArchivesCfg
{
public:
    // Replaces the description with the file's. A missing or unreadable file, or another root
    // element, leaves no archives and returns false.
    bool Load(const QString& path);
    bool Parse(const QByteArray& xml);
    void Clear();

    int Count() const { return int(m_archives.size()); }
    const CArchiveCfg* At(int index) const;
    // By name (exact), or nullptr.
    const CArchiveCfg* Find(const QString& name) const;
    const std::vector<std::unique_ptr<CRecordCfg>>& Records() const { return m_records; }
    const CRecordCfg* FindRecord(const QString& name) const;

private:
    std::vector<std::unique_ptr<CArchiveCfg>> m_archives;
    std::vector<std::unique_ptr<CRecordCfg>> m_records;
};
