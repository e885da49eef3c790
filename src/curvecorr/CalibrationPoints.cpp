#include "curvecorr/CalibrationPoints.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// Larger numbers are taken for typing errors: no meter has such flows or errors.
constexpr double kLargestNumber = 1e20;

bool FlowBefore(const sMp& a, const sMp& b)
{
    return a.m3h < b.m3h;
}

// The content as text: UTF-16 with its byte-order mark, else 8-bit (a UTF-8 mark is dropped;
// the numbers and units are ASCII, anything else fails the line anyway).
QString DecodePointText(const QByteArray& content)
{
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(content.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return decoder.decode(QByteArrayView(content).sliced(2));
    }
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromLatin1(QByteArrayView(content).sliced(3));
    return QString::fromLatin1(content);
}

// Reads a line the way "%lf m3/h;%lf %c" and its two sister forms do: blanks before a number
// are skipped, a blank in the form matches any run of blanks (also none), other characters must
// match exactly.
class CPointLineScanner
{
public:
    explicit CPointLineScanner(QStringView line) : m_line(line) {}

    // unit: "m3/h", "acfh" or empty for the plain form.
    bool Scan(QStringView unit, double& flow, double& error)
    {
        m_pos = 0;
        if (!Number(flow))
            return false;
        if (!unit.isEmpty()) {
            SkipBlanks();
            if (!Literal(unit))
                return false;
        }
        if (!Literal(u";") || !Number(error))
            return false;
        SkipBlanks();
        return m_pos == m_line.size();
    }

private:
    void SkipBlanks()
    {
        while (m_pos < m_line.size() && m_line[m_pos].isSpace())
            ++m_pos;
    }

    bool Literal(QStringView text)
    {
        if (!m_line.sliced(m_pos).startsWith(text))
            return false;
        m_pos += text.size();
        return true;
    }

    qsizetype Digits(QByteArray& out)
    {
        qsizetype count = 0;
        while (m_pos < m_line.size() && m_line[m_pos] >= u'0' && m_line[m_pos] <= u'9') {
            out.append(char(m_line[m_pos].unicode()));
            ++m_pos;
            ++count;
        }
        return count;
    }

    // Sign, digits with "." or "," as decimal mark, optional exponent. Names such as "nan" or
    // "inf" are no numbers here: a point must be finite.
    bool Number(double& number)
    {
        SkipBlanks();
        QByteArray text;
        if (m_pos < m_line.size() && (m_line[m_pos] == u'+' || m_line[m_pos] == u'-')) {
            if (m_line[m_pos] == u'-')
                text.append('-');
            ++m_pos;
        }
        qsizetype digits = Digits(text);
        if (m_pos < m_line.size() && (m_line[m_pos] == u'.' || m_line[m_pos] == u',')) {
            text.append('.');
            ++m_pos;
            digits += Digits(text);
        }
        if (digits == 0)
            return false;
        if (m_pos < m_line.size() && (m_line[m_pos] == u'e' || m_line[m_pos] == u'E')) {
            // Like strtod, an "e" without exponent digits is not part of the number.
            const qsizetype mark = m_pos;
            QByteArray exponent("e");
            ++m_pos;
            if (m_pos < m_line.size() && (m_line[m_pos] == u'+' || m_line[m_pos] == u'-'))
                exponent.append(char(m_line[m_pos++].unicode()));
            if (Digits(exponent) > 0)
                text.append(exponent);
            else
                m_pos = mark;
        }
        const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), number);
        return error == std::errc() && end == text.constData() + text.size() && std::isfinite(number)
            && std::fabs(number) <= kLargestNumber;
    }

    QStringView m_line;
    qsizetype m_pos = 0;
};

bool ParsePointLine(QStringView line, eFlowUnit inputUnit, sMp& point)
{
    CPointLineScanner scanner(line);
    double flow = 0;
    double error = 0;
    if (scanner.Scan(u"m3/h", flow, error))
        point = sMp::FromFlow(eFlowUnit::M3h, flow, error);
    else if (scanner.Scan(u"acfh", flow, error))
        point = sMp::FromFlow(eFlowUnit::Acfh, flow, error);
    else if (scanner.Scan(u"", flow, error))
        point = sMp::FromFlow(inputUnit, flow, error);
    else
        return false;
    return true;
}
} // namespace

sMp sMp::FromFlow(eFlowUnit unit, double flow, double error)
{
    if (unit == eFlowUnit::Acfh)
        return {flow * kM3hPerAcfh, flow, error};
    return {flow, flow * kAcfhPerM3h, error};
}

CMpArr::CMpArr(std::vector<sMp> points) : m_points(std::move(points))
{
    std::stable_sort(m_points.begin(), m_points.end(), FlowBefore);
}

void CMpArr::Add(const sMp& point)
{
    m_points.insert(std::upper_bound(m_points.begin(), m_points.end(), point, FlowBefore), point);
}

CMpArr CMpArr::Usable() const
{
    CMpArr usable;
    std::copy_if(m_points.begin(), m_points.end(), std::back_inserter(usable.m_points),
                 [](const sMp& point) { return point.m3h > 0; });
    return usable;
}

bool CMpArr::HasNonPositiveFlow() const
{
    return std::any_of(m_points.begin(), m_points.end(), [](const sMp& point) { return !(point.m3h > 0); });
}

std::optional<CMpArr> ParsePointText(const QByteArray& content, eFlowUnit inputUnit)
{
    QString text = DecodePointText(content);
    text.replace(u'\t', u';');
    CMpArr points;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        sMp point;
        if (!ParsePointLine(line, inputUnit, point))
            return std::nullopt;
        points.Add(point);
    }
    if (points.IsEmpty())
        return std::nullopt;
    return points;
}

QByteArray PointText(const CMpArr& points, eFlowUnit inputUnit)
{
    // QString::asprintf formats numbers without locale: the mark is always ".".
    const char* format = inputUnit == eFlowUnit::Acfh ? "%g acfh;%g\n" : "%g m3/h;%g\n";
    QString text;
    for (const sMp& point : points)
        text += QString::asprintf(format, point.Flow(inputUnit), point.error);
    return text.toLatin1();
}

std::optional<CMpArr> ReadPointFile(const QString& path, eFlowUnit inputUnit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParsePointText(file.readAll(), inputUnit);
}

bool WritePointFile(const QString& path, const CMpArr& points, eFlowUnit inputUnit, QString* message)
{
    QSaveFile file(path);
    const QByteArray text = PointText(points, inputUnit);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (message)
        *message = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return false;
}
