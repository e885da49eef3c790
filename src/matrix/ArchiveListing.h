#pragma once

#include "matrix/ValueConversion.h"

#include <QList>
#include <QString>
#include <QStringList>

class CArchiveCfg;
class CArchiveData;
class CDeviceWerte;
class CFieldCfg;
class CMatrixCatalog;
class CRecordCfg;

// What the texts of an archive's fields need from the device and the catalogue.
struct sArchiveContext
{
    const CMatrixCatalog* catalog = nullptr;
    const CDeviceWerte* version = nullptr;
    sConversionDevice conversion;
};

// One column of a listed archive: a field, or the extra "Name" column of a field.
struct sArchiveColumn
{
    QString title;
    QString fieldName;
    int field = -1;
    bool extra = false;
    int screenWidth = 100;
    double pdfWidth = 100.0;
};

// The records of an archive as they are shown and exported: newest first.
struct sArchiveListing
{
    QString title;
    QList<sArchiveColumn> columns;
    QStringList fieldNames;         // every field of the data record, in order
    QList<int> records;             // data record indices, newest first
    QList<QStringList> fieldTexts;  // per listed record: the shown text of every field, by field index
    QList<QStringList> cells;       // per listed record: the text of every column
    bool headerValid = false;       // a current header record was found

    int RowCount() const { return int(cells.size()); }
};

// The text of a field of a record (every field-text rule: types, event and message bit texts,
// menu texts of parameter values, "ok"/"falsch" of the CRC).
QString ArchiveFieldText(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                         const quint8* recordBytes, bool crcValid, int field);
// The text of a field's extra "Name" column.
QString ArchiveExtraText(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                         const quint8* recordBytes, int field);
// A field's number: its text converted back; -1 when that fails.
double ArchiveFieldNumber(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                          const quint8* recordBytes, int field);
// An interval volume: the integer of its shown text times 10 to the exponent, "%.2f" with the
// decimal mark of the language; the text unchanged when it holds no integer.
QString ScaledIntervalVolume(const QString& shownText, int exponent, QChar decimalMark);

// The columns of an archive's listing, titled in the current language.
QList<sArchiveColumn> ArchiveColumns(const sArchiveContext& context, const CArchiveCfg& archive);

// Decodes the data when needed and lists the records to show (those received).
sArchiveListing ListArchive(const sArchiveContext& context, CArchiveData& data);

// The CSV export: UTF-8 without byte-order mark, ";" after every text, CR LF; the twelve
// interval column names, then the listed records from the oldest to the newest.
QByteArray ArchiveCsv(const sArchiveListing& listing);
