/*
 * Builds the standard line and the column heading as placed items: StandardLineOf gathers the four
 * texts from a read record and its definition, PlaceStandardLine and PlaceColumnHeading place them
 * at fixed centimetre positions through PlaceTextLine and return the next running position, and
 * MenuColumnOfCoordinate with ColumnHeadingText find the heading of a coordinate's menu column.
 */
#include "protocols/ProtocolLines.h"

#include "base/Language.h"
#include "base/PdfDocument.h"
#include "base/UiText.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "protocols/ParameterSet.h"
#include "protocols/PlacedItem.h"
#include "protocols/ProtocolsTexts.h"

namespace {
// Standard line: a 0.3 cm font, the four columns at fixed distances from the left edge.
constexpr double kLineTextHeight = 0.3;
constexpr double kLineAdvance = 0.4;
constexpr double kColumnX[4] = {3.0, 5.0, 11.0, 18.0};
// Column heading: 0.6 cm space above and below a 0.45 cm font at 3 cm.
constexpr double kHeadingTextHeight = 0.45;
constexpr double kHeadingSpace = 0.6;
constexpr double kHeadingX = 3.0;
} // namespace

int MenuColumnOfCoordinate(const QString& coordinate)
{
    qsizetype letters = 0;
    // At most three leading capitals A–Z are taken; a lowercase letter or digit first gives -1.
    while (letters < coordinate.size() && letters < 3 && coordinate[letters] >= u'A' && coordinate[letters] <= u'Z')
        ++letters;
    return letters == 0 ? -1 : CDeviceWerte::ColumnNumber(QStringView(coordinate).first(letters));
}

QString ColumnHeadingText(const CDeviceWerte* version, const QString& coordinate)
{
    const int column = MenuColumnOfCoordinate(coordinate);
    // A column without a heading row has no entry: the heading is empty then.
    const QString heading = version && column >= 0 && column < version->ColumnCount()
                                ? version->Heading(column, CLanguage::Instance().Current())
                                : QString();
    // The prefix and blank stay even when the heading is empty.
    return LoadUiText(TXT_PROT_COLUMN) + u' ' + heading;
}

sStandardLine StandardLineOf(const sParWert& value)
{
    sStandardLine line;
    line.value = value.valueText;
    line.unit = value.unitText;
    // Without a definition only value and unit are filled.
    if (const CDeviceValue* definition = value.value) {
        line.coordinate = definition->CoordinateText();
        line.name = definition->Text();
        // A unit read with the value wins; a fixed unit of the definition fills an empty one,
        // while a variable unit stays as read.
        if (line.unit.isEmpty() && !definition->IsVariableUnit())
            line.unit = definition->Unit();
    }
    return line;
}

double PlaceStandardLine(std::vector<sPlacedItem>& items, int page, double y, const sStandardLine& line)
{
    const QString* texts[4] = {&line.coordinate, &line.name, &line.value, &line.unit};
    // All four columns share the same top; empty texts are skipped by PlaceTextLine.
    for (int column = 0; column < 4; ++column)
        PlaceTextLine(items, page, kColumnX[column], y, kLineTextHeight, *texts[column]);
    // The advance is the same whichever columns were placed.
    return y + CPdfDocument::Cm(kLineAdvance);
}

double PlaceColumnHeading(std::vector<sPlacedItem>& items, int page, double y, const QString& heading)
{
    // The whole heading line moves the position 1.2 cm down.
    y += CPdfDocument::Cm(kHeadingSpace);
    PlaceTextLine(items, page, kHeadingX, y, kHeadingTextHeight, heading);
    return y + CPdfDocument::Cm(kHeadingSpace);
}
