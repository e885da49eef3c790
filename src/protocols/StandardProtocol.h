#pragma once

#include "matrix/ValueConversion.h"
#include "protocols/ParameterSet.h"
#include "protocols/PlacedItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class CDeviceWerte;

// The parameter protocol of a device without a layout: its parameters in matrix order, grouped
// by the device menu column that holds them, as an HTML or PDF document or as a configuration
// file.

// Output types; the numbers are the stored setting "ProtTyp".
enum class eProtTyp { Html = 0, Pdf = 1, Csv = 2 };

// The stored setting as a type; an unknown number gives the setting's default (CSV).
eProtTyp ProtTypFromSetting(int stored);
// The type a file name's extension asks for (".pdf", ".html"/".htm", ".csv", any case).
std::optional<eProtTyp> ProtTypFromExtension(const QString& path);
// "pdf", "html" or "csv".
QString ProtTypExtension(eProtTyp type);

// One entry of the save dialog's type list, e.g. "PDF-Files (*.pdf)".
struct sProtocolFileType
{
    eProtTyp type;
    QString filter;
};
// The save dialog's types in the order it lists them: PDF, HTML, CSV.
QList<sProtocolFileType> ProtocolFileTypes();

// "<folder>/par_<device name>_<date>.<extension>", the first such name that is free; the
// characters that file systems refuse become "_". An empty folder is the user data folder.
QString DefaultProtocolFileName(const QString& folder, const QString& deviceName,
                                const QString& extension = QStringLiteral("pdf"));

// The parameters of one device menu column.
struct sProtocolGroup
{
    QString heading; // "Spalte <column heading>"
    std::vector<const sParWert*> parameters;
};
// Consecutive parameters of one menu column form a group; the set is in matrix order, so every
// column forms one group. The records must outlive the groups.
std::vector<sProtocolGroup> GroupByMenuColumn(const ParameterSet& set, const CDeviceWerte& werte);

// HTML: for each group after the first, whether it begins on a new printed page, from an
// estimate of the page height each group takes (its row counts given in order).
std::vector<bool> HtmlPageBreaks(const std::vector<int>& rowCounts);
// The whole HTML document (UTF-8, CR LF); inserted texts are escaped.
QByteArray StandardProtocolHtml(const std::vector<sProtocolGroup>& groups);

// PDF: the pages as placed items (see PlacedItem.h), so the page rules can be checked without
// reading a PDF back.
struct sProtocolPages
{
    std::vector<sPlacedItem> items;
    int pageCount = 1;
};
// Every page begins with the header (title, "<date>     Seite <n>", the picture when it is not
// null); then the groups, each a column heading and its standard lines. A group starts on a new
// page when it would pass the bottom limit of a page that already holds a group; a group taller
// than a page breaks where a line would pass the bottom limit.
sProtocolPages StandardProtocolPdfLayout(const std::vector<sProtocolGroup>& groups, const QImage& picture,
                                         const QString& dateText);

// What the protocol needs of the device and the site.
struct sStandardProtocolSource
{
    const CDeviceWerte* werte = nullptr; // the device's matrix version
    sConversionDevice conversion;        // to check the numbers of the configuration file
    QString reportPicturePath;           // the site's picture for reports; empty or unreadable: none
    QDateTime when = QDateTime::currentDateTime();
};

// Each writes through a temporary file and a rename, so a failure leaves an older file as it
// was; false with the user's message in *message.
bool WriteStandardProtocolHtml(const QString& path, const sStandardProtocolSource& source, const ParameterSet& set,
                               QString* message);
bool WriteStandardProtocolPdf(const QString& path, const sStandardProtocolSource& source, const ParameterSet& set,
                              QString* message);
// The configuration file of the user's CSV form; refused ("Der DEVICE enthält ungültige
// Zahlen...") when a value cannot be represented.
bool WriteStandardProtocolCsv(const QString& path, const sStandardProtocolSource& source, const ParameterSet& set,
                              QString* message);
bool WriteStandardProtocol(const QString& path, eProtTyp type, const sStandardProtocolSource& source,
                           const ParameterSet& set, QString* message);
