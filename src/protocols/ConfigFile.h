#pragma once

#include "matrix/ValueConversion.h"
#include "protocols/ParameterSet.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class CDeviceValue;

// The program's parameter configuration file: written for a saved configuration, a standard
// protocol in CSV form and a device's reference configuration (".par.cfg"), and read back by
// ReadParameterFile.
namespace ConfigFile {
// Byte-exact first-line texts that other tools check; "DEVICE" is part of the name.
inline constexpr char kFirstLine[] = "OrbiskDEVICE Configuration File v001";
inline constexpr char kFirstLineWithoutVersion[] = "Orbisk Configuration File";
inline constexpr char kMatrixVersion[] = "MatrixVersion";
inline constexpr int kColumnCount = 7;
inline constexpr int kOldColumnCount = 5;
inline constexpr char kErrorFileName[] = "prot_errors.csv";
} // namespace ConfigFile

// The CSV separator and decimal mark of the user's settings.
struct sConfigFileForm
{
    QChar separator = u';';
    QChar decimalMark = u'.';
};

// The separator and decimal mark of the user's settings (";" and "." without the application).
sConfigFileForm UserConfigFileForm();

// One record of a value read from the device: definition (valid for the device's version),
// raw contents in host order and its three texts. references: the registers the conversion
// library and a variable unit read besides the value.
sParWert MakeParWert(const sConversionDevice& device, CDeviceValue* resolved, const QByteArray& hostBytes,
                     const IRegisterSource& references, const sConfigFileForm& form);

// The records that cannot be represented in a file (not read, or no finite number), one line
// "<coordinate> <macro> <name> <value text>\r\n" each; empty when all can.
QString UnrepresentableLines(const sConversionDevice& device, const ParameterSet& set);

// The file's bytes: byte-order mark, first line with the creation time, matrix-version line,
// header and one line per record; CR LF line ends.
QByteArray ConfigFileContent(const ParameterSet& set, int matrixVersion,
                             const sConfigFileForm& form, const QDateTime& created);

// Checks representability, then writes the file through a temporary file and a rename, so a
// failure leaves an older file as it was. False with the user's message in *message: the
// unrepresentable values ("Der DEVICE enthält ungültige Zahlen...") or the file error.
bool WriteConfigFile(const QString& path, const sConversionDevice& device, const ParameterSet& set, int matrixVersion, const sConfigFileForm& form, QString* message);
