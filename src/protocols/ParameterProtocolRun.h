#pragma once

#include "protocols/StandardProtocol.h"

#include <QString>

#include <functional>
#include <optional>

class CDevice;
class QWidget;

// Where the protocol goes: the chosen path and the type; nothing when the user cancelled.
struct sProtocolTarget
{
    QString path;
    eProtTyp type = eProtTyp::Csv;
};
// Asks for the output file, starting with a suggested path and a preselected type.
using ProtocolTargetChooser = std::function<std::optional<sProtocolTarget>(QWidget* parent, const QString& suggested,
                                                                           eProtTyp preselected)>;

// The save dialog of the program: the filter list PDF, HTML, CSV with the preselected type;
// a typed extension wins over the chosen filter.
std::optional<sProtocolTarget> ChooseProtocolTarget(QWidget* parent, const QString& suggested, eProtTyp preselected);

// The menu command "Parameterprotokoll" for a device: reads its parameters with the progress
// dialog, asks for the output file, writes the standard protocol and says so. The chosen type is
// stored as "ProtTyp" and the folder under "ParProtDir". chooser: the save dialog (tests give
// their own).
void RunParameterProtocol(QWidget* parent, CDevice* device, const ProtocolTargetChooser& chooser = ChooseProtocolTarget);
