#pragma once

#include "curvecorr/CalibrationPoints.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The correction polynomial, its least-squares fit, the weighted mean error and what the
// graph needs (sampled curve, axis limits). Core only: the window draws what these compute.
//
// With x the flow in the fit unit: fit(x) = -(am2/x^2 + am1/x + a0 + a1*x + a2*x^2). The
// coefficients are the correction the device applies, so they have the opposite sign of the
// meter's error.

// The five terms, in the order of the use flags, the coefficients and the device registers.
enum eKkTerm : int { KK_TERM_AM2 = 0, KK_TERM_AM1, KK_TERM_A0, KK_TERM_A1, KK_TERM_A2, KK_TERM_COUNT };
using KkTermFlags = std::array<bool, KK_TERM_COUNT>;
using KkCoefficients = std::array<double, KK_TERM_COUNT>;

// The fit unit: acfh only when the input is in acfh and the device has the register
// CalibUnitFlow (it then takes the coefficients in acfh); otherwise m3/h.
eFlowUnit FitUnit(eFlowUnit inputUnit, bool deviceHasCalibUnitFlow);

// A polynomial correction: coefficients (0 for unused terms) in its unit.
struct sCorrection
{
    KkCoefficients coefficients{};
    eFlowUnit unit = eFlowUnit::M3h;

    // fit(x) at a flow given in the correction's unit; x must be > 0.
    double At(double flow) const;
    // fit() at the point's flow in the correction's unit.
    double AtPoint(const sMp& point) const { return At(point.Flow(unit)); }
};

// The corrected error of a point (error - fit); with no correction (interpolation) 0.
double CorrectedError(const sMp& point, const sCorrection* correction);

// Status codes of the fit as the program shows them (each has its fixed text). The input checks
// give exact negative codes; the positive ones map GSL's convergence tests onto the success
// meanings, so any positive code is a success and no more is read into which.
enum eFitStatus : int {
    FIT_OK_CHI = 1,           // convergence in chi-square
    FIT_OK_PAR = 2,           // convergence in parameter value
    FIT_OK_BOTH = 3,
    FIT_OK_DIR = 4,           // convergence in orthogonality
    FIT_MAXITER = 5,
    FIT_FTOL = 6,
    FIT_XTOL = 7,
    FIT_GTOL = 8,
    FIT_ERR_INPUT = 0,
    FIT_ERR_NAN = -16,        // non-finite input or residual
    FIT_ERR_FUNC = -17,
    FIT_ERR_NPOINTS = -18,    // no points
    FIT_ERR_NFREE = -19,      // no term in use
    FIT_ERR_MEMORY = -20,
    FIT_ERR_INITBOUNDS = -21,
    FIT_ERR_BOUNDS = -22,
    FIT_ERR_PARAM = -23,
    FIT_ERR_DOF = -24,        // fewer points than terms
};

// The status as text ("Convergence in chi-square value", ..., "unknown status %d").
QString FitStatusText(int status);

struct sFitResult
{
    int status = FIT_ERR_INPUT;
    QString statusText;
    sCorrection correction; // coefficients of the terms in use, 0 for the others
    double chi2 = 0;        // sum of squared residuals at the end [%^2]

    bool Succeeded() const { return status > 0; }
};

// Unweighted least squares of the residuals error_i - fit(x_i) over the usable points (flow > 0),
// x in fitUnit, over the terms with a use flag; the parameters start at 0 without bounds.
// Levenberg-Marquardt with 200 iterations at most and tolerances 1e-10.
sFitResult FitCorrection(const CMpArr& points, const KkTermFlags& use, eFlowUnit fitUnit);

// Weighted mean error of the usable points: weight flow_i / qmax (the last of the sorted points
// 0.4), error_i or, with a correction, error_i - fit at the point's flow in the correction's
// unit. 0 without points, without weight, or when interpolation is true.
double WeightedMeanError(const CMpArr& points, bool interpolation, const sCorrection* correction);

// The texts the window shows and protocols print: coefficient "%.5e", chi-square "%g",
// weighted mean error and errors "%.2f", flows "%g"; decimal mark of the user-interface language.
QString CoefficientText(double value);
QString Chi2Text(double value);
QString ErrorText(double value);
QString FlowText(double value);

// The graph. Its x axis is the flow in m3/h (a second scale may show acfh).
struct sCurveSample
{
    double m3h = 0;
    double value = 0; // fit at that flow
};
// fit() at `count` flows evenly from x = 1 m3/h to xEnd (fit evaluated at the flow converted to
// the correction's unit). Empty when xEnd <= 1: the curve never reaches x <= 0.
std::vector<sCurveSample> SampleCurve(const sCorrection& correction, double xEnd, int count = 2000);

struct sGraphLimits
{
    double xMax = 1;
    double yMin = -2;
    double yMax = 2;
};
// The axis ranges for the usable points: x from 0 to the largest flow in m3/h (times 1.4 with
// upToQmax1p4), y from min(-2, smallest) to max(2, largest) of the measured errors and, with a
// correction, the corrected ones. Each end is rounded outward by RoundOutward.
sGraphLimits GraphLimits(const CMpArr& points, bool upToQmax1p4, const sCorrection* correction);

// Rounds away from zero to the next multiple of half the value's leading decade
// (137 -> 150, 0.73 -> 0.75, -2.3 -> -2.5, 1000 -> 1000); 0 stays 0.
double RoundOutward(double value);
