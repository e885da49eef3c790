#pragma once

#include "curvecorr/CalibrationPoints.h"

#include <QString>

// The hint the curve-correction window shows under its method choice; empty when there is
// nothing to point out. In order of precedence: a device without CalibUnitFlow cannot take an
// interpolation table ("Interpolation nicht verfügbar") and gets its polynomial in m3/h
// ("Polynomberechnung in m3/h" when the input is in acfh); an interpolation table holds at most
// 12 points ("maximal %d Stützpunkte"); points with flow <= 0 are left out of everything
// ("Durchluss <=0 wird ignoriert").
QString KkMethodHint(bool deviceHasCalibUnitFlow, bool interpolation, eFlowUnit inputUnit, const CMpArr& points);
