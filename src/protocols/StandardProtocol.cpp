/*
 * Builds the parameter protocol of a device without a layout, in three output types. Parameters
 * are first grouped by the device menu column of their coordinate; HTML and PDF render those
 * groups, while CSV hands the whole set to the configuration file writer. The HTML side estimates
 * printed page heights in centimetres to decide where page breaks go. The PDF side places items
 * page by page with the same line placing that layouts use, each page opening with a header.
 * WriteStandardProtocol picks the writer by type; the PDF writer also loads the site's picture and
 * formats the date.
 */
#include "protocols/StandardProtocol.h"

#include "base/PdfDocument.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UniqueFileName.h"
#include "base/UserPrompt.h"
#include "devices/SiteFile.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/ValueTime.h"
#include "protocols/ConfigFile.h"
#include "protocols/ProtocolLines.h"
#include "protocols/ProtocolsTexts.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {
// HTML page estimate, in centimetres of a printed page.
constexpr double kHtmlPageCm = 27.5;
// The first page is charged less header height than later pages; a row counts 0.8 cm and each
// block adds 2 cm on top of its rows.
constexpr double kHtmlFirstPageHeaderCm = 2.6;
constexpr double kHtmlLaterPageHeaderCm = 4.6;
constexpr double kHtmlRowCm = 0.8;
constexpr double kHtmlBlockExtraCm = 2.0;

// PDF page: header and the limit below which no line may reach.
constexpr double kPdfLeftCm = 3.0;
constexpr double kPdfTitleTopCm = 1.0;
constexpr double kPdfTitleSizeCm = 0.6;
constexpr double kPdfPageLineGapCm = 0.2;
constexpr double kPdfPageLineSizeCm = 0.35;
constexpr double kPdfPictureXCm = 16.4;
constexpr double kPdfPictureWidthCm = 2.6;
// Groups start 2.6 cm down unless the picture reaches lower.
constexpr double kPdfContentTopCm = 2.6;
constexpr double kPdfPictureGapCm = 0.2;
constexpr double kPdfBottomCm = 26.7;

const char* const kHtmlHead = "<html><head>\r\n"
                              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
                              "</head><body>\r\n";
const char* const kHtmlTail = "</body></html>";

double Cm(double centimetres)
{
    return CPdfDocument::Cm(centimetres);
}

// An inserted text as HTML; an empty one as a non-breaking space where the cell must not vanish.
QString HtmlText(const QString& text, bool emptyAsSpace = false)
{
    if (text.isEmpty() && emptyAsSpace)
        return QStringLiteral("&nbsp;");
    return text.toHtmlEscaped();
}

QString HtmlBlock(const sProtocolGroup& group)
{
    QString block = QStringLiteral("<h3>") + HtmlText(group.heading) + QStringLiteral("</h3>\r\n");
    block += QStringLiteral("<table width=80% cellpadding=3 cellspacing=0 border=1>\r\n"
                            "<colgroup><col width=15%><col width=35%><col width=40%><col width=10%></colgroup>\r\n");
    block += QStringLiteral("<tr><td>") + HtmlText(LoadUiText(TXT_PROT_COORDINATE)) + QStringLiteral("</td><td>")
           + HtmlText(LoadUiText(TXT_PROT_NAME)) + QStringLiteral("</td><td>") + HtmlText(LoadUiText(TXT_PROT_VALUE))
           + QStringLiteral("</td><td>") + HtmlText(LoadUiText(TXT_PROT_UNIT)) + QStringLiteral("</td></tr>\r\n");
    // Rows use the same standard line texts as the PDF, so both outputs agree; empty values and
    // units still keep their cell.
    for (const sParWert* parameter : group.parameters) {
        const sStandardLine line = StandardLineOf(*parameter);
        block += QStringLiteral("<tr><td>") + HtmlText(line.coordinate) + QStringLiteral("</td><td>") + HtmlText(line.name)
               + QStringLiteral("</td><td>") + HtmlText(line.value, true) + QStringLiteral("</td><td>")
               + HtmlText(line.unit, true) + QStringLiteral("</td></tr>\r\n");
    }
    // Closes the paragraph that StandardProtocolHtml opens before each block.
    return block + QStringLiteral("</table></p>\r\n");
}

