#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class CDeviceValue;

// One parameter of a parameter set: what configuration files, the parameter check, the
// parametrisation dialog and the curve correction exchange. The protocol engine keeps the same
// record for the values it reads.
struct sParWert
{
    CDeviceValue* value = nullptr; // the definition valid for the device's matrix version
    QString valueText;             // column "Wert": the formatted value
    QString hexText;               // column "Hexadezimal": the raw contents, "0x..."
    QString exactText;             // column "Exakter Wert": the value at full precision
    QString unitText;              // column "Einheit" (a variable unit as it was read)
    // Register contents in host order, two bytes per register of the definition; the write
    // turns them into wire order once.
    QByteArray raw;
    int line = 0; // source line in the file it came from; 0 when read from the device
};

using ParameterSet = std::vector<sParWert>;
