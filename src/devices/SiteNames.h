#pragma once

#include <QString>

// The site name rules (also for folder names of the site selector), checked after trimming:
// not empty, no character that file names replace, not a name with a special meaning
// ("site", "usrlist", "usrplot", "..._isp"), and no site file of that name yet.
// Returns the message for the first rule broken, or an empty text.
QString SiteNameProblem(const QString& name, const QString& matrixFolder);
// Shows the message of the first rule broken; true when the name is acceptable.
bool CheckSiteName(const QString& name, const QString& matrixFolder);
