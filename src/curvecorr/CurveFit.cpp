/*
 * Fits the correction polynomial to the usable calibration points with GSL's nonlinear
 * least-squares trust-region solver, and derives from a correction the weighted mean error, the
 * sampled graph curve, the axis limits and the display texts. FitCorrection builds an sFitProblem
 * from the points and use flags and checks it in a fixed order. Iterate then drives GSL with
 * Residuals and Jacobian as callbacks that read that problem through the void pointer, and the
 * final parameters are scattered back into the five coefficient slots by term index. GSL's
 * aborting error handler is switched off once before any fit, so GSL errors come back as status
 * codes.
 */
#include "curvecorr/CurveFit.h"

#include "base/Language.h"
#include "matrix/ValueFormat.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <mutex>

namespace {
// The fit's limits: iterations and the ftol, xtol and gtol tolerances.
constexpr size_t kMaxIterations = 200;
// Used as xtol, gtol and ftol for GSL's test and as the relative bound on the chi-square change in
// Iterate.
constexpr double kTolerance = 1e-10; // ftol, xtol and gtol

// phi_k(x) of the terms: x^-2, x^-1, 1, x, x^2. fit(x) = -sum a_k * phi_k(x).
double TermAt(int term, double x)
{
    switch (term) {
    case KK_TERM_AM2:
        // Infinite at x = 0, hence the rule x > 0 on sCorrection::At; at x = 2 this term is 0.25.
        return 1.0 / (x * x);
    case KK_TERM_AM1:
        return 1.0 / x;
    case KK_TERM_A0:
        return 1.0;
    case KK_TERM_A1:
        return x;
    default:
        return x * x;
    }
}

// The problem GSL sees: parameter j is the coefficient of term terms[j]; residual i is
// e_i - fit(x_i) = e_i + sum_j a_j * phi_terms[j](x_i), so its derivative is +phi.
struct sFitProblem
{
    // x and error are parallel, one entry per usable point; terms holds the used term indices in
    // ascending order, so parameter j belongs to coefficient terms[j].
    std::vector<double> x;
    std::vector<double> error;
    std::vector<int> terms;
};

// Residual i starts from the measured error and adds each parameter times its term: error 0.5 and
// a0 = -0.3 give 0.2, which equals e - fit because fit is the negated sum.
int Residuals(const gsl_vector* parameters, void* data, gsl_vector* residuals)
{
    const auto& problem = *static_cast<const sFitProblem*>(data);
    for (size_t i = 0; i < problem.x.size(); ++i) {
        double value = problem.error[i];
        for (size_t j = 0; j < problem.terms.size(); ++j)
            value += gsl_vector_get(parameters, j) * TermAt(problem.terms[j], problem.x[i]);
        gsl_vector_set(residuals, i, value);
    }
    return GSL_SUCCESS;
}

// The residuals are linear in the parameters, so the Jacobian ignores the parameter vector; entry
// (i, j) is phi_terms[j](x_i).
int Jacobian(const gsl_vector*, void* data, gsl_matrix* jacobian)
{
    const auto& problem = *static_cast<const sFitProblem*>(data);
    for (size_t i = 0; i < problem.x.size(); ++i)
        for (size_t j = 0; j < problem.terms.size(); ++j)
            gsl_matrix_set(jacobian, i, j, TermAt(problem.terms[j], problem.x[i]));
    return GSL_SUCCESS;
}

bool AllFinite(const gsl_vector* vector)
{
    for (size_t i = 0; i < vector->size; ++i)
        if (!std::isfinite(gsl_vector_get(vector, i)))
            return false;
    return true;
}

// Chi-square is computed here from the residual vector rather than taken from GSL.
double SumOfSquares(const gsl_vector* vector)
{
    double sum = 0;
    for (size_t i = 0; i < vector->size; ++i)
        sum += gsl_vector_get(vector, i) * gsl_vector_get(vector, i);
    return sum;
}

// Deleter for the unique_ptr, so the workspace is freed on every return path of Iterate.
struct sWorkspaceFree
{
    void operator()(gsl_multifit_nlinear_workspace* workspace) const { gsl_multifit_nlinear_free(workspace); }
};

// GSL's default handler aborts the program on any error; ours are return values.
void TurnOffGslAbort()
{
    static std::once_flag once;
    // The error handler is process-wide, so this affects every GSL call in the program; call_once
    // makes the switch happen once even with concurrent fits.
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

sFitResult Finish(sFitResult result, int status)
{
    result.status = status;
    result.statusText = FitStatusText(status);
    return result;
}

// Runs Levenberg-Marquardt on a checked problem (at least as many points as parameters, all
// finite) and reports its end in the program's fit status codes.
int Iterate(sFitProblem& problem, std::vector<double>& parameters, double& chi2)
{
    // n residuals and p parameters; FitCorrection has already ensured n >= p.
    const size_t n = problem.x.size();
    const size_t p = problem.terms.size();
    gsl_multifit_nlinear_parameters settings = gsl_multifit_nlinear_default_parameters();
    settings.trs = gsl_multifit_nlinear_trs_lm;
    settings.scale = gsl_multifit_nlinear_scale_more;
    settings.solver = gsl_multifit_nlinear_solver_qr;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = Residuals;
    fdf.df = Jacobian;
    // fvv is only needed for geodesic acceleration, which the plain lm method does not use.
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = p;
    fdf.params = &problem;
    std::unique_ptr<gsl_multifit_nlinear_workspace, sWorkspaceFree> workspace(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &settings, n, p));
    // calloc gives the all-zero start the header promises.
    gsl_vector* start = gsl_vector_calloc(p);
    if (!workspace || !start) {
        gsl_vector_free(start);
        return FIT_ERR_MEMORY;
    }
    const int initStatus = gsl_multifit_nlinear_init(start, &fdf, workspace.get());
    // Init copies the start into the workspace, so the vector can be released here.
    gsl_vector_free(start);
    if (initStatus != GSL_SUCCESS)
        return FIT_ERR_INPUT;

    // These point into the workspace and reflect its current state after each iterate, which is
    // why keep reads them anew each time.
    const gsl_vector* residuals = gsl_multifit_nlinear_residual(workspace.get());
    const gsl_vector* position = gsl_multifit_nlinear_position(workspace.get());
    const auto keep = [&] {
        for (size_t j = 0; j < p; ++j)
            parameters[j] = gsl_vector_get(position, j);
        chi2 = SumOfSquares(residuals);
    };
    // Records the start, so an early return still leaves parameters and chi2 set.
    keep();
    // An exact start: the gradient test holds before any step.
    if (chi2 == 0)
        return FIT_OK_DIR;
    for (size_t iteration = 0; iteration < kMaxIterations; ++iteration) {
        const double before = chi2;
        // GSL_ENOPROG means no step lowered the cost; it maps to FIT_FTOL, a positive code, so the
        // last accepted parameters count as a result.
        const int stepStatus = gsl_multifit_nlinear_iterate(workspace.get());
        if (stepStatus == GSL_ENOPROG)
            return FIT_FTOL;
        // A failed step with non-finite residuals is reported as FIT_ERR_NAN, any other failure as
        // FIT_ERR_INPUT.
        if (stepStatus != GSL_SUCCESS)
            return AllFinite(residuals) ? FIT_ERR_INPUT : FIT_ERR_NAN;
        if (!AllFinite(residuals) || !AllFinite(position))
            return FIT_ERR_NAN;
        keep();
        // Every successful iterate is an accepted step.
        const bool chiConverged = std::fabs(before - chi2) <= kTolerance * before;
        int info = 0;
        // info becomes 1 for a small step (xtol), 2 for a small gradient (gtol), 0 otherwise.
        gsl_multifit_nlinear_test(kTolerance, kTolerance, kTolerance, &info, workspace.get());
        if (chiConverged && info == 1)
            return FIT_OK_BOTH;
        if (chiConverged)
            return FIT_OK_CHI;
        if (info == 1)
            return FIT_OK_PAR;
        if (info == 2)
            return FIT_OK_DIR;
    }
    // The parameters after the 200th step are kept, and the code is positive, so this still counts
    // as success.
    return FIT_MAXITER;
}

QString FormatNumber(const char* format, double value)
{
    QString text;
    FormatFloatingValue(QString::fromLatin1(format), value, CLanguage::Instance().DecimalMark(), text);
    return text;
}

// Away from zero to a multiple of half the leading decade. Below 1 the step is divided out as
// an exact integer so that 0.75 stays 0.75.
double RoundMagnitudeUp(double magnitude)
{
    // Without the slack, 150 / 50 computed as 3.0000000001 would round 150 up to 200.
    constexpr double kSlack = 1e-9; // a value that is a multiple up to rounding noise stays
    const int exponent = int(std::floor(std::log10(magnitude)));
    if (exponent >= 0) {
        // 137: exponent 2, step 50, ceil(2.74) = 3, giving 150.
        const double step = std::pow(10.0, exponent) / 2;
        return std::ceil(magnitude / step - kSlack) * step;
    }
    // 0.73: exponent -1, 20 steps per unit, ceil(14.6) = 15, and 15 / 20 = 0.75 exactly;
    // multiplying by a step of 0.05 would not be exact.
    const double stepsPerUnit = 2 * std::pow(10.0, -exponent);
    return std::ceil(magnitude * stepsPerUnit - kSlack) / stepsPerUnit;
}
} // namespace

