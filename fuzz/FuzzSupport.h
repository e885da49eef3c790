#pragma once

// Pieces the parser fuzzers share: a prompt that answers every message, and a fixed device version
// for the readers that look macros up.

#include "base/UserPrompt.h"
#include "base/XmlFile.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class CDeviceWerte;

namespace fuzz {
// Messages are part of the parsers' output; nobody reads them here.
class CSilentPrompt final : public IUserPrompt
{
public:
    eMsgAnswer ShowMessage(eMsgButtons, const QString&) override { return eMsgAnswer::Ok; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
};

inline void SilenceUserPrompt()
{
    static CSilentPrompt prompt;
    SetUserPrompt(&prompt);
}

// Loads matrix text (as the unscrambled matrix file holds it) as version 1 of the catalogue.
inline CDeviceWerte& LoadFixedVersion(CMatrixCatalog& catalogue, QStringView matrix)
{
    CDeviceWerte* version = catalogue.LoadVersionData(1, QStringLiteral("/nonexistent/Varlix_001_Matrix.dmx"),
                                                      EncodeUtf16WithBom(matrix));
    // A fixture that does not load would leave every macro unknown: stop at once.
    if (!version)
        __builtin_trap();
    return *version;
}

// A catalogue with the fixed version that collects the unknown macros the readers ask for, as the
// program does while it reads list and plot files.
inline CMatrixCatalog& CollectingCatalogue(QStringView matrix)
{
    static CMatrixCatalog* catalogue = [matrix] {
        auto* loaded = new CMatrixCatalog;
        LoadFixedVersion(*loaded, matrix);
        loaded->SetCollectMissing(true);
        return loaded;
    }();
    return *catalogue;
}

// Reports and forgets the macros collected for one input; the collection would grow with every input.
inline void ForgetMissingMacros(CMatrixCatalog& catalogue)
{
    catalogue.MissingMacroReport();
    catalogue.SetCollectMissing(true);
}

// The root element of content when it parses and is named rootName, handed to use with the
// document still alive; otherwise use is not called.
template <class Use>
void WithXmlRoot(const QByteArray& content, const char* rootName, Use use)
{
    const XmlDoc doc = ParseXml(content);
    if (doc && IsXmlElement(xmlDocGetRootElement(doc.get()), rootName))
        use(xmlDocGetRootElement(doc.get()));
}
// Writes what a reader gave back as an element of a site file: build(doc, items) makes the element
// from the items in read order.
template <class Item, class Build>
void BuildInSiteFile(const std::vector<std::unique_ptr<Item>>& read, Build build)
{
    std::vector<const Item*> items;
    for (const auto& item : read)
        items.push_back(item.get());
    const XmlDoc out = NewXmlDoc("site");
    xmlAddChild(xmlDocGetRootElement(out.get()), build(out.get(), items));
}
} // namespace fuzz
