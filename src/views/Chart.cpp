/*
 * Wraps a QCustomPlot with one graph per series, an x axis, an optional second x axis scaled by a
 * factor, and a y axis. Callers store wanted ranges, data and styles, then call Redraw, which
 * applies the ranges through ApplyRanges (fixed or autoscaled y) unless the user has zoomed. An
 * event filter on the plot turns a left drag inside the axis rectangle into a rubber band and a
 * zoom, and a short click into Clicked with graph coordinates. ResetZoom returns to the stored
 * ranges. Colours and fonts are applied alike to all three axes and the legend.
 */
#include "views/Chart.h"

#include <qcustomplot.h>

#include <QMouseEvent>
#include <QRubberBand>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Room above and below the data when the y axis follows it, so that no curve runs along the
// frame.
constexpr double kAutoscaleMargin = 0.05;

QCPGraph* Graph(QCustomPlot* plot, int series)
{
    // An index outside the graphs gives nullptr, so every series setter then does nothing and
    // every getter returns an empty default.
    return series >= 0 && series < plot->graphCount() ? plot->graph(series) : nullptr;
}
} // namespace

CChart::CChart(QWidget* parent)
    : QWidget(parent)
    , m_plot(new QCustomPlot(this))
    , m_band(new QRubberBand(QRubberBand::Rectangle, m_plot))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_plot->setNoAntialiasingOnDrag(true);
    // Long series draw as polylines; curves without antialiasing keep a redraw of hours of
    // samples well below the one-second tick.
    m_plot->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    // The filter lets CChart see the plot's mouse events before QCustomPlot handles them.
    m_plot->installEventFilter(this);
    m_plot->legend->setVisible(true);
    m_plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    // The second x scale follows the first, also while zoomed.
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& range) {
        // A factor of 0 means the second scale is hidden and left alone. Factor 2 maps an x range
        // of 10..50 to 20..100.
        if (m_secondXFactor != 0.0)
            m_plot->xAxis2->setRange(range.lower * m_secondXFactor, range.upper * m_secondXFactor);
    });
    // Applies the default colours of m_colours so that the chart is styled before any SetColours
    // call.
    ApplyColours();
}

CChart::~CChart() = default;

void CChart::SetColours(const sColours& colours)
{
    m_colours = colours;
    ApplyColours();
}

void CChart::ApplyColours()
{
    m_plot->setBackground(m_colours.background);
    const QPen line(m_colours.foreground);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->xAxis2, m_plot->yAxis}) {
        axis->setBasePen(line);
        axis->setTickPen(line);
        axis->setSubTickPen(line);
        axis->setTickLabelColor(m_colours.foreground);
        axis->setLabelColor(m_colours.foreground);
        axis->grid()->setPen(QPen(m_colours.secondary, 0, Qt::DotLine));
    }
    m_plot->legend->setBorderPen(QPen(m_colours.secondary));
    m_plot->legend->setTextColor(m_colours.foreground);
    // The legend's brush is a fixed translucent white that does not follow the colour set.
    m_plot->legend->setBrush(QColor(255, 255, 255, 200));
}

void CChart::SetFontFamily(const QString& family)
{
    // Only the family changes; the sizes and weights of every font are kept.
    QFont font = m_plot->font();
    font.setFamily(family);
    m_plot->setFont(font);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->xAxis2, m_plot->yAxis}) {
        QFont labels = axis->tickLabelFont();
        labels.setFamily(family);
        axis->setTickLabelFont(labels);
        QFont title = axis->labelFont();
        title.setFamily(family);
        axis->setLabelFont(title);
    }
    QFont legend = m_plot->legend->font();
    legend.setFamily(family);
    m_plot->legend->setFont(legend);
}

