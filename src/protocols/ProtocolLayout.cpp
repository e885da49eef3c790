/*
 * Parses layout lines in steps: TokeniseLayoutLine finds the keyword between "$(" and ":" or ")",
 * matches it against the keyword table, reads the options before the closing ")" into optional
 * centimetre values and keeps the rest as payload. SplitLayoutFields then cuts a TEXT payload into
 * literal text and inline fields by the field table, while EffectiveLineHeight and IsValueField
 * answer layout questions about the result. Bad input never raises an error: it ends as an Invalid
 * line, unread options or literal text.
 */
#include "protocols/ProtocolLayout.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

namespace {
struct sKeywordName
{
    QStringView name;
    eLayoutKeyword keyword;
};
// Matched whole and case-sensitively.
constexpr sKeywordName kKeywords[] = {
    {u"TEXT", eLayoutKeyword::Text},          {u"JPG", eLayoutKeyword::Picture},
    {u"FF", eLayoutKeyword::PageBreak},       {u"KK_IMG", eLayoutKeyword::KkPicture},
    {u"KK_STARTTAB", eLayoutKeyword::KkStartTable}, {u"KK_DOTAB", eLayoutKeyword::KkDoTable},
};

struct sFieldName
{
    QStringView name;
    eFieldKind kind;
};
// "K" and "KK" stay apart because names are compared whole, never by prefix.
constexpr sFieldName kFields[] = {
    {u"K", eFieldKind::Coordinate}, {u"N", eFieldKind::Name},          {u"W", eFieldKind::Value},
    {u"E", eFieldKind::Unit},       {u"Z", eFieldKind::StandardLine},  {u"U", eFieldKind::ColumnHeading},
    {u"S", eFieldKind::Page},       {u"D", eFieldKind::Date},          {u"A", eFieldKind::Ask},
    {u"KK", eFieldKind::Kk},
};

// A number the way "%lf" reads one: blanks, an optional sign, a decimal number. Only finite
// numbers within the largest option count; anything else is a bad number. *end: the first
// character after the number.
bool ReadNumber(const QByteArray& text, qsizetype at, double* number, qsizetype* end)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The sign is taken here because from_chars rejects a leading "+", and a digit or "." must
    // follow because general format would otherwise accept "inf" and "nan"; "+-3" fails here.
    if (at >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        return false; // no "inf", "nan" or second sign
    double value = 0;
    const char* first = text.constData() + at;
    // from_chars stops at the first character it cannot use: "2.5cm" gives 2.5 with the end at
    // "c"; a lone "." fails.
    const auto [last, error] = std::from_chars(first, text.constData() + text.size(), value, std::chars_format::general);
    // "1e4" parses but is above the largest option and fails.
    if (error != std::errc() || !std::isfinite(value) || std::fabs(value) > LayoutGeometry::kLargestOption)
        return false;
    *number = negative ? -value : value;
    *end = last - text.constData();
    return true;
}

// Options ":" letter "=" number, one after the other, "," taken as decimal separator. An unknown
// letter is skipped; a bad number or anything that is not an option ends them.
void ReadOptions(QStringView options, sLayoutLine& line)
{
    // Bytes for from_chars; only the options are converted, so commas in the payload stay.
    QByteArray text = options.toUtf8();
    text.replace(',', '.');
    qsizetype at = 0;
    // Each option is exactly ":", a letter and "=": ":x=2,5:y=27" sets x 2.5 and y 27.
    while (at + 2 < text.size() && text[at] == ':' && text[at + 2] == '=') {
        const char letter = text[at + 1];
        double number = 0;
        qsizetype end = 0;
        // Options read before a bad number are kept.
        if (!ReadNumber(text, at + 3, &number, &end))
            return;
        switch (letter) {
        case 'x': line.x = number; break;
        case 'y': line.y = number; break;
        case 'h': line.h = number; break;
        case 't': line.t = number; break;
        // The unknown letter's number is still read, so the options after it continue.
        default: break;
        }
        // The next option must start right after the number; a trailing blank or any other
        // character ends the options.
        at = end;
    }
}
} // namespace

