/*
 * Reads and writes the "usrplot" plot format and imports the older usrplot.ini. ReadPlotFile
 * parses a file, checks its root and hands it to ReadPlots, which walks the "plist" elements and
 * lets CEntryReader check each "entry", appending a line to the result's diagnostics for every one
 * it skips. BuildPlotsElement writes the same attributes back for WritePlotFile and the site file,
 * using text forms of colours and numbers that the reader parses again. ParsePlotIni turns the
 * line-based old format into user plots with the selected-device mode.
 */
#include "views/PlotFile.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "base/XmlFile.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"
#include "views/ValueListFile.h"
#include "views/ViewsTexts.h"

#include <QFile>
#include <QLocale>

namespace {
// The root element name checked by ReadPlotFile and created by BuildPlotsElement.
constexpr char kRoot[] = "usrplot";
// The control characters that may lead a plot name in usrplot.ini; this one sets autoscale.
constexpr char16_t kIniAutoscale = 2;
// Characters 1 to this value are stripped from the start of an ini plot name.
constexpr char16_t kIniLastControl = 4;

// "#RRGGBB" read like "#%x": the hexadecimal digits after the hash; anything else is black.
QRgb ReadColour(const QString& text)
{
    // end stops after at most eight hexadecimal digits. Example: "#FF8000" gives end 7, digits
    // "FF8000" and qRgb(255, 128, 0); a text without "#" or "#" alone gives black, and with eight
    // digits the top byte is masked away.
    qsizetype end = 1;
    while (end < text.size() && end < 9 && isxdigit(text[end].unicode()))
        ++end;
    bool ok = false;
    const uint rgb = text.startsWith(u'#') ? text.mid(1, end - 1).toUInt(&ok, 16) : 0;
    return ok ? qRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)) : qRgb(0, 0, 0);
}

QString ColourText(QRgb colour)
{
    // Two lowercase digits per channel: qRgb(255, 128, 0) gives "#ff8000", which ReadColour reads
    // back.
    return QString::asprintf("#%2.2x%2.2x%2.2x", qRed(colour), qGreen(colour), qBlue(colour));
}

// The shortest text that reads back as the same number, always with ".".
QString NumberText(double number)
{
    // QString::number ignores the locale, and the shortest form reads back to the same double: 0.1
    // gives "0.1".
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

class CEntryReader
{
public:
    // Keeps references to fileName and diagnostics, so the reader must not outlive them; ReadPlots
    // makes it write into the sPlotRead it returns.
    CEntryReader(CMatrixCatalog& catalog, const CSite* site, const QString& fileName, QString& diagnostics)
        : m_catalog(catalog)
        , m_site(site)
        , m_fileName(fileName)
        , m_diagnostics(diagnostics)
    {
    }

    // The entry of an "entry" element; nothing, with a diagnostic line, when it is skipped.
    // deviceMode follows the entry's device.
    std::optional<CPlotEntry> Read(xmlNodePtr node, const QString& plotName, int& deviceMode)
    {
        // The element's line in the file, named by each diagnostic.
        const int line = int(xmlGetLineNo(node));
        const QString macro = XmlAttribute(node, "macro");
        // The checks run in a fixed order and the first failure alone is reported; the colour is
        // never checked, since ReadColour falls back to black.
        CDeviceValue* value = m_catalog.FindAny(macro);
        if (!value)
            return Skip(FormatText(LoadUiText(TXT_VIEW_PLOT_MACRO_NOT_FOUND), m_fileName, line, macro));
        if (!IsPlottable(*value))
            return Skip(FormatText(LoadUiText(TXT_VIEW_PLOT_MACRO_NOT_PLOTTABLE), m_fileName, line, macro));
        CPlotEntry entry;
        const QString device = XmlAttribute(node, "device");
        const std::optional<sValueListEntry> target = EntryForDeviceKey(device, value, m_site);
        if (!target)
            return Skip(FormatText(LoadUiText(TXT_VIEW_PLOT_DEVICE_INVALID), m_fileName, line, device));
        entry.target = *target;
        // The mode is worked out on a copy and written back only when the entry is accepted, so a
        // skipped entry leaves the plot's mode alone. Site-specific wins over all-devices in
        // either order: entries all-devices then particular give site-specific, and so do
        // particular then all-devices.
        int mode = deviceMode;
        if (target->key == sValueListEntry::PARTICULAR_DEVICE)
            mode = PLOT_SITE_SPECIFIC;
        else if (target->key == sValueListEntry::ALL_DEVICES && mode != PLOT_SITE_SPECIFIC)
            mode = PLOT_ALL_DEVICES;
        entry.colour = ReadColour(XmlAttribute(node, "color"));
        const QString wmin = XmlAttribute(node, "wmin");
        const std::optional<double> minimum = ParsePlotNumber(wmin);
        if (!minimum)
            return Skip(FormatText(LoadUiText(TXT_VIEW_PLOT_WMIN_INVALID), m_fileName, line, wmin, plotName));
        const QString wmax = XmlAttribute(node, "wmax");
        const std::optional<double> maximum = ParsePlotNumber(wmax);
        if (!maximum)
            return Skip(FormatText(LoadUiText(TXT_VIEW_PLOT_WMAX_INVALID), m_fileName, line, wmax, plotName));
        const QString linetype = XmlAttribute(node, "linetype");
        const std::optional<unsigned> weight = ParseXmlUInt(linetype);
        // A weight outside kMinLineWeight to kMaxLineWeight skips the entry, and the message names
        // both bounds.
        if (!weight || *weight < unsigned(CPlotEntry::kMinLineWeight) || *weight > unsigned(CPlotEntry::kMaxLineWeight))
            return Skip(FormatText(LoadUiText(TXT_VIEW_PLOT_LINETYPE_INVALID), m_fileName, line, linetype,
                                   CPlotEntry::kMinLineWeight, CPlotEntry::kMaxLineWeight));
        entry.minimum = *minimum;
        entry.maximum = *maximum;
        entry.lineWeight = int(*weight);
        deviceMode = mode;
        return entry;
    }

private:
    std::optional<CPlotEntry> Skip(const QString& message)
    {
        // Each skipped entry adds exactly one line.
        m_diagnostics += message + u'\n';
        return std::nullopt;
    }

    CMatrixCatalog& m_catalog;
    const CSite* m_site;
    const QString& m_fileName;
    QString& m_diagnostics;
};
} // namespace

