/*
 * Reads the archive description XML into archives and record layouts, and answers layout questions
 * about them. Parse builds archive and record objects in file order, then links each archive to
 * its header and data record by name. CFieldCfg takes a field's type and size either from its own
 * attributes (fix fields) or from the device's matrix version (matrix fields), so record lengths
 * and offsets are computed per version. Load or Parse must run before any lookup; later calls only
 * read.
 */
#include "matrix/ArchiveCfg.h"

#include "base/Language.h"
#include "base/XmlFile.h"
#include "matrix/DeviceWerte.h"
#include "matrix/LanguageTable.h"
#include "matrix/ValueBytes.h"

#include <QFile>

#include <algorithm>

namespace {
// Fields that get an extra text column "Name" (the text of what their number designates).
bool HasExtraColumn(const QString& fieldName)
{
    return fieldName == QLatin1StringView("Coordinate") || fieldName == QLatin1StringView("MessageNumber");
}

// The format of a definition the program builds itself when the description gives none.
QString DefaultFormat(eValueType type)
{
    // This relies on the order of eValueType: every type from T_CODE16 to T_COUNTER32 gets an
    // integer format. Types outside all three ranges get an empty format.
    if (type >= T_CODE16 && type <= T_COUNTER32)
        return QStringLiteral("%d");
    if (type == T_FLOAT || type == T_DOUBLE)
        return QStringLiteral("%g");
    if (type >= T_COUNTERFACTOR8_10 && type <= T_STRING8_12)
        return QStringLiteral("%s");
    return {};
}

// An integer attribute: exactly one integer, else the default.
int IntAttribute(xmlNodePtr node, const char* name, int fallback)
{
    return XmlIntAttribute(node, name).value_or(fallback);
}

// A decimal attribute with "." or "," as decimal separator, else the default.
double DecimalAttribute(xmlNodePtr node, const char* name, double fallback)
{
    if (!HasXmlAttribute(node, name))
        return fallback;
    // Example: " 12,5 " becomes 12.5, while text that does not convert, such as "abc", returns
    // fallback.
    QString text = XmlAttribute(node, name).trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : fallback;
}

std::unique_ptr<CFieldCfg> ReadField(xmlNodePtr node)
{
    auto field = std::make_unique<CFieldCfg>();
    field->name = XmlAttribute(node, "MacroName");
    field->screenWidth = IntAttribute(node, "ColumnSizeOrbisk", 100);
    field->pdfWidth = DecimalAttribute(node, "ColumnSizePdfDocument", 100.0);
    // A matrix field keeps only its name and widths here. Its type, size and format come from the
    // version's definition, and BuildDefinition is not run for it.
    if (IsXmlElement(node, "MatrixField")) {
        field->matrixField = true;
        return field;
    }
    const int type = ValueTypeFromName(XmlAttribute(node, "DataType"));
    // An unknown type name gives a negative result, which falls back to T_UNKNOWN.
    field->type = type < 0 ? T_UNKNOWN : eValueType(type);
    // The type decides the size; "unknown" has none of its own, so the given count holds.
    const int typeCount = TypeRegisterCount(field->type);
    // Example: a type of two registers ignores NumberOfRegisters, while T_UNKNOWN with
    // NumberOfRegisters 0 still gets 1.
    field->registerCount = typeCount > 0 ? typeCount : std::max(1, IntAttribute(node, "NumberOfRegisters", 1));
    field->format = XmlAttribute(node, "DataFormat");
    if (field->format.isEmpty())
        field->format = DefaultFormat(field->type);
    field->unit = XmlAttribute(node, "DataUnit");
    // Must come last, because the definition copies the name, type, count, format and unit set
    // above.
    field->BuildDefinition();
    return field;
}

std::unique_ptr<CRecordCfg> ReadRecord(xmlNodePtr node)
{
    auto record = std::make_unique<CRecordCfg>();
    record->name = XmlAttribute(node, "MacroName");
    int extra = 0;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // Text nodes, comments and any other elements are skipped.
        if (!IsXmlElement(child, "FixField") && !IsXmlElement(child, "MatrixField"))
            continue;
        std::unique_ptr<CFieldCfg> field = ReadField(child);
        // Columns are numbered in field order: a record with Coordinate and then MessageNumber
        // gives them columns 0 and 1.
        if (HasExtraColumn(field->name))
            field->extraColumn = extra++;
        record->fields.push_back(std::move(field));
    }
    return record;
}

std::unique_ptr<CArchiveCfg> ReadArchive(xmlNodePtr node)
{
    auto archive = std::make_unique<CArchiveCfg>();
    archive->name = XmlAttribute(node, "MacroName");
    archive->headerFile = quint16(IntAttribute(node, "HeaderExtendedMemoryFileNumber", 0));
    archive->headerRecordName = XmlAttribute(node, "HeaderRecordName");
    archive->headerCount = IntAttribute(node, "NumberOfHeaderRecords", 0) & 0xFF;
    archive->dataFile = quint16(IntAttribute(node, "DataExtendedMemoryFileNumber", 0));
    archive->dataRecordName = XmlAttribute(node, "DataRecordName");
    // A ring larger than the record numbers of function 20 can address cannot be read.
    archive->dataCount = std::clamp(IntAttribute(node, "NumberOfDataRecords", 0), 0, 0xFFFF);
    return archive;
}
} // namespace

