#pragma once

#include <QString>

class CDeviceValue;
struct sConversionDevice;

// The definition tooltip of a value grid row: one line per property, each a label padded to 25
// characters, ": " and the value. resolved is the definition valid for the row's device;
// shownUnit the unit the grid shows (for a variable unit the unit value's text).
QString ValueToolTipText(const sConversionDevice& device, const CDeviceValue& resolved, const QString& shownUnit);
