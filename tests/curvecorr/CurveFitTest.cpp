/*
 * Tests the correction fit and its helpers: the weighted mean error, FitCorrection on exact and
 * noisy data, input checks, status texts, the choice of fit unit, graph sampling and axis limits,
 * and number texts in each language. PointsOf makes points from a known correction so the fit must
 * recover its coefficients. DirectLeastSquares gives an independent reference for noisy data, and
 * Noise makes that noise repeatable from a seed. The model has five coefficients for the flow
 * powers -2 to 2. In DirectLeastSquares and the chi-square check, the correction value and the
 * measured error are treated as the same quantity.
 */
#include "curvecorr/CurveFit.h"

#include "base/Language.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {
// Enables all five terms, in the coefficient order x^-2, x^-1, 1, x, x^2.
constexpr KkTermFlags kAllTerms = {true, true, true, true, true};

CMpArr Points(std::initializer_list<std::pair<double, double>> flowsAndErrors, eFlowUnit unit = eFlowUnit::M3h)
{
    CMpArr points;
    for (const auto& [flow, error] : flowsAndErrors)
        points.Add(sMp::FromFlow(unit, flow, error));
    return points;
}

// Points whose errors the polynomial with these coefficients corrects exactly, plus noise.
CMpArr PointsOf(const KkCoefficients& coefficients, eFlowUnit unit, const std::vector<double>& flows,
                const std::vector<double>& noise = {})
{
    const sCorrection correction{coefficients, unit};
    CMpArr points;
    for (size_t i = 0; i < flows.size(); ++i)
        points.Add(sMp::FromFlow(unit, flows[i], correction.At(flows[i]) + (noise.empty() ? 0 : noise[i])));
    return points;
}

// The least-squares solution of the linear problem, computed independently of the fit: modified
// Gram-Schmidt QR on normalised columns in long double. Returns the coefficients of all five terms
// (0 for unused ones) and the sum of squared residuals.
std::pair<KkCoefficients, double> DirectLeastSquares(const CMpArr& points, const KkTermFlags& use, eFlowUnit unit)
{
    // error_i = fit(x_i) = -sum a_k phi_k(x_i): solve phi * a = -error.
    const auto phi = [](int term, long double x) -> long double {
        // Index k matches the coefficient index. x must not be 0, so these helpers are only fed
        // positive flows.
        const long double powers[] = {1 / (x * x), 1 / x, 1, x, x * x};
        return powers[term];
    };
    // Only enabled terms become columns, so n is between 0 and 5 and terms[j] maps a column back
    // to its coefficient.
    std::vector<int> terms;
    for (int k = 0; k < KK_TERM_COUNT; ++k)
        if (use[size_t(k)])
            terms.push_back(k);
    const size_t m = size_t(points.Count());
    const size_t n = terms.size();
    std::vector<std::vector<long double>> q(n, std::vector<long double>(m));
    // At most five columns: fixed arrays keep the solve simple.
    std::array<long double, KK_TERM_COUNT> scale{};
    // Each column is scaled to unit length first. At x = 400, x^2 is 160000 while 1/x^2 is
    // 6.25e-6, and without scaling the QR step would lose precision. The scale is undone at the
    // end.
    for (size_t j = 0; j < n; ++j) {
        long double norm = 0;
        for (size_t i = 0; i < m; ++i) {
            q[j][i] = phi(terms[j], points[int(i)].Flow(unit));
            norm += q[j][i] * q[j][i];
        }
        scale[j] = std::sqrt(norm);
        for (long double& value : q[j])
            value /= scale[j];
    }
    std::array<std::array<long double, KK_TERM_COUNT>, KK_TERM_COUNT> r{};
    // Modified Gram-Schmidt: column j is projected against each finished q_k in turn, always using
    // the updated column. The projections fill the upper triangle of r and the final norm fills
    // its diagonal.
    for (size_t j = 0; j < n; ++j) {
        for (size_t k = 0; k < j; ++k) {
            long double dot = 0;
            for (size_t i = 0; i < m; ++i)
                dot += q[k][i] * q[j][i];
            r[k][j] = dot;
            for (size_t i = 0; i < m; ++i)
                q[j][i] -= dot * q[k][i];
        }
        long double norm = 0;
        for (size_t i = 0; i < m; ++i)
            norm += q[j][i] * q[j][i];
        r[j][j] = std::sqrt(norm);
        for (long double& value : q[j])
            value /= r[j][j];
    }
    // Forms Q^T b with b = -error, the right side of phi * a = -error.
    std::array<long double, KK_TERM_COUNT> qtb{};
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < m; ++i)
            qtb[j] += q[j][i] * -points[int(i)].error;
    std::array<long double, KK_TERM_COUNT> solution{};
    // Back substitution from the last column down; counting with j-- > 0 stops at 0 without
    // wrapping the unsigned index.
    for (size_t j = n; j-- > 0;) {
        long double sum = qtb[j];
        for (size_t k = j + 1; k < n; ++k)
            sum -= r[j][k] * solution[k];
        solution[j] = sum / r[j][j];
    }
    KkCoefficients coefficients{};
    for (size_t j = 0; j < n; ++j)
        coefficients[size_t(terms[j])] = double(solution[j] / scale[j]);
    double chi2 = 0;
    const sCorrection correction{coefficients, unit};
    // Residuals are error minus correction, measured the same way as the fit's own chi-square, so
    // the two can be compared directly.
    for (const sMp& point : points)
        chi2 += std::pow(point.error - correction.AtPoint(point), 2);
    return {coefficients, chi2};
}

