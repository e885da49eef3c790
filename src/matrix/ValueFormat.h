#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// printf-style display formats of the matrix, applied with real printf semantics.
//
// A format comes from a matrix file, so it is outside input: before it reaches snprintf it must
// hold exactly one conversion that fits the argument we pass ("%%" is allowed anywhere), with
// flags, width and precision of bounded size and no "*" or "$". Anything else ("%s" or "%n" on
// a number, two conversions, "%*d", "%999999d", ...) is reduced to what the catalogue's format
// check allows: "%d" for integers, "%g" for floating-point numbers. A length modifier is
// dropped: the argument's type is ours to choose ("%ld" means the device's 32-bit value,
// never a 64-bit read); "h" and "hh" stay on integers, where they are well defined.
enum class eFormatArgument { Integer, Floating };

// True when the format can be applied to an argument of this kind as it is.
bool IsSafeValueFormat(QStringView format, eFormatArgument argument);

// The format applied to a 32-bit integer (an unsigned raw value is passed as its 32-bit
// pattern, so "%u" and "%x" show it unsigned). An unsafe format counts as "%d". Returns false
// (and an empty text) only when the C library reports a formatting error.
bool FormatIntegerValue(QStringView format, qint32 value, QString& text);

// The format applied to a double; the decimal point of the number (never a "." of the format's
// own text) becomes decimalMark. An unsafe format counts as "%g". Returns false as above.
bool FormatFloatingValue(QStringView format, double value, QChar decimalMark, QString& text);
