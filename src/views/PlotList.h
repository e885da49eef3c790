#pragma once

#include "views/ValueList.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

class CDeviceValue;

// What a plot's values are shown for. Modes 0 and 1 are universal (kept in usrplot.xml), mode 2
// belongs to one site (kept in its site file). The origins are those of the value lists
// (LIST_BUILTIN, LIST_USER, LIST_SITE).
enum ePlotDeviceMode : int {
    PLOT_SELECTED_DEVICE = 0, // every value for the device the screen shows
    PLOT_ALL_DEVICES = 1,     // at least one value for every device of the site
    PLOT_SITE_SPECIFIC = 2,   // at least one value names a particular device of the site
};

// One value of a plot: the value and its device key (as a list entry), colour, scale range and
// line weight.
class CPlotEntry
{
public:
    static constexpr int kMinLineWeight = 1;
    static constexpr int kMaxLineWeight = 6;

    sValueListEntry target;
    QRgb colour = qRgb(0, 0, 0);
    double minimum = 0.0;
    double maximum = 1.0;
    int lineWeight = kMinLineWeight;

    bool operator==(const CPlotEntry& other) const;
};

// One plot definition.
struct sPlotList
{
    int origin = LIST_USER;               // eListOrigin
    int deviceMode = PLOT_SELECTED_DEVICE; // ePlotDeviceMode
    QString name;   // English name, the key of the default plot, and the fallback
    QString nameDe; // may be empty
    QString nameRu; // may be empty
    bool autoscale = false;
    std::vector<CPlotEntry> entries;

    // The name of a language (0 German, 1 English, 2 Russian); an empty one falls back to name.
    QString DisplayName(int language) const;
    QString DisplayName() const;
    // True when an entry names all devices or two entries name different particular devices.
    bool ShowsSeveralDevices() const;
    bool IsBuiltIn() const { return origin == LIST_BUILTIN; }
    // The colours of the entries that are not for all devices (those get theirs when drawn).
    std::vector<QRgb> UsedColours() const;
};

// The fixed plot palette: 102 colours, the first sixteen as the program always had them.
const std::vector<QRgb>& PlotPalette();
// The first palette colour not in used; black when all are used.
QRgb FreePlotColour(const std::vector<QRgb>& used);

// The line weight of an old chart line-style code (0 -> 1, 5 -> 2, 6 -> 3, 9 -> 4, 10 -> 5,
// 11 -> 6); a code that maps to no weight reads as weight 1.
int LineWeightFromCode(int code);

// A value can be drawn when its type has a number (the menu through the double types).
bool IsPlottable(const CDeviceValue& value);

// A number typed by the user or read from the plot files, with "." or "," as decimal mark;
// nothing for any other text.
std::optional<double> ParsePlotNumber(const QString& text);
