/*
 * Checks the texts that CKkFields gives for named print fields of a curve state under the German
 * language: fit coefficients, chi², WME, and per-row flow, error and corrected error of the
 * points. PolynomialState builds one state with three points and a fitted correction. The fixture
 * switches to German in SetUp and restores the earlier language in TearDown. Further cases clear
 * or fail the fit, turn on interpolation and hand in a picture callback.
 */
#include "curvecorr/KkFields.h"

#include "base/Language.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {
// Points 50 and 100 m3/h (and one with flow 0 that nothing counts), fit(x) = 0.5 - 0.001 x.
sKkState PolynomialState(int status = FIT_OK_CHI)
{
    // Points go in out of flow order (100, 0, 50), yet the first test expects rows 0 and 1 to show
    // 50 and 100 and RowCount to be 2, with the zero-flow point left out.
    sKkState state;
    for (const auto& [flow, error] : {std::pair{100.0, 1.0}, {0.0, 5.0}, {50.0, 2.0}})
        state.points.Add(sMp::FromFlow(eFlowUnit::M3h, flow, error));
    sFitResult fit;
    fit.status = status;
    fit.statusText = FitStatusText(status);
    // Coefficients in the order am2, am1, am0, a1, a2 print them. The correction -0.5 + 0.001·q
    // added to an error gives fk; at 50 m³/h that is 2 - 0.5 + 0.05 = 1.55.
    fit.correction = {{0, 0, -0.5, 0.001, 0}, eFlowUnit::M3h};
    // chi2 prints as a plain decimal ("0,000125"), not in the exponent form the coefficients use.
    fit.chi2 = 0.000125;
    state.fit = fit;
    return state;
}

// One expected field: its item name, the row (nullopt for fields without one) and the expected
// UTF-8 text.
struct sFieldCase
{
    const char* item;
    std::optional<int> row;
    const char* text;
};

void ExpectFields(const CKkFields& fields, const std::vector<sFieldCase>& cases)
{
    // A failure names the item and the row, with -1 standing for no row.
    for (const sFieldCase& test : cases)
        EXPECT_EQ(fields.Field(QString::fromLatin1(test.item), test.row), QString::fromUtf8(test.text))
            << test.item << " row " << test.row.value_or(-1);
}

class KkFields : public ::testing::Test
{
protected:
    void SetUp() override { CLanguage::Instance().Set(LANG_GERMAN); }
    void TearDown() override { CLanguage::Instance().Set(m_language); }

    CKkFields m_fields;

private:
    // Read when the fixture is built, before SetUp switches to German, so TearDown returns to the
    // language that was active before the test.
    int m_language = CLanguage::Instance().Current();
};

TEST_F(KkFields, PrintTheShownFitAndTheUsablePoints)
{
    m_fields.SetState(PolynomialState());
    EXPECT_EQ(m_fields.RowCount(), 2);
    ExpectFields(m_fields, {
        {"am2", std::nullopt, "0,00000e+00"},
        {"am1", std::nullopt, "0,00000e+00"},
        {"am0", std::nullopt, "-5,00000e-01"},
        {"a1", std::nullopt, "1,00000e-03"},
        {"a2", 1, "0,00000e+00"},
        {"chi2", std::nullopt, "0,000125"},
        // (0.5 * (2 - 0.45) + 0.4 * (1 - 0.4)) / 0.9
        {"WME", std::nullopt, "1,13"},
        {"qm3ph", 0, "50"},
        {"qacfh", 0, "1765,73"},
        {"f", 0, "2,00"},
        {"fk", 0, "1,55"},
        {"qm3ph", 1, "100"},
        {"qacfh", 1, "3531,47"},
        {"f", 1, "1,00"},
        {"fk", 1, "0,60"},
        {"qm3ph", 2, "0"},
        {"qacfh", 7, "0"},
        {"f", 2, "0,00"},
        {"fk", 2, "0,00"},
        {"qm3ph", std::nullopt, "???"},
        {"fk", std::nullopt, "???"},
        {"a0", std::nullopt, "a0 ???"},
        {"Am2", std::nullopt, "Am2 ???"},
        {"wme", 0, "wme ???"},
        {"", std::nullopt, " ???"},
    });
}

TEST_F(KkFields, ClearedOrFailedResultsPrintNoNumbers)
{
    sKkState cleared = PolynomialState();
    // Both a removed fit and a fit with an error status must blank every fit-derived field, while
    // the point fields f and qm3ph still print.
    cleared.fit.reset();
    for (const sKkState& state : {cleared, PolynomialState(FIT_ERR_DOF)}) {
        m_fields.SetState(state);
        ExpectFields(m_fields, {
            {"am2", std::nullopt, ""},
            {"am0", std::nullopt, ""},
            {"chi2", std::nullopt, ""},
            {"WME", std::nullopt, ""},
            {"fk", 0, ""},
            {"f", 0, "2,00"},
            {"qm3ph", 1, "100"},
        });
    }
}

TEST_F(KkFields, InterpolationCorrectsEveryPointExactly)
{
    sKkState state = PolynomialState();
    // With interpolation the fit fields are empty, and fk and WME are 0,00 for every point.
    state.interpolation = true;
    m_fields.SetState(state);
    ExpectFields(m_fields, {
        {"am0", std::nullopt, ""},
        {"chi2", std::nullopt, ""},
        {"WME", std::nullopt, "0,00"},
        {"fk", 0, "0,00"},
        {"fk", 1, "0,00"},
        {"f", 1, "1,00"},
    });
}

TEST_F(KkFields, ThePictureComesFromTheWindow)
{
    // Without a picture function, Picture returns a null image.
    EXPECT_TRUE(m_fields.Picture(QSize(40, 30)).isNull());
    m_fields.SetPictureFunction([](QSize pixels) {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    const QImage picture = m_fields.Picture(QSize(40, 30));
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor(Qt::red));
}
} // namespace
