#pragma once

#include <QString>

// True when a site of that name (trimmed) must not exist: "site", a name ending with "_isp", or a
// name whose site file would be one of the program's own files (the sites file, the lists and
// plots, the tables of the matrix versions ...), all compared without case.
bool IsReservedSiteName(const QString& name);
// The site name rules (also for folder names of the site selector), checked after trimming:
// not empty, no character that file names replace, not a reserved name, and no site file of that
// name yet. Returns the message for the first rule broken, or an empty text.
QString SiteNameProblem(const QString& name, const QString& matrixFolder);
// Shows the message of the first rule broken; true when the name is acceptable.
bool CheckSiteName(const QString& name, const QString& matrixFolder);
