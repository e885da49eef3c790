/*
 * Exercises the layout language of the parameter protocol, from single lines to finished pages.
 * The tests cover tokenising a line into keyword, options and payload, splitting payloads into
 * text and fields, page geometry, filling fields from records, prompts and the date,
 * curve-correction tables and pictures, picture files, layout file encodings, the catalogue's
 * folder cache and the installed layouts. Render builds a CParProt from lines and lays it out
 * against version 5 unless the input names a version. Texts and Find then pick the placed text
 * items. All positions are compared in points, with y counted down from the top edge.
 */
#include "DeviceTestSupport.h"

#include "base/PdfDocument.h"
#include "base/UiText.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/KkSource.h"
#include "protocols/LayoutCatalog.h"
#include "protocols/LayoutFile.h"
#include "protocols/ParProt.h"
#include "protocols/ProtocolLayout.h"
#include "protocols/ProtocolLines.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

using namespace DeviceTest;

namespace {
// Converts through the PDF document's own factor, so expected positions use the same units and
// rounding as the renderer.
double Cm(double centimetres)
{
    return CPdfDocument::Cm(centimetres);
}
// Page height in points; a layout's y option counts upward from the bottom, so tests turn y=20
// into kPageHeight - Cm(20) from the top.
constexpr double kPageHeight = 841.89;

// Every render uses this version unless the input already names one; the EXPECT reports a
// catalogue without version 5.
const CDeviceWerte& Version5()
{
    const CDeviceWerte* version = Catalogue().FindVersion(5);
    EXPECT_NE(version, nullptr);
    return *version;
}

// baseFolder is where relative picture paths in JPG lines are looked up, as the picture test
// shows.
CParProt Layout(const QStringList& lines, const QString& baseFolder = QString())
{
    CParProt layout;
    layout.SetLines(lines, baseFolder);
    return layout;
}

// The version is filled in only when the caller left it null, so an input with its own version
// keeps it.
CParProt::sLayout Render(const QStringList& lines, CParProt::sInput input = {}, const QString& baseFolder = QString())
{
    if (!input.version)
        input.version = &Version5();
    return Layout(lines, baseFolder).Layout(input);
}

// Only Text items are kept, in placement order; pictures are skipped, so indices here differ from
// indices into layout.items.
QStringList Texts(const CParProt::sLayout& layout)
{
    QStringList texts;
    for (const sPlacedItem& item : layout.items)
        if (item.kind == sPlacedItem::eKind::Text)
            texts.append(item.text);
    return texts;
}

// The first placed item with exactly this text wins; nullptr when no text item matches.
const sPlacedItem* Find(const CParProt::sLayout& layout, const QString& text)
{
    for (const sPlacedItem& item : layout.items)
        if (item.kind == sPlacedItem::eKind::Text && item.text == text)
            return &item;
    return nullptr;
}

// Baseline of a text at the running position `top` (points from the top edge) in a text height.
double Baseline(double top, double textHeight = 0.3)
{
    return top + Cm(textHeight);
}

// ---------------------------------------------------------------------------------------------
// Tokenising

struct sTokenCase
{
    // One tokenising case: the source line, the expected keyword, each option as nullopt when
    // absent or rejected, and the expected payload.
    const char* line;
    eLayoutKeyword keyword;
    std::optional<double> x, y, h, t;
    const char* payload;
};

// Options are read left to right after the keyword; an unknown letter is passed over, but a bad or
// out-of-range number stops all later options. The keyword must be uppercase and start the line,
// and the payload is everything after the first ")", with a trailing "\r" dropped.
TEST(LayoutTokens, TakesLinesApartIntoKeywordOptionsAndPayload)
{
    using K = eLayoutKeyword;
    const auto none = std::nullopt;
    const sTokenCase cases[] = {
        {"$(TEXT)", K::Text, none, none, none, none, ""},
        {"$(TEXT:x=4:y=20,5:h=1:t=0.6)Hallo", K::Text, 4, 20.5, 1, 0.6, "Hallo"},
        {"$(TEXT:q=3:x=5)A", K::Text, 5, none, none, none, "A"},            // unknown letter skipped
        {"$(TEXT:x=abc:y=3)A", K::Text, none, none, none, none, "A"},       // bad number ends the options
        {"$(TEXT:x=2:y=nan:h=1)A", K::Text, 2, none, none, none, "A"},
        {"$(TEXT:x= -2.5)A", K::Text, -2.5, none, none, none, "A"},         // "%lf" skips blanks
        {"$(TEXT:x=1e9)A", K::Text, none, none, none, none, "A"},           // no page is that large
        {"$(TEXT:x=1 y=2)A", K::Text, 1, none, none, none, "A"},            // options need their ":"
        {"$(TEXT)a)b", K::Text, none, none, none, none, "a)b"},
        {"$(TEXT)Zeile\r", K::Text, none, none, none, none, "Zeile"},
        {"$(JPG:h=2)bilder/logo.jpg", K::Picture, none, none, 2, none, "bilder/logo.jpg"},
        {"$(FF)", K::PageBreak, none, none, none, none, ""},
        {"$(KK_IMG:x=4:h=5)", K::KkPicture, 4, none, 5, none, ""},
        {"$(KK_STARTTAB)", K::KkStartTable, none, none, none, none, ""},
        {"$(KK_DOTAB)", K::KkDoTable, none, none, none, none, ""},
        {"$(TEXT", K::Invalid, none, none, none, none, ""},                 // the keyword never ends
        {"$(TEXT:x=3", K::Invalid, none, none, none, none, ""},             // no ")"
        {"$(", K::Invalid, none, none, none, none, ""},
        {"plain words", K::Invalid, none, none, none, none, ""},
        {"$(text)a", K::Invalid, none, none, none, none, ""},
        {" $(TEXT)a", K::Invalid, none, none, none, none, ""},
        {"$(TEXTX)a", K::Invalid, none, none, none, none, ""},
        {"", K::Invalid, none, none, none, none, ""},
    };
    // SCOPED_TRACE labels every failure with the source line of its case.
    for (const sTokenCase& c : cases) {
        SCOPED_TRACE(c.line);
        const sLayoutLine line = TokeniseLayoutLine(QString::fromUtf8(c.line));
        EXPECT_EQ(line.keyword, c.keyword);
        EXPECT_EQ(line.x, c.x);
        EXPECT_EQ(line.y, c.y);
        EXPECT_EQ(line.h, c.h);
        EXPECT_EQ(line.t, c.t);
        EXPECT_EQ(line.payload, QString::fromUtf8(c.payload));
    }
}

TEST(LayoutTokens, LineHeightGrowsWithTheTextOnlyWhenTheTextIsHigher)
{
    const struct
    {
        const char* line;
        double height;
    } cases[] = {{"$(TEXT)", 0.4}, {"$(TEXT:t=0.6)", 0.8}, {"$(TEXT:h=1:t=0.6)", 1.0}, {"$(TEXT:h=0.2)", 0.4},
                 {"$(TEXT:h=0.3:t=0.3)", 0.3}};
    for (const auto& c : cases)
        EXPECT_NEAR(EffectiveLineHeight(TokeniseLayoutLine(QString::fromUtf8(c.line))), c.height, 1e-9) << c.line;
}

// Unknown field names such as X or KKK and unterminated fields stay literal text. Once a field is
// left open, the rest of the payload, including the blank before it, becomes one literal after the
// fields already found.
TEST(LayoutTokens, SplitsPayloadsIntoTextAndFields)
{
    using F = eFieldKind;
    const struct
    {
        const char* payload;
        std::vector<sLayoutField> fields;
    } cases[] = {
        {"Wert: $(W:Qm) $(E:Qm)", {{F::Literal, "Wert: "}, {F::Value, "Qm"}, {F::Literal, " "}, {F::Unit, "Qm"}}},
        {"$(K:Qm)$(N:Qm)$(Z:Qm)$(U:Qm)", {{F::Coordinate, "Qm"}, {F::Name, "Qm"}, {F::StandardLine, "Qm"}, {F::ColumnHeading, "Qm"}}},
        {"$(S)/$(D)", {{F::Page, ""}, {F::Literal, "/"}, {F::Date, ""}}},
        {"$(A:Kunde: Name)", {{F::Ask, "Kunde: Name"}}},
        {"$(KK:am2)", {{F::Kk, "am2"}}},
        {"$(X:foo) bar", {{F::Literal, "$(X:foo) bar"}}},   // not a field name: copied
        {"$(KKK:x)", {{F::Literal, "$(KKK:x)"}}},
        {"Preis $(W:Qm", {{F::Literal, "Preis $(W:Qm"}}},   // unterminated: text
        {"a $(K", {{F::Literal, "a $(K"}}},
        {"$(", {{F::Literal, "$("}}},
        {"$(S) $(W:Qm", {{F::Page, ""}, {F::Literal, " $(W:Qm"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::vector<sLayoutField> fields = SplitLayoutFields(QString::fromUtf8(c.payload));
        ASSERT_EQ(fields.size(), c.fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].kind, c.fields[i].kind) << i;
            EXPECT_EQ(fields[i].text, c.fields[i].text) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(LayoutGeometryTest, RunsDownFromTheTopAndTakesYUpwardFromTheBottom)
{
    // B sits one 0.4 cm line below the empty first line; C jumps to 20 cm above the bottom; D
    // follows C by 0.4 cm; E follows D by 0.4 cm; and F follows E by the 0.8 cm that E's own line
    // takes.
    const CParProt::sLayout layout = Render({"$(TEXT)", "$(TEXT)B", "$(TEXT:y=20:x=5)C", "$(TEXT)D", "$(TEXT:t=0.6)E", "$(TEXT)F"});
    // An empty line prints nothing and moves down by one line height.
    ASSERT_EQ(Texts(layout), (QStringList{"B", "C", "D", "E", "F"}));
    EXPECT_NEAR(Find(layout, "B")->y, Baseline(Cm(0.4)), 1e-6);
    EXPECT_NEAR(Find(layout, "B")->x, Cm(3), 1e-6);
    EXPECT_NEAR(Find(layout, "B")->size, Cm(0.3), 1e-6);
    const double yOf20 = kPageHeight - Cm(20);
    EXPECT_NEAR(Find(layout, "C")->y, Baseline(yOf20), 1e-6);
    EXPECT_NEAR(Find(layout, "C")->x, Cm(5), 1e-6);
    EXPECT_NEAR(Find(layout, "D")->y, Baseline(yOf20 + Cm(0.4)), 1e-6);
    EXPECT_NEAR(Find(layout, "D")->x, Cm(3), 1e-6); // x applies to its own line only
    EXPECT_NEAR(Find(layout, "E")->size, Cm(0.6), 1e-6);
    // A 0.6 cm text in a default line makes the line 0.8 cm high.
    EXPECT_NEAR(Find(layout, "F")->y, Baseline(yOf20 + Cm(0.8) + Cm(0.8)), 1e-6);
    EXPECT_EQ(layout.pageCount, 1);
}

TEST(LayoutGeometryTest, PrintsAnUnknownLineWithInvalidTokenAndMovesDown)
{
    // Each unknown line is printed with " invalid token" appended in a 0.6 cm text, so each moves
    // down 0.8 cm and B lands at 1.6 cm.
    const CParProt::sLayout layout = Render({"Nur ein paar Worte", "$(TEXTX)x", "$(TEXT)B"});
    const sPlacedItem* words = Find(layout, "Nur ein paar Worte invalid token");
    ASSERT_NE(words, nullptr) << Texts(layout).join(u'|').toStdString();
    EXPECT_NEAR(words->size, Cm(0.6), 1e-6);
    EXPECT_NEAR(words->x, Cm(3), 1e-6);
    ASSERT_NE(Find(layout, "$(TEXTX)x invalid token"), nullptr);
    EXPECT_NEAR(Find(layout, "B")->y, Baseline(Cm(1.6)), 1e-6);
}

TEST(LayoutGeometryTest, BreaksPagesAndNumbersThem)
{
    // The last line gives y=1.5 only on the third page, so the page count must come from the two
    // FF lines alone.
    const CParProt::sLayout layout = Render({"$(TEXT)Seite $(S)", "$(FF)", "$(TEXT)Seite $(S)", "$(FF)", "$(TEXT:y=1.5)Seite $(S)"});
    EXPECT_EQ(layout.pageCount, 3);
    ASSERT_EQ(Texts(layout), (QStringList{"Seite 1", "Seite 2", "Seite 3"}));
    // Each page holds exactly one item, so item index and page number coincide here.
    for (int page = 0; page < 3; ++page) {
        const sPlacedItem& item = layout.items[page];
        EXPECT_EQ(item.page, page);
    }
    EXPECT_NEAR(layout.items[1].y, Baseline(0), 1e-6); // a new page starts at the top again
}

// ---------------------------------------------------------------------------------------------
// Fields

sParWert Record(const QString& macro, const QString& value, const QString& unit)
{
    // Builds a record for a version-5 macro with the displayed value and unit texts that W and E
    // fields print.
    sParWert record;
    record.value = Version5().Find(macro);
    EXPECT_NE(record.value, nullptr) << macro.toStdString();
    record.valueText = value;
    record.unitText = unit;
    return record;
}

TEST(LayoutFields, FillsValueFieldsFromTheRecordsAndTheMatrix)
{
    const ParameterSet values = {Record("Qm", "12.5", "m3/h"), Record("Temp", "", "°C")};
    CParProt::sInput input;
    input.values = &values;
    const CDeviceValue* qm = Version5().Find(u"Qm");
    const CDeviceValue* pressure = Version5().Find(u"PressureBase");
    // Qm is read and gives coordinate, name, value and unit. PressureBase is known to the matrix
    // but has no record, so its value is empty while its name prints. An unknown macro and an
    // empty K name both print "Macro nicht gefunden", and E:Vb takes its unit "m3" from the matrix
    // without a record.
    const CParProt::sLayout layout =
        Render({"$(TEXT)$(K:Qm)|$(N:Qm)|$(W:Qm)|$(E:Qm)", "$(TEXT)[$(W:PressureBase)] $(N:PressureBase)",
                "$(TEXT)$(W:NoSuchMacro) $(K:) $(E:Vb)"},
               input);
    ASSERT_EQ(Texts(layout), (QStringList{QStringLiteral("B-2|%1|12.5|m3/h").arg(qm->Text()),
                                          QStringLiteral("[] %1").arg(pressure->Text()), // known, not read
                                          "Macro nicht gefunden Macro nicht gefunden m3"}));
}

TEST(LayoutFields, DrawsStandardLinesAndColumnHeadingsInTheirOwnPlace)
{
    const ParameterSet values = {Record("QmMin", "1.25", "m3/h")};
    CParProt::sInput input;
    input.values = &values;
    // A Z field replaces its line with four items (coordinate, name, value, unit); a Z field for
    // an unknown macro prints a single error text instead.
    const CParProt::sLayout layout = Render({"$(TEXT:x=9:t=1)Vorher $(U:QmMin)", "$(TEXT)$(Z:QmMin)", "$(TEXT)$(Z:Nix)", "$(TEXT)Danach"}, input);
    const CDeviceValue* qmMin = Version5().Find(u"QmMin");
    const QString heading = QStringLiteral("Spalte ") + Version5().Heading(1, 0);
    ASSERT_EQ(Texts(layout), (QStringList{heading, "B-21", qmMin->Text(), "1.25", "m3/h", "Macro nicht gefunden", "Danach"}));
    // The heading: 0.6 cm down, a 0.45 cm font at 3 cm (the line's own x and text are not used).
    const sPlacedItem* head = Find(layout, heading);
    EXPECT_NEAR(head->x, Cm(3), 1e-6);
    // The heading line is 0.6 cm high, so the standard line below it starts at 1.2 cm.
    EXPECT_NEAR(head->y, Baseline(Cm(0.6), 0.45), 1e-6);
    EXPECT_NEAR(head->size, Cm(0.45), 1e-6);
    // The standard line: four columns at 3, 5, 11 and 18 cm below the heading's 1.2 cm.
    const double columns[] = {3, 5, 11, 18};
    for (int column = 0; column < 4; ++column) {
        const sPlacedItem& item = layout.items[1 + column];
        EXPECT_NEAR(item.x, Cm(columns[column]), 1e-6) << column;
        EXPECT_NEAR(item.y, Baseline(Cm(1.2)), 1e-6) << column;
    }
    // Each standard line moves down 0.4 cm by itself, not once more for its TEXT line.
    EXPECT_NEAR(Find(layout, "Macro nicht gefunden")->y, Baseline(Cm(1.6)), 1e-6);
    EXPECT_NEAR(Find(layout, "Danach")->y, Baseline(Cm(2.0)), 1e-6);
}

TEST(LayoutFields, AsksEachPromptOnceAndFillsItEverywhere)
{
    // AskPrompts lists each prompt once in order of first use. NeededMacros collects W, Z and K
    // names, but not KK items.
    const CParProt layout = Layout({"$(TEXT)Kunde: $(A:Kunde)", "$(TEXT)$(A:Techniker) für $(A:Kunde)", "$(TEXT)$(W:Qm) $(Z:Qm) $(K:Vb) $(KK:am2)"});
    EXPECT_EQ(layout.AskPrompts(), (QStringList{"Kunde", "Techniker"}));
    EXPECT_EQ(layout.NeededMacros(), (QStringList{"Qm", "Vb"}));
    CParProt::sInput input;
    input.version = &Version5();
    input.askAnswers = {{"Kunde", "Stadtwerke"}, {"Techniker", "M. Roth"}};
    const CParProt::sLayout rendered = layout.Layout(input);
    EXPECT_EQ(Texts(rendered).mid(0, 2), (QStringList{"Kunde: Stadtwerke", "M. Roth für Stadtwerke"}));
}

TEST(LayoutFields, DatesTheProtocol)
{
    CParProt::sInput input;
    // The date is formatted in the language's form with seconds, as the expected text shows.
    input.when = QDateTime(QDate(2031, 7, 14), QTime(9, 41));
    // German: the language's date and time form.
    EXPECT_EQ(Render({"$(TEXT)am $(D)"}, input).items.at(0).text, "am 14.07.2031 09:41:00");
}

// ---------------------------------------------------------------------------------------------
// Curve-correction data

class CFakeKk : public IKkSource
{
public:
    int rows = 3;
    int RowCount() const override { return rows; }
    QString Field(const QString& item, std::optional<int> row) const override
    {
        return item + u'@' + (row ? QString::number(*row) : QStringLiteral("-"));
    }
    QImage Picture(QSize pixels) const override
    {
        asked = pixels;
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }
    // mutable because Picture is a const override that still has to record the size it was asked
    // for.
    mutable QSize asked;
};

// One KK field outside a table, a table block of one row line, two closing KK_DOTAB lines, a 4 cm
// picture and a final text.
const QStringList kKkLayout = {"$(TEXT)$(KK:am2)", "$(KK_STARTTAB)", "$(TEXT)$(KK:qm3ph) $(KK:f)", "$(KK_DOTAB)",
                               "$(KK_DOTAB)", "$(KK_IMG:h=4)", "$(TEXT)Ende"};

TEST(LayoutKk, PrintsMissingDataOutsideTheEditorTest)
{
    // Without a source and outside the editor test, the table adds nothing and does not move the
    // position. So Ende sits after the 0.4 cm first line and the 0.8 cm line of the 0.6 cm picture
    // error.
    const CParProt::sLayout layout = Render(kKkLayout);
    // No rows without data; the picture cannot be made.
    EXPECT_EQ(Texts(layout), (QStringList{"KK Item missing", "error generating image", "Ende"}));
    EXPECT_NEAR(Find(layout, "Ende")->y, Baseline(Cm(0.4 + 0.8)), 1e-6);
}

TEST(LayoutKk, RepeatsTheTableTenTimesWithSampleNumbersInTheEditorTest)
{
    CParProt::sInput input;
    input.editorTest = true;
    // Sample rows are the row index times 1.2345, so row 9 shows 11.1105. The first line and rows
    // 0 to 8 move 0.4 cm each, so row 9 lands at 4 cm.
    const CParProt::sLayout layout = Render(kKkLayout, input);
    const QStringList texts = Texts(layout);
    ASSERT_EQ(texts.size(), 1 + 10 + 2) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[1], "0 0");
    EXPECT_EQ(texts[2], "1.2345 1.2345");
    EXPECT_EQ(texts[3], "2.469 2.469");
    EXPECT_EQ(texts[10], "11.1105 11.1105");
    EXPECT_NEAR(Find(layout, "11.1105 11.1105")->y, Baseline(Cm(0.4 * 10)), 1e-6);
}

TEST(LayoutKk, RendersOneTableRowPerPointAndThePicture)
{
    CFakeKk kk;
    CParProt::sInput input;
    input.kk = &kk;
    // Three rows follow the 0.4 cm first line, so the picture's top is at 1.6 cm, and Ende comes 4
    // cm later at 5.6 cm.
    const CParProt::sLayout layout = Render(kKkLayout, input);
    // The second KK_DOTAB finds the block cleared and repeats nothing.
    EXPECT_EQ(Texts(layout), (QStringList{"am2@-", "qm3ph@0 f@0", "qm3ph@1 f@1", "qm3ph@2 f@2", "Ende"}));
    ASSERT_EQ(layout.items.size(), 6u);
    const sPlacedItem& picture = layout.items[4];
    EXPECT_EQ(picture.kind, sPlacedItem::eKind::Picture);
    EXPECT_NEAR(picture.size, Cm(4), 1e-6);
    EXPECT_NEAR(picture.y, Cm(1.6), 1e-6);
    // The source is asked for a landscape-shaped picture, wider than high.
    EXPECT_GT(kk.asked.width(), kk.asked.height());
    EXPECT_NEAR(Find(layout, "Ende")->y, Baseline(Cm(5.6)), 1e-6);
}

TEST(LayoutKk, RendersAnUnclosedTableAtTheEnd)
{
    CFakeKk kk;
    kk.rows = 2;
    CParProt::sInput input;
    input.kk = &kk;
    // With no KK_DOTAB, every line after KK_STARTTAB up to the end is repeated once per row,
    // including the plain "x" line.
    const CParProt::sLayout layout = Render({"$(KK_STARTTAB)", "$(TEXT)$(KK:f)", "$(TEXT)x"}, input);
    EXPECT_EQ(Texts(layout), (QStringList{"f@0", "x", "f@1", "x"}));
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST(LayoutPictures, PlacesPicturesFromTheLayoutFolderAndReportsMissingOnes)
{
    // A 40 by 20 pixel picture in a subfolder tests backslash paths, explicit and natural heights,
    // missing files and foreign absolute paths.
    const QString folder = TestEnv::NewFolder("pictures");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    ASSERT_TRUE(image.save(folder + "/sub/logo.jpg", "JPG"));
    const CParProt::sLayout layout =
        Render({"$(JPG:x=4:h=2)sub\\logo.jpg", "$(JPG)sub/logo.jpg", "$(JPG)fehlt.jpg", "$(JPG)C:\\bilder\\logo.jpg", "$(TEXT)Ende"}, {},
               folder);
    // One item per line: two pictures, two error texts and Ende.
    ASSERT_EQ(layout.items.size(), 5u);
    const sPlacedItem& scaled = layout.items[0];
    EXPECT_EQ(scaled.kind, sPlacedItem::eKind::Picture);
    EXPECT_NEAR(scaled.x, Cm(4), 1e-6);
    // A picture's y is its top, not a baseline, so the first one starts at 0.
    EXPECT_NEAR(scaled.y, 0, 1e-6);
    EXPECT_NEAR(scaled.size, Cm(2), 1e-6);
    const sPlacedItem& natural = layout.items[1];
    // The second picture starts below the first one's 2 cm height.
    EXPECT_NEAR(natural.y, Cm(2), 1e-6);
    EXPECT_NEAR(natural.size, 20, 1e-6); // pixels as points
    EXPECT_EQ(layout.items[2].text, "fehlt.jpg File nicht gefunden");
    EXPECT_NEAR(layout.items[2].size, Cm(0.6), 1e-6);
    EXPECT_EQ(layout.items[3].text, "C:\\bilder\\logo.jpg File nicht gefunden"); // another system's path
    // Ende follows 2 cm and 20 points of pictures and two 0.8 cm error lines.
    EXPECT_NEAR(layout.items[4].y, Baseline(Cm(2) + 20 + Cm(1.6)), 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(LayoutFiles, KeepsTheEncodingItWasReadIn)
{
    const QStringList lines = {"$(TEXT)Prüfung für Müller", "$(TEXT)$(A:Kunde)"};
    for (eLayoutEncoding encoding :
         {eLayoutEncoding::Utf8, eLayoutEncoding::Utf8Bom, eLayoutEncoding::Utf16LeBom, eLayoutEncoding::Windows1252}) {
        // Each encoding must round-trip: decoding reports the encoding that was written and gives
        // back the same lines.
        const QByteArray bytes = EncodeLayout(lines, encoding);
        const sLayoutText text = DecodeLayout(bytes);
        EXPECT_EQ(text.encoding, encoding) << int(encoding);
        EXPECT_EQ(text.lines, lines) << int(encoding);
    }
    // Bytes that are not valid UTF-8 are read as Windows-1252, and the CRLF ending does not reach
    // the line.
    EXPECT_EQ(DecodeLayout("$(TEXT)Pr\xfc" "fung\r\n").lines, QStringList{"$(TEXT)Prüfung"});
    EXPECT_EQ(DecodeLayout("$(TEXT)Pr\xfc" "fung").encoding, eLayoutEncoding::Windows1252);
    EXPECT_EQ(EncodeLayout(lines, eLayoutEncoding::Windows1252), QByteArray("$(TEXT)Pr\xfc" "fung f\xfcr M\xfcller\r\n$(TEXT)$(A:Kunde)\r\n"));
    // Text that the old code page cannot hold is kept in UTF-8.
    const QStringList russian = {"$(TEXT)Заказчик"};
    const sLayoutText kept = DecodeLayout(EncodeLayout(russian, eLayoutEncoding::Windows1252));
    EXPECT_EQ(kept.lines, russian);
    EXPECT_EQ(kept.encoding, eLayoutEncoding::Utf8);
}

// Blank lines, including ones of only spaces, are dropped when reading. Empty lines and a trailing
// "\r" are dropped when writing, and each written line ends in CRLF.
TEST(LayoutFiles, DropsCarriageReturnsAndBlankLines)
{
    const sLayoutText text = DecodeLayout("$(TEXT)a\r\n\r\n   \r\n$(FF)\r\n$(TEXT)b\r\n\r\n");
    EXPECT_EQ(text.lines, (QStringList{"$(TEXT)a", "$(FF)", "$(TEXT)b"}));
    EXPECT_EQ(EncodeLayout({"$(TEXT)a", "", "$(TEXT)b\r"}, eLayoutEncoding::Utf8), QByteArray("$(TEXT)a\r\n$(TEXT)b\r\n"));
}

TEST(LayoutFiles, WritesAndReadsFilesAndNamesOnesThatCannotBeOpened)
{
    const QString path = TestEnv::NewFolder("files") + "/Kunde.rpr";
    QString error;
    ASSERT_TRUE(WriteLayoutFile(path, {{"$(TEXT)Grüße", "$(FF)"}, eLayoutEncoding::Utf16LeBom}, &error)) << error.toStdString();
    // The UTF-16 LE file starts with its byte order mark FF FE.
    EXPECT_TRUE(TestEnv::ReadFile(path).startsWith("\xFF\xFE"));
    CParProt layout;
    QString message;
    ASSERT_TRUE(layout.Load(path, &message));
    EXPECT_EQ(layout.Lines(), (QStringList{"$(TEXT)Grüße", "$(FF)"}));
    // Loading sets the base folder to the file's absolute folder, where its pictures are looked
    // up.
    EXPECT_EQ(layout.BaseFolder(), QFileInfo(path).absolutePath());
    EXPECT_FALSE(layout.Load(path + ".fehlt", &message));
    EXPECT_EQ(message, QStringLiteral("kann %1 nicht öffnen").arg(path + ".fehlt"));
    EXPECT_FALSE(WriteLayoutFile(TestEnv::Home() + "/kein/ordner/x.rpr", {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Catalogues

void SetModified(const QString& path, time_t seconds)
{
    // Sets both the access and the modification time to the same whole second; the ASSERT leaves
    // only this helper on failure.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(LayoutCatalogTest, ListsLayoutFilesAndReadsAFolderAgainOnlyWhenItChanged)
{
    const QString folder = TestEnv::NewFolder("catalog");
    ASSERT_TRUE(TestEnv::WriteFile(folder + "/b.rpr", "$(FF)"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + "/A.RPR", "$(FF)"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + "/notes.txt", "x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/sub.rpr"));
    SetModified(folder, 1000000000);
    CLayoutCatalog catalog;
    // Only regular files ending in .rpr in any case are listed: the text file and the folder named
    // sub.rpr are left out.
    const QList<sRpr> first = catalog.LayoutsIn(folder, RPR_TEST_CERTIFICATE);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].name, "A.RPR");
    EXPECT_EQ(first[1].name, "b.rpr");
    EXPECT_EQ(first[1].path, QDir(folder).absoluteFilePath("b.rpr"));
    EXPECT_EQ(first[1].catalogue, RPR_TEST_CERTIFICATE);

    // Same modification time: the kept list.
    ASSERT_TRUE(QFile::remove(folder + "/b.rpr"));
    SetModified(folder, 1000000000);
    EXPECT_EQ(catalog.LayoutsIn(folder, RPR_TEST_CERTIFICATE).size(), 2);
    // Changed: read again.
    SetModified(folder, 1000000100);
    EXPECT_EQ(catalog.LayoutsIn(folder, RPR_TEST_CERTIFICATE).size(), 1);
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(catalog.LayoutsIn(folder + "/fehlt", RPR_USER).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The installed layouts

TEST(InstalledLayouts, UseOnlyKnownMacrosKeywordsAndPictures)
{
    // Each of the nine installed rpr_* folders must hold exactly one layout.
    const QStringList folders = QDir(TestEnv::BinaryPath("share/kalmeda")).entryList({"rpr_*"}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 9) << folders.join(u' ').toStdString();
    CFakeKk kk;
    for (const QString& folder : folders) {
        const QDir dir(TestEnv::BinaryPath("share/kalmeda/" + folder));
        const QStringList files = dir.entryList({"*.rpr"}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << folder.toStdString();
        CParProt layout;
        QString message;
        ASSERT_TRUE(layout.Load(dir.filePath(files[0]), &message)) << message.toStdString();
        CParProt::sInput input;
        input.version = &Version5();
        // Only folders whose names start with rpr_kk get the fake curve-correction source; others
        // render without one.
        input.kk = folder.startsWith("rpr_kk") ? &kk : nullptr;
        const CParProt::sLayout rendered = layout.Layout(input);
        for (const sPlacedItem& item : rendered.items) {
            for (const char* error : {"Macro nicht gefunden", "invalid token", "File nicht gefunden", "KK Item missing",
                                      "error generating image", "???"})
                EXPECT_FALSE(item.text.contains(QLatin1String(error))) << folder.toStdString() << ": " << item.text.toStdString();
            EXPECT_LT(item.y, kPageHeight) << folder.toStdString() << ": " << item.text.toStdString();
        }
        // Every installed layout must place at least one picture.
        const bool pictured = std::any_of(rendered.items.begin(), rendered.items.end(),
                                          [](const sPlacedItem& item) { return item.kind == sPlacedItem::eKind::Picture; });
        EXPECT_TRUE(pictured) << folder.toStdString();
    }
}
} // namespace