eFlowUnit FitUnit(eFlowUnit inputUnit, bool deviceHasCalibUnitFlow)
{
    // Acfh coefficients are only usable when the device has CalibUnitFlow; every other combination
    // fits in m3/h.
    return inputUnit == eFlowUnit::Acfh && deviceHasCalibUnitFlow ? eFlowUnit::Acfh : eFlowUnit::M3h;
}

double sCorrection::At(double flow) const
{
    double sum = 0;
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        sum += coefficients[size_t(term)] * TermAt(term, flow);
    return -sum;
}

double CorrectedError(const sMp& point, const sCorrection* correction)
{
    return correction ? point.error - correction->AtPoint(point) : 0.0;
}

QString FitStatusText(int status)
{
    switch (status) {
    case FIT_OK_CHI:
        return QStringLiteral("Convergence in chi-square value");
    case FIT_OK_PAR:
        return QStringLiteral("Convergence in parameter value");
    case FIT_OK_BOTH:
        return QStringLiteral("Both MP_OK_PAR and MP_OK_CHI hold");
    case FIT_OK_DIR:
        return QStringLiteral("Convergence in orthogonality");
    case FIT_MAXITER:
        return QStringLiteral("Maximum number of iterations reached");
    case FIT_FTOL:
        return QStringLiteral("ftol is too small; no further improvement");
    case FIT_XTOL:
        return QStringLiteral("xtol is too small; no further improvement");
    case FIT_GTOL:
        return QStringLiteral("gtol is too small; no further improvement");
    case FIT_ERR_INPUT:
    case FIT_ERR_PARAM:
        return QStringLiteral("General input parameter error");
    case FIT_ERR_NAN:
        return QStringLiteral("User function produced non-finite values");
    case FIT_ERR_FUNC:
        return QStringLiteral("No user function was supplied");
    case FIT_ERR_NPOINTS:
        return QStringLiteral("No user data points were supplied");
    case FIT_ERR_NFREE:
        return QStringLiteral("No free parameters");
    case FIT_ERR_MEMORY:
        return QStringLiteral("Memory allocation error");
    case FIT_ERR_INITBOUNDS:
        return QStringLiteral("Initial values inconsistent w constraints");
    case FIT_ERR_BOUNDS:
        return QStringLiteral("Initial constraints inconsistent");
    case FIT_ERR_DOF:
        return QStringLiteral("Not enough degrees of freedom");
    default:
        return QString::asprintf("unknown status %d", status);
    }
}

