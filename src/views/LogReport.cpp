/*
 * Turns an archive listing into a report of titled, scaled columns and text rows, picks the page
 * picture, and writes the report to a landscape PDF. WriteLogReportPdf draws every page header
 * through PageHeader and every line through TableLine. Both place text at LogReportLayout's
 * millimetre positions, converted by CPdfDocument::Mm.
 */
#include "views/LogReport.h"

#include "base/PdfDocument.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "matrix/ArchiveListing.h"
#include "matrix/ValueTime.h"
#include "views/ViewsTexts.h"

#include <QFileInfo>
#include <QPainter>

using namespace LogReportLayout;

namespace {
void PageHeader(CPdfDocument& pdf, const sLogReport& report, const QImage& picture, const QString& time)
{
    pdf.Text(CPdfDocument::Mm(kLeftMm), CPdfDocument::Mm(kTitleMm), report.title, CPdfDocument::Mm(kTitleSizeMm));
    // PageCount is read right after the page is opened, so it gives that page's number.
    pdf.Text(CPdfDocument::Mm(kLeftMm), CPdfDocument::Mm(kTitleMm + kSubtitleGapMm),
             FormatText(QStringLiteral("%s     %s %d"), time, LoadUiText(TXT_VIEW_PAGE), pdf.PageCount()),
             CPdfDocument::Mm(kSubtitleSizeMm));
    pdf.ImageToWidth(CPdfDocument::Mm(kPictureXMm), CPdfDocument::Mm(kTitleMm), CPdfDocument::Mm(kPictureWidthMm), picture);
}

void TableLine(CPdfDocument& pdf, const sLogReport& report, const QStringList& cells, double y)
{
    // Cells are laid out left to right, and each column moves x on by its width. A row with fewer
    // cells than columns prints empty text for the rest.
    double x = CPdfDocument::Mm(kLeftMm);
    for (qsizetype i = 0; i < report.columns.size(); ++i) {
        pdf.TextInWidth(x, y, report.columns[i].width, cells.value(i), CPdfDocument::Mm(kTableSizeMm));
        x += report.columns[i].width;
    }
}
} // namespace

sLogReport ArchiveReport(const sArchiveListing& listing)
{
    sLogReport report;
    report.title = listing.title;
    QList<qsizetype> kept;
    // kept records which listing columns survive, so every row takes its cells by the same
    // indices. For example, columns Date, Exponent and Volume keep indices 0 and 2, and a field
    // PDF width of 50 becomes 30 points.
    for (qsizetype i = 0; i < listing.columns.size(); ++i) {
        const sArchiveColumn& column = listing.columns[i];
        // The exponent is already applied to the volumes.
        if (!column.extra && column.fieldName == QLatin1StringView("Exponent"))
            continue;
        kept.append(i);
        report.columns.append({column.title, column.pdfWidth * kColumnScale});
    }
    for (const QStringList& cells : listing.cells) {
        QStringList row;
        for (const qsizetype i : std::as_const(kept))
            row.append(cells.value(i));
        report.rows.append(row);
    }
    return report;
}

QImage ReportPicture(const QString& siteImagePath)
{
    if (!siteImagePath.isEmpty() && QFileInfo::exists(siteImagePath)) {
        const QString suffix = QFileInfo(siteImagePath).suffix().toLower();
        // Only png, jpg and jpeg suffixes are tried, with the format named explicitly. Any other
        // suffix, or a failed load, falls through to the drawn picture.
        const char* format = suffix == QLatin1StringView("png") ? "PNG"
                           : (suffix == QLatin1StringView("jpg") || suffix == QLatin1StringView("jpeg")) ? "JPEG"
                                                                                                         : nullptr;
        QImage image;
        if (format && image.load(siteImagePath, format))
            return image;
    }
    // The program's own picture: its name on the program colour.
    QImage image(520, 200, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x4e, 0x79));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(92);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Kalmeda"));
    painter.end();
    return image;
}

bool WriteLogReportPdf(const sLogReport& report, const QImage& picture, const QString& path, QString* error,
                       const QDateTime& now)
{
    CPdfDocument pdf;
    if (!pdf.Open(path, CPdfDocument::eOrientation::Landscape, report.title)) {
        if (error)
            *error = pdf.ErrorText();
        return false;
    }
    // The header time is computed once, from the epoch seconds plus the local UTC offset, and
    // repeated on every page.
    const QString time = UnixTimeText(now.toSecsSinceEpoch() + now.offsetFromUtc(), false);
    QStringList headings;
    for (const sLogReportColumn& column : report.columns)
        headings.append(column.title);

    PageHeader(pdf, report, picture, time);
    double y = CPdfDocument::Mm(kTableTopMm);
    TableLine(pdf, report, headings, y);
    for (const QStringList& row : report.rows) {
        // y advances before the check, so a page breaks when a row would start below 195 mm.
        // Stepping 4 mm from 35 mm, the first page holds the headings and 40 rows (39 to 195 mm).
        // On a new page the row is printed at 35 mm, and the headings are not repeated.
        y += CPdfDocument::Mm(kLineMm);
        if (y > CPdfDocument::Mm(kLastLineMm)) {
            pdf.NewPage();
            PageHeader(pdf, report, picture, time);
            y = CPdfDocument::Mm(kTableTopMm);
        }
        TableLine(pdf, report, row, y);
    }
    if (!pdf.Close()) {
        if (error)
            *error = pdf.ErrorText();
        return false;
    }
    return true;
}
