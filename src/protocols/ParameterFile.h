#pragma once

#include "matrix/ValueConversion.h"
#include "protocols/ParameterSet.h"

#include <QByteArray>
#include <QString>

class CDeviceWerte;
class CMatrixCatalog;

// Reading the two parameter file formats: the program's configuration file (UTF-8 with
// byte-order mark, seven columns, values from the hexadecimal column) and the older protocol
// CSV (8-bit text, five columns, values parsed from the formatted text). Files come from
// outside: every wrong line gets its message and nothing is trusted. Any thread: only the
// catalogue's definitions are read.

// The device the file is read for.
struct sParameterFileDevice
{
    const CMatrixCatalog* catalog = nullptr;
    const CDeviceWerte* werte = nullptr; // the matrix version in use
    sConversionDevice conversion;
};

enum class eParFileOutcome {
    Clean,      // every line became a parameter
    LineErrors, // lines were skipped; errorLines says which and why
    Stopped,    // a header or line error (or the file itself) ended the read; see message
};

struct sParameterFileRead
{
    eParFileOutcome outcome = eParFileOutcome::Stopped;
    ParameterSet set;
    // One line per skipped line: the line, ": " and the reason.
    QString errorLines;
    // Why the read stopped: "Datei <path>\nZeile <n>\n<reason>", or the open error.
    QString message;
};

// checkMatrixVersion: a configuration file of another matrix version is refused.
sParameterFileRead ReadParameterFile(const QString& path, const sParameterFileDevice& device, bool checkMatrixVersion);
// The same for file content already in memory; path only names the file in messages.
sParameterFileRead ReadParameterContent(const QByteArray& content, const QString& path, const sParameterFileDevice& device,
                                        bool checkMatrixVersion);

// "prot_errors.csv" next to the parameter file: the collected error lines. Replaces an older
// one. Returns the file's path, or an empty text when it cannot be written.
QString WriteParameterErrorFile(const QString& parameterFile, const QString& errorLines);
