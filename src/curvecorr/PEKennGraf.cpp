/*
 * Wraps a CChart in a widget that draws the curve-correction graph. The constructor configures the
 * four series, Retranslate sets the language-dependent texts, and Draw fills the series from the
 * window's content and fits the axes to it. SetCorrectedOnly and SetSecondScaleAcfh change what is
 * displayed without touching the data. The context menu leads to SaveImage and Print, which work
 * on the chart directly.
 */
#include "curvecorr/PEKennGraf.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "curvecorr/CurveCorrTexts.h"
#include "curvecorr/CurveCorrWindowTexts.h"
#include "views/Chart.h"
#include "views/DlgPlotExportJpg.h"
#include "views/ExportChoices.h"
#include "views/PEPrint.h"
#include "views/ViewsTexts.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QColor kMeasuredColour(0xFF, 0x00, 0x00);
const QColor kCorrectedColour(0x00, 0x99, 0x33);
const QColor kCurveColour(0x16, 0x4B, 0x76);
// The number of samples SampleCurve is asked for along the correction curve up to limits.xMax.
constexpr int kSamples = 2000;
} // namespace

CPEKennGraf::CPEKennGraf(QWidget* parent)
    : QWidget(parent)
    , m_chart(new CChart(this))
{
    setObjectName(QStringLiteral("peKennGraf"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chart);
    m_chart->SetDateTimeAxis(false);
    m_chart->SetFontFamily(QStringLiteral("Arial"));
    m_chart->SetSeriesCount(SERIES_COUNT);
    // SERIES_MEASURED and SERIES_MEASURED_MARKS get the same data in Draw and differ only in these
    // mark settings, which give the line and the marks described for the class.
    m_chart->SetSeriesMarks(SERIES_MEASURED, false, true);
    m_chart->SetSeriesMarks(SERIES_MEASURED_MARKS, true, false);
    m_chart->SetSeriesMarks(SERIES_CORRECTED, true, true);
    m_chart->SetSeriesMarks(SERIES_CURVE, false, true);
    // Retranslate runs before Draw({}) so the series already carry their styles and titles. The
    // empty content leaves every series empty and sets the axes from the limits of no points.
    Retranslate();
    Draw({});
}

void CPEKennGraf::Retranslate()
{
    m_chart->SetSeriesStyle(SERIES_MEASURED, kMeasuredColour, 1, LoadUiText(TXT_KK_SERIES_MEASURED));
    m_chart->SetSeriesStyle(SERIES_MEASURED_MARKS, kMeasuredColour, 1, LoadUiText(TXT_KK_SERIES_POINTS));
    m_chart->SetSeriesStyle(SERIES_CORRECTED, kCorrectedColour, 1, LoadUiText(TXT_KK_SERIES_CORRECTED));
    m_chart->SetSeriesStyle(SERIES_CURVE, kCurveColour, 2, LoadUiText(TXT_KK_SERIES_CURVE));
    m_chart->SetXTitle(LoadUiText(TXT_KK_COLUMN_FLOW_M3H));
    m_chart->SetYTitle(LoadUiText(TXT_KK_COLUMN_ERROR));
    // The second scale's label is passed with the scale, so a visible acfh scale is set again to
    // take the new language; a hidden one stays hidden.
    if (m_chart->SecondXScaleVisible())
        SetSecondScaleAcfh(true);
    m_chart->Redraw();
}

void CPEKennGraf::Draw(const sContent& content)
{
    const CMpArr usable = content.points.Usable();
    QVector<double> flows;
    QVector<double> errors;
    QVector<double> corrected;
    // Interpolation corrects every point to 0; a polynomial only once a fit succeeded.
    const bool hasCorrected = content.shown && (content.interpolation || content.correction);
    for (const sMp& point : usable) {
        flows.append(point.m3h);
        errors.append(point.error);
        // NaN keeps one corrected entry per flow, aligned with flows, while carrying no value when
        // no correction is shown.
        corrected.append(hasCorrected ? CorrectedError(point, content.interpolation ? nullptr : content.correction)
                                      : std::nan(""));
    }
    // The limits come from the usable points, the Qmax 1.4 choice and the correction, whether or
    // not content.shown is set.
    const sGraphLimits limits = GraphLimits(usable, content.upToQmax1p4, content.correction);
    QVector<double> curveX;
    QVector<double> curveY;
    // Otherwise curveX and curveY stay empty and the curve series is cleared by the SetSeriesData
    // below.
    if (content.shown && content.correction) {
        for (const sCurveSample& sample : SampleCurve(*content.correction, limits.xMax, kSamples)) {
            curveX.append(sample.m3h);
            curveY.append(sample.value);
        }
    }
    m_chart->SetSeriesData(SERIES_MEASURED, flows, errors);
    m_chart->SetSeriesData(SERIES_MEASURED_MARKS, flows, errors);
    m_chart->SetSeriesData(SERIES_CORRECTED, flows, corrected);
    m_chart->SetSeriesData(SERIES_CURVE, curveX, curveY);
    m_chart->SetXRange(0, limits.xMax);
    m_chart->SetYRange(limits.yMin, limits.yMax);
    // Zoom is reset so that a zoom on the previous data does not hide the new ranges.
    m_chart->ResetZoom();
    m_chart->Redraw();
}

void CPEKennGraf::SetCorrectedOnly(bool correctedOnly)
{
    m_correctedOnly = correctedOnly;
    // Only the two measured series are hidden; the corrected and curve series stay as they are.
    m_chart->SetSeriesVisible(SERIES_MEASURED, !correctedOnly);
    m_chart->SetSeriesVisible(SERIES_MEASURED_MARKS, !correctedOnly);
    m_chart->Redraw();
}

void CPEKennGraf::SetSecondScaleAcfh(bool shown)
{
    // A factor of 0.0 switches the second scale off; kAcfhPerM3h maps the m3/h axis onto acfh.
    m_chart->SetSecondXScale(shown ? kAcfhPerM3h : 0.0, LoadUiText(TXT_KK_COLUMN_FLOW_ACFH));
    m_chart->Redraw();
}

QImage CPEKennGraf::Picture(QSize pixels) const
{
    return m_chart->RenderImage(pixels);
}

void CPEKennGraf::SaveImage()
{
    // The dialog starts from the chart's current size and yields the pixel size used for the JPEG.
    CDlgPlotExportJpg size(m_chart->size(), this);
    if (size.exec() != QDialog::Accepted)
        return;
    const QString path = ChooseExportPath(QStringLiteral("jpg"), LoadUiText(TXT_KK_TITLE), this);
    // A cancelled path choice gives an empty path and nothing is written; a failed save shows the
    // path in a message.
    if (!path.isEmpty() && !m_chart->SaveJpeg(path, size.PixelSize()))
        ShowMessage(path);
}

void CPEKennGraf::Print()
{
    CPEPrint::Run(*m_chart, LoadUiText(TXT_KK_TITLE), LoadUiText(TXT_KK_TITLE), m_settings, this);
}

void CPEKennGraf::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    connect(menu.addAction(LoadUiText(TXT_VIEW_SAVE_PLOT_JPG)), &QAction::triggered, this, &CPEKennGraf::SaveImage);
    connect(menu.addAction(LoadUiText(TXT_VIEW_PRINT)), &QAction::triggered, this, &CPEKennGraf::Print);
    // The menu runs modally at the cursor position; its actions and their connections go with the
    // menu when it leaves scope.
    menu.exec(event->globalPos());
}
