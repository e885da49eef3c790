#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

struct sArchiveListing;

// One column of a log report: its heading and width in points.
struct sLogReportColumn
{
    QString title;
    double width = 0;
};

// A log as the PDF report prints it: the log type's text, the columns and the rows.
struct sLogReport
{
    QString title;
    QList<sLogReportColumn> columns;
    QList<QStringList> rows;
};

// Page geometry of the report (A4 landscape), in millimetres as the layout gives it.
namespace LogReportLayout {
inline constexpr double kLeftMm = 20.0;
inline constexpr double kTitleMm = 10.0;
inline constexpr double kSubtitleGapMm = 8.0;
inline constexpr double kTitleSizeMm = 6.0;
inline constexpr double kSubtitleSizeMm = 3.5;
inline constexpr double kPictureXMm = 241.0;
inline constexpr double kPictureWidthMm = 26.0;
inline constexpr double kTableTopMm = 35.0;
inline constexpr double kTableSizeMm = 3.0;
inline constexpr double kLineMm = 4.0;
inline constexpr double kLastLineMm = 195.0;
// Field widths of the archive description are scaled by this for the page.
inline constexpr double kColumnScale = 0.6;
} // namespace LogReportLayout

// The report of a listed archive: every column but the exponent's, widths 0.6 × the field's PDF
// width in points.
sLogReport ArchiveReport(const sArchiveListing& listing);

// The report picture: the site's image for reports when it is set and loads, otherwise the
// program's own picture.
QImage ReportPicture(const QString& siteImagePath);

// Writes the report as a PDF: page header (title, "<time>     Seite <n>", picture), the column
// headings and the rows, a new page with a new header whenever a line would start below 195 mm.
// False with the writer's message in error.
bool WriteLogReportPdf(const sLogReport& report, const QImage& picture, const QString& path, QString* error,
                       const QDateTime& now = QDateTime::currentDateTime());
