#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// One bit of a bit table: an error or status bit of the device, or a visibility class.
class CBitCfg
{
public:
    qint32 bitNumber = -1;     // -1 until the record's "BitNumber" has been parsed
    quint64 visibilityMask = 0; // error and status bits: from the record's visibility expression
    QString category;
    QString macroName;         // text catalogue key, or the visibility class name
};

// A bit table loaded from its XML file ("BitTable_Configuration" with "Bit_Record" children).
class CBitsCfgBase
{
public:
    virtual ~CBitsCfgBase();
    CBitsCfgBase(const CBitsCfgBase&) = delete;
    CBitsCfgBase& operator=(const CBitsCfgBase&) = delete;

    // Replaces the records with those of the file. Returns false when the file is missing, is
    // not well-formed or has another root element (the table is then empty), when the register
    // count is not one integer of the accepted range (count 0), or when a record's bit number
    // is not a number (that record is dropped, the others are kept). Reports nothing.
    bool Load(const QString& path);

    // The first record in file order with this bit number, or nullptr.
    const CBitCfg* Find(int bitNumber) const;
    // The bit number of the first record in file order whose bit number is greater than
    // bitNumber, or -1. Start a walk with -1.
    int Next(int bitNumber) const;

    // "NumberOfModusRegisters": how many 16-bit registers the table covers.
    int RegisterCount() const { return m_registerCount; }
    // Index of the device standard value that holds the table's first register.
    int FirstStandardValue() const { return m_firstStandardValue; }
    const std::vector<std::unique_ptr<CBitCfg>>& Records() const { return m_records; }

protected:
    explicit CBitsCfgBase(int firstStandardValue);

    // Fills a record from its attribute texts; false when the record is to be dropped.
    virtual bool ParseRecord(CBitCfg& record, const QString& bitNumber, const QString& macro,
                             const QString& visibility, const QString& category) = 0;
    // The fields every table shares: the bit number must be one decimal integer.
    static bool ParseCommonFields(CBitCfg& record, const QString& bitNumber, const QString& macro,
                                  const QString& category);

private:
    std::vector<std::unique_ptr<CBitCfg>> m_records;
    int m_firstStandardValue;
    int m_registerCount = 0;
};

// The visibility classes: bit numbers 0..31 of the device's visibility word.
class CVisibilityBitsCfg : public CBitsCfgBase
{
public:
    CVisibilityBitsCfg();

    // Mask of a visibility expression: bit (number mod 32) of every class whose name occurs in
    // the expression (case-sensitive substring); bit 31 also sets the whole upper half.
    quint64 VisibilityMask(const QString& expression) const;

protected:
    bool ParseRecord(CBitCfg& record, const QString& bitNumber, const QString& macro,
                     const QString& visibility, const QString& category) override;
};

// Error and status tables: bits of the device's register pair, each with a visibility mask.
class CRegisterBitsCfg : public CBitsCfgBase
{
protected:
    CRegisterBitsCfg(int firstStandardValue, const CVisibilityBitsCfg& visibility);

    bool ParseRecord(CBitCfg& record, const QString& bitNumber, const QString& macro,
                     const QString& visibility, const QString& category) override;

private:
    const CVisibilityBitsCfg& m_visibility;
};

// Error bits; the first register is standard value 3 ("ErrorRegister0").
class CErrorBitsCfg : public CRegisterBitsCfg
{
public:
    explicit CErrorBitsCfg(const CVisibilityBitsCfg& visibility);
};

// Status bits; the first register is standard value 5 ("StatusRegister0").
class CStatusBitsCfg : public CRegisterBitsCfg
{
public:
    explicit CStatusBitsCfg(const CVisibilityBitsCfg& visibility);
};

// Standard value indices of the tables' first registers.
constexpr int kVisibilityStandardValue = 1;
constexpr int kErrorRegisterStandardValue = 3;
constexpr int kStatusRegisterStandardValue = 5;

// The visibility test of a value or bit with this mask for a device with this visibility word.
// At Expert level the device's word counts as all ones.
bool IsVisible(quint64 mask, quint32 deviceVisibility, bool expertLevel);