// The running position advances of the two line kinds, as the shared line placing makes them.
struct sLineAdvances
{
    double heading = 0;
    double line = 0;
};
sLineAdvances LineAdvances()
{
    // Each Place function returns the next running y, so placing at 0 into a throwaway list yields
    // each kind's advance without touching the real pages.
    std::vector<sPlacedItem> scratch;
    return {PlaceColumnHeading(scratch, 0, 0, QString()), PlaceStandardLine(scratch, 0, 0, sStandardLine())};
}

// Places the page header; returns where the groups begin.
double PlacePageHeader(std::vector<sPlacedItem>& items, int page, const QImage& picture, const QString& dateText)
{
    // The title baseline is 1.6 cm down (its top plus its own height); the page line sits 0.55 cm
    // lower, at 2.15 cm.
    const double titleBaseline = Cm(kPdfTitleTopCm + kPdfTitleSizeCm);
    sPlacedItem title;
    title.page = page;
    title.x = Cm(kPdfLeftCm);
    title.y = titleBaseline;
    title.size = Cm(kPdfTitleSizeCm);
    title.text = LoadUiText(TXT_PROT_PARAMETER_PROTOCOL);
    items.push_back(title);

    sPlacedItem pageLine = title;
    pageLine.y = titleBaseline + Cm(kPdfPageLineGapCm + kPdfPageLineSizeCm);
    pageLine.size = Cm(kPdfPageLineSizeCm);
    // The date, then the localised page word and a one-based number, so page index 0 prints as 1.
    pageLine.text = FormatText(QStringLiteral("%s     %s %d"), dateText, LoadUiText(TXT_PROT_PAGE), page + 1);
    items.push_back(pageLine);

    double contentTop = Cm(kPdfContentTopCm);
    // The picture is 2.6 cm wide and keeps its aspect ratio: a 200 by 100 image is 1.3 cm tall and
    // ends at 2.5 cm, so groups still start at 2.6 cm; a 100 by 200 image is 5.2 cm tall and
    // pushes them to 6.4 cm.
    if (!picture.isNull() && picture.width() > 0) {
        sPlacedItem image;
        image.kind = sPlacedItem::eKind::Picture;
        image.page = page;
        image.x = Cm(kPdfPictureXCm);
        image.y = Cm(kPdfTitleTopCm);
        image.size = Cm(kPdfPictureWidthCm) * picture.height() / picture.width();
        image.picture = picture;
        items.push_back(image);
        contentTop = std::max(contentTop, image.y + image.size + Cm(kPdfPictureGapCm));
    }
    return contentTop;
}

QImage LoadReportPicture(const QString& path)
{
    QImage picture;
    if (!path.isEmpty())
        picture.load(path); // a missing or unreadable picture is left out
    return picture;
}

std::vector<sProtocolGroup> Groups(const sStandardProtocolSource& source, const ParameterSet& set)
{
    // Without matrix version data there are no column headings, so the protocol gets no groups.
    return source.werte ? GroupByMenuColumn(set, *source.werte) : std::vector<sProtocolGroup>();
}
} // namespace

eProtTyp ProtTypFromSetting(int stored)
{
    switch (stored) {
    case int(eProtTyp::Html):
        return eProtTyp::Html;
    case int(eProtTyp::Pdf):
        return eProtTyp::Pdf;
    default:
        return eProtTyp::Csv;
    }
}

std::optional<eProtTyp> ProtTypFromExtension(const QString& path)
{
    // Only the suffix counts, compared in lower case; a name without one gives no type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1StringView("pdf"))
        return eProtTyp::Pdf;
    if (suffix == QLatin1StringView("html") || suffix == QLatin1StringView("htm"))
        return eProtTyp::Html;
    if (suffix == QLatin1StringView("csv"))
        return eProtTyp::Csv;
    return std::nullopt;
}