// A fixed pseudo-random sequence in [-amplitude, amplitude].
std::vector<double> Noise(size_t count, double amplitude, std::uint32_t seed)
{
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence is
        // the same on every platform.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give [0, 1), and 2u - 1 maps that onto [-1, 1) before it
        // is scaled by amplitude.
        values.push_back(amplitude * (2.0 * (seed >> 8) / double(1u << 24) - 1.0));
    }
    return values;
}

void ExpectCoefficientsNear(const KkCoefficients& actual, const KkCoefficients& expected, double relative)
{
    for (int k = 0; k < KK_TERM_COUNT; ++k) {
        SCOPED_TRACE(k);
        // The tolerance is relative to each expected coefficient. The 1e-12 floor means an
        // expected 0 needs |actual| within relative × 1e-12.
        EXPECT_NEAR(actual[size_t(k)], expected[size_t(k)], relative * std::max(std::fabs(expected[size_t(k)]), 1e-12));
    }
}

TEST(WeightedMeanError, FollowsTheWeightsOfTheFlows)
{
    struct sCase
    {
        const char* name;
        CMpArr points;
        bool interpolation;
        double expected;
    };
    // From these cases: the largest flow has weight 0.4, 50 m3/h has 0.5, and an equal earlier
    // flow has 1. For 50 and 100 m3/h with errors 2 and 1, that gives (1.0 + 0.4) / 0.9 ≈ 1.556.
    const std::vector<sCase> cases = {
        {"a single point has weight 0.4", Points({{100, 1}}), false, 1.0},
        {"50 and 100 m3/h", Points({{50, 2}, {100, 1}}), false, (0.5 * 2 + 0.4 * 1) / 0.9},
        {"the same in acfh", Points({{50, 2}, {100, 1}}, eFlowUnit::Acfh), false, (0.5 * 2 + 0.4 * 1) / 0.9},
        {"only the last of equal largest flows gets 0.4", Points({{100, 1}, {100, 3}}), false, (1 * 1 + 0.4 * 3) / 1.4},
        {"flows <= 0 are left out", Points({{0, 50}, {-10, 7}, {50, 2}, {100, 1}}), false, (0.5 * 2 + 0.4 * 1) / 0.9},
        {"interpolation", Points({{50, 2}, {100, 1}}), true, 0.0},
        {"no points", CMpArr(), false, 0.0},
        {"only flows <= 0", Points({{0, 5}}), false, 0.0},
    };
    for (const sCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_NEAR(WeightedMeanError(test.points, test.interpolation, nullptr), test.expected, 1e-12);
    }
}

TEST(WeightedMeanError, EvaluatesTheCorrectionAtTheFlowInItsOwnUnit)
{
    // fit(x) = 0.01 * x with x in acfh: exactly the errors of these points.
    const sCorrection correction{{0, 0, 0, -0.01, 0}, eFlowUnit::Acfh};
    CMpArr points;
    // The points are in m3/h but the correction is in acfh, so the zero results show that flows
    // are converted by kAcfhPerM3h before evaluation.
    for (const double m3h : {40.0, 100.0})
        points.Add(sMp::FromFlow(eFlowUnit::M3h, m3h, 0.01 * m3h * kAcfhPerM3h));
    EXPECT_NEAR(WeightedMeanError(points, false, &correction), 0.0, 1e-9);
    EXPECT_NEAR(CorrectedError(points[1], &correction), 0.0, 1e-12);
    // With no correction, CorrectedError gives exactly 0 here, even though the point's error is
    // not 0.
    EXPECT_EQ(CorrectedError(points[1], nullptr), 0.0);
}

