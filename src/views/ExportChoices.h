#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Pieces the export dialogs of plots and trends share.

// The whole number typed into a field; 0 when it holds none.
int FieldNumber(const QLineEdit* field);
// A pixel field with its unit after it.
QWidget* PixelRow(QLineEdit* field, QWidget* parent);
// Asks where to save a file of the given extension, suggesting a new name from namePart in the folder
// last used for that extension (which it remembers); empty when the user cancels.
QString ChooseExportPath(const QString& extension, const QString& namePart, QWidget* parent);
