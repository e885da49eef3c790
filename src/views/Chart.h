#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

class QCustomPlot;
class QPainter;
class QRubberBand;

// The program's chart: curves over a date-time or numeric x axis, drawn by the chart library
// that only this class knows. Each series has a colour, a line weight and a label; a NaN
// y value is a gap. The y axis scales to the data or runs over a fixed range. Dragging a
// rectangle with the left mouse button zooms into it (the ranges set later apply again once
// the zoom is reset); a click without dragging reports its graph coordinates. The chart renders
// into images, JPEG files and onto any painter (printers, PDF).
class CChart : public QWidget
{
    Q_OBJECT
public:
    // A drag shorter than this (pixels) is a click.
    static constexpr int kClickTolerance = 4;

    struct sColours
    {
        QColor background = Qt::white;
        QColor foreground = QColor(0x33, 0x3F, 0x48); // text, axes, ticks
        QColor secondary = QColor(0xD4, 0xD4, 0xD4);  // grid
    };

    explicit CChart(QWidget* parent = nullptr);
    ~CChart() override;

    // Look: colours, the font family, an x axis of date and time (seconds since the epoch,
    // shown as local time) or of plain numbers, axis titles and the legend.
    void SetColours(const sColours& colours);
    void SetFontFamily(const QString& family);
    void SetDateTimeAxis(bool dateTime);
    // The labels of the date and time axis (Qt date format, "HH:mm:ss" unless set).
    void SetDateTimeFormat(const QString& format);
    void SetXTitle(const QString& title);
    void SetYTitle(const QString& title);
    QString YTitle() const;
    void SetLegendVisible(bool visible);
    // A second x axis along the top that shows the primary x values times factor (the same
    // quantity in another unit); a factor of 0 hides it.
    void SetSecondXScale(double factor, const QString& title);
    bool SecondXScaleVisible() const;
    QPointF ShownSecondXRange() const;

    // Ranges: the x range always fixed; the y range fixed, or taken from the data (autoscale).
    // While zoomed the set ranges are remembered and apply when the zoom is reset.
    void SetXRange(double lower, double upper);
    void SetYRange(double lower, double upper);
    void SetYAutoscale(bool autoscale);
    // The ranges shown now.
    QPointF ShownXRange() const;
    QPointF ShownYRange() const;

    // Series: count, look and data (x ascending; NaN in y draws a gap).
    void SetSeriesCount(int count);
    int SeriesCount() const;
    void SetSeriesStyle(int series, const QColor& colour, int lineWeight, const QString& label);
    QColor SeriesColour(int series) const;
    int SeriesLineWeight(int series) const;
    QString SeriesLabel(int series) const;
    void SetSeriesData(int series, const QVector<double>& x, const QVector<double>& y);
    // A series drawn as marks at its points, with or without the line through them.
    void SetSeriesMarks(int series, bool marks, bool line);
    // A hidden series keeps its data but is neither drawn nor listed in the legend.
    void SetSeriesVisible(int series, bool visible);
    bool SeriesVisible(int series) const;
    int PointCount(int series) const;
    // The y value of a series at the data point nearest to x (NaN: a gap or no data).
    double SeriesValueAt(int series, double x) const;

    // Draws the chart again with the data and ranges set (autoscale takes the y range now):
    // at the next event loop pass, or at once with now.
    void Redraw(bool now = false);

    // Zoom into graph coordinates (what a dragged rectangle does), and back to the set ranges.
    void ZoomTo(double xLower, double xUpper, double yLower, double yUpper);
    bool IsZoomed() const { return m_zoomed; }
    void ResetZoom();

    // The graph area in widget coordinates, and a widget position in graph coordinates.
    QRect GraphArea() const;
    QPointF ToGraph(const QPoint& position) const;

    // The chart at a pixel size: as an image, as a JPEG file (false when it cannot be written)
    // and onto a painter, filling target (device units) with the chart laid out at logicalSize.
    QImage RenderImage(const QSize& size);
    bool SaveJpeg(const QString& path, const QSize& size);
    void Paint(QPainter& painter, const QRectF& target, const QSize& logicalSize);

signals:
    // A click without dragging into the graph area, in graph coordinates.
    void Clicked(const QPointF& position);
    void ZoomChanged(bool zoomed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyRanges();
    void ApplyColours();

    QCustomPlot* m_plot;
    QRubberBand* m_band;
    sColours m_colours;
    QPointF m_xRange{0.0, 1.0};
    QPointF m_yRange{0.0, 1.0};
    QString m_dateTimeFormat = QStringLiteral("HH:mm:ss");
    double m_secondXFactor = 0.0;
    bool m_autoscale = false;
    bool m_zoomed = false;
    bool m_pressed = false;
    QPoint m_pressPosition;
};
