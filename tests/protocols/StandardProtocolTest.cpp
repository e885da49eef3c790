/*
 * Exercises the standard parameter protocol in its HTML, PDF and CSV forms. The tests cover the
 * fixed HTML markup with escaping and the estimate that chooses between a plain and a
 * page-breaking block opening. They also cover grouping records by menu column, placing the PDF
 * page header, picture and groups, and breaking groups across pages. Further tests map settings,
 * extensions and dialog file types, build default file names, and write HTML and CSV files. Record
 * resolves a macro through the catalogue head and version 5, so coordinates and names come from
 * the matrix.
 */
#include "DeviceTestSupport.h"

#include "base/PdfDocument.h"
#include "base/UniqueFileName.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/StandardProtocol.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace DeviceTest;

namespace {
const CDeviceWerte& Version5()
{
    return *Catalogue().FindVersion(5);
}

sParWert Record(const QString& macro, const QString& valueText, const QString& unitText = {})
{
    sParWert record;
    // The macro is found by its catalogue head and resolved to the value that version 5 holds for
    // it.
    record.value = CMatrixCatalog::Resolve(Catalogue().FindHead(macro), &Version5());
    EXPECT_NE(record.value, nullptr) << macro.toStdString();
    record.valueText = valueText;
    record.unitText = unitText;
    return record;
}

double Cm(double centimetres)
{
    return CPdfDocument::Cm(centimetres);
}

// Each group becomes an h3 heading and a table with the fixed header row. Heading, value and unit
// are HTML-escaped, and an empty value or unit becomes &nbsp;. Lines end in CRLF, and the second
// group opens with "<br><p>".
TEST(StandardProtocolHtml, WritesTheFixedMarkupAndEscapesEveryInsertedText)
{
    const sParWert alarm = Record(QStringLiteral("PressureAlarmLow"), QStringLiteral("0.900"), QStringLiteral("bar"));
    const sParWert sensor = Record(QStringLiteral("TempSensorType"), QStringLiteral("<PT100 & \"B\">"));
    const sParWert empty = Record(QStringLiteral("TempAlarmLow"), QString(), QStringLiteral("°C"));
    const std::vector<sProtocolGroup> groups{{QStringLiteral("Spalte Druck"), {&alarm}},
                                             {QStringLiteral("Spalte <T&D>"), {&sensor, &empty}}};
    const QString table = QStringLiteral("<table width=80% cellpadding=3 cellspacing=0 border=1>\r\n"
                                         "<colgroup><col width=15%><col width=35%><col width=40%><col width=10%></colgroup>\r\n"
                                         "<tr><td>Koordinate</td><td>Name</td><td>Wert</td><td>Einheit</td></tr>\r\n");
    const QString expected =
        QStringLiteral("<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
                       "</head><body>\r\n<p>\r\n<h3>Spalte Druck</h3>\r\n")
        + table + QStringLiteral("<tr><td>C-11</td><td>Druck Alarm unten</td><td>0.900</td><td>bar</td></tr>\r\n</table></p>\r\n")
        + QStringLiteral("<br><p>\r\n<h3>Spalte &lt;T&amp;D&gt;</h3>\r\n") + table
        + QStringLiteral("<tr><td>D-3</td><td>Temperaturfühler</td><td>&lt;PT100 &amp; &quot;B&quot;&gt;</td><td>&nbsp;</td></tr>\r\n"
                         "<tr><td>D-5</td><td>Temperatur Alarm unten</td><td>&nbsp;</td><td>°C</td></tr>\r\n</table></p>\r\n"
                         "</body></html>");
    EXPECT_EQ(QString::fromUtf8(StandardProtocolHtml(groups)), expected);
}

struct sBreakCase
{
    // Row count of each block; breaks has one flag per block after the first.
    std::vector<int> rows;
    std::vector<bool> breaks;
};

TEST(StandardProtocolHtml, EstimatesWherePrintedPagesBreak)
{
    // A block takes (rows + 1) × 0.8 + 2 cm; the first page starts at 2.6 cm, a later one at 4.6 cm.
    const sBreakCase cases[] = {
        {{}, {}},
        {{10}, {}},
        {{10, 10}, {false}},                     // 2.6 + 10.8 + 10.8 = 24.2
        {{10, 10, 10, 10}, {false, true, false}}, // 35 > 27.5; then 4.6 + 10.8 + 10.8 = 26.2
        {{40, 1}, {true}},                        // a first block taller than a page
        // 2.6 + 8 × 2.8 = 25 fits, the ninth block would reach 27.8; the tenth follows at 4.6 + 2 × 2.8
        {std::vector<int>(10, 0), {false, false, false, false, false, false, false, true, false}},
    };
    for (const sBreakCase& c : cases)
        EXPECT_EQ(HtmlPageBreaks(c.rows), c.breaks) << c.rows.size() << " blocks";

    // The estimate decides between the two openings of a block.
    const sParWert record = Record(QStringLiteral("QmMin"), QStringLiteral("1"));
    const std::vector<const sParWert*> ten(10, &record);
    const QString html = QString::fromUtf8(StandardProtocolHtml({{QStringLiteral("a"), ten}, {QStringLiteral("b"), ten},
                                                                 {QStringLiteral("c"), ten}}));
    EXPECT_EQ(html.count(QStringLiteral("<br><p>\r\n<h3>b</h3>")), 1);
    EXPECT_EQ(html.count(QStringLiteral("<p style=\"page-break-before: always;\">\r\n<h3>c</h3>")), 1);
}

TEST(StandardProtocol, GroupsTheParametersByMenuColumnUnderTheColumnHeadings)
{
    // The two pressure records share one menu column and so one group, and groups follow matrix
    // order.
    const ParameterSet set{Record(QStringLiteral("PressureAlarmLow"), QStringLiteral("1")),
                           Record(QStringLiteral("PressureSubstitute"), QStringLiteral("2")),
                           Record(QStringLiteral("TempAlarmLow"), QStringLiteral("3")),
                           Record(QStringLiteral("SupplyVoltage"), QStringLiteral("4"))};
    const std::vector<sProtocolGroup> groups = GroupByMenuColumn(set, Version5());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].heading, QStringLiteral("Spalte Druck"));
    EXPECT_EQ(groups[0].parameters, (std::vector<const sParWert*>{&set[0], &set[1]}));
    EXPECT_EQ(groups[1].heading, QStringLiteral("Spalte Temperatur"));
    EXPECT_EQ(groups[2].heading, QStringLiteral("Spalte Diagnose"));
    EXPECT_EQ(groups[2].parameters, std::vector<const sParWert*>{&set[3]});
}

