/*
 * Loads bit tables from XML and answers lookups on them. Load clears the records, checks the root
 * element and register count, then passes each Bit_Record's attribute texts to the subclass's
 * ParseRecord, which keeps or drops the record. Error and status tables turn each record's
 * visibility expression into a mask through the visibility table they hold by reference, so that
 * table must be loaded before them. IsVisible then tests such a mask against a device's visibility
 * word.
 */
#include "matrix/BitTables.h"

#include "base/XmlFile.h"

namespace {
// The device monitor keeps this many standard values; a table cannot cover registers beyond
// the last of them, which also bounds the flags a bit state allocates.
constexpr int kStandardValueCount = 16;
} // namespace

CBitsCfgBase::CBitsCfgBase(int firstStandardValue)
    : m_firstStandardValue(firstStandardValue)
{
}

CBitsCfgBase::~CBitsCfgBase() = default;

bool CBitsCfgBase::Load(const QString& path)
{
    // Clearing first means a file rejected at the root leaves an empty table, not the records of
    // an earlier load.
    m_records.clear();
    m_registerCount = 0;

    const XmlDoc doc = ReadXmlFile(path);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsXmlElement(root, "BitTable_Configuration"))
        return false;

    bool success = true;
    const std::optional<int> count = XmlIntAttribute(root, "NumberOfModusRegisters");
    // The table's registers must fit within the standard values: the error table starts at 3, so
    // it may cover at most 16 - 3 = 13 registers. A bad count leaves 0, but the records are still
    // read.
    if (count && *count >= 0 && *count <= kStandardValueCount - m_firstStandardValue)
        m_registerCount = *count;
    else
        success = false;

    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (!IsXmlElement(node, "Bit_Record"))
            continue;
        auto record = std::make_unique<CBitCfg>();
        if (ParseRecord(*record, XmlAttribute(node, "BitNumber"), XmlAttribute(node, "MacroName"),
                        XmlAttribute(node, "Visibility"), XmlAttribute(node, "Category")))
            m_records.push_back(std::move(record));
        else
            success = false;
    }
    return success;
}

// Linear search in file order, so of several records with one bit number only the first is ever
// found.
const CBitCfg* CBitsCfgBase::Find(int bitNumber) const
{
    for (const auto& record : m_records) {
        if (record->bitNumber == bitNumber)
            return record.get();
    }
    return nullptr;
}

// This is the first larger number in file order, not the smallest larger one. A walk therefore
// visits every bit only when the file lists bit numbers in ascending order: with [5, 2, 7] it goes
// 5, 7 and skips 2.
int CBitsCfgBase::Next(int bitNumber) const
{
    for (const auto& record : m_records) {
        if (record->bitNumber > bitNumber)
            return record->bitNumber;
    }
    return -1;
}

bool CBitsCfgBase::ParseCommonFields(CBitCfg& record, const QString& bitNumber, const QString& macro,
                                     const QString& category)
{
    const std::optional<int> number = ParseXmlInt(bitNumber);
    if (!number)
        return false;
    record.bitNumber = *number;
    record.macroName = macro;
    record.category = category;
    return true;
}

CVisibilityBitsCfg::CVisibilityBitsCfg()
    : CBitsCfgBase(kVisibilityStandardValue)
{
}

bool CVisibilityBitsCfg::ParseRecord(CBitCfg& record, const QString& bitNumber, const QString& macro,
                                     const QString& /*visibility*/, const QString& category)
{
    return ParseCommonFields(record, bitNumber, macro, category);
}

quint64 CVisibilityBitsCfg::VisibilityMask(const QString& expression) const
{
    quint64 mask = 0;
    for (const auto& record : Records()) {
        // An empty class name would occur in every expression and make every value visible
        // to that class; such a record names no class.
        if (record->macroName.isEmpty() || !expression.contains(record->macroName, Qt::CaseSensitive))
            continue;
        // Folds any bit number into 0..31, negative ones included: 33 gives 1, and -1 gives (-1 %
        // 32 + 32) % 32 = 31.
        const int bit = ((record->bitNumber % 32) + 32) % 32;
        mask |= quint64(1) << bit;
        if (bit == 31)
            mask |= Q_UINT64_C(0xFFFFFFFF00000000);
    }
    return mask;
}

CRegisterBitsCfg::CRegisterBitsCfg(int firstStandardValue, const CVisibilityBitsCfg& visibility)
    : CBitsCfgBase(firstStandardValue)
    , m_visibility(visibility)
{
}

bool CRegisterBitsCfg::ParseRecord(CBitCfg& record, const QString& bitNumber, const QString& macro,
                                   const QString& visibility, const QString& category)
{
    if (!ParseCommonFields(record, bitNumber, macro, category))
        return false;
    record.visibilityMask = m_visibility.VisibilityMask(visibility);
    return true;
}

CErrorBitsCfg::CErrorBitsCfg(const CVisibilityBitsCfg& visibility)
    : CRegisterBitsCfg(kErrorRegisterStandardValue, visibility)
{
}

CStatusBitsCfg::CStatusBitsCfg(const CVisibilityBitsCfg& visibility)
    : CRegisterBitsCfg(kStatusRegisterStandardValue, visibility)
{
}

bool IsVisible(quint64 mask, quint32 deviceVisibility, bool expertLevel)
{
    // Only the low 32 bits of the mask take part. Mask bits 0..15 are tested against the device's
    // low half and bits 16..31 against its high half.
    const quint32 m = quint32(mask);
    const quint32 v = expertLevel ? 0xFFFFFFFFu : deviceVisibility;
    // A device that reports no visibility class in its low half belongs to class 1.
    const quint32 lowV = (v & 0xFFFFu) != 0 ? (v & 0xFFFFu) : 0x0002u;
    if ((m & 0xFFFFu & lowV) == 0)
        return false;
    // The high half is checked only when the mask has a bit there. Mask 0x10002 with device word
    // 0x0002 fails here, while mask 0x0002 passes on its low half alone. Even at Expert level a
    // mask with an empty low half is never visible.
    if (m > 0xFFFFu && ((m >> 16) & (v >> 16)) == 0)
        return false;
    return true;
}
