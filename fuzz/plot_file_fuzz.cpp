// Fuzzes the plot readers with the same input twice: as a plot file (defplot.xml, usrplot.xml,
// the site file's "usrplot" element), written back again when it reads, and as an older
// installation's usrplot.ini.

#include "FuzzSupport.h"
#include "matrix/MatrixCatalog.h"
#include "views/PlotFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
// A version with a few macros of the built-in plots, one that cannot be plotted.
constexpr char16_t kFixedMatrix[] =
    u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
    u"A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
    u"A-1;Qb;10;2;N;float;UnitFlow;%.2f;0;1;0;&UnitFlow;*;VIS;0;\r\n"
    u"A-2;Vb;12;2;A;counter32_t;*;%d;0;1;0;m3;*;VIS;0;\r\n"
    u"A-3;Pressure;16;2;A;float;*;%.4f;0;1;0;bar;*;VIS;0;\r\n"
    u"A-4;Serial;18;4;E;string8_8_t;*;%s;;;;;*;VIS;0;\r\n"
    u"B-1;UnitFlow;14;1;C;menu16_t;*;K1|K2;0;1;0;;Qb;VIS;20;\r\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SilenceUserPrompt();
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    CMatrixCatalog& catalogue = fuzz::CollectingCatalogue(kFixedMatrix);

    fuzz::WithXmlRoot(content, "usrplot", [&](xmlNodePtr usrplot) {
        const sPlotRead read = ReadPlots(usrplot, 1, catalogue, nullptr, QStringLiteral("fuzz.xml"));
        fuzz::BuildInSiteFile(read.plots, [](xmlDocPtr doc, const std::vector<const sPlotList*>& plots) {
            return BuildPlotsElement(doc, plots, nullptr);
        });
    });
    ParsePlotIni(content, catalogue, {QStringLiteral("Flow and counters")});
    fuzz::ForgetMissingMacros(catalogue);
    return 0;
}