CDeviceValue* CFieldCfg::Definition(const CDeviceWerte* version) const
{
    // The fix field's definition lives in a mutable member, so this const method can hand out a
    // non-const pointer. A matrix field with no version gives nullptr.
    if (!matrixField)
        return &m_definition;
    return version ? version->Find(name) : nullptr;
}

int CFieldCfg::RegisterCount(const CDeviceWerte* version) const
{
    if (!matrixField)
        return registerCount;
    const CDeviceValue* value = Definition(version);
    // -1 marks an unresolved matrix field; FieldOffset and Length pass it on.
    return value ? value->registerCount : -1;
}

QString CFieldCfg::ColumnTitle(const CDeviceWerte* version, const CLanguageTable& texts) const
{
    if (matrixField) {
        const CDeviceValue* value = Definition(version);
        // Falls back to the macro when the version lacks the definition or its text is empty.
        return value && !value->Text().isEmpty() ? value->Text() : name;
    }
    return texts.LookupOrKey(name, CLanguage::Instance().Current(), CLanguageTable::KIND_TEXT);
}

void CFieldCfg::BuildDefinition()
{
    m_definition.macro = name;
    m_definition.type = type;
    m_definition.registerCount = registerCount;
    m_definition.format = format;
    m_definition.isUnsigned = IsUnsignedValueType(type);
    // A format ending in x or X, such as %04X, marks the value as entered in hexadecimal.
    m_definition.isHexInput = format.endsWith(u'x') || format.endsWith(u'X');
    m_definition.unit[0] = unit;
    m_definition.unit[1] = unit;
    m_definition.versionMask = ~0u;
}

const CFieldCfg* CRecordCfg::Field(int index) const
{
    return index >= 0 && index < FieldCount() ? fields[size_t(index)].get() : nullptr;
}

int CRecordCfg::FieldIndex(const QString& fieldName) const
{
    for (int i = 0; i < FieldCount(); ++i) {
        // When names repeat, the first match wins.
        if (fields[size_t(i)]->name == fieldName)
            return i;
    }
    return -1;
}

int CRecordCfg::Length(const CDeviceWerte* version) const
{
    const int bytes = FieldOffset(FieldCount(), version);
    // FieldOffset of FieldCount is the whole record in bytes, and halving it gives registers.
    // Fields of 2, 1 and 4 registers give 14 bytes, so 7.
    return bytes < 0 ? -1 : bytes / 2;
}

int CRecordCfg::FieldOffset(int k, const CDeviceWerte* version) const
{
    int registers = 0;
    // A k past the field count sums all fields, and a k of 0 gives 0.
    for (int i = 0; i < k && i < FieldCount(); ++i) {
        const int count = fields[size_t(i)]->RegisterCount(version);
        if (count < 0)
            return -1;
        registers += count;
    }
    return 2 * registers;
}

int CRecordCfg::ExtraColumnCount() const
{
    int count = 0;
    for (const auto& field : fields)
        count += field->extraColumn >= 0 ? 1 : 0;
    return count;
}

QString CArchiveCfg::Title(const CLanguageTable& texts) const
{
    return texts.LookupOrKey(name, CLanguage::Instance().Current(), CLanguageTable::KIND_TEXT);
}

bool CArchivesCfg::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Cleared so that a description from an earlier load does not remain after a failed open.
        Clear();
        return false;
    }
    return Parse(file.readAll());
}

bool CArchivesCfg::Parse(const QByteArray& xml)
{
    // Cleared first, so a document that fails to parse or has another root leaves no archives.
    Clear();
    const XmlDoc doc = ParseXml(xml);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsXmlElement(root, "Archives_Configuration"))
        return false;
    // Only direct children named Archive or Record are read; everything else is ignored.
    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (IsXmlElement(node, "Archive"))
            m_archives.push_back(ReadArchive(node));
        else if (IsXmlElement(node, "Record"))
            m_records.push_back(ReadRecord(node));
    }
    // Linked after all nodes are read, so an archive may name a record that appears later in the
    // file. A name with no matching record leaves the pointer null.
    for (const auto& archive : m_archives) {
        archive->headerRecord = FindRecord(archive->headerRecordName);
        archive->dataRecord = FindRecord(archive->dataRecordName);
    }
    return true;
}

void CArchivesCfg::Clear()
{
    m_archives.clear();
    m_records.clear();
}

const CArchiveCfg* CArchivesCfg::At(int index) const
{
    return index >= 0 && index < Count() ? m_archives[size_t(index)].get() : nullptr;
}

const CArchiveCfg* CArchivesCfg::Find(const QString& name) const
{
    for (const auto& archive : m_archives) {
        // When names repeat, the first archive wins.
        if (archive->name == name)
            return archive.get();
    }
    return nullptr;
}

const CRecordCfg* CArchivesCfg::FindRecord(const QString& name) const
{
    for (const auto& record : m_records) {
        if (record->name == name)
            return record.get();
    }
    return nullptr;
}
