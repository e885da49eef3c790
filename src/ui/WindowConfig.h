#pragma once

#include "base/XmlFile.h"

#include <QString>

class CMainFrame;
class CSite;
struct sSettings;

// Window configuration files (".dmw"): the open windows of the program, written into a
// "winconf" document (version 1) and opened again from one. A main window is a "mainframe"
// element with its normal rectangle, show state (1 normal, 2 minimised, 3 maximised), device,
// all-devices choice, shown screen and one element per screen, named after the screen's class,
// with the screen's state; curve-correction and workflow windows write their own elements.
namespace WindowConfig {
inline constexpr int kVersion = 1;

// What opening windows from a configuration needs.
struct sContext
{
    CSite* site = nullptr;
    sSettings* settings = nullptr; // the user's settings (start screen, curve-correction window)
};

// The open windows: main windows, curve-correction windows and workflow windows, each list in
// its order.
XmlDoc Build();
// Writes Build() through a temporary file and a rename, so a failure keeps the old file.
bool Save(const QString& path);
// The file's document when its root is "winconf" with version 1; nothing otherwise. A file
// that does not parse is reported with the reader's message.
XmlDoc Read(const QString& path);
// Opens the windows of a read document in file order; unknown elements are skipped, and so is
// a curve-correction window below level Expert. Returns the number of main windows opened.
int Open(xmlNodePtr root, const sContext& context);

// The main window's commands "Fenster-Konfiguration abspeichern" and "... wiederherstellen":
// a file chooser, then saving; or asking every window whether it may close, a file chooser,
// reading and checking the file, closing the other windows, opening the file's windows and
// closing this one (kept when the file gave no main window).
void SaveByUser(CMainFrame& frame);
void RestoreByUser(CMainFrame& frame);

void WriteMainFrame(const CMainFrame& frame, xmlNodePtr element);
// A main window from a "mainframe" element: the device of that name, else the site's first;
// the screen "tab", else the start screen of the settings; every screen with an element reads
// its state from it. nullptr when the window was not created.
CMainFrame* OpenMainFrame(xmlNodePtr element, const sContext& context);
} // namespace WindowConfig