TEST(CurveFit, RecoversTheCoefficientsOfExactData)
{
    struct sCase
    {
        const char* name;
        KkTermFlags use;
        KkCoefficients coefficients;
        eFlowUnit unit;
        std::vector<double> flows;
    };
    // Eight flows from 16 to 400 m3/h; the acfh case uses the same flows converted.
    const std::vector<double> m3h = {16, 25, 40, 65, 100, 160, 250, 400};
    std::vector<double> acfh;
    for (const double flow : m3h)
        acfh.push_back(flow * kAcfhPerM3h);
    const std::vector<sCase> cases = {
        {"constant", {false, false, true, false, false}, {0, 0, -0.5, 0, 0}, eFlowUnit::M3h, m3h},
        {"straight line", {false, false, true, true, false}, {0, 0, -1, 0.002, 0}, eFlowUnit::M3h, m3h},
        {"inverse terms", {true, true, false, false, false}, {-200, 30, 0, 0, 0}, eFlowUnit::M3h, m3h},
        {"all five terms", kAllTerms, {-200, 30, -0.2, 1e-3, -2e-6}, eFlowUnit::M3h, m3h},
        {"all five terms in acfh", kAllTerms, {-2e5, 900, -0.2, 3e-5, -2e-9}, eFlowUnit::Acfh, acfh},
        {"as many points as terms", {false, false, true, true, true}, {0, 0, 0.3, -0.01, 2e-5}, eFlowUnit::M3h, {50, 100, 400}},
    };
    for (const sCase& test : cases) {
        SCOPED_TRACE(test.name);
        const sFitResult fit = FitCorrection(PointsOf(test.coefficients, test.unit, test.flows), test.use, test.unit);
        // A positive status is a converged fit; FIT_MAXITER is excluded because stopping at the
        // iteration limit does not count as recovery.
        EXPECT_GT(fit.status, 0) << fit.statusText.toStdString();
        EXPECT_NE(fit.status, FIT_MAXITER);
        EXPECT_EQ(fit.statusText, FitStatusText(fit.status));
        EXPECT_EQ(fit.correction.unit, test.unit);
        ExpectCoefficientsNear(fit.correction.coefficients, test.coefficients, 1e-6);
        EXPECT_LT(fit.chi2, 1e-12);
    }
}

TEST(CurveFit, NoisyDataGiveTheLeastSquaresSolution)
{
    struct sCase
    {
        const char* name;
        KkTermFlags use;
        eFlowUnit unit;
        std::uint32_t seed;
    };
    const std::vector<sCase> cases = {
        {"all terms in m3/h", kAllTerms, eFlowUnit::M3h, 1},
        {"all terms in acfh", kAllTerms, eFlowUnit::Acfh, 2},
        {"am1, a0, a1", {false, true, true, true, false}, eFlowUnit::M3h, 3},
        {"a0 and a2", {false, false, true, false, true}, eFlowUnit::Acfh, 4},
    };
    const std::vector<double> flows = {10, 16, 25, 40, 65, 100, 160, 250, 400, 650};
    for (const sCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<double> unitFlows;
        for (const double flow : flows)
            unitFlows.push_back(test.unit == eFlowUnit::Acfh ? flow * kAcfhPerM3h : flow);
        // The data come from {0, -5, -0.3, 0, 0} plus noise of ±0.2, but some cases fit other
        // terms. The fit is therefore checked against the direct least-squares answer, not against
        // those coefficients.
        const CMpArr points = PointsOf({0, -5, -0.3, 0, 0}, test.unit, unitFlows, Noise(flows.size(), 0.2, test.seed));
        const sFitResult fit = FitCorrection(points, test.use, test.unit);
        ASSERT_GT(fit.status, 0) << fit.statusText.toStdString();
        EXPECT_NE(fit.status, FIT_MAXITER);
        const auto [expected, chi2] = DirectLeastSquares(points, test.use, test.unit);
        ExpectCoefficientsNear(fit.correction.coefficients, expected, 1e-6);
        // The chi-square must agree to a relative 1e-9.
        EXPECT_NEAR(fit.chi2, chi2, 1e-9 * chi2);
        // The fit minimises: the residuals have the sign of error - fit, not error + fit.
        EXPECT_GT(chi2, 0);
    }
}