void CChart::SetDateTimeFormat(const QString& format)
{
    m_dateTimeFormat = format;
    // When the axis has no date-time ticker, the cast yields null; the format is still stored and
    // used by a later SetDateTimeAxis(true).
    if (auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setDateTimeFormat(format);
}

void CChart::SetDateTimeAxis(bool dateTime)
{
    if (dateTime) {
        // A new ticker replaces the old one, so it is given the remembered format.
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(m_dateTimeFormat);
        m_plot->xAxis->setTicker(ticker);
    } else {
        m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
}

void CChart::SetXTitle(const QString& title)
{
    m_plot->xAxis->setLabel(title);
}

void CChart::SetYTitle(const QString& title)
{
    m_plot->yAxis->setLabel(title);
}

QString CChart::YTitle() const
{
    return m_plot->yAxis->label();
}

void CChart::SetLegendVisible(bool visible)
{
    m_plot->legend->setVisible(visible);
}

void CChart::SetSecondXScale(double factor, const QString& title)
{
    m_secondXFactor = factor;
    m_plot->xAxis2->setVisible(factor != 0.0);
    m_plot->xAxis2->setLabel(title);
    const QCPRange range = m_plot->xAxis->range();
    // The range is set at once because the connected lambda only reacts to later changes of the
    // first axis.
    if (factor != 0.0)
        m_plot->xAxis2->setRange(range.lower * factor, range.upper * factor);
}

bool CChart::SecondXScaleVisible() const
{
    return m_plot->xAxis2->visible();
}

QPointF CChart::ShownSecondXRange() const
{
    return {m_plot->xAxis2->range().lower, m_plot->xAxis2->range().upper};
}

void CChart::SetXRange(double lower, double upper)
{
    // Stored only; the range takes effect at the next Redraw and not while zoomed.
    m_xRange = {lower, upper};
}

void CChart::SetYRange(double lower, double upper)
{
    m_yRange = {lower, upper};
}

void CChart::SetYAutoscale(bool autoscale)
{
    m_autoscale = autoscale;
}

QPointF CChart::ShownXRange() const
{
    return {m_plot->xAxis->range().lower, m_plot->xAxis->range().upper};
}

QPointF CChart::ShownYRange() const
{
    return {m_plot->yAxis->range().lower, m_plot->yAxis->range().upper};
}

void CChart::SetSeriesCount(int count)
{
    // Graphs are removed from the end, so lower-numbered series keep their data and style.
    while (m_plot->graphCount() > count)
        m_plot->removeGraph(m_plot->graphCount() - 1);
    while (m_plot->graphCount() < count) {
        QCPGraph* graph = m_plot->addGraph();
        // New graphs get adaptive sampling and no antialiasing, for the same redraw cost reasons
        // as the plotting hints.
        graph->setAdaptiveSampling(true);
        graph->setAntialiased(false);
        graph->setLineStyle(QCPGraph::lsLine);
    }
}

int CChart::SeriesCount() const
{
    return m_plot->graphCount();
}

void CChart::SetSeriesStyle(int series, const QColor& colour, int lineWeight, const QString& label)
{
    if (QCPGraph* graph = Graph(m_plot, series)) {
        graph->setPen(QPen(colour, lineWeight));
        graph->setName(label);
    }
}

QColor CChart::SeriesColour(int series) const
{
    const QCPGraph* graph = Graph(m_plot, series);
    return graph ? graph->pen().color() : QColor();
}

int CChart::SeriesLineWeight(int series) const
{
    const QCPGraph* graph = Graph(m_plot, series);
    return graph ? graph->pen().width() : 0;
}

QString CChart::SeriesLabel(int series) const
{
    const QCPGraph* graph = Graph(m_plot, series);
    return graph ? graph->name() : QString();
}

void CChart::SetSeriesData(int series, const QVector<double>& x, const QVector<double>& y)
{
    // The third argument tells QCustomPlot the keys are already sorted, so x must be ascending.
    if (QCPGraph* graph = Graph(m_plot, series))
        graph->setData(x, y, true);
}

void CChart::SetSeriesMarks(int series, bool marks, bool line)
{
    if (QCPGraph* graph = Graph(m_plot, series)) {
        constexpr double kMarkSize = 7.0;
        // Marks are circles of 7 pixels; without marks the default style draws no points.
        graph->setScatterStyle(marks ? QCPScatterStyle(QCPScatterStyle::ssCircle, kMarkSize) : QCPScatterStyle());
        graph->setLineStyle(line ? QCPGraph::lsLine : QCPGraph::lsNone);
    }
}

void CChart::SetSeriesVisible(int series, bool visible)
{
    if (QCPGraph* graph = Graph(m_plot, series)) {
        graph->setVisible(visible);
        // A hidden series also leaves the legend, and a shown one is appended to it again.
        if (visible)
            graph->addToLegend();
        else
            graph->removeFromLegend();
    }
}

bool CChart::SeriesVisible(int series) const
{
    const QCPGraph* graph = Graph(m_plot, series);
    return graph && graph->visible();
}

int CChart::PointCount(int series) const
{
    const QCPGraph* graph = Graph(m_plot, series);
    return graph ? graph->dataCount() : 0;
}

double CChart::SeriesValueAt(int series, double x) const
{
    const QCPGraph* graph = Graph(m_plot, series);
    if (!graph || graph->data()->isEmpty())
        return std::nan("");
    // findBegin without expanded range gives the first point with key at or above x; past the last
    // key it gives the end, so the step back lands on the last point.
    auto found = graph->data()->findBegin(x, false);
    if (found == graph->data()->constEnd())
        --found;
    if (found != graph->data()->constBegin()) {
        const auto before = found - 1;
        // Takes the nearer neighbour: keys 0, 10, 20 and x = 13 first give 20, then 10 at distance
        // 3 wins over 7. A tie keeps the later point.
        if (std::abs(before->key - x) < std::abs(found->key - x))
            found = before;
    }
    return found->value;
}

void CChart::ApplyRanges()
{
    // While zoomed, new data and stored ranges do not undo the user's zoom.
    if (m_zoomed)
        return;
    m_plot->xAxis->setRange(m_xRange.x(), m_xRange.y());
    if (!m_autoscale) {
        m_plot->yAxis->setRange(m_yRange.x(), m_yRange.y());
        return;
    }
    bool found = false;
    QCPRange range;
    for (int series = 0; series < m_plot->graphCount(); ++series) {
        bool any = false;
        // Every graph counts, visible or not, and only its values within the current x range.
        const QCPRange own = m_plot->graph(series)->getValueRange(any, QCP::sdBoth, m_plot->xAxis->range());
        if (!any)
            continue;
        range = found ? QCPRange(std::min(range.lower, own.lower), std::max(range.upper, own.upper)) : own;
        found = true;
    }
    // With no values in range, the y axis keeps its previous range.
    if (!found)
        return;
    // A span of 10..30 gets a margin of 1, giving 9..31. A flat series at 200 gets max(10, 1) =
    // 10, giving 190..210, and one at 0 gets 1, giving -1..1.
    const double margin = range.size() > 0 ? range.size() * kAutoscaleMargin : std::max(std::abs(range.lower) * kAutoscaleMargin, 1.0);
    m_plot->yAxis->setRange(range.lower - margin, range.upper + margin);
}

void CChart::Redraw(bool now)
{
    ApplyRanges();
    // A queued replot merges repeated calls into one redraw; an immediate replot paints before
    // returning.
    m_plot->replot(now ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedReplot);
}

void CChart::ZoomTo(double xLower, double xUpper, double yLower, double yUpper)
{
    // Written with negations so that NaN bounds are rejected as well as empty or inverted ranges.
    if (!(xUpper > xLower) || !(yUpper > yLower))
        return;
    m_plot->xAxis->setRange(xLower, xUpper);
    m_plot->yAxis->setRange(yLower, yUpper);
    const bool was = m_zoomed;
    m_zoomed = true;
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    // ZoomChanged is sent only on the change from unzoomed, not for each further zoom.
    if (!was)
        emit ZoomChanged(true);
}

void CChart::ResetZoom()
{
    if (!m_zoomed)
        return;
    // The flag is cleared before Redraw, since ApplyRanges does nothing while zoomed.
    m_zoomed = false;
    Redraw();
    emit ZoomChanged(false);
}

QRect CChart::GraphArea() const
{
    // The axis rectangle is in plot coordinates; adding the plot's offset gives CChart's
    // coordinates. ToGraph subtracts the offset again.
    return m_plot->axisRect()->rect().translated(m_plot->pos());
}

QPointF CChart::ToGraph(const QPoint& position) const
{
    const QPoint inPlot = position - m_plot->pos();
    return {m_plot->xAxis->pixelToCoord(inPlot.x()), m_plot->yAxis->pixelToCoord(inPlot.y())};
}

QImage CChart::RenderImage(const QSize& size)
{
    return m_plot->toPixmap(size.width(), size.height()).toImage();
}

bool CChart::SaveJpeg(const QString& path, const QSize& size)
{
    return m_plot->saveJpg(path, size.width(), size.height());
}

void CChart::Paint(QPainter& painter, const QRectF& target, const QSize& logicalSize)
{
    // Laid out at the logical size and drawn at the target's resolution, so that text and lines
    // keep their proportions on any device.
    const double scale = logicalSize.width() > 0 ? target.width() / logicalSize.width() : 1.0;
    // A 2000-wide target with a 1000-wide logical size gives scale 2; a smaller target is kept at
    // 1 and scaled down by drawPixmap.
    const QPixmap picture = m_plot->toPixmap(logicalSize.width(), logicalSize.height(), std::max(scale, 1.0));
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

bool CChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_plot)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only presses inside the axis rectangle start a drag; returning true keeps them from
        // QCustomPlot, and other presses pass on.
        if (mouse->button() == Qt::LeftButton && m_plot->axisRect()->rect().contains(mouse->position().toPoint())) {
            m_pressed = true;
            m_pressPosition = mouse->position().toPoint();
            m_band->setGeometry(QRect(m_pressPosition, QSize()));
            m_band->show();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_pressed) {
            const QPoint now = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_band->setGeometry(QRect(m_pressPosition, now).normalized());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressed && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = false;
            m_band->hide();
            const QPoint end = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QRect dragged = QRect(m_pressPosition, end).normalized();
            // Within the tolerance in both directions it is a click at the press point. The plot's
            // offset is added because ToGraph expects CChart coordinates.
            if (dragged.width() <= kClickTolerance && dragged.height() <= kClickTolerance) {
                emit Clicked(ToGraph(m_pressPosition + m_plot->pos()));
            } else if (dragged.width() > kClickTolerance && dragged.height() > kClickTolerance) {
                // Pixel rows grow downwards, values upwards.
                ZoomTo(m_plot->xAxis->pixelToCoord(dragged.left()), m_plot->xAxis->pixelToCoord(dragged.right()),
                       m_plot->yAxis->pixelToCoord(dragged.bottom()), m_plot->yAxis->pixelToCoord(dragged.top()));
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