QString ProtTypExtension(eProtTyp type)
{
    switch (type) {
    case eProtTyp::Html:
        return QStringLiteral("html");
    case eProtTyp::Pdf:
        return QStringLiteral("pdf");
    case eProtTyp::Csv:
        break;
    }
    return QStringLiteral("csv");
}

QList<sProtocolFileType> ProtocolFileTypes()
{
    const QString files = LoadUiText(TXT_FILES_WORD);
    return {{eProtTyp::Pdf, QStringLiteral("PDF-") + files + QStringLiteral(" (*.pdf)")},
            {eProtTyp::Html, QStringLiteral("html-") + files + QStringLiteral(" (*.html *.htm)")},
            {eProtTyp::Csv, QStringLiteral("csv-") + files + QStringLiteral(" (*.csv)")}};
}

QString DefaultProtocolFileName(const QString& folder, const QString& deviceName, const QString& extension)
{
    // Device names come from site files and the command line: nothing in them may leave the folder.
    return MakeUniqueFileName(folder, QStringLiteral("par_"), ReplaceFileNameCharacters(deviceName), QString(), extension);
}

std::vector<sProtocolGroup> GroupByMenuColumn(const ParameterSet& set, const CDeviceWerte& werte)
{
    std::vector<sProtocolGroup> groups;
    int column = -2; // no column yet; -1 is a coordinate without letters
    for (const sParWert& parameter : set) {
        // Records without a value are left out of every group.
        if (!parameter.value)
            continue;
        const QString coordinate = parameter.value->CoordinateText();
        const int parameterColumn = MenuColumnOfCoordinate(coordinate);
        // A new group starts whenever the column changes, so a column that comes back after
        // another opens a second group with the same heading: A, A, B, A gives three groups.
        if (groups.empty() || parameterColumn != column) {
            column = parameterColumn;
            groups.push_back({ColumnHeadingText(&werte, coordinate), {}});
        }
        // The groups hold pointers into set and are valid only while set is.
        groups.back().parameters.push_back(&parameter);
    }
    return groups;
}

std::vector<bool> HtmlPageBreaks(const std::vector<int>& rowCounts)
{
    std::vector<bool> breaks;
    // Worked example: rows 10, 10, 10 give blocks of 11 * 0.8 + 2 = 10.8 cm; the first brings the
    // total to 13.4, the second to 24.2 (fits, no break), the third would reach 35 > 27.5, so it
    // breaks and the new page counts 4.6 + 10.8 = 15.4. Result: false, true.
    double running = kHtmlFirstPageHeaderCm;
    for (size_t i = 0; i < rowCounts.size(); ++i) {
        const double block = (rowCounts[i] + 1) * kHtmlRowCm + kHtmlBlockExtraCm;
        // The first group gets no entry, so the result is one shorter than rowCounts, and empty
        // for an empty list.
        if (i == 0) {
            running += block;
            continue;
        }
        const bool pageBreak = running + block > kHtmlPageCm;
        breaks.push_back(pageBreak);
        running = pageBreak ? kHtmlLaterPageHeaderCm + block : running + block;
    }
    return breaks;
}

QByteArray StandardProtocolHtml(const std::vector<sProtocolGroup>& groups)
{
    std::vector<int> rowCounts;
    for (const sProtocolGroup& group : groups)
        rowCounts.push_back(int(group.parameters.size()));
    const std::vector<bool> breaks = HtmlPageBreaks(rowCounts);

    QString html = QString::fromLatin1(kHtmlHead);
    for (size_t i = 0; i < groups.size(); ++i) {
        // breaks[i - 1] belongs to group i because HtmlPageBreaks has no entry for the first
        // group.
        if (i == 0)
            html += QStringLiteral("<p>\r\n");
        else if (breaks[i - 1])
            html += QStringLiteral("<p style=\"page-break-before: always;\">\r\n");
        else
            html += QStringLiteral("<br><p>\r\n");
        html += HtmlBlock(groups[i]);
    }
    html += QString::fromLatin1(kHtmlTail);
    return html.toUtf8();
}

