// Fuzzes protocol layouts as read from a file: the decoding of the file's bytes, the tokenising of
// every line, the splitting of payloads into fields, and the page layout with values, ASK answers
// and curve-correction rows (everything the PDF writer is given, without writing the PDF).

#include "FuzzSupport.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "protocols/KkSource.h"
#include "protocols/LayoutFile.h"
#include "protocols/ParProt.h"
#include "protocols/ProtocolLayout.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
// A version with a column heading and a few values of the sample layouts.
constexpr char16_t kFixedMatrix[] =
    u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
    u"A-0;Col_Measure;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
    u"A-1;Qm;10;2;A;float;*;%.2f;0;1;0;m3/h;*;VIS;0;\r\n"
    u"A-2;Vb;12;2;A;counter32_t;*;%d;0;1;0;m3;*;VIS;0;\r\n"
    u"AB-3;DeviceNumber;16;2;A;uint32_t;*;%u;0;1;0;;*;VIS;0;\r\n";

// Two rows of curve-correction data; no graph.
class CTwoRows : public IKkSource
{
public:
    int RowCount() const override { return 2; }
    QString Field(const QString& item, std::optional<int> row) const override
    {
        return item + QString::number(row.value_or(-1));
    }
    QImage Picture(QSize) const override { return {}; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SilenceUserPrompt();
    static CMatrixCatalog catalogue;
    static CDeviceWerte& version = fuzz::LoadFixedVersion(catalogue, kFixedMatrix);
    static const ParameterSet values = [] {
        sParWert qm;
        qm.value = version.Find(u"Qm");
        qm.valueText = QStringLiteral("12.50");
        return ParameterSet{qm};
    }();

    const sLayoutText text = DecodeLayout(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& line : text.lines) {
        const sLayoutLine tokens = TokeniseLayoutLine(line);
        SplitLayoutFields(tokens.payload);
        EffectiveLineHeight(tokens);
    }
    EncodeLayout(text.lines, text.encoding);

    CParProt layout;
    // Pictures are looked for in a folder that does not exist; absolute paths are the input's.
    layout.SetLines(text.lines, QStringLiteral("/nonexistent"));
    CTwoRows kk;
    CParProt::sInput input;
    input.values = &values;
    input.version = &version;
    for (const QString& prompt : layout.AskPrompts())
        input.askAnswers.insert(prompt, prompt);
    layout.NeededMacros();
    input.kk = &kk;
    layout.Layout(input);
    input.kk = nullptr;
    input.editorTest = true;
    layout.Layout(input);
    return 0;
}
