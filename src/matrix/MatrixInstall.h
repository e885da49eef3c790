#pragma once

#include <QString>

// Installs the program's matrix data for the user: every file of the program's "dmx" folder is
// copied into the user's matrix folder when it is missing there or older than the program's.
// A user's file that is as new or newer is kept. Copies keep the source's modification time.
// Returns false when a file could not be copied (the others are still copied).
bool InstallMatrixData(const QString& sourceFolder, const QString& matrixFolder);
