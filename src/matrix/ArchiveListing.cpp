/*
 * Turns a read archive into the rows shown on screen and written to CSV. ListArchive decodes the
 * data, takes the current header's window and walks its data records newest first. It skips
 * unanswered and cleared entries, builds every field's text with ArchiveFieldText, rescales
 * interval volumes by the exponent field, then fills the columns from ArchiveColumns, using
 * ArchiveExtraText for the extra name columns. Numbers are taken from a field's display text
 * converted back, so -1 stands for failure throughout. ArchiveCsv writes the stored field texts
 * oldest first, under the fixed column names that CsvFields maps to fields.
 */
#include "matrix/ArchiveListing.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/ArchiveData.h"
#include "matrix/ArchiveTexts.h"
#include "matrix/BitTables.h"
#include "matrix/DeviceWerte.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Interval records: the exponent and the four volumes by position, and the fields shown.
constexpr int kExponentField = 6;
// Fields 2 to 5 are the four volumes that ListArchive scales by the exponent held in
// kExponentField.
constexpr int kFirstVolumeField = 2;
constexpr int kLastVolumeField = 5;
// Interval archives show at most fields 0 to 10 as columns; every field still gets a text in
// fieldTexts.
constexpr int kIntervalShownFields = 11;

// The CSV columns and the field under each (-1: nothing fills it).
constexpr const char* kCsvColumns[] = {"OrderNumber", "TimeStamp", "TimeStampUnix", "VolumeBaseValue",
                                       "VolumeMeasurement", "VolumeBaseError", "VolumeMeasurementError", "Exponent",
                                       "TemperatureAverage", "PressureAverage", "CompressibilityAverage", "OverallStatus"};
// Entry n names the field whose text fills column n of kCsvColumns, so VolumeBaseValue (column 3)
// takes field 2; TimeStampUnix (-1) is always left empty.
constexpr int kCsvFields[] = {0, 1, -1, 2, 3, 4, 5, 6, 8, 7, 9, 10};
constexpr int kCsvTemperatureColumn = 8;
constexpr int kCsvPressureColumn = 9;

// The fields under the CSV columns: by position, as the program has always written them (field 8
// under the temperature, field 7 under the pressure); a description that orders the two averages
// the other way round keeps each under its own name.
QList<int> CsvFields(const QStringList& fieldNames)
{
    QList<int> fields(std::begin(kCsvFields), std::end(kCsvFields));
    // The swap happens only when field 7 is named "TemperatureAverage" and field 8
    // "PressureAverage". Column 8 then takes field 7 and column 9 takes field 8; any other naming
    // keeps the positional 8/7 order.
    if (fieldNames.value(7) == QLatin1StringView(kCsvColumns[kCsvTemperatureColumn])
        && fieldNames.value(8) == QLatin1StringView(kCsvColumns[kCsvPressureColumn]))
        std::swap(fields[kCsvTemperatureColumn], fields[kCsvPressureColumn]);
    return fields;
}

QString ErrorBitText(const sArchiveContext& context, int bitNumber)
{
    // An unknown bit number gives empty text, and callers then keep the plain number.
    const CBitCfg* bit = context.catalog->ErrorBits().Find(bitNumber);
    if (!bit)
        return {};
    return context.catalog->Languages().LookupOrKey(bit->macroName, CLanguage::Instance().Current(), CLanguageTable::KIND_TEXT);
}

// The value a "Coordinate" field designates: high byte the column letter, low byte the number.
const CDeviceValue* CoordinateValue(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                                    const quint8* recordBytes, int coordinateField)
{
    const QByteArray bytes = data.FieldBytes(record, recordBytes, coordinateField);
    // Only a two-byte field can be resolved, and only with a device version to search in.
    if (bytes.size() != 2 || !context.version)
        return nullptr;
    quint16 word = 0;
    std::memcpy(&word, bytes.constData(), 2);
    // Example: word 0x4105 gives the letter 'A' and number 5. The low byte is read as signed, so
    // 0xFF gives -1.
    const QChar letter(char16_t(word >> 8));
    return context.version->FindByCoordinate(QString(letter), int(qint8(word & 0xFF)));
}

