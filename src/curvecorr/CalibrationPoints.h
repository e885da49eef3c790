#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Calibration points of a gas meter: flow and measuring error, with the flow held in both units
// the device knows. Core only; the point grid and the graph build on it.

// The conversion factors of the meter maker, exactly as given (they are not each other's exact
// inverse, so a flow is always converted from the unit it was entered in).
inline constexpr double kAcfhPerM3h = 35.31466671151158465;
inline constexpr double kM3hPerAcfh = 0.0283168466;

// Unit of the flows the user enters (and of the fit, see FitUnit in CurveFit.h).
enum class eFlowUnit { M3h = 0, Acfh = 1 };

// One calibration point: flow in m3/h and in acfh (always agreeing) and the error in percent.
struct sMp
{
    double m3h = 0;
    double acfh = 0;
    double error = 0;

    // The point from a flow in the given unit; the other unit is computed at full precision.
    static sMp FromFlow(eFlowUnit unit, double flow, double error);
    double Flow(eFlowUnit unit) const { return unit == eFlowUnit::Acfh ? acfh : m3h; }
};

// Points sorted by ascending flow. Sorting is stable: of points with equal flows the one
// added last stays last (it is the one that gets the largest flow's weight).
class CMpArr
{
public:
    CMpArr() = default;
    explicit CMpArr(std::vector<sMp> points);

    void Add(const sMp& point);
    int Count() const { return int(m_points.size()); }
    bool IsEmpty() const { return m_points.empty(); }
    const sMp& operator[](int index) const { return m_points[size_t(index)]; }
    const std::vector<sMp>& Points() const { return m_points; }
    std::vector<sMp>::const_iterator begin() const { return m_points.begin(); }
    std::vector<sMp>::const_iterator end() const { return m_points.end(); }

    // The points every computation uses: those with flow > 0 (sorted, as all are).
    CMpArr Usable() const;
    // True when some point has flow <= 0 (the grid's hint "Durchluss <=0 wird ignoriert").
    bool HasNonPositiveFlow() const;

private:
    std::vector<sMp> m_points;
};

// Point text as the export writes it and the import reads it.
//
// Reading: UTF-16 with byte-order mark (either byte order), otherwise 8-bit text (a UTF-8
// byte-order mark is skipped). Tabs count as ";". Each non-blank line is "<flow> m3/h;<error>",
// "<flow> acfh;<error>" or "<flow>;<error>" (plain flows are in inputUnit), blanks allowed
// before and after the numbers and before the unit, nothing else after the error. Numbers take
// "." or "," as decimal mark; a number that is not finite or whose absolute value exceeds 1e20
// makes the whole text invalid, and so does any wrong line or a text without a point.
std::optional<CMpArr> ParsePointText(const QByteArray& content, eFlowUnit inputUnit);

// Writing: one line "%g m3/h;%g" or "%g acfh;%g" per point (flow in inputUnit, error), always
// with "." as decimal mark whatever the user-interface language, so that the file reads back
// in every language (the reader takes both marks).
QByteArray PointText(const CMpArr& points, eFlowUnit inputUnit);

// The file forms of the two above. Reading gives nothing when the file cannot be read or is
// invalid. Writing goes through a temporary file that replaces the old one; on failure message
// says why.
std::optional<CMpArr> ReadPointFile(const QString& path, eFlowUnit inputUnit);
bool WritePointFile(const QString& path, const CMpArr& points, eFlowUnit inputUnit, QString* message);
