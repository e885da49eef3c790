/*
 * Answers the protocol's KK field queries from a copy of the curve-correction window's state.
 * SetState stores the state and caches its usable points. Field tries the result items
 * (coefficients, chi2, WME) first and then the per-row items. Picture forwards to whatever
 * function the window set. Row items index the cached usable points, so the rows printed match
 * only the state passed to the last SetState.
 */
#include "curvecorr/KkFields.h"

#include <QStringList>

namespace {
// The position of a name in this list is the coefficient index: "am2" reads coefficients[0] and
// "a2" reads coefficients[4].
const QStringList kCoefficientItems = {QStringLiteral("am2"), QStringLiteral("am1"), QStringLiteral("am0"),
                                       QStringLiteral("a1"), QStringLiteral("a2")};
} // namespace

const sCorrection* sKkState::ShownCorrection() const
{
    // A fit that exists but did not succeed, or any fit in interpolation mode, yields nullptr,
    // which the field functions treat as nothing shown.
    return !interpolation && fit && fit->Succeeded() ? &fit->correction : nullptr;
}

void CKkFields::SetState(sKkState state)
{
    m_state = std::move(state);
    // Cached so that RowCount and RowField index the same filtered list without filtering on every
    // query; it is refreshed on every state change.
    m_usable = m_state.points.Usable();
}

int CKkFields::RowCount() const
{
    return m_usable.Count();
}

QString CKkFields::Field(const QString& item, std::optional<int> row) const
{
    // Result items are checked first, so a name known to both lookups prints as a result.
    bool known = false;
    QString text = ResultField(item, &known);
    if (known)
        return text;
    text = RowField(item, row.value_or(0), &known);
    if (!known)
        return item + QStringLiteral(" ???");
    return row ? text : QStringLiteral("???");
}

QImage CKkFields::Picture(QSize pixels) const
{
    // Without a picture function an empty QImage is returned.
    return m_picture ? m_picture(pixels) : QImage();
}

// The fit's numbers: empty while no fit is shown (cleared or failed), so nothing stale prints.
QString CKkFields::ResultField(const QString& item, bool* known) const
{
    *known = true;
    const sCorrection* correction = m_state.ShownCorrection();
    const int term = int(kCoefficientItems.indexOf(item));
    if (term >= 0)
        return correction ? CoefficientText(correction->coefficients[size_t(term)]) : QString();
    if (item == QLatin1String("chi2"))
        return correction ? Chi2Text(m_state.fit->chi2) : QString();
    if (item == QLatin1String("WME")) {
        if (!m_state.interpolation && !correction)
            return QString();
        // In interpolation mode correction is null, so WeightedMeanError gets nullptr together
        // with the interpolation flag; in polynomial mode it gets the shown fit.
        return ErrorText(WeightedMeanError(m_state.points, m_state.interpolation, correction));
    }
    *known = false;
    return QString();
}

QString CKkFields::RowField(const QString& item, int row, bool* known) const
{
    *known = true;
    const bool inside = row >= 0 && row < m_usable.Count();
    // A row outside the usable points reads a value-initialised sMp, so the flow and error texts
    // print its default values.
    const sMp point = inside ? m_usable[row] : sMp{};
    if (item == QLatin1String("qm3ph"))
        return FlowText(point.m3h);
    if (item == QLatin1String("qacfh"))
        return FlowText(point.acfh);
    if (item == QLatin1String("f"))
        return ErrorText(point.error);
    if (item == QLatin1String("fk")) {
        // Interpolation corrects the points exactly; a polynomial without shown fit has no value.
        if (!inside || m_state.interpolation)
            return ErrorText(0);
        const sCorrection* correction = m_state.ShownCorrection();
        return correction ? ErrorText(CorrectedError(point, correction)) : QString();
    }
    *known = false;
    return QString();
}
