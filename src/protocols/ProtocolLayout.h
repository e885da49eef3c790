#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The text form of protocol layout lines: "$(" keyword, options ":" letter "=" number, ")" and
// the payload; inside a TEXT payload the inline fields "$(" name [":" argument] ")".

enum class eLayoutKeyword { Text, Picture, PageBreak, KkPicture, KkStartTable, KkDoTable, Invalid };

// One layout line taken apart. Numbers are centimetres.
struct sLayoutLine
{
    eLayoutKeyword keyword = eLayoutKeyword::Invalid;
    std::optional<double> x;
    std::optional<double> y; // upward from the bottom edge of the page
    std::optional<double> h;
    std::optional<double> t;
    QString payload; // everything after the ")" that closes the keyword
};

// Defaults and rules of a line's geometry, in centimetres.
namespace LayoutGeometry {
inline constexpr double kDefaultX = 3.0;
inline constexpr double kDefaultLineHeight = 0.4;
inline constexpr double kDefaultTextHeight = 0.3;
// Text of the messages printed in place of a bad line or picture, and how far they move down.
inline constexpr double kMessageTextHeight = 0.6;
inline constexpr double kMessageAdvance = 0.8;
// Options beyond this many centimetres are taken as a bad number: no page is that large.
inline constexpr double kLargestOption = 1000.0;
} // namespace LayoutGeometry

// Keyword, options and payload. A line that does not start with "$(", has no ")" after the
// keyword or names no known keyword is Invalid.
sLayoutLine TokeniseLayoutLine(QStringView line);

// The line height of a TEXT line: h (default 0.4 cm), or t × 4/3 when the text is higher.
double EffectiveLineHeight(const sLayoutLine& line);

// One piece of a TEXT payload.
enum class eFieldKind { Literal, Coordinate, Name, Value, Unit, StandardLine, ColumnHeading, Page, Date, Ask, Kk };

struct sLayoutField
{
    eFieldKind kind = eFieldKind::Literal;
    QString text; // the literal text, or the field's argument (macro, prompt or KK item)
};

// Splits a payload into literal text and fields, left to right. A field name is the text up to
// ":" or ")", matched exactly against K N W E Z U S D A KK; any other name, and a field without
// its ")", stay literal text.
std::vector<sLayoutField> SplitLayoutFields(QStringView payload);

// True for the fields that take a macro argument (K, N, W, E, Z, U).
bool IsValueField(eFieldKind kind);
