#pragma once

#include <QString>

#include <vector>

class CDeviceWerte;
struct sParWert;
struct sPlacedItem;

// The two line kinds that the layout engine (fields Z and U) and the standard protocol share:
// a standard line (coordinate, name, value and unit in fixed columns) and a column heading
// ("Spalte" and the heading of the device menu column). They are placed as items (PlacedItem.h)
// that DrawPlacedItems writes. Positions are points from the top edge of the page, the running
// position being the top of the next line; each function returns the running position below
// what it placed.

// Menu column of a coordinate's leading capital letters: "B-3" -> 1, "AB-12" -> 27; -1 without
// one or two leading letters.
int MenuColumnOfCoordinate(const QString& coordinate);

// "Spalte <heading>" for the menu column that holds the coordinate, in the current language;
// the heading is empty when the version has none for that column (or version is nullptr).
QString ColumnHeadingText(const CDeviceWerte* version, const QString& coordinate);

// The texts of a standard line for a value (coordinate, name, value and unit); the value and unit
// come from the record as read, coordinate and name from its definition.
struct sStandardLine
{
    QString coordinate;
    QString name;
    QString value;
    QString unit;
};
sStandardLine StandardLineOf(const sParWert& value);

// A standard line: a 0.3 cm font, the columns at 3, 5, 11 and 18 cm; then 0.4 cm down. Empty
// texts place nothing.
double PlaceStandardLine(std::vector<sPlacedItem>& items, int page, double y, const sStandardLine& line);
// A column heading line (the whole text, e.g. from ColumnHeadingText): 0.6 cm down, the text at
// 3 cm in a 0.45 cm font, another 0.6 cm down.
double PlaceColumnHeading(std::vector<sPlacedItem>& items, int page, double y, const QString& heading);
