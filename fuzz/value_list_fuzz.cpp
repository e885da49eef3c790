// Fuzzes the value list readers with the same input twice: as a list file (deflist.xml,
// usrlist.xml, the site file's "usrlist" element), written back again when it reads, and as an
// older installation's usrlist.ini.

#include "FuzzSupport.h"
#include "matrix/MatrixCatalog.h"
#include "views/ValueListFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
// A version with a few macros of the built-in lists, one of them with a variable unit.
constexpr char16_t kFixedMatrix[] =
    u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
    u"A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
    u"A-1;Qb;10;2;N;float;UnitFlow;%.2f;0;1;0;&UnitFlow;*;VIS;0;\r\n"
    u"A-2;Vb;12;2;A;float;*;%.2f;0;1;0;m3;*;VIS;0;\r\n"
    u"B-1;UnitFlow;14;1;C;menu16_t;*;K1|K2;0;1;0;;Qb;VIS;20;\r\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SilenceUserPrompt();
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    CMatrixCatalog& catalogue = fuzz::CollectingCatalogue(kFixedMatrix);

    fuzz::WithXmlRoot(content, "usrlist", [&](xmlNodePtr usrlist) {
        const ValueLists lists = ReadValueLists(usrlist, 2, catalogue, nullptr);
        fuzz::BuildInSiteFile(lists, [](xmlDocPtr doc, const std::vector<const sValueList*>& written) {
            return BuildValueListsElement(doc, written, nullptr);
        });
    });
    ParseValueListIni(content, catalogue, {QStringLiteral("Standard values")});
    fuzz::ForgetMissingMacros(catalogue);
    return 0;
}
