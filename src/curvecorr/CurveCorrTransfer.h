#pragma once

#include "curvecorr/CurveFit.h"
#include "protocols/ParameterFile.h"
#include "protocols/ParameterSet.h"

#include <QString>

#include <optional>

// The parameter set that carries a curve correction into a device (correction set R1 or R2),
// handed to the parametrisation dialog as a prepared set. Built completely or not at all: any
// reason not to write gives no set and a message that names it.

// The device's interpolation table has this many points.
inline constexpr int kKkInterpolationPoints = 12;

// The register CalibUnitFlow is in the device's matrix version.
bool HasCalibUnitFlow(const sParameterFileDevice& device);

struct sKkTransferInput
{
    int run = 1;                  // correction set 1 (R1) or 2 (R2)
    bool interpolation = false;
    eFlowUnit inputUnit = eFlowUnit::M3h;
    CMpArr points;                // interpolation: the usable ones are sent, sorted by flow
    // Polynomial: the shown fit; none (results cleared, or the fit failed) refuses the transfer.
    std::optional<sCorrection> correction;
};

struct sKkTransferSet
{
    ParameterSet set;  // empty when refused
    QString message;   // why nothing can be sent
    bool Ok() const { return !set.empty(); }
};

// In order: CalibUnitFlow = the input unit (when the device has it); then either QKLKorr = its
// interpolation entry ("Lin. Interpolation", else "Lineare Interpolation") and exactly 12 pairs
// LI_Flow_R<run><i> / LI_Error_R<run><i> (empty ones "0."), or QKLKorr = "POLYNOM" and
// PKm2_R<run> .. PK2_R<run> with the coefficient texts as shown. Each value text is converted by
// its register's definition for the device's version.
sKkTransferSet BuildTransferSet(const sParameterFileDevice& device, const sKkTransferInput& input);
