#pragma once

#include "protocols/ProtocolLayout.h"

#include <QString>

#include <optional>

// Writing protocol layout lines and inline fields, as the layout editor builds them.

// A number typed by the user, "." or "," as decimal mark; nothing when the text is not one.
std::optional<double> ReadTypedNumber(const QString& text);

// The text of a line: "$(" keyword, then ":x=%g", ":y=%g", ":h=%g" and ":t=%g" for the options
// present, in that order, then ")" and the payload. TokeniseLayoutLine reads it back as it was.
// An Invalid line is written as its payload alone.
QString FormatLayoutLine(const sLayoutLine& line);

// An inline field without an argument, "$(" name ")", and one with, "$(" name ":" argument ")"
// (also when the argument is still empty: the user is about to type it).
QString LayoutField(const QString& name);
QString LayoutField(const QString& name, const QString& argument);

// The items a KK field can show, in the order the editor offers them.
inline constexpr const char* kKkFieldItems[] = {"am2", "am1", "am0", "a1",  "a2", "chi2",
                                                "WME", "qm3ph", "qacfh", "f", "fk"};
