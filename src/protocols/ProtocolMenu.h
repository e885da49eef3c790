#pragma once

#include <functional>

class CDevice;
class QMenu;
class QWidget;

// The menu "Protokolle" of a main window: "Parameterprotokoll", the submenu
// "benutzerdefinierte Protokolle" (the layouts of the user's layout folder, ".rpr-File auswählen",
// "Protokolleditor" at level Expert) and, when the program has any, "Vordefinierte Protokolle"
// (customer and test-certificate layouts). Commands that need a device are disabled without one.
// currentDevice is asked when a command runs.
void FillProtocolsMenu(QMenu* menu, QWidget* parent, const std::function<CDevice*()>& currentDevice);
