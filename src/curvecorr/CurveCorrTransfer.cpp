#include "curvecorr/CurveCorrTransfer.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "curvecorr/CurveCorrCoreTexts.h"
#include "curvecorr/CurveCorrTexts.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueConversion.h"
#include "matrix/ValueFormat.h"
#include "protocols/ProtocolsTexts.h"

namespace {
const QString kCalibUnitFlow = QStringLiteral("CalibUnitFlow");
const QString kQklKorr = QStringLiteral("QKLKorr");
// The device's names of the interpolation entry: newer matrices, then older ones.
const QStringList kInterpolationEntries = {QStringLiteral("Lin. Interpolation"), QStringLiteral("Lineare Interpolation")};
const QString kPolynomialEntry = QStringLiteral("POLYNOM");
// The polynomial registers of a run, in the order of the terms am2 .. a2.
const char* const kCoefficientMacros[KK_TERM_COUNT] = {"PKm2_R%d", "PKm1_R%d", "PK0_R%d", "PK1_R%d", "PK2_R%d"};

// Collects the set value by value; the first value that cannot be sent ends it with its reason.
class CTransferSetBuilder
{
public:
    explicit CTransferSetBuilder(const sParameterFileDevice& device) : m_device(device) {}

    CDeviceValue* Definition(const QString& macro) const
    {
        return m_device.catalog ? CMatrixCatalog::Resolve(m_device.catalog->FindHead(macro), m_device.werte) : nullptr;
    }

    bool Add(const QString& macro, const QString& text)
    {
        CDeviceValue* definition = Definition(macro);
        if (!definition)
            return Refuse(FormatText(LoadUiText(TXT_PROT_MACRO_NAMED_NOT_FOUND), macro));
        sParWert parameter;
        parameter.value = definition;
        if (!TextToRaw(m_device.conversion, definition, text, parameter.raw))
            return Refuse(LoadUiText(TXT_PROT_INVALID_VALUE) + QStringLiteral(": ") + macro + QStringLiteral(" = ") + text);
        parameter.valueText = text;
        parameter.exactText = text;
        parameter.hexText = RawHexText(definition, parameter.raw);
        parameter.unitText = UnitText(*definition);
        m_result.set.push_back(std::move(parameter));
        return true;
    }

    // A menu value given by one of its names (a menu key or a text in any language); the entry's
    // text is sent, which the conversion reads back in every language.
    bool AddMenuEntry(const QString& macro, const QStringList& names)
    {
        const CDeviceValue* definition = Definition(macro);
        if (!definition)
            return Refuse(FormatText(LoadUiText(TXT_PROT_MACRO_NAMED_NOT_FOUND), macro));
        for (const QString& name : names) {
            const int index = MenuEntry(*definition, name);
            if (index >= 0)
                return Add(macro, EntryText(*definition, index));
        }
        return Refuse(FormatText(LoadUiText(TXT_KK_MENU_ENTRY_MISSING), macro, names.first()));
    }

    bool Refuse(const QString& message)
    {
        m_result.set.clear();
        m_result.message = message;
        return false;
    }

    sKkTransferSet Result() const { return m_result; }

private:
    static int MenuEntry(const CDeviceValue& definition, const QString& name)
    {
        const int count = int(definition.MenuKeys().size());
        for (int index = 0; index < count; ++index) {
            if (definition.MenuKeys()[index] == name)
                return index;
            for (int language = LANG_GERMAN; language <= LANG_RUSSIAN; ++language)
                if (index < definition.MenuTexts(language).size() && definition.MenuTexts(language)[index] == name)
                    return index;
        }
        return -1;
    }

    // The entry's text in the current language; a language without menu texts falls back to
    // German, then to the key.
    static QString EntryText(const CDeviceValue& definition, int index)
    {
        for (const QStringList* texts : {&definition.MenuTexts(), &definition.MenuTexts(LANG_GERMAN), &definition.MenuKeys()})
            if (index < texts->size() && !texts->at(index).isEmpty())
                return texts->at(index);
        return QString();
    }

    // A variable unit is the text sent for its macro earlier in the set (CalibUnitFlow for the
    // interpolation flows).
    QString UnitText(const CDeviceValue& definition) const
    {
        if (!definition.IsVariableUnit())
            return definition.Unit();
        const QString unitMacro = definition.Unit().mid(1);
        for (const sParWert& earlier : m_result.set)
            if (earlier.value && earlier.value->macro == unitMacro)
                return earlier.valueText;
        return QString();
    }

    const sParameterFileDevice& m_device;
    sKkTransferSet m_result;
};

// A point's number at the precision the device's float holds, in the language's form.
QString PointNumberText(double value)
{
    QString text;
    FormatFloatingValue(u"%.9g", value, CLanguage::Instance().DecimalMark(), text);
    return text;
}

bool AddInterpolation(CTransferSetBuilder& builder, const sKkTransferInput& input)
{
    const CMpArr usable = input.points.Usable();
    if (usable.IsEmpty())
        return builder.Refuse(LoadUiText(TXT_KK_NO_POINTS));
    if (usable.Count() > kKkInterpolationPoints)
        return builder.Refuse(FormatText(LoadUiText(TXT_KK_MAXIMUM_POINTS), kKkInterpolationPoints));
    if (!builder.AddMenuEntry(kQklKorr, kInterpolationEntries))
        return false;
    for (int i = 0; i < kKkInterpolationPoints; ++i) {
        const bool point = i < usable.Count();
        const QString flow = point ? PointNumberText(usable[i].Flow(input.inputUnit)) : QStringLiteral("0.");
        const QString error = point ? PointNumberText(usable[i].error) : QStringLiteral("0.");
        if (!builder.Add(QString::asprintf("LI_Flow_R%d%d", input.run, i), flow)
            || !builder.Add(QString::asprintf("LI_Error_R%d%d", input.run, i), error))
            return false;
    }
    return true;
}

bool AddPolynomial(CTransferSetBuilder& builder, const sKkTransferInput& input, eFlowUnit fitUnit)
{
    // Coefficients of another unit belong to another setting of the window: stale.
    if (!input.correction || input.correction->unit != fitUnit)
        return builder.Refuse(LoadUiText(TXT_KK_NO_FIT_RESULT));
    if (!builder.AddMenuEntry(kQklKorr, {kPolynomialEntry}))
        return false;
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        if (!builder.Add(QString::asprintf(kCoefficientMacros[term], input.run),
                         CoefficientText(input.correction->coefficients[size_t(term)])))
            return false;
    return true;
}
} // namespace

bool HasCalibUnitFlow(const sParameterFileDevice& device)
{
    return CTransferSetBuilder(device).Definition(kCalibUnitFlow) != nullptr;
}

sKkTransferSet BuildTransferSet(const sParameterFileDevice& device, const sKkTransferInput& input)
{
    CTransferSetBuilder builder(device);
    const bool hasCalibUnitFlow = HasCalibUnitFlow(device);
    if (input.interpolation && !hasCalibUnitFlow) {
        builder.Refuse(LoadUiText(TXT_KK_INTERPOLATION_UNAVAILABLE));
        return builder.Result();
    }
    if (hasCalibUnitFlow
        && !builder.AddMenuEntry(kCalibUnitFlow,
                                 {input.inputUnit == eFlowUnit::Acfh ? QStringLiteral("acfh") : QStringLiteral("m3/h")}))
        return builder.Result();
    if (input.interpolation)
        AddInterpolation(builder, input);
    else
        AddPolynomial(builder, input, FitUnit(input.inputUnit, hasCalibUnitFlow));
    return builder.Result();
}
