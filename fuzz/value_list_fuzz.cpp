// Fuzzes the value list readers with the same input twice: as a list file (deflist.xml,
// usrlist.xml, the site file's "usrlist" element), written back again when it reads, and as an
// older installation's usrlist.ini.

#include "base/UserPrompt.h"
#include "base/XmlFile.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"
#include "views/ValueListFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
// Messages are part of the parsers' output; nobody reads them here.
class CSilentPrompt : public IUserPrompt
{
public:
    eMsgAnswer ShowMessage(eMsgButtons, const QString&) override { return eMsgAnswer::Ok; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
};

// A version with a few macros of the built-in lists, one of them with a variable unit.
const QByteArray kFixedMatrix = EncodeUtf16WithBom(
    u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
    u"A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
    u"A-1;Qb;10;2;N;float;UnitFlow;%.2f;0;1;0;&UnitFlow;*;VIS;0;\r\n"
    u"A-2;Vb;12;2;A;float;*;%.2f;0;1;0;m3;*;VIS;0;\r\n"
    u"B-1;UnitFlow;14;1;C;menu16_t;*;K1|K2;0;1;0;;Qb;VIS;20;\r\n");

CMatrixCatalog& Catalogue()
{
    static CMatrixCatalog* catalogue = [] {
        auto* loaded = new CMatrixCatalog;
        // A fixture that does not load would leave every macro unknown: stop at once.
        if (!loaded->LoadVersionData(1, QStringLiteral("/nonexistent/Varlix_001_Matrix.dmx"), kFixedMatrix))
            __builtin_trap();
        loaded->SetCollectMissing(true);
        return loaded;
    }();
    return *catalogue;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CSilentPrompt prompt;
    SetUserPrompt(&prompt);
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    CMatrixCatalog& catalogue = Catalogue();

    if (const XmlDoc doc = ParseXml(content); doc && IsXmlElement(xmlDocGetRootElement(doc.get()), "usrlist")) {
        const ValueLists lists = ReadValueLists(xmlDocGetRootElement(doc.get()), 2, catalogue, nullptr);
        std::vector<const sValueList*> written;
        for (const auto& list : lists)
            written.push_back(list.get());
        const XmlDoc out = NewXmlDoc("site");
        xmlAddChild(xmlDocGetRootElement(out.get()), BuildValueListsElement(out.get(), written, nullptr));
    }
    ParseValueListIni(content, catalogue, {QStringLiteral("Standard values")});
    // The collection of missing macros would grow with every input.
    catalogue.MissingMacroReport();
    catalogue.SetCollectMissing(true);
    return 0;
}
