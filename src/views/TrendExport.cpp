/*
 * Runs the trend export. Run opens the dialog preset with the stored export type and the chart's
 * size, stores the new choice in the settings, asks for a path and writes a JPEG of the chosen
 * pixel size or a one-page PDF. The dialog's accept checks both pixel fields against the JPEG
 * dialog's limits before closing. The write functions report failure through the error string,
 * which Run shows to the user.
 */
#include "views/TrendExport.h"

#include "base/PdfDocument.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "views/Chart.h"
#include "views/DlgPlotExportJpg.h"
#include "views/ExportChoices.h"
#include "views/PlotTexts.h"
#include "views/ViewsTexts.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr double kPdfLeftCm = 3.0;
constexpr double kPdfTopCm = 3.0;
constexpr double kPdfWidthCm = 15.0;
} // namespace

CTrendExport::CTrendExport(int type, const QSize& preset, QWidget* parent)
    : QDialog(parent)
    , m_jpeg(new QRadioButton(LoadUiText(TXT_VIEW_JPG_TO_FILE), this))
    , m_pdf(new QRadioButton(LoadUiText(TXT_VIEW_PDF_FILE), this))
    , m_width(new QLineEdit(QString::number(preset.width()), this))
    , m_height(new QLineEdit(QString::number(preset.height()), this))
{
    setWindowTitle(LoadUiText(TXT_VIEW_TREND_EXPORT));
    // Only 2 is PDF; any other stored value is the JPEG export.
    (type == TYPE_PDF ? m_pdf : m_jpeg)->setChecked(true);
    auto* form = new QFormLayout;
    form->addRow(LoadUiText(TXT_VIEW_WIDTH), PixelRow(m_width, this));
    form->addRow(LoadUiText(TXT_VIEW_HEIGHT), PixelRow(m_height, this));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(LoadUiText(TXT_VIEW_EXPORT), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(LoadUiText(TXT_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTrendExport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_jpeg);
    layout->addWidget(m_pdf);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

int CTrendExport::Type() const
{
    return m_pdf->isChecked() ? TYPE_PDF : TYPE_JPEG;
}

QSize CTrendExport::PixelSize() const
{
    return {FieldNumber(m_width), FieldNumber(m_height)};
}

QRadioButton* CTrendExport::Choice(int type) const
{
    return type == TYPE_PDF ? m_pdf : m_jpeg;
}

void CTrendExport::accept()
{
    // Both fields are checked in order, whatever the type; the first out-of-range field gets focus
    // with its text selected, and the dialog stays open.
    for (QLineEdit* field : {m_width, m_height}) {
        const int pixels = FieldNumber(field);
        if (pixels < CDlgPlotExportJpg::kMinPixels || pixels > CDlgPlotExportJpg::kMaxPixels) {
            ShowMessage(FormatText(LoadUiText(TXT_PLOT_PIXEL_SIZE_INVALID), CDlgPlotExportJpg::kMinPixels,
                                   CDlgPlotExportJpg::kMaxPixels));
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    QDialog::accept();
}

bool CTrendExport::WriteJpeg(CChart& chart, const QString& path, const QSize& size, QString* error)
{
    if (chart.SaveJpeg(path, size))
        return true;
    *error = path;
    return false;
}

bool CTrendExport::WritePdf(CChart& chart, const QString& path, QString* error)
{
    // The picture goes to the PDF straight from memory; no temporary file is needed.
    const QSize size(qRound(chart.width() * kPdfPictureScale), qRound(chart.height() * kPdfPictureScale));
    const QImage picture = chart.RenderImage(size);
    CPdfDocument document;
    if (!document.Open(path, CPdfDocument::eOrientation::Portrait)) {
        *error = document.ErrorText();
        return false;
    }
    document.ImageToWidth(CPdfDocument::Cm(kPdfLeftCm), CPdfDocument::Cm(kPdfTopCm), CPdfDocument::Cm(kPdfWidthCm), picture);
    if (!document.Close()) {
        *error = document.ErrorText().isEmpty() ? path : document.ErrorText();
        return false;
    }
    return true;
}

void CTrendExport::Run(CChart& chart, sSettings* settings, QWidget* parent)
{
    // Without settings the dialog starts on JPEG.
    CTrendExport dialog(settings ? settings->plotExportTyp : TYPE_JPEG, chart.size(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int type = dialog.Type();
    // The type is stored once the dialog is accepted, so a cancelled save dialog below still keeps
    // it.
    if (settings)
        settings->plotExportTyp = type;
    const QString path = ChooseExportPath(type == TYPE_PDF ? QStringLiteral("pdf") : QStringLiteral("jpg"), QStringLiteral("Trend"), parent);
    // With an empty path nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // The pixel fields only matter for JPEG; the PDF uses the chart's on-screen size times
    // kPdfPictureScale.
    const bool written = type == TYPE_PDF ? WritePdf(chart, path, &error) : WriteJpeg(chart, path, dialog.PixelSize(), &error);
    if (!written)
        ShowMessage(error);
}
