/*
 * Builds the text of layout lines and inline fields from their parts, and reads numbers the user
 * types for line options. FormatLayoutLine turns the keyword into its tag through KeywordText and
 * appends only the options that are set.
 */
#include "protocols/LayoutLineBuilder.h"

#include <QLocale>

#include <cmath>

namespace {
const char* KeywordText(eLayoutKeyword keyword)
{
    switch (keyword) {
    case eLayoutKeyword::Text:
        return "TEXT";
    case eLayoutKeyword::Picture:
        return "JPG";
    case eLayoutKeyword::PageBreak:
        return "FF";
    case eLayoutKeyword::KkPicture:
        return "KK_IMG";
    case eLayoutKeyword::KkStartTable:
        return "KK_STARTTAB";
    case eLayoutKeyword::KkDoTable:
        return "KK_DOTAB";
    case eLayoutKeyword::Invalid:
        break;
    }
    return nullptr;
}
} // namespace

std::optional<double> ReadTypedNumber(const QString& text)
{
    QString normalised = text.trimmed();
    // A comma becomes a point and the C locale reads the text, so "2,5" and "2.5" both give 2.5
    // whatever the system locale is.
    normalised.replace(u',', u'.');
    bool ok = false;
    const double number = QLocale::c().toDouble(normalised, &ok);
    // A text that reads as infinite or not-a-number gives nothing, the same as one that is not a
    // number.
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

QString FormatLayoutLine(const sLayoutLine& line)
{
    const char* keyword = KeywordText(line.keyword);
    // Invalid has no keyword text, so such a line is written back as its bare payload.
    if (!keyword)
        return line.payload;
    QString text = QStringLiteral("$(") + QLatin1String(keyword);
    const std::pair<const char*, const std::optional<double>&> options[] = {
        {":x=%g", line.x}, {":y=%g", line.y}, {":h=%g", line.h}, {":t=%g", line.t}};
    for (const auto& [format, value] : options)
        if (value)
            text += QString::asprintf(format, *value);
    return text + u')' + line.payload;
}

QString LayoutField(const QString& name)
{
    return QStringLiteral("$(") + name + u')';
}

QString LayoutField(const QString& name, const QString& argument)
{
    return QStringLiteral("$(") + name + u':' + argument + u')';
}
