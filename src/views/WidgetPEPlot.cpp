/*
 * Draws live curves of polled device values in a moving time window. SetPlot builds series from a
 * plot definition: it either keeps the samples (same curves) or calls Rebuild, which resubscribes
 * and resets the data. Subscribe keeps one CMbId handle per device with every series' value
 * ranges. The timer's Sample stores one value per series into m_data and redraws through
 * UpdateCurves. UpdateAxis chooses between a common-unit axis and percent scaling and records the
 * choice in m_normalised. UpdateCurves, ReadBack and ReadOutAt all depend on that flag. A click
 * turns the x seconds into a window index and shows a read-out label.
 */
#include "views/WidgetPEPlot.h"

#include "base/Language.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Device.h"
#include "devices/PolledRegisters.h"
#include "devices/ValueUnits.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "recording/CsvRecorder.h"
#include "views/Chart.h"
#include "views/PlotCatalog.h"
#include "views/ViewsTexts.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Serves both as the read-out text of a value that cannot be shown and as a unit text that
// UpdateAxis keeps out of the axis title.
const QLatin1StringView kUnknownUnit("???");

const CDeviceValue* Resolved(const sPlotSeries& series)
{
    // A series without a device gives nullptr. Otherwise the value is looked up in the device's
    // Werte.
    return series.device ? CMatrixCatalog::Resolve(series.value, series.device->Werte()) : nullptr;
}
} // namespace

CWidgetPEPlot::CWidgetPEPlot(CSite* site, QWidget* parent)
    : CWidget(parent)
    , m_site(site)
    , m_chart(new CChart(this))
    , m_readOut(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chart);
    m_chart->SetColours({});
    m_chart->SetFontFamily(QStringLiteral("Arial"));
    m_chart->SetDateTimeAxis(true);
    m_readOut->setStyleSheet(QStringLiteral("background: #FFFFF0; color: #333F48; border: 1px solid #D4D4D4; padding: 3px;"));
    m_readOut->hide();
    connect(m_chart, &CChart::Clicked, this, &CWidgetPEPlot::OnClicked);
    // m_data starts with zero series. The timer also skips sampling while m_series is empty.
    m_data.Reset(0, QDateTime::currentDateTime());
    m_timer.setInterval(kSampleIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_series.empty())
            Sample(QDateTime::currentDateTime());
    });
    m_timer.start();
}

CWidgetPEPlot::~CWidgetPEPlot() = default;

void CWidgetPEPlot::SetPlot(const sPlotList* plot, CDevice* selected)
{
    m_autoscale = plot && plot->autoscale;
    // A null plot gives an empty series list. Compared with an empty current list, this takes the
    // "same curves" path.
    CSubsArray series = plot ? BuildPlotSeries(*plot, selected, m_site) : CSubsArray();
    if (!SameCurves(series, m_series)) {
        Rebuild(std::move(series));
        return;
    }
    // The same curves: the samples stay, the look and the ranges follow the definition.
    m_series = std::move(series);
    UpdateStyles();
    UpdateAxis();
    UpdateCurves();
}

void CWidgetPEPlot::Rebuild(CSubsArray series)
{
    m_series = std::move(series);
    // Subscribe runs first so that UnitText, used by UpdateStyles and UpdateAxis, finds the new
    // handles. m_x is cleared so UpdateCurves recomputes the times from the reset data.
    Subscribe();
    m_data.Reset(int(m_series.size()), QDateTime::currentDateTime());
    m_x.clear();
    m_readOut->hide();
    m_chart->ResetZoom();
    m_chart->SetSeriesCount(int(m_series.size()));
    UpdateStyles();
    UpdateAxis();
    UpdateCurves();
}

void CWidgetPEPlot::Subscribe()
{
    // One handle per distinct device. std::map::operator[] creates an empty entry the first time a
    // device appears.
    std::map<const CDevice*, std::unique_ptr<CMbId>> handles;
    for (const sSubs& series : m_series) {
        std::unique_ptr<CMbId>& handle = handles[series.device];
        if (!handle)
            handle = std::make_unique<CMbId>();
        series.device->AddValueRanges(*handle, series.value);
    }
    // The old subscriptions end after the new ones took their ranges, so shared ranges keep
    // their polled data.
    m_handles.swap(handles);
}