sFitResult FitCorrection(const CMpArr& points, const KkTermFlags& use, eFlowUnit fitUnit)
{
    TurnOffGslAbort();
    sFitResult result;
    result.correction.unit = fitUnit;
    sFitProblem problem;
    // Only usable points enter, with the flow converted to the fit unit.
    for (const sMp& point : points.Usable()) {
        problem.x.push_back(point.Flow(fitUnit));
        problem.error.push_back(point.error);
    }
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        if (use[size_t(term)])
            problem.terms.push_back(term);
    // The checks in a fixed order, so that the same input always gives the same code.
    if (problem.x.empty())
        return Finish(result, FIT_ERR_NPOINTS);
    if (problem.terms.empty())
        return Finish(result, FIT_ERR_NFREE);
    if (problem.x.size() < problem.terms.size())
        return Finish(result, FIT_ERR_DOF);
    for (size_t i = 0; i < problem.x.size(); ++i)
        if (!std::isfinite(problem.x[i]) || !std::isfinite(problem.error[i]))
            return Finish(result, FIT_ERR_NAN);

    // All parameters start at 0 with no bounds.
    std::vector<double> parameters(problem.terms.size(), 0.0);
    const int status = Iterate(problem, parameters, result.chi2);
    // On failure, chi2 is reset and the coefficients stay 0, so a failed fit carries no partial
    // curve.
    if (status <= 0) {
        result.chi2 = 0;
        return Finish(result, status);
    }
    // Unused terms keep their initial coefficient of 0.
    for (size_t j = 0; j < problem.terms.size(); ++j)
        result.correction.coefficients[size_t(problem.terms[j])] = parameters[j];
    return Finish(result, status);
}