TEST(CurveFit, ChecksItsInputFirst)
{
    struct sCase
    {
        const char* name;
        CMpArr points;
        KkTermFlags use;
        int status;
        const char* text;
    };
    const double nan = std::nan("");
    // The order of the checks shows in the cases: missing points give -18 even when no term is
    // enabled either. Flows of 0 or less count as missing points, and three terms need at least
    // three points.
    const std::vector<sCase> cases = {
        {"no points", CMpArr(), kAllTerms, -18, "No user data points were supplied"},
        {"only flows <= 0", Points({{0, 1}, {-5, 2}}), kAllTerms, -18, "No user data points were supplied"},
        {"no term", Points({{50, 1}, {100, 2}}), {}, -19, "No free parameters"},
        {"no point and no term", CMpArr(), {}, -18, "No user data points were supplied"},
        {"fewer points than terms", Points({{50, 1}, {100, 2}}), {false, false, true, true, true}, -24, "Not enough degrees of freedom"},
        {"non-finite error", Points({{50, nan}, {100, 2}}), {false, false, true, false, false}, -16,
         "User function produced non-finite values"},
        {"zero errors with enough points", Points({{50, 0}, {100, 0}}), {false, false, true, true, false}, 4,
         "Convergence in orthogonality"},
    };
    for (const sCase& test : cases) {
        SCOPED_TRACE(test.name);
        const sFitResult fit = FitCorrection(test.points, test.use, eFlowUnit::M3h);
        EXPECT_EQ(fit.status, test.status);
        EXPECT_EQ(fit.statusText, QString::fromLatin1(test.text));
        // Every case, including the one that succeeds, must leave all coefficients at 0 and
        // chi-square at 0.
        EXPECT_EQ(fit.correction.coefficients, KkCoefficients{});
        EXPECT_EQ(fit.chi2, 0);
    }
}

TEST(CurveFit, StatusTexts)
{
    // Codes 0 and -23 share the general input text, and codes outside the known set are shown as
    // "unknown status N".
    const std::vector<std::pair<int, const char*>> texts = {
        {1, "Convergence in chi-square value"},
        {2, "Convergence in parameter value"},
        {3, "Both MP_OK_PAR and MP_OK_CHI hold"},
        {4, "Convergence in orthogonality"},
        {5, "Maximum number of iterations reached"},
        {6, "ftol is too small; no further improvement"},
        {7, "xtol is too small; no further improvement"},
        {8, "gtol is too small; no further improvement"},
        {0, "General input parameter error"},
        {-23, "General input parameter error"},
        {-16, "User function produced non-finite values"},
        {-17, "No user function was supplied"},
        {-18, "No user data points were supplied"},
        {-19, "No free parameters"},
        {-20, "Memory allocation error"},
        {-21, "Initial values inconsistent w constraints"},
        {-22, "Initial constraints inconsistent"},
        {-24, "Not enough degrees of freedom"},
        {9, "unknown status 9"},
        {-15, "unknown status -15"},
    };
    for (const auto& [status, text] : texts)
        EXPECT_EQ(FitStatusText(status), QString::fromLatin1(text)) << status;
}

TEST(CurveFit, FitsInAcfhOnlyWhenTheDeviceTakesIt)
{
    // The fit uses acfh only when acfh is requested and the flag allows it; every other
    // combination falls back to m3/h.
    EXPECT_EQ(FitUnit(eFlowUnit::Acfh, true), eFlowUnit::Acfh);
    EXPECT_EQ(FitUnit(eFlowUnit::Acfh, false), eFlowUnit::M3h);
    EXPECT_EQ(FitUnit(eFlowUnit::M3h, true), eFlowUnit::M3h);
    EXPECT_EQ(FitUnit(eFlowUnit::M3h, false), eFlowUnit::M3h);
}

TEST(CurveGraph, SamplesFromOneToTheEndAndNeverAtZero)
{
    const sCorrection m3h{{-200, 30, -0.2, 1e-3, -2e-6}, eFlowUnit::M3h};
    const std::vector<sCurveSample> samples = SampleCurve(m3h, 560);
    // By default 2000 samples run evenly from 1 to the end flow inclusive, so the step for end 560
    // is 559 / 1999.
    ASSERT_EQ(samples.size(), 2000u);
    EXPECT_EQ(samples.front().m3h, 1.0);
    EXPECT_EQ(samples.back().m3h, 560.0);
    EXPECT_NEAR(samples[1].m3h - samples[0].m3h, 559.0 / 1999, 1e-12);
    for (const sCurveSample& sample : samples)
        EXPECT_EQ(sample.value, m3h.At(sample.m3h));
    // An end flow of 1 or less, or NaN, gives no samples, so the curve is never evaluated at or
    // below zero.
    for (const double end : {1.0, 0.5, 0.0, -3.0, std::nan("")})
        EXPECT_TRUE(SampleCurve(m3h, end).empty()) << end;

    // An acfh correction is evaluated at the converted flow; the axis stays m3/h.
    const sCorrection acfh{{0, 0, 0, -0.01, 0}, eFlowUnit::Acfh};
    // The third argument sets the sample count; the acfh correction is evaluated at 100 m3/h
    // converted to acfh, giving 0.01 × 100 × kAcfhPerM3h.
    const std::vector<sCurveSample> converted = SampleCurve(acfh, 100, 5);
    ASSERT_EQ(converted.size(), 5u);
    EXPECT_EQ(converted.back().m3h, 100.0);
    EXPECT_NEAR(converted.back().value, 0.01 * 100 * kAcfhPerM3h, 1e-9);
}