sProtocolPages StandardProtocolPdfLayout(const std::vector<sProtocolGroup>& groups, const QImage& picture,
                                         const QString& dateText)
{
    const sLineAdvances advances = LineAdvances();
    const double bottom = Cm(kPdfBottomCm);
    sProtocolPages pages;
    int page = 0;
    // Every header is placed with the same picture, so page 0's content top holds for all pages.
    const double contentTop = PlacePageHeader(pages.items, page, picture, dateText);
    double y = contentTop;
    const auto newPage = [&] {
        ++page;
        PlacePageHeader(pages.items, page, picture, dateText);
        y = contentTop;
    };
    for (const sProtocolGroup& group : groups) {
        const double height = advances.heading + double(group.parameters.size()) * advances.line;
        // A group that does not fit goes to a new page, unless it would not fit there either:
        // then it starts here and breaks inside.
        const bool pageHoldsGroup = y > contentTop;
        if (pageHoldsGroup && y + height > bottom)
            newPage();
        y = PlaceColumnHeading(pages.items, page, y, group.heading);
        for (const sParWert* parameter : group.parameters) {
            // Each line is checked before it is placed, so a group that breaks continues on the
            // next page without its heading repeated.
            if (y + advances.line > bottom)
                newPage();
            y = PlaceStandardLine(pages.items, page, y, StandardLineOf(*parameter));
        }
    }
    // page is zero-based; with no groups pageCount is 1, a single page with only the header.
    pages.pageCount = page + 1;
    return pages;
}

bool WriteStandardProtocolHtml(const QString& path, const sStandardProtocolSource& source, const ParameterSet& set,
                               QString* message)
{
    const QByteArray html = StandardProtocolHtml(Groups(source, set));
    QSaveFile file(path);
    // A short write counts as a failure too; the message is the path followed by the file's error
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit()) {
        if (message)
            *message = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool WriteStandardProtocolPdf(const QString& path, const sStandardProtocolSource& source, const ParameterSet& set,
                              QString* message)
{
    const QDateTime when = source.when;
    // The UTC offset is added to the epoch seconds so the text follows the local wall-clock time
    // of when.
    const QString dateText = UnixTimeText(when.toSecsSinceEpoch() + when.offsetFromUtc(), false);
    const sProtocolPages pages =
        StandardProtocolPdfLayout(Groups(source, set), LoadReportPicture(source.reportPicturePath), dateText);

    QString reason;
    // The PDF writer's reason is put into the localised PDF error text.
    if (!WritePlacedItemsPdf(path, pages.items, pages.pageCount, LoadUiText(TXT_PROT_PARAMETER_PROTOCOL), &reason)) {
        if (message)
            *message = FormatText(LoadUiText(TXT_PROT_PDF_ERROR), reason);
        return false;
    }
    return true;
}

bool WriteStandardProtocolCsv(const QString& path, const sStandardProtocolSource& source, const ParameterSet& set,
                              QString* message)
{
    // Without matrix version data the file is written with version number 0.
    return WriteConfigFile(path, source.conversion, set, source.werte ? source.werte->VersionNumber() : 0,
                           UserConfigFileForm(), message);
}

bool WriteStandardProtocol(const QString& path, eProtTyp type, const sStandardProtocolSource& source,
                           const ParameterSet& set, QString* message)
{
    // CSV breaks out of the switch, so it and any value outside the enum end in the CSV writer
    // below.
    switch (type) {
    case eProtTyp::Html:
        return WriteStandardProtocolHtml(path, source, set, message);
    case eProtTyp::Pdf:
        return WriteStandardProtocolPdf(path, source, set, message);
    case eProtTyp::Csv:
        break;
    }
    return WriteStandardProtocolCsv(path, source, set, message);
}