// Spaces around the number are accepted; on failure number holds 0 and false is returned.
bool ParseInteger(const QString& text, qint64& number)
{
    bool ok = false;
    number = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QList<sArchiveColumn> ArchiveColumns(const sArchiveContext& context, const CArchiveCfg& archive)
{
    QList<sArchiveColumn> columns;
    const CRecordCfg& record = *archive.dataRecord;
    const int shown = archive.IsInterval() ? std::min(kIntervalShownFields, record.FieldCount()) : record.FieldCount();
    for (int i = 0; i < shown; ++i) {
        const CFieldCfg& field = *record.Field(i);
        columns.append({field.ColumnTitle(context.version, context.catalog->Languages()), field.name, i, false,
                        field.screenWidth, field.pdfWidth});
        // A field with an extra column gets a second column directly after its own, with the same
        // field index, extra set and a width of 200 on screen and in the PDF.
        if (field.extraColumn >= 0)
            columns.append({LoadUiText(TXT_ARCH_NAME_COLUMN), field.name, i, true, 200, 200.0});
    }
    return columns;
}

QString ArchiveFieldText(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                         const quint8* recordBytes, bool crcValid, int field)
{
    const CFieldCfg* info = record.Field(field);
    if (!info)
        return {};
    // The CRC field shows the outcome of the record's CRC check, never its stored value.
    if (info->name == QLatin1StringView("Crc"))
        return LoadUiText(crcValid ? TXT_ARCH_CRC_OK : TXT_ARCH_CRC_WRONG);
    CDeviceValue* definition = info->Definition(context.version);
    // A field without a definition for this device version shows kTextNoVersion.
    if (!definition)
        return QString(kTextNoVersion);
    const QString text = DisplayTextFromRaw(context.conversion, definition, data.FieldBytes(record, recordBytes, field),
                                            sOutputForm::Screen());
    // For an event record's number, an integer that has error-bit text is replaced by that text;
    // otherwise the number stays.
    if (record.name == QLatin1StringView("EventRecord") && info->name == QLatin1StringView("Number")) {
        qint64 number = 0;
        if (ParseInteger(text, number)) {
            const QString bitText = ErrorBitText(context, int(number));
            if (!bitText.isEmpty())
                return bitText;
        }
        return text;
    }
    // For a parameter change, the "Coordinate" field names the changed value. If that value is a
    // 16-bit menu, the old or new value indexes its texts: a value of 2 with three texts shows the
    // third. A negative value or one past the end keeps the plain text. A missing "Coordinate"
    // field gives empty bytes, so no target is found.
    if (record.name == QLatin1StringView("ParamRecord")
        && (info->name == QLatin1StringView("OldValue") || info->name == QLatin1StringView("NewValue"))) {
        const CDeviceValue* target = CoordinateValue(context, data, record, recordBytes, record.FieldIndex(QStringLiteral("Coordinate")));
        if (target && target->type == T_MENU16) {
            const double number = ArchiveFieldNumber(context, data, record, recordBytes, field);
            const QStringList& menu = target->MenuTexts();
            const int index = int(number);
            if (number >= 0 && index < menu.size())
                return menu[index];
        }
    }
    return text;
}

QString ArchiveExtraText(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                         const quint8* recordBytes, int field)
{
    const CFieldCfg* info = record.Field(field);
    if (!info)
        return {};
    if (info->name == QLatin1StringView("Coordinate")) {
        const CDeviceValue* target = CoordinateValue(context, data, record, recordBytes, field);
        return target ? target->Text() : QString();
    }
    // Any other extra column treats the field's number as an error bit; -1 (no number) gives empty
    // text.
    const double number = ArchiveFieldNumber(context, data, record, recordBytes, field);
    return number >= 0 ? ErrorBitText(context, int(number)) : QString();
}

double ArchiveFieldNumber(const sArchiveContext& context, const CArchiveData& data, const CRecordCfg& record,
                          const quint8* recordBytes, int field)
{
    // The number goes through the display text rather than the raw bytes, so it carries the same
    // conversion as the screen. A value that really is -1 cannot be told apart from failure, which
    // ListArchive uses for cleared idents.
    const CFieldCfg* info = record.Field(field);
    CDeviceValue* definition = info ? info->Definition(context.version) : nullptr;
    if (!definition)
        return -1;
    const QString text = DisplayTextFromRaw(context.conversion, definition, data.FieldBytes(record, recordBytes, field),
                                            sOutputForm::Screen());
    double number = 0;
    return TextToNumber(context.conversion, definition, text, sOutputForm::Screen(), number) ? number : -1;
}

QString ScaledIntervalVolume(const QString& shownText, int exponent, QChar decimalMark)
{
    qint64 counter = 0;
    if (!ParseInteger(shownText, counter))
        return shownText;
    // Double precision: a single-precision factor would lose counter digits above 2^24.
    const double scaled = double(counter) * std::pow(10.0, exponent);
    QString text = QString::asprintf("%.2f", scaled);
    text.replace(u'.', decimalMark);
    return text;
}

sArchiveListing ListArchive(const sArchiveContext& context, CArchiveData& data)
{
    sArchiveListing listing;
    const CArchiveCfg* archive = data.Archive();
    // Without an archive, data record or catalogue, the listing stays empty and headerValid false.
    if (!archive || !archive->dataRecord || !context.catalog)
        return listing;
    listing.title = archive->Title(context.catalog->Languages());
    listing.columns = ArchiveColumns(context, *archive);
    for (const auto& field : archive->dataRecord->fields)
        listing.fieldNames.append(field->name);
    // Decode must come first: the window is read from host-order header fields and relies on the
    // CRC flags that Decode sets.
    data.Decode();
    const std::optional<sArchiveWindow> window = data.CurrentWindow();
    listing.headerValid = window.has_value();

    const CRecordCfg& record = *archive->dataRecord;
    const int identField = record.FieldIndex(QStringLiteral("IdentNumber"));
    const QChar decimalMark = sOutputForm::Screen().DecimalMark();
    // RingWalk gives newest to oldest, so records, fieldTexts and cells are all newest first.
    for (const int index : data.RingWalk(window)) {
        // A record whose request was not answered holds nothing of the device's.
        if (!data.DataReceived(index))
            continue;
        const quint8* bytes = data.DataRecordBytes(index);
        // A cleared entry carries the ident -1.
        if (identField >= 0 && ArchiveFieldNumber(context, data, record, bytes, identField) == -1)
            continue;
        QStringList texts;
        for (int field = 0; field < record.FieldCount(); ++field)
            texts.append(ArchiveFieldText(context, data, record, bytes, data.DataValid(index), field));
        // A shown exponent that is no integer leaves 0, so the volumes are only reformatted with
        // two decimals. The scaled texts replace the originals, so cells and CSV both carry them.
        if (archive->IsInterval() && texts.size() > kExponentField) {
            qint64 exponent = 0;
            ParseInteger(texts[kExponentField], exponent);
            for (int field = kFirstVolumeField; field <= kLastVolumeField; ++field)
                texts[field] = ScaledIntervalVolume(texts[field], int(exponent), decimalMark);
        }
        QStringList cells;
        for (const sArchiveColumn& column : std::as_const(listing.columns))
            cells.append(column.extra ? ArchiveExtraText(context, data, record, bytes, column.field) : texts[column.field]);
        listing.records.append(index);
        listing.fieldTexts.append(texts);
        listing.cells.append(cells);
    }
    return listing;
}

QByteArray ArchiveCsv(const sArchiveListing& listing)
{
    QByteArray csv;
    for (const char* name : kCsvColumns)
        csv += QByteArray(name) + ';';
    csv += "\r\n";
    const QList<int> fields = CsvFields(listing.fieldNames);
    // Rows run backwards over the newest-first listing, so the CSV starts with the oldest record.
    for (qsizetype row = listing.fieldTexts.size() - 1; row >= 0; --row) {
        const QStringList& texts = listing.fieldTexts[row];
        for (const int field : fields)
            csv += (field >= 0 && field < texts.size() ? texts[field] : QString()).toUtf8() + ';';
        csv += "\r\n";
    }
    return csv;
}