double WeightedMeanError(const CMpArr& points, bool interpolation, const sCorrection* correction)
{
    const CMpArr usable = points.Usable();
    if (interpolation || usable.IsEmpty())
        return 0;
    // The usable points are sorted by flow, so the last one has the largest flow.
    const double qmax = usable[usable.Count() - 1].m3h;
    double weightedSum = 0;
    double weights = 0;
    for (int i = 0; i < usable.Count(); ++i) {
        // The weights are ratios of flows, the same in either unit.
        const double weight = i == usable.Count() - 1 ? 0.4 : usable[i].m3h / qmax;
        const double error = correction ? CorrectedError(usable[i], correction) : usable[i].error;
        weightedSum += weight * error;
        weights += weight;
    }
    return weights == 0 ? 0 : weightedSum / weights;
}

QString CoefficientText(double value)
{
    return FormatNumber("%.5e", value);
}

QString Chi2Text(double value)
{
    return FormatNumber("%g", value);
}

QString ErrorText(double value)
{
    // A tiny negative error is no error: "0.00", not "-0.00".
    QString text = FormatNumber("%.2f", value);
    // "-0.00" has no digit from 1 to 9 and loses its sign; "-0.01" keeps it.
    if (text.startsWith(QLatin1Char('-')) && !text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.remove(0, 1);
    return text;
}

QString FlowText(double value)
{
    return FormatNumber("%g", value);
}

std::vector<sCurveSample> SampleCurve(const sCorrection& correction, double xEnd, int count)
{
    std::vector<sCurveSample> samples;
    // The negated comparison also rejects NaN; infinity is caught by isfinite.
    if (!(xEnd > 1) || count < 2 || !std::isfinite(xEnd))
        return samples;
    samples.reserve(size_t(count));
    const double step = (xEnd - 1) / (count - 1);
    for (int k = 0; k < count; ++k) {
        // The last sample is set to xEnd itself, so accumulated rounding cannot stop the curve
        // short of it.
        const double m3h = k == count - 1 ? xEnd : 1 + k * step;
        // Graph x is in m3/h, so an acfh correction is evaluated at the converted flow.
        const double flow = correction.unit == eFlowUnit::Acfh ? m3h * kAcfhPerM3h : m3h;
        samples.push_back({m3h, correction.At(flow)});
    }
    return samples;
}

double RoundOutward(double value)
{
    // log10 in RoundMagnitudeUp is undefined for these, so they pass through unchanged.
    if (value == 0 || !std::isfinite(value))
        return value;
    const double rounded = RoundMagnitudeUp(std::fabs(value));
    return value < 0 ? -rounded : rounded;
}

sGraphLimits GraphLimits(const CMpArr& points, bool upToQmax1p4, const sCorrection* correction)
{
    sGraphLimits limits;
    const CMpArr usable = points.Usable();
    if (usable.IsEmpty())
        return limits;
    // A largest flow of 100 with upToQmax1p4 gives 140, rounded outward to 150.
    const double qmax = usable[usable.Count() - 1].m3h * (upToQmax1p4 ? 1.4 : 1.0);
    limits.xMax = RoundOutward(qmax);
    double smallest = usable[0].error;
    double largest = usable[0].error;
    for (const sMp& point : usable) {
        smallest = std::min(smallest, point.error);
        largest = std::max(largest, point.error);
        if (correction) {
            const double corrected = CorrectedError(point, correction);
            smallest = std::min(smallest, corrected);
            largest = std::max(largest, corrected);
        }
    }
    // The y range always spans at least -2 to 2: a smallest error of -0.3 still gives yMin = -2.
    limits.yMin = std::min(-2.0, RoundOutward(smallest));
    limits.yMax = std::max(2.0, RoundOutward(largest));
    return limits;
}
