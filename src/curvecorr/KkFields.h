#pragma once

#include "curvecorr/CurveFit.h"
#include "protocols/KkSource.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// What the curve-correction window holds, as far as protocols print it.
struct sKkState
{
    CMpArr points;               // as entered; only the usable ones (flow > 0) are printed
    bool interpolation = false;  // method "lin. Interpolation"
    std::optional<sFitResult> fit; // the fit shown; none when the results were cleared

    // The correction whose numbers are shown: a succeeded fit in polynomial mode, else none.
    const sCorrection* ShownCorrection() const;
};

// The KK fields of protocol layouts from the window's state. Items (case as written):
// "am2", "am1", "am0", "a1", "a2" the coefficients, "chi2", "WME"; in a KK table row "qm3ph",
// "qacfh", "f", "fk" of the row's usable point (0 beyond the last). Without shown results the
// coefficient, "chi2" and "WME" texts are empty. An unknown item prints "<item> ???", a row item
// outside a table "???". The picture comes from the window (the graph needs widgets).
class CKkFields : public IKkSource
{
public:
    using PictureFunction = std::function<QImage(QSize pixels)>;

    void SetState(sKkState state);
    const sKkState& State() const { return m_state; }
    void SetPictureFunction(PictureFunction function) { m_picture = std::move(function); }

    int RowCount() const override;
    QString Field(const QString& item, std::optional<int> row) const override;
    QImage Picture(QSize pixels) const override;

private:
    QString ResultField(const QString& item, bool* known) const;
    QString RowField(const QString& item, int row, bool* known) const;

    sKkState m_state;
    CMpArr m_usable; // m_state.points.Usable(), kept with the state
    PictureFunction m_picture;
};
