#pragma once

#include "views/PlotList.h"

#include <QString>
#include <QStringList>

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <vector>

class CMatrixCatalog;
class CSite;

using PlotLists = std::vector<std::unique_ptr<sPlotList>>;

// The plots read from a file and, one line per skipped entry, why they were skipped.
struct sPlotRead
{
    PlotLists plots;
    QString diagnostics;
};

// The plot files: defplot.xml, usrplot.xml and the site file's "usrplot" element share one
// format, root (or element) "usrplot" with one "plist" per plot and one "entry" per value.

// The plots of a "usrplot" element, with the given origin. Each entry is checked in turn (macro
// known, value plottable, device, colour, wmin, wmax, linetype); a failing entry is skipped with
// a diagnostic line naming fileName and the entry's line. A plot exists only from its first valid
// entry on, so a "plist" without one gives none. Site indices need the site (none: no devices).
sPlotRead ReadPlots(xmlNodePtr usrplot, int origin, CMatrixCatalog& catalog, const CSite* site, const QString& fileName);
// A plot file; nothing when it is missing, not well-formed or its root is not "usrplot".
std::optional<sPlotRead> ReadPlotFile(const QString& path, int origin, CMatrixCatalog& catalog, const CSite* site);

// A "usrplot" element in doc (not linked into it) with the plots in the order given. Ranges are
// written so that they read back exactly; an entry naming a device that is not in the site is
// left out.
xmlNodePtr BuildPlotsElement(xmlDocPtr doc, const std::vector<const sPlotList*>& plots, const CSite* site);
// Writes a plot file through a temporary file and a rename; false when that fails.
bool WritePlotFile(const QString& path, const std::vector<const sPlotList*>& plots, const CSite* site);

// The user plots of older installations (usrplot.ini). A line not starting with a blank starts a
// plot named by the line; leading characters 1 to 4 are no part of the name, 2 sets autoscale. A
// line starting with a blank is a value: macro, minimum, maximum, colour (decimal, red in the low
// byte) and the chart line-style code; lines with fewer than four fields are skipped, unknown
// macros are skipped and reported. Plots without values or with a name in takenNames (or of an
// earlier plot of the file) are left out. The result has origin 1 and device mode 0.
sPlotRead ParsePlotIni(const QByteArray& bytes, CMatrixCatalog& catalog, const QStringList& takenNames);
// The same for a file; an unreadable file gives nothing.
sPlotRead ImportPlotIni(const QString& path, CMatrixCatalog& catalog, const QStringList& takenNames);