TEST(CurveGraph, RoundsAxisLimitsOutward)
{
    // Each pair is a value and its expected rounding. Magnitudes only grow, negatives move further
    // from zero, and values already on a step, including 0, stay the same.
    const std::vector<std::pair<double, double>> rounding = {
        {137, 150}, {150, 150}, {151, 200}, {1000, 1000}, {1001, 1500}, {560, 600}, {0.73, 0.75}, {0.75, 0.75},
        {0.0123, 0.015}, {-2.3, -2.5}, {-0.01, -0.01}, {4.2, 4.5}, {0, 0},
    };
    for (const auto& [value, rounded] : rounding)
        EXPECT_DOUBLE_EQ(RoundOutward(value), rounded) << value;

    // The point at flow 0 is left out: yMin is -2, not the -30 of that point.
    const CMpArr points = Points({{0, -30}, {50, 2.3}, {100, -0.7}, {400, 1}});
    sGraphLimits limits = GraphLimits(points, false, nullptr);
    EXPECT_DOUBLE_EQ(limits.xMax, 400);
    // The y range reaches at least -2 to 2; the empty case below shows the same limits.
    EXPECT_DOUBLE_EQ(limits.yMin, -2);
    EXPECT_DOUBLE_EQ(limits.yMax, 2.5);
    limits = GraphLimits(points, true, nullptr);
    // With interpolation the x limit for the same points becomes 600 instead of 400.
    EXPECT_DOUBLE_EQ(limits.xMax, 600);
    // Corrected errors are drawn too: taking 4 % off the smallest error -0.7 shows down to -5.
    const sCorrection correction{{0, 0, -4, 0, 0}, eFlowUnit::M3h};
    limits = GraphLimits(points, false, &correction);
    // -0.7 - 4 = -4.7, which rounds outward to -5; the raw point at 2.3 still sets yMax at 2.5.
    EXPECT_DOUBLE_EQ(limits.yMin, -5);
    EXPECT_DOUBLE_EQ(limits.yMax, 2.5);
    limits = GraphLimits(CMpArr(), true, nullptr);
    // With no points, the x limit falls back to 1.
    EXPECT_DOUBLE_EQ(limits.xMax, 1);
    EXPECT_DOUBLE_EQ(limits.yMin, -2);
    EXPECT_DOUBLE_EQ(limits.yMax, 2);
}

TEST(CurveTexts, UseTheFormatsAndTheDecimalMarkOfTheLanguage)
{
    const int before = CLanguage::Instance().Current();
    // The previous language is saved first and restored at the end; EXPECT failures do not stop
    // the test, so the restore still runs.
    CLanguage::Instance().Set(LANG_GERMAN);
    // Coefficients use five decimals in exponent form, and German uses a comma as the decimal
    // mark.
    EXPECT_EQ(CoefficientText(0.0012345), QStringLiteral("1,23450e-03"));
    EXPECT_EQ(Chi2Text(0.000125), QStringLiteral("0,000125"));
    EXPECT_EQ(ErrorText(-0.126), QStringLiteral("-0,13"));
    // -0.004 rounds to zero and shows without a minus sign, while -0.006 rounds to -0,01.
    EXPECT_EQ(ErrorText(-0.004), QStringLiteral("0,00"));
    EXPECT_EQ(ErrorText(-0.006), QStringLiteral("-0,01"));
    // The weighted mean 1.4 / 0.9 ≈ 1.556 shows as 1,56 with two decimals.
    EXPECT_EQ(ErrorText(WeightedMeanError(Points({{50, 2}, {100, 1}}), false, nullptr)), QStringLiteral("1,56"));
    EXPECT_EQ(FlowText(3531.4666), QStringLiteral("3531,47"));
    CLanguage::Instance().Set(LANG_ENGLISH);
    EXPECT_EQ(CoefficientText(-200), QStringLiteral("-2.00000e+02"));
    // A whole flow shows without decimals, while 3531.4666 above keeps two.
    EXPECT_EQ(FlowText(100), QStringLiteral("100"));
    CLanguage::Instance().Set(before);
}
} // namespace