QString CWidgetPEPlot::SeriesLabel(const sSubs& series) const
{
    const CDeviceValue* resolved = Resolved(series);
    const QString text = resolved ? resolved->Text() : series.value->macro;
    return series.device->Name() + QStringLiteral(": ") + text;
}

QString CWidgetPEPlot::UnitText(const sSubs& series) const
{
    // Empty when the value does not resolve or its device has no handle. The unit is read through
    // the polled registers, so a unit that depends on device data can change between calls.
    const CDeviceValue* resolved = Resolved(series);
    const auto handle = m_handles.find(series.device);
    if (!resolved || handle == m_handles.end())
        return {};
    const CPolledRegisters registers(*series.device, *handle->second);
    return DisplayUnit(series.device->ConversionDevice(), resolved, registers);
}

void CWidgetPEPlot::UpdateStyles()
{
    for (size_t i = 0; i < m_series.size(); ++i) {
        const sSubs& series = m_series[i];
        m_chart->SetSeriesStyle(int(i), QColor::fromRgb(series.colour), series.lineWeight, SeriesLabel(series));
    }
}

void CWidgetPEPlot::UpdateAxis()
{
    std::vector<sUnitRow> rows;
    for (const sSubs& series : m_series) {
        const CDeviceValue* resolved = Resolved(series);
        rows.push_back({resolved ? resolved->unit[0] : QString(), false, series.device});
    }
    // Percent mode applies only when there are series and their units do not agree. It uses a
    // fixed 0 to 100 axis with a percent title.
    m_normalised = !m_series.empty() && !HasCommonUnit(UnitAgreement(rows));
    if (m_normalised) {
        m_chart->SetYAutoscale(false);
        m_chart->SetYRange(0.0, 100.0);
        m_chart->SetYTitle(LoadUiText(TXT_VIEW_PERCENT));
        return;
    }
    // The axis autoscales when the plot asks for it or when there are no series. Otherwise it
    // takes the first series' minimum and maximum.
    m_chart->SetYAutoscale(m_autoscale || m_series.empty());
    if (!m_series.empty())
        m_chart->SetYRange(m_series.front().minimum, m_series.front().maximum);
    const QString unit = m_series.empty() ? QString() : UnitText(m_series.front());
    m_chart->SetYTitle(unit == kUnknownUnit ? QString() : unit);
}

bool CWidgetPEPlot::PercentRange(int series, double& minimum, double& maximum) const
{
    // With autoscale the range is the min and max of the window's samples. If this fails,
    // UpdateCurves and ReadBack use the raw values. Without autoscale the range is the series'
    // configured minimum and maximum.
    if (m_autoscale)
        return m_data.Range(series, minimum, maximum);
    minimum = m_series[size_t(series)].minimum;
    maximum = m_series[size_t(series)].maximum;
    return true;
}

void CWidgetPEPlot::UpdateCurves()
{
    // The x times are computed once per window start. Rebuild clears them, and so does Sample
    // whenever Follow moves the window.
    if (m_x.isEmpty()) {
        m_x.resize(CPlotData::kPoints);
        for (int i = 0; i < CPlotData::kPoints; ++i)
            m_x[i] = double(m_data.TimeAt(i).toSecsSinceEpoch());
    }
    m_chart->SetXRange(double(m_data.StartSeconds()), double(m_data.StartSeconds() + CPlotData::kWindowSeconds));
    QVector<double> y(CPlotData::kPoints);
    for (int series = 0; series < m_data.SeriesCount(); ++series) {
        const std::vector<double>& values = m_data.Values(series);
        double minimum = 0.0;
        double maximum = 0.0;
        // With autoscale the range moves with the window, so every point is scaled again.
        const bool percent = m_normalised && PercentRange(series, minimum, maximum);
        for (int i = 0; i < CPlotData::kPoints; ++i)
            y[i] = percent ? ToPercent(values[size_t(i)], minimum, maximum) : values[size_t(i)];
        m_chart->SetSeriesData(series, m_x, y);
    }
    m_chart->Redraw();
}

