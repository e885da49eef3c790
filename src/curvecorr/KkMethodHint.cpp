/*
 * Picks the single hint for the method choice by testing the conditions in a fixed order and
 * returning the first that applies, or an empty string.
 */
#include "curvecorr/KkMethodHint.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "curvecorr/CurveCorrTexts.h"
#include "curvecorr/CurveCorrTransfer.h"

QString KkMethodHint(bool deviceHasCalibUnitFlow, bool interpolation, eFlowUnit inputUnit, const CMpArr& points)
{
    if (!deviceHasCalibUnitFlow) {
        if (interpolation)
            return LoadUiText(TXT_KK_INTERPOLATION_UNAVAILABLE);
        if (inputUnit == eFlowUnit::Acfh)
            return LoadUiText(TXT_KK_POLYNOMIAL_IN_M3H);
    }
    // Only usable points are counted, so points with flow <= 0 do not push the table past
    // kKkInterpolationPoints.
    if (interpolation && points.Usable().Count() > kKkInterpolationPoints)
        return FormatText(LoadUiText(TXT_KK_MAXIMUM_POINTS), kKkInterpolationPoints);
    if (points.HasNonPositiveFlow())
        return LoadUiText(TXT_KK_NON_POSITIVE_FLOW_IGNORED);
    return {};
}
