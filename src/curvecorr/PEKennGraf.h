#pragma once

#include "curvecorr/CurveFit.h"

#include <QImage>
#include <QSize>
#include <QWidget>

class CChart;
struct sSettings;

// The graph of the curve-correction window: the measured errors over the flow in m3/h (series
// 0 as a line, series 3 as marks), the corrected errors at the points (series 1) and the
// correction curve (series 2). A series without values (no correction shown) stays empty.
// "Nur korrigierte Fehler anzeigen" hides the measured errors; a second scale along the top can
// show the flow in acfh. Its context menu saves the graph as a JPEG image or prints it.
class CPEKennGraf : public QWidget
{
    Q_OBJECT
public:
    enum eSeries : int { SERIES_MEASURED = 0, SERIES_CORRECTED, SERIES_CURVE, SERIES_MEASURED_MARKS, SERIES_COUNT };

    struct sContent
    {
        CMpArr points;                       // as entered; only flows > 0 are drawn
        bool interpolation = false;
        bool shown = false;                  // results are shown (a fit, or "Kurve anzeigen")
        const sCorrection* correction = nullptr; // the polynomial shown, if any
        bool upToQmax1p4 = false;
    };

    explicit CPEKennGraf(QWidget* parent = nullptr);

    // settings: where the print dialog keeps its area (may be null).
    void SetSettings(sSettings* settings) { m_settings = settings; }
    void Draw(const sContent& content);
    void SetCorrectedOnly(bool correctedOnly);
    void SetSecondScaleAcfh(bool shown);
    void Retranslate();

    CChart* Chart() const { return m_chart; }
    // The graph as it is now, laid out at pixels.
    QImage Picture(QSize pixels) const;

    void SaveImage();
    void Print();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CChart* m_chart;
    sSettings* m_settings = nullptr;
    bool m_correctedOnly = false;
};
