#pragma once

#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"

#include <QString>
#include <QStringView>

#include <memory>

class CDeviceValue;
class CDeviceWerte;

// The first line every matrix file must start with.
inline constexpr char16_t kMatrixFirstLine[] = u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;";
// Fields of a matrix row.
inline constexpr int kMatrixFieldCount = 16;

// Reads the rows of one matrix version into the catalogue: the file checks, the rows with their
// column rules, shared definitions and rings, references, display order and variable units.
class CMatrixVersionLoader
{
public:
    CMatrixVersionLoader(CMatrixCatalog& catalogue, CDeviceWerte& version);

    // Loads the unscrambled file content. On failure returns false with the error filled in.
    bool Load(const QByteArray& unscrambled, sMatrixLoadError& error);

    // A new program run: the next format replacement is reported again.
    static void ResetFormatReport();

private:
    // Parses one row. Returns false for an invalid row (m_problem says why); otherwise kept holds
    // the definition, or nothing for a row that is read and discarded (register number -1).
    bool ParseRow(const MatrixFields& fields, std::unique_ptr<CDeviceValue>& kept);
    bool Invalid(const char* problem);
    void SetTexts(CDeviceValue& value) const;
    bool SetHeading(const CDeviceValue& value);
    // Replaces a format that does not fit the type; true when it did.
    bool CheckFormat(CDeviceValue& value);
    void ResolveReferences();
    bool ResolveVariableUnits(sMatrixLoadError& error);

    CMatrixCatalog& m_catalogue;
    CDeviceWerte& m_version;
    QString m_problem;
    int m_line = 0;
};