// Items of the layout: page headers and the coordinates of the standard lines.
struct sPageContents
{
    QStringList headers;              // page lines, one per page
    std::vector<int> linesPerPage;    // standard lines
    std::vector<QStringList> headings; // column headings per page
};

sPageContents Contents(const sProtocolPages& pages, const QString& heading)
{
    sPageContents contents;
    // One counter and one heading list per page, so items can be filed by their page index.
    contents.linesPerPage.assign(pages.pageCount, 0);
    contents.headings.assign(pages.pageCount, {});
    for (const sPlacedItem& item : pages.items) {
        // Page headers are recognised by the "     Seite " text. Headings are recognised by the
        // prefix. Standard lines are items at exactly 3 cm whose text starts with 'C', the
        // coordinate C-11 of every record used here.
        if (item.text.contains(QStringLiteral("     Seite ")))
            contents.headers.append(item.text);
        else if (item.text.startsWith(heading))
            contents.headings[item.page].append(item.text);
        else if (item.x == Cm(3.0) && item.text.startsWith(u'C'))
            ++contents.linesPerPage[item.page];
    }
    return contents;
}

TEST(StandardProtocolPdf, PlacesThePageHeaderAndTheGroupsBelowIt)
{
    const sParWert record = Record(QStringLiteral("PressureAlarmLow"), QStringLiteral("0.900"), QStringLiteral("bar"));
    const sProtocolPages pages = StandardProtocolPdfLayout({{QStringLiteral("Spalte Druck"), {&record, &record}}}, QImage(),
                                                           QStringLiteral("13.12.2026 10:00:00"));
    ASSERT_EQ(pages.pageCount, 1);
    const auto at = [&pages](const QString& text) {
        const auto found = std::find_if(pages.items.begin(), pages.items.end(), [&](const sPlacedItem& item) { return item.text == text; });
        return found == pages.items.end() ? sPlacedItem{} : *found;
    };
    // The title is at 3 cm in a 0.6 cm font with its baseline at 1.6 cm; the first heading's
    // baseline comes 0.6 + 0.45 cm below the 2.6 cm header.
    const sPlacedItem title = at(QStringLiteral("Parameterprotokoll"));
    EXPECT_DOUBLE_EQ(title.x, Cm(3.0));
    EXPECT_DOUBLE_EQ(title.y, Cm(1.6)); // top of the text 1 cm from the edge
    EXPECT_DOUBLE_EQ(title.size, Cm(0.6));
    const sPlacedItem pageLine = at(QStringLiteral("13.12.2026 10:00:00     Seite 1"));
    EXPECT_DOUBLE_EQ(pageLine.size, Cm(0.35));
    EXPECT_GT(pageLine.y, title.y);
    EXPECT_DOUBLE_EQ(at(QStringLiteral("Spalte Druck")).y, Cm(2.6 + 0.6 + 0.45));
    // The same record listed twice gives two standard lines.
    EXPECT_EQ(std::count_if(pages.items.begin(), pages.items.end(), [](const sPlacedItem& item) { return item.text == QStringLiteral("C-11"); }),
              2);
    EXPECT_TRUE(std::none_of(pages.items.begin(), pages.items.end(),
                             [](const sPlacedItem& item) { return item.kind == sPlacedItem::eKind::Picture; }));

    // A picture 2.6 cm wide at 16.4 cm; the groups begin below a tall one.
    QImage tall(100, 200, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    const sProtocolPages pictured = StandardProtocolPdfLayout({{QStringLiteral("Spalte Druck"), {&record}}}, tall, QString());
    const auto picture = std::find_if(pictured.items.begin(), pictured.items.end(),
                                      [](const sPlacedItem& item) { return item.kind == sPlacedItem::eKind::Picture; });
    ASSERT_NE(picture, pictured.items.end());
    EXPECT_DOUBLE_EQ(picture->x, Cm(16.4));
    // 100 by 200 pixels scaled to 2.6 cm wide gives 5.2 cm of height.
    EXPECT_DOUBLE_EQ(picture->size, Cm(5.2));
    const auto heading = std::find_if(pictured.items.begin(), pictured.items.end(),
                                      [](const sPlacedItem& item) { return item.text == QStringLiteral("Spalte Druck"); });
    ASSERT_NE(heading, pictured.items.end());
    // The heading's top must lie below the picture's bottom, so a tall picture pushes the groups
    // down.
    EXPECT_GT(heading->y - heading->size, picture->y + picture->size);
}

struct sPageCase
{
    const char* name;
    std::vector<int> groupRows;
    std::vector<int> linesPerPage;
    std::vector<QStringList> headings;
};

TEST(StandardProtocolPdf, StartsAGroupThatDoesNotFitOnANewPageAndBreaksOnlyGroupsTallerThanAPage)
{
    // Below the header (2.6 cm) a page holds 1.2 cm of heading and 57 lines of 0.4 cm before 26.7 cm.
    const QString h = QStringLiteral("Spalte ");
    // 2.6 + 1.2 + 57 × 0.4 = 26.6 cm still fits, while 58 lines would reach 27.0 cm. So a 100-line
    // group splits 57 and 43, and the continuation page repeats no heading.
    const sPageCase cases[] = {
        {"two groups that fit", {20, 20}, {40}, {{h + u'0', h + u'1'}}},
        {"the second group on the next page", {40, 20}, {40, 20}, {{h + u'0'}, {h + u'1'}}},
        {"a group taller than a page breaks, no blank page", {100}, {57, 43}, {{h + u'0'}, {}}},
        {"a tall group after another starts on a new page", {10, 100}, {10, 57, 43}, {{h + u'0'}, {h + u'1'}, {}}},
    };
    const sParWert record = Record(QStringLiteral("PressureAlarmLow"), QStringLiteral("1"));
    for (const sPageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<sProtocolGroup> groups;
        for (size_t i = 0; i < c.groupRows.size(); ++i)
            groups.push_back({h + QString::number(i), std::vector<const sParWert*>(c.groupRows[i], &record)});
        const sProtocolPages pages = StandardProtocolPdfLayout(groups, QImage(), QStringLiteral("date"));
        const sPageContents contents = Contents(pages, h);
        EXPECT_EQ(contents.linesPerPage, c.linesPerPage);
        EXPECT_EQ(contents.headings, c.headings);
        // Every page, including a continuation page, gets one header with its own page number.
        ASSERT_EQ(contents.headers.size(), pages.pageCount);
        for (int page = 0; page < pages.pageCount; ++page)
            EXPECT_EQ(contents.headers[page], QStringLiteral("date     Seite %1").arg(page + 1));
    }
}

TEST(StandardProtocol, MapsTheSettingTheExtensionAndTheDialogsTypes)
{
    // Only the stored values 0, 1 and 2 pick HTML, PDF and CSV; any other value falls back to CSV.
    const std::pair<int, eProtTyp> settings[] = {
        {0, eProtTyp::Html}, {1, eProtTyp::Pdf}, {2, eProtTyp::Csv}, {-1, eProtTyp::Csv}, {7, eProtTyp::Csv}};
    for (const auto& [stored, type] : settings)
        EXPECT_EQ(ProtTypFromSetting(stored), type) << stored;

    // The extension match ignores case, and only the last suffix counts, so "a.par.cfg" and a bare
    // "pdf" give no type.
    const std::pair<const char*, std::optional<eProtTyp>> extensions[] = {
        {"a.pdf", eProtTyp::Pdf}, {"a.PDF", eProtTyp::Pdf},  {"a.html", eProtTyp::Html}, {"a.htm", eProtTyp::Html},
        {"a.csv", eProtTyp::Csv}, {"a.par.cfg", std::nullopt}, {"a.txt", std::nullopt},   {"pdf", std::nullopt}};
    for (const auto& [path, type] : extensions)
        EXPECT_EQ(ProtTypFromExtension(QString::fromUtf8(path)), type) << path;

    // The dialog lists PDF, HTML, CSV, unlike the numbering of the setting.
    const QList<sProtocolFileType> types = ProtocolFileTypes();
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[0].type, eProtTyp::Pdf);
    EXPECT_EQ(types[0].filter, QStringLiteral("PDF-Files (*.pdf)"));
    EXPECT_EQ(types[1].type, eProtTyp::Html);
    EXPECT_EQ(types[1].filter, QStringLiteral("html-Files (*.html *.htm)"));
    EXPECT_EQ(types[2].type, eProtTyp::Csv);
    EXPECT_EQ(types[2].filter, QStringLiteral("csv-Files (*.csv)"));
}

