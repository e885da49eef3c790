#pragma once

#include <QString>

class CDeviceWerte;
class CMatrixCatalog;

// The translation template of a matrix version (command-line mode "--wfile"): the supplement's
// line format filled with the current texts, code page 1251, for a translator to complete.

// The template text of a version with the texts of the default language (0 or 1) where the
// supplement has not supplied Russian ones.
QString TranslationTemplateText(const CDeviceWerte& version, int defaultLanguage);

// Checks the arguments, writes the file and shows the result or the error with a warning icon.
// Returns true when the file was written.
bool WriteTranslationTemplate(const CMatrixCatalog& catalogue, int versionNumber, const QString& writeLanguage,
                              const QString& defaultLanguage, const QString& outputPath);
