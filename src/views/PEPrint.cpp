/*
 * Adds a print-area tab to the print dialog, with width, height and top and left margins in
 * millimetres, checks it on accept, and prints a chart into that area. Run seeds the dialog from
 * the settings or from defaults. After acceptance it stores the area and the orientation back,
 * then hands the printer to PrintChart.
 */
#include "views/PEPrint.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UniqueFileName.h"
#include "base/UserPrompt.h"
#include "views/Chart.h"
#include "views/PlotTexts.h"
#include "views/ViewsTexts.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

namespace {
// Labels in the order of the dialog's fields and of sPrintArea's members: width, height, top
// margin, left margin.
constexpr int kFieldTexts[4] = {TXT_VIEW_WIDTH, TXT_VIEW_HEIGHT, TXT_VIEW_MARGIN_TOP, TXT_VIEW_MARGIN_LEFT};
// The chart is laid out at screen size (96 pixels per inch) and drawn at the printer's resolution.
constexpr double kLayoutDotsPerMm = 96.0 / 25.4;
} // namespace

CPEPrint::CPEPrint(QPrinter* printer, const sPrintArea& preset, QWidget* parent)
    : QPrintDialog(printer, parent)
{
    auto* group = new QGroupBox(LoadUiText(TXT_VIEW_PRINT_AREA));
    group->setWindowTitle(LoadUiText(TXT_VIEW_PRINT_AREA));
    auto* form = new QFormLayout(group);
    const int values[4] = {preset.width, preset.height, preset.marginTop, preset.marginLeft};
    for (int index = 0; index < 4; ++index) {
        // m_fields keeps the same index order, which Area and accept rely on.
        m_fields[index] = new QLineEdit(QString::number(values[index]), group);
        auto* row = new QHBoxLayout;
        row->addWidget(m_fields[index]);
        row->addWidget(new QLabel(LoadUiText(TXT_VIEW_MILLIMETRES), group));
        form->addRow(LoadUiText(kFieldTexts[index]), row);
    }
    setOptionTabs({group});
}

sPrintArea CPEPrint::Area() const
{
    // Text that does not parse yields 0. Once the dialog has been accepted, every field has passed
    // accept's checks.
    const auto number = [this](int index) { return m_fields[index]->text().trimmed().toInt(); };
    return {number(0), number(1), number(2), number(3)};
}

void CPEPrint::accept()
{
    for (int index = 0; index < 4; ++index) {
        bool ok = false;
        const int value = m_fields[index]->text().trimmed().toInt(&ok);
        // Width and height must be at least 1 mm and margins at least 0. The first bad field takes
        // the focus with its text selected, and the dialog stays open.
        const int lowest = index < 2 ? 1 : 0;
        if (!ok || value < lowest) {
            ShowMessage(FormatText(LoadUiText(TXT_PLOT_PRINT_FIELD_INVALID), lowest));
            m_fields[index]->setFocus();
            m_fields[index]->selectAll();
            return;
        }
    }
    QPrintDialog::accept();
}

sPrintArea CPEPrint::StoredArea(const sSettings& settings)
{
    // Stored values are clamped to the same lower bounds that accept enforces.
    return {std::max(settings.pePrintBreite, 1), std::max(settings.pePrintHoehe, 1), std::max(settings.pePrintRandOben, 0),
            std::max(settings.pePrintRandLinks, 0)};
}

void CPEPrint::StoreArea(sSettings& settings, const sPrintArea& area, int orientation)
{
    settings.pePrintBreite = area.width;
    settings.pePrintHoehe = area.height;
    settings.pePrintRandOben = area.marginTop;
    settings.pePrintRandLinks = area.marginLeft;
    settings.pePrintOrientierung = orientation;
}

void CPEPrint::Run(CChart& chart, const QString& title, const QString& fileNamePart, sSettings* settings,
                   QWidget* parent)
{
    const sSettings defaults;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(settings && settings->pePrintOrientierung != 0 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // With no printer installed, the output goes to a PDF file with a unique name built from
    // fileNamePart.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(MakeUniqueFileName(QString(), QString(), fileNamePart, QString(), QStringLiteral("pdf")));
    }
    CPEPrint dialog(&printer, StoredArea(settings ? *settings : defaults), parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const sPrintArea area = dialog.Area();
    if (settings)
        StoreArea(*settings, area, printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
    if (!PrintChart(chart, printer, area, title))
        ShowMessage(LoadUiText(TXT_VIEW_PRINTER_INIT_FAILED));
}

bool CPEPrint::PrintChart(CChart& chart, QPrinter& printer, const sPrintArea& area, const QString& title)
{
    printer.setDocName(title);
    // Full page makes the margins count from the paper edge.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // For example, at 1200 dpi a millimetre is about 47.2 dots, so a 100 mm wide area is about
    // 4724 dots wide on paper. The chart lays out at 377 pixels (100 × 96 / 25.4).
    const double dotsPerMm = printer.resolution() / 25.4;
    const QRectF target(area.marginLeft * dotsPerMm, area.marginTop * dotsPerMm, area.width * dotsPerMm,
                        area.height * dotsPerMm);
    chart.Paint(painter, target, QSize(int(area.width * kLayoutDotsPerMm), int(area.height * kLayoutDotsPerMm)));
    return painter.end();
}
