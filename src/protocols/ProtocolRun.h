#pragma once

#include <QString>
#include <QStringList>

class CDevice;
class IKkSource;
class QWidget;

// The one place that produces a layout protocol from a window: reads the values the layout needs
// from the device with the progress dialog (a device that stops answering ends the run with a
// message; cancelling produces nothing), asks the ASK fields, asks for the output file (PDF, folder
// remembered under "RprPdf"), renders and shows the result. kk may be nullptr. True when a PDF
// was written.
bool RunLayoutProtocol(QWidget* parent, CDevice* device, const QString& rprPath, const IKkSource* kk);

// Test from the editor: lines not yet saved; device may be nullptr (rendered without values).
// Names, coordinates and units come from matrixVersion when it is installed, else from the
// device's version, else from the newest installed version. The result is a PDF in the user data
// folder, opened with the system's viewer.
bool RunLayoutTest(QWidget* parent, CDevice* device, const QStringList& lines, const QString& baseFolder,
                   const IKkSource* kk, int matrixVersion = 0);
