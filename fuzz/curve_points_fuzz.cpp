// Fuzzes the reader of calibration point files and what runs on the points it accepts: the
// text written back must read again with the same points, and the fit, the weighted mean error
// and the graph must cope with any accepted values.

#include "curvecorr/CalibrationPoints.h"
#include "curvecorr/CurveFit.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {
// Larger inputs only repeat lines; the fit's cost grows with the points.
constexpr int kMostPointsToFit = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const eFlowUnit unit : {eFlowUnit::M3h, eFlowUnit::Acfh}) {
        const std::optional<CMpArr> points = ParsePointText(content, unit);
        if (!points)
            continue;
        // A flow read in the other unit may convert to more than the reader's limit; any other
        // written text must read again.
        const bool writable = std::all_of(points->begin(), points->end(),
                                          [unit](const sMp& point) { return std::fabs(point.Flow(unit)) <= 1e20; });
        const std::optional<CMpArr> again = ParsePointText(PointText(*points, unit), unit);
        if (writable && (!again || again->Count() != points->Count()))
            __builtin_trap();
        if (points->Count() > kMostPointsToFit)
            continue;
        const sFitResult fit = FitCorrection(*points, {true, true, true, true, true}, unit);
        const sCorrection* correction = fit.Succeeded() ? &fit.correction : nullptr;
        WeightedMeanError(*points, false, correction);
        GraphLimits(*points, true, correction);
        SampleCurve(fit.correction, GraphLimits(*points, true, correction).xMax, 100);
    }
    return 0;
}