sLayoutLine TokeniseLayoutLine(QStringView line)
{
    sLayoutLine result;
    if (!line.startsWith(u"$("))
        return result;
    qsizetype keywordEnd = 2;
    while (keywordEnd < line.size() && line[keywordEnd] != u':' && line[keywordEnd] != u')')
        ++keywordEnd;
    if (keywordEnd >= line.size())
        return result; // no ":" or ")": the keyword never ends
    // The first ")" after the keyword closes it, so options can never contain ")".
    // "$(TEXT:x=3)Hello" gives TEXT, options ":x=3", payload "Hello".
    const qsizetype close = line.indexOf(u')', keywordEnd);
    if (close < 0)
        return result;
    const QStringView keyword = line.sliced(2, keywordEnd - 2);
    for (const sKeywordName& known : kKeywords) {
        if (keyword == known.name)
            result.keyword = known.keyword;
    }
    // An unknown keyword comes back with no options and no payload.
    if (result.keyword == eLayoutKeyword::Invalid)
        return result;
    // The slice starts at the ":" or is empty when the keyword ended at ")".
    ReadOptions(line.sliced(keywordEnd, close - keywordEnd), result);
    result.payload = line.sliced(close + 1).toString();
    // Carriage returns anywhere in the payload are dropped, so lines from CRLF files read the
    // same.
    result.payload.remove(u'\r');
    return result;
}

double EffectiveLineHeight(const sLayoutLine& line)
{
    const double lineHeight = line.h.value_or(LayoutGeometry::kDefaultLineHeight);
    const double textHeight = line.t.value_or(LayoutGeometry::kDefaultTextHeight);
    // t 0.6 with the default h gives 0.8 cm; t 0.3 keeps 0.4.
    return textHeight > lineHeight ? textHeight * 4.0 / 3.0 : lineHeight;
}

std::vector<sLayoutField> SplitLayoutFields(QStringView payload)
{
    std::vector<sLayoutField> fields;
    QString literal;
    // Adjacent literal pieces, unknown fields among them, collect into one Literal before each
    // field and at the end.
    auto flushLiteral = [&] {
        if (!literal.isEmpty())
            fields.push_back({eFieldKind::Literal, literal});
        literal.clear();
    };
    qsizetype at = 0;
    while (at < payload.size()) {
        const qsizetype open = payload.indexOf(u"$(", at);
        if (open < 0)
            break;
        literal += payload.sliced(at, open - at);
        qsizetype nameEnd = open + 2;
        while (nameEnd < payload.size() && payload[nameEnd] != u':' && payload[nameEnd] != u')')
            ++nameEnd;
        // A name running to the end of the payload has no ")".
        const qsizetype close = nameEnd < payload.size() ? payload.indexOf(u')', nameEnd) : -1;
        if (close < 0) {
            // The rest from "$(" on, unterminated field included, is appended after the loop.
            at = open; // unterminated: the rest is text
            break;
        }
        const QStringView name = payload.sliced(open + 2, nameEnd - open - 2);
        const sFieldName* known = nullptr;
        for (const sFieldName& field : kFields) {
            if (name == field.name)
                known = &field;
        }
        if (!known) {
            // An unknown field stays verbatim, "$(" and ")" included.
            literal += payload.sliced(open, close + 1 - open);
        } else {
            flushLiteral();
            // The text between ":" and ")" and thus may hold further ":"; "$(W:P01)" gives Value
            // with "P01", "$(S)" an empty argument.
            const QStringView argument =
                nameEnd < close ? payload.sliced(nameEnd + 1, close - nameEnd - 1) : QStringView();
            fields.push_back({known->kind, argument.toString()});
        }
        at = close + 1;
    }
    // Text after the last field.
    literal += payload.sliced(at);
    flushLiteral();
    return fields;
}

bool IsValueField(eFieldKind kind)
{
    switch (kind) {
    case eFieldKind::Coordinate:
    case eFieldKind::Name:
    case eFieldKind::Value:
    case eFieldKind::Unit:
    case eFieldKind::StandardLine:
    case eFieldKind::ColumnHeading:
        return true;
    default:
        return false;
    }
}