sPlotRead ReadPlots(xmlNodePtr usrplot, int origin, CMatrixCatalog& catalog, const CSite* site, const QString& fileName)
{
    sPlotRead read;
    CEntryReader reader(catalog, site, fileName, read.diagnostics);
    // A null element gives an empty result; children other than "plist", such as text or comments,
    // are passed over.
    for (xmlNodePtr node = usrplot ? usrplot->children : nullptr; node; node = node->next) {
        if (!IsXmlElement(node, "plist"))
            continue;
        std::unique_ptr<sPlotList> plot;
        const QString name = XmlAttribute(node, "name");
        // Each plot starts as selected-device; entries on a particular device or on all devices
        // change it.
        int deviceMode = PLOT_SELECTED_DEVICE;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (!IsXmlElement(child, "entry"))
                continue;
            std::optional<CPlotEntry> entry = reader.Read(child, name, deviceMode);
            if (!entry)
                continue;
            // The plot is made at its first valid entry and its names and autoscale are read then;
            // autoscale is set only by the exact text "true".
            if (!plot) {
                plot = std::make_unique<sPlotList>();
                plot->origin = origin;
                plot->name = name;
                plot->nameDe = XmlAttribute(node, "name_de");
                plot->nameRu = XmlAttribute(node, "name_ru");
                plot->autoscale = XmlAttribute(node, "autoscale") == QLatin1StringView("true");
            }
            plot->entries.push_back(*entry);
        }
        if (plot) {
            // The mode is set after all entries, since any later entry can still change it.
            plot->deviceMode = deviceMode;
            read.plots.push_back(std::move(plot));
        }
    }
    return read;
}

std::optional<sPlotRead> ReadPlotFile(const QString& path, int origin, CMatrixCatalog& catalog, const CSite* site)
{
    const XmlDoc doc = ReadXmlFile(path);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsXmlElement(root, kRoot))
        return std::nullopt;
    // The path becomes the file name that the diagnostics give.
    return ReadPlots(root, origin, catalog, site, path);
}

