/*
 * Saves and restores the curve-correction window's configuration on a libxml2 element, using small
 * helpers that read an integer by name and turn it into a flag. Write stores the rectangle as
 * edges and the choices as integers. Read parses each name on its own, so one bad value leaves the
 * others as they were.
 */
#include "curvecorr/KkWindowState.h"

#include "base/XmlFile.h"

#include <optional>

namespace {
std::optional<int> IntValue(xmlNodePtr element, const char* name)
{
    const std::optional<QString> text = XmlValue(element, name);
    // A missing value and one ParseXmlInt cannot read both give nullopt. The text is trimmed first
    // so surrounding spaces do not fail the parse.
    return text ? ParseXmlInt(text->trimmed()) : std::nullopt;
}

void ReadFlag(xmlNodePtr element, const char* name, bool& flag)
{
    if (const std::optional<int> value = IntValue(element, name))
        flag = *value != 0;
}

QByteArray UseName(int term)
{
    // Terms 0..4 give use_a_0 .. use_a_4; Write and Read share this so both use the same names.
    return "use_a_" + QByteArray::number(term);
}
} // namespace

void sKkWindowState::Write(xmlNodePtr element) const
{
    SetXmlAttribute(element, "left", rect.left());
    SetXmlAttribute(element, "top", rect.top());
    // The edges come from left plus width rather than QRect::right(), which is one less. For
    // example, left 10 and width 100 write right 110, which Read turns back into width 110 - 10 =
    // 100.
    SetXmlAttribute(element, "right", rect.left() + rect.width());
    SetXmlAttribute(element, "bottom", rect.top() + rect.height());
    SetXmlAttribute(element, "show", show);
    SetXmlAttribute(element, "device", device);
    SetXmlAttribute(element, "method_pwl", int(methodPwl));
    SetXmlAttribute(element, "input_acfh", int(inputAcfh));
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        SetXmlAttribute(element, UseName(term).constData(), int(use[size_t(term)]));
    SetXmlAttribute(element, "nur_fkorr", int(nurFkorr));
    SetXmlAttribute(element, "bis_qmax_1p4", int(bisQmax1p4));
}

void sKkWindowState::Read(xmlNodePtr element)
{
    const std::optional<int> left = IntValue(element, "left");
    const std::optional<int> top = IntValue(element, "top");
    const std::optional<int> right = IntValue(element, "right");
    const std::optional<int> bottom = IntValue(element, "bottom");
    // A rectangle with right <= left or bottom <= top would be empty, so it is rejected and rect
    // keeps its value.
    if (left && top && right && bottom && *right > *left && *bottom > *top)
        rect = QRect(*left, *top, *right - *left, *bottom - *top);
    if (const std::optional<int> value = IntValue(element, "show"))
        show = *value;
    if (const std::optional<QString> name = XmlValue(element, "device"))
        device = *name;
    ReadFlag(element, "method_pwl", methodPwl);
    ReadFlag(element, "input_acfh", inputAcfh);
    for (int term = 0; term < KK_TERM_COUNT; ++term)
        ReadFlag(element, UseName(term).constData(), use[size_t(term)]);
    ReadFlag(element, "nur_fkorr", nurFkorr);
    ReadFlag(element, "bis_qmax_1p4", bisQmax1p4);
}
