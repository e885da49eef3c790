#pragma once

#include "protocols/ParameterSet.h"

#include <QString>

// Compares a device's current configuration with a reference configuration and describes every
// difference; empty when they agree. A parameter is matched by its macro and compared by its
// raw contents (hexadecimal text). Only one direction: parameters the reference holds and the
// device does not are not reported. settableOnly: display values are left out.
QString CompareConfigurations(const ParameterSet& current, const ParameterSet& reference, bool settableOnly);