TEST(StandardProtocol, TheDefaultNameIsSafeAndFree)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("names"));
    // Every character unfit for a file name, including "/", ":", "<", ">", "|", "*", "?", '"' and
    // "\", becomes '_'. The name is "par_" plus the device text plus the date and extension.
    const QString first = DefaultProtocolFileName(folder, QStringLiteral("../EVC 1:<a>|b*?\"\\"), QStringLiteral("html"));
    EXPECT_EQ(first, folder + QStringLiteral("/par_.._EVC 1__a__b_____") + UniqueNameDate(QDate::currentDate()) + QStringLiteral(".html"));
    QFile taken(first);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Once the first name exists, the next call appends "_1" before the extension.
    const QString second = DefaultProtocolFileName(folder, QStringLiteral("../EVC 1:<a>|b*?\"\\"), QStringLiteral("html"));
    EXPECT_EQ(second, folder + QStringLiteral("/par_.._EVC 1__a__b_____") + UniqueNameDate(QDate::currentDate()) + QStringLiteral("_1.html"));
}

TEST(StandardProtocol, WritesTheHtmlFileInMatrixOrderAndReplacesAnOlderOne)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("html"));
    const QString path = folder + QStringLiteral("/par.html");
    // A longer older file must be replaced whole, so no tail of it may remain after the shorter
    // protocol.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older protocol, longer than nothing");
    old.close();
    const ParameterSet set{Record(QStringLiteral("PressureAlarmLow"), QStringLiteral("1")),
                           Record(QStringLiteral("TempAlarmLow"), QStringLiteral("<2>"))};
    sStandardProtocolSource source;
    source.werte = &Version5();
    QString message;
    ASSERT_TRUE(WriteStandardProtocol(path, eProtTyp::Html, source, set, &message)) << message.toStdString();
    const QString html = QString::fromUtf8(TestEnv::ReadFile(path));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head>\r\n")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</body></html>")));
    const qsizetype pressure = html.indexOf(QStringLiteral("<h3>Spalte Druck</h3>"));
    const qsizetype temperature = html.indexOf(QStringLiteral("<h3>Spalte Temperatur</h3>"));
    EXPECT_GE(pressure, 0);
    EXPECT_GT(temperature, pressure);
    EXPECT_TRUE(html.contains(QStringLiteral("<td>&lt;2&gt;</td>")));
    // Only par.html remains in the folder, hidden files included, so writing leaves no extra file
    // behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("par.html")});
}

TEST(StandardProtocol, ACsvProtocolWithAnInvalidNumberIsNotWritten)
{
    const QString path = TestEnv::NewFolder(QStringLiteral("csv")) + QStringLiteral("/par.csv");
    sParWert unread = Record(QStringLiteral("PressureAlarmLow"), QStringLiteral("???"));
    sStandardProtocolSource source;
    source.werte = &Version5();
    source.conversion.versionBit = Version5().VersionBit();
    QString message;
    EXPECT_FALSE(WriteStandardProtocol(path, eProtTyp::Csv, source, {unread}, &message));
    // The message names the path and then lists each bad record by coordinate and macro.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Der DEVICE enthält ungültige Zahlen. Kann %1 nicht erzeugen\r\nC-11 PressureAlarmLow").arg(path)))
        << message.toStdString();
    // A refused protocol creates no file at all.
    EXPECT_FALSE(QFile::exists(path));
}
} // namespace