void CWidgetPEPlot::Sample(const QDateTime& now)
{
    // Follow moves the window to include now. A true result means the x times are out of date.
    if (m_data.Follow(now))
        m_x.clear();
    for (size_t i = 0; i < m_series.size(); ++i) {
        const sSubs& series = m_series[i];
        double value = std::nan("");
        const auto handle = m_handles.find(series.device);
        if (handle != m_handles.end()) {
            const CPolledRegisters registers(*series.device, *handle->second);
            double number = std::nan("");
            if (NumericValue(series.device->ConversionDevice(), series.value, registers, number))
                value = number;
        }
        m_data.Store(int(i), now, value);
    }
    // A variable unit shows once its unit value has been read.
    if (!m_normalised && !m_series.empty())
        UpdateAxis();
    UpdateCurves();
}

double CWidgetPEPlot::ReadBack(int series, int index) const
{
    // Reads the value as the chart draws it at that point's time. NaN, non-percent mode or a
    // failed range return it unchanged; otherwise it is converted back from percent.
    const double shown = m_chart->SeriesValueAt(series, double(m_data.TimeAt(index).toSecsSinceEpoch()));
    double minimum = 0.0;
    double maximum = 0.0;
    if (!m_normalised || std::isnan(shown) || !PercentRange(series, minimum, maximum))
        return shown;
    return FromPercent(shown, minimum, maximum);
}

QString CWidgetPEPlot::ReadOutAt(const QDateTime& time) const
{
    const int index = m_data.IndexOf(time);
    // A time outside the window gives an empty text, and OnClicked then hides the label.
    if (index < 0)
        return {};
    QStringList lines{m_data.TimeAt(index).toString(kTimeFormat)};
    for (size_t i = 0; i < m_series.size(); ++i) {
        const sSubs& series = m_series[i];
        const double value = ReadBack(int(i), index);
        const CDeviceValue* resolved = Resolved(series);
        const QString text = std::isnan(value) || !resolved
                                 ? QString(kUnknownUnit)
                                 : NumberToText(series.device->ConversionDevice(), resolved, value, sOutputForm::Screen());
        lines.append(SeriesLabel(series) + QStringLiteral(": ") + text + u' ' + UnitText(series));
    }
    return lines.join(u'\n');
}

QString CWidgetPEPlot::ShownReadOut() const
{
    return m_readOut->isVisible() ? m_readOut->text() : QString();
}

void CWidgetPEPlot::OnClicked(const QPointF& position)
{
    // The chart's x is in seconds since the epoch, rounded to the nearest second.
    const QString text = ReadOutAt(QDateTime::fromSecsSinceEpoch(std::llround(position.x())));
    if (text.isEmpty()) {
        m_readOut->hide();
        return;
    }
    m_readOut->setText(text);
    m_readOut->adjustSize();
    // The label sits 8 pixels inside the graph area's top-left corner. raise() keeps it above the
    // chart.
    m_readOut->move(m_chart->GraphArea().topLeft() + QPoint(8, 8));
    m_readOut->show();
    m_readOut->raise();
}

QByteArray CWidgetPEPlot::CsvExport() const
{
    const sSettings* settings = CPlotCatalog::Instance().Environment().settings;
    const sSettings defaults;
    // Without catalogue settings, default-constructed settings supply the separator and decimal
    // mark.
    const sSettings& csv = settings ? *settings : defaults;
    std::vector<sPlotCsvColumn> columns;
    for (const sSubs& series : m_series) {
        const CDeviceValue* resolved = Resolved(series);
        const sConversionDevice conversion = series.device->ConversionDevice();
        const sOutputForm form = sOutputForm::Export(csv.CsvDecimalMark());
        // The formatter captures the conversion, the resolved pointer and the output form by
        // value. An unresolved value is written with QString::number.
        columns.push_back({series.device->Name(), resolved ? resolved->Text() : series.value->macro, UnitText(series),
                           [conversion, resolved, form](double value) {
                               return resolved ? NumberToText(conversion, resolved, value, form) : QString::number(value);
                           }});
    }
    sPlotCsvFormat format;
    format.separator = csv.CsvSeparator();
    format.timeWord = LoadUiText(TXT_TIME_WORD);
    format.codePage = CCsvRecorder::CodePageFor(CLanguage::Instance().Current());
    return PlotCsv(columns, m_data, format);
}

void CWidgetPEPlot::OnNotification(sNotification& notification)
{
    // Language change: labels and the axis title come from loaded texts, so only they are renewed.
    // The data stays, and the chart is just redrawn.
    if (notification.kind == eNotification::LanguageChanged) {
        UpdateStyles();
        UpdateAxis();
        m_chart->Redraw();
    }
}