xmlNodePtr BuildPlotsElement(xmlDocPtr doc, const std::vector<const sPlotList*>& plots, const CSite* site)
{
    // The element belongs to doc but has no parent; WritePlotFile makes it the root, and
    // CPlotCatalog::BuildElement returns it to its caller.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(kRoot), nullptr);
    for (const sPlotList* plot : plots) {
        xmlNodePtr node = AddXmlChild(root, "plist");
        SetXmlAttribute(node, "name", plot->name);
        SetXmlAttribute(node, "name_de", plot->nameDe);
        SetXmlAttribute(node, "name_ru", plot->nameRu);
        SetXmlAttribute(node, "autoscale", plot->autoscale);
        for (const CPlotEntry& entry : plot->entries) {
            const QString device = DeviceKeyText(entry.target, site);
            // An entry without a value or whose device gives no key text is left out, while its
            // "plist" is still written; a "plist" left with no entries reads back as no plot.
            if (!entry.target.value || device.isEmpty())
                continue;
            xmlNodePtr child = AddXmlChild(node, "entry");
            SetXmlAttribute(child, "macro", entry.target.value->macro);
            SetXmlAttribute(child, "device", device);
            SetXmlAttribute(child, "color", ColourText(entry.colour));
            SetXmlAttribute(child, "wmin", NumberText(entry.minimum));
            SetXmlAttribute(child, "wmax", NumberText(entry.maximum));
            SetXmlAttribute(child, "linetype", entry.lineWeight);
        }
    }
    return root;
}

bool WritePlotFile(const QString& path, const std::vector<const sPlotList*>& plots, const CSite* site)
{
    // XmlDoc owns the document, and the built element becomes its root before the save.
    const XmlDoc doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlDocSetRootElement(doc.get(), BuildPlotsElement(doc.get(), plots, site));
    return SaveXmlFile(doc.get(), path);
}

sPlotRead ParsePlotIni(const QByteArray& bytes, CMatrixCatalog& catalog, const QStringList& takenNames)
{
    sPlotRead read;
    // A copy that grows with each accepted plot, so of two plots with the same name in the file
    // only the first is kept.
    QStringList names = takenNames;
    std::unique_ptr<sPlotList> current;
    // A plot is kept only with at least one value and a free name; current is always cleared so
    // that the next header starts fresh.
    const auto finish = [&] {
        if (current && !current->entries.empty() && !names.contains(current->name)) {
            names.append(current->name);
            read.plots.push_back(std::move(current));
        }
        current.reset();
    };
    // Splitting on LF and chopping a trailing CR reads both LF and CR LF files.
    for (QString line : DecodeOldIniText(bytes).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u' ')) {
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            // Value lines before any plot header, or with fewer than four fields, are ignored
            // without a diagnostic.
            if (!current || fields.size() < 4)
                continue;
            CDeviceValue* value = catalog.FindAny(fields[0]);
            if (!value) {
                // The report line starts with the plot's name, so the user can tell which plot
                // lost the value.
                read.diagnostics += current->name + u' '
                                  + FormatText(LoadUiText(TXT_VIEW_PLOT_INI_MACRO_NOT_FOUND), fields[0]) + u'\n';
                continue;
            }
            const std::optional<double> minimum = ParsePlotNumber(fields[1]);
            const std::optional<double> maximum = ParsePlotNumber(fields[2]);
            bool colourOk = false;
            const uint colour = fields[3].toUInt(&colourOk);
            // A bad minimum, maximum or colour drops the value without a diagnostic.
            if (!minimum || !maximum || !colourOk)
                continue;
            CPlotEntry entry;
            entry.target = sValueListEntry::Selected(value);
            entry.minimum = *minimum;
            entry.maximum = *maximum;
            // Red in the low byte, as the old chart component kept its colours.
            entry.colour = qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
            // Without a fifth field the thinnest weight is used; a field that is not a number
            // gives code 0 to LineWeightFromCode.
            entry.lineWeight = fields.size() > 4 ? LineWeightFromCode(fields[4].toInt()) : CPlotEntry::kMinLineWeight;
            current->entries.push_back(entry);
            continue;
        }
        // Every line not starting with a blank ends the current plot and starts a new one, an
        // empty line too; that plot has an empty name and is kept only if value lines follow it.
        finish();
        current = std::make_unique<sPlotList>();
        current->origin = LIST_USER;
        current->deviceMode = PLOT_SELECTED_DEVICE;
        // Example: a line of character 2 followed by "Pumpe" sets autoscale and names the plot
        // "Pumpe"; characters 1, 3 and 4 are only stripped.
        while (!line.isEmpty() && line[0].unicode() >= 1 && line[0].unicode() <= kIniLastControl) {
            if (line[0].unicode() == kIniAutoscale)
                current->autoscale = true;
            line.remove(0, 1);
        }
        current->name = line;
    }
    // The last plot of the file has no following header, so it is finished here.
    finish();
    return read;
}

sPlotRead ImportPlotIni(const QString& path, CMatrixCatalog& catalog, const QStringList& takenNames)
{
    QFile file(path);
    // A file that cannot be opened gives no plots and no diagnostics.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParsePlotIni(file.readAll(), catalog, takenNames);
}
