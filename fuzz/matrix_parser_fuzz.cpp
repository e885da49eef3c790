// Fuzzes the parsers of the matrix folder's text files with their unscrambled content. The first
// byte chooses the parser: a matrix file, a Russian supplement (applied to a small fixed version)
// or the text catalogue.

#include "FuzzSupport.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceWerte.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"
#include "matrix/RussianSupplement.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
const QString kPath = QStringLiteral("/nonexistent/Varlix_001_Matrix.dmx");

// A version with a heading, a menu and a variable unit, for the supplement to work on.
const QByteArray kFixedMatrix = EncodeUtf16WithBom(
    u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
    u"A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
    u"A-1;Flow;10;2;N;float;Sel;%.2f;0;1;0;&Sel;*;VIS;0;\r\n"
    u"B-1;Sel;12;1;C;menu16_t;*;K1|K2;0;1;0;;Flow;VIS;20;\r\n");
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SilenceUserPrompt();
    if (size == 0)
        return 0;
    const QByteArray content(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        CMatrixCatalog catalogue;
        catalogue.LoadVersionData(1, kPath, content);
        break;
    }
    case 1: {
        CMatrixCatalog catalogue;
        CDeviceWerte* version = catalogue.LoadVersionData(1, kPath, kFixedMatrix);
        QString text;
        sMatrixLoadError error;
        if (version && DecodeCodePage(kSupplementCodePage, content, text))
            ReadRussianSupplement(*version, text, kPath, error);
        break;
    }
    default: {
        CLanguageTable table;
        QString text;
        if (DecodeUtf16WithBom(content, text))
            table.Parse(text);
        break;
    }
    }
    return 0;
}
