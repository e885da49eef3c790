#pragma once

#include "matrix/ValueConversion.h"

#include <QString>

class CDeviceValue;
class CDeviceWerte;

// The unit of a value as shown: its fixed unit in the current language, or for a variable unit
// ("&MACRO") the display text of the unit value, read through the same source.
QString DisplayUnit(const sConversionDevice& device, const CDeviceValue* definition, const IRegisterSource& source);
// The unit in language 0; for a variable unit the language-0 menu text of the unit value read
// (empty while it cannot be read).
QString Language0Unit(const sConversionDevice& device, const CDeviceValue* definition, const CDeviceWerte* version,
                      const IRegisterSource& source);
