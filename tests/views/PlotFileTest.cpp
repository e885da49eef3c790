/*
 * Tests reading and writing the plot XML file, importing the older INI plot lists, and the fixed
 * palette with its line-weight codes. Plots go to disk through WritePlotFile and come back through
 * ReadPlotFile, or are parsed from XML in memory by the Parse helper, always against the
 * three-device site of the fixture. Each read returns the plots it accepted plus a diagnostics
 * text, which in these tests has one line for each entry skipped.
 */
#include "ValueListTestSupport.h"

#include "base/XmlFile.h"
#include "support/TestEnvironment.h"
#include "views/PlotFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace ListTest;

namespace {
// WritePlotFile takes plain pointers, so the owning list is viewed without giving up ownership.
std::vector<const sPlotList*> Pointers(const PlotLists& plots)
{
    std::vector<const sPlotList*> pointers;
    for (const auto& plot : plots)
        pointers.push_back(plot.get());
    return pointers;
}

CPlotEntry Entry(sValueListEntry target, QRgb colour, double minimum, double maximum, int weight)
{
    CPlotEntry entry;
    entry.target = target;
    entry.colour = colour;
    entry.minimum = minimum;
    entry.maximum = maximum;
    entry.lineWeight = weight;
    return entry;
}

// Reads the root of the parsed text as site plots under the file name f.xml, which each diagnostic
// line starts with. A parse failure fails the expectation and yields an empty result.
sPlotRead Parse(const QByteArray& text, const CSite* site)
{
    const XmlDoc doc = ParseXml(text);
    EXPECT_TRUE(doc) << text.constData();
    return doc ? ReadPlots(xmlDocGetRootElement(doc.get()), LIST_SITE, DeviceTest::Catalogue(), site, QStringLiteral("f.xml"))
               : sPlotRead{};
}

class PlotFile : public ::testing::Test
{
protected:
    // Three devices, indices 0 to 2, which the device attribute of an entry must name.
    CListSite m_site{QStringLiteral("plot-file"), 3};
};
} // namespace

TEST_F(PlotFile, PlotsWrittenAndReadBackKeepNamesValuesDevicesAndExactRanges)
{
    PlotLists plots;
    auto user = std::make_unique<sPlotList>();
    user->name = QStringLiteral("Flow");
    user->nameDe = QStringLiteral("Durchfluss");
    user->nameRu = QStringLiteral("Расход");
    user->autoscale = true;
    // Ranges with many digits and 1e-7 let the exact comparison of the read entries show that the
    // numbers come back unrounded.
    user->entries = {Entry(sValueListEntry::Selected(Value("Qb")), qRgb(0x84, 0xBD, 0x00), 0.1, 1234.5678901234, 1),
                     Entry(sValueListEntry::All(Value("Pressure")), qRgb(1, 2, 3), -20, 1e-7, 6)};
    plots.push_back(std::move(user));
    auto site = std::make_unique<sPlotList>();
    site->name = QStringLiteral("Two devices");
    // Entries for particular devices make this plot site-specific. The first plot mixes a selected
    // and an all-device entry and reads back as all devices.
    site->entries = {Entry(sValueListEntry::For(m_site.Device(2), Value("Temp")), qRgb(0xFF, 0, 0x10), -40, 60, 3),
                     Entry(sValueListEntry::For(m_site.Device(0), Value("Temp")), qRgb(0, 0, 0xFF), 0, 1, 2)};
    plots.push_back(std::move(site));

    const QString path = m_site.folders.root + QStringLiteral("/plots.xml");
    ASSERT_TRUE(WritePlotFile(path, Pointers(plots), m_site.site.get()));
    // Read as user plots: every plot read back carries the origin given here.
    const std::optional<sPlotRead> read = ReadPlotFile(path, LIST_USER, DeviceTest::Catalogue(), m_site.site.get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->diagnostics.isEmpty()) << read->diagnostics.toStdString();
    ASSERT_EQ(read->plots.size(), 2u);
    const int modes[] = {PLOT_ALL_DEVICES, PLOT_SITE_SPECIFIC};
    for (size_t i = 0; i < plots.size(); ++i) {
        const sPlotList& back = *read->plots[i];
        EXPECT_EQ(back.origin, LIST_USER);
        EXPECT_EQ(back.deviceMode, modes[i]);
        EXPECT_EQ(back.name, plots[i]->name);
        EXPECT_EQ(back.nameDe, plots[i]->nameDe);
        EXPECT_EQ(back.nameRu, plots[i]->nameRu);
        EXPECT_EQ(back.autoscale, plots[i]->autoscale);
        EXPECT_TRUE(back.entries == plots[i]->entries) << i;
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file holds colours as lower-case #rrggbb, devices by index, 0.1 in its shortest decimal
    // form and autoscale as the word true.
    EXPECT_TRUE(text.contains("color=\"#84bd00\"")) << text.constData();
    EXPECT_TRUE(text.contains("color=\"#ff0010\"")) << text.constData();
    EXPECT_TRUE(text.contains("device=\"2\"")) << text.constData();
    EXPECT_TRUE(text.contains("wmin=\"0.1\"")) << text.constData();
    EXPECT_TRUE(text.contains("autoscale=\"true\"")) << text.constData();
}

TEST_F(PlotFile, EveryInvalidEntryIsSkippedWithItsLineAndReason)
{
    struct sCase
    {
        const char* entry;
        const char* diagnostic; // a distinctive part of the line
    };
    // Each case breaks one attribute: an unknown macro, a macro not fit for plotting, device
    // indices outside 0..2, ranges that are no number or empty, and line types outside 1..6.
    const sCase cases[] = {
        {R"(macro="NoSuchMacro" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="1")", "Macro NoSuchMacro nicht gefunden"},
        {R"(macro="PressureSensorType" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="1")", "Macro PressureSensorType nicht gut für Plot"},
        {R"(macro="Qb" device="3" color="#000000" wmin="0" wmax="1" linetype="1")", "ungültiger DEVICE 3"},
        {R"(macro="Qb" device="-1" color="#000000" wmin="0" wmax="1" linetype="1")", "ungültiger DEVICE -1"},
        {R"(macro="Qb" device="SELECTED_DEVICE" color="#000000" wmin="low" wmax="1" linetype="1")", "wmin low ungültig"},
        {R"(macro="Qb" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="" linetype="1")", "wmax  ungültig"},
        {R"(macro="Qb" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="7")", "linetype 7 ungültig gültig: 1-6"},
        {R"(macro="Qb" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="0")", "linetype 0 ungültig gültig: 1-6"},
    };
    for (const sCase& test : cases) {
        SCOPED_TRACE(test.entry);
        // Line 3 holds the bad entry, line 4 a good one.
        const QByteArray text = QByteArray("<usrplot>\n<plist name=\"P\">\n<entry ") + test.entry
                              + "/>\n<entry macro=\"Qm\" device=\"SELECTED_DEVICE\" color=\"#zz\" wmin=\"0,5\" wmax=\"2\" linetype=\"4\"/>\n</plist>\n</usrplot>\n";
        const sPlotRead read = Parse(text, m_site.site.get());
        // The bad entry is reported once, with file and line, and reading goes on to the good
        // entry after it.
        EXPECT_TRUE(read.diagnostics.startsWith(QStringLiteral("f.xml Zeile 3:"))) << read.diagnostics.toStdString();
        EXPECT_TRUE(read.diagnostics.contains(QString::fromUtf8(test.diagnostic))) << read.diagnostics.toStdString();
        EXPECT_TRUE(read.diagnostics.endsWith(u'\n'));
        EXPECT_EQ(read.diagnostics.count(u'\n'), 1);
        ASSERT_EQ(read.plots.size(), 1u);
        ASSERT_EQ(read.plots[0]->entries.size(), 1u);
        const CPlotEntry& good = read.plots[0]->entries[0];
        EXPECT_EQ(good.target.value->macro, QStringLiteral("Qm"));
        EXPECT_EQ(good.minimum, 0.5); // "," reads as the decimal mark
        EXPECT_EQ(good.colour, qRgb(0, 0, 0)); // an unreadable colour is black
        EXPECT_EQ(good.lineWeight, 4);
    }
}

TEST_F(PlotFile, APlotWithoutValidEntriesIsNoPlotAndDevicesSetTheMode)
{
    // The first plot holds only an unknown macro and is dropped altogether. An entry for a
    // particular device makes a plot site-specific even with an all-device entry beside it, and it
    // then shows several devices.
    const sPlotRead read = Parse(R"(<usrplot>
  <plist name="Broken"><entry macro="Nope" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="1"/></plist>
  <plist name="All" autoscale="TRUE"><entry macro="Qb" device="ALL_DEVICE" color="#000000" wmin="0" wmax="1" linetype="1"/></plist>
  <plist name="Site"><entry macro="Qb" device="1" color="#000000" wmin="0" wmax="1" linetype="1"/>
    <entry macro="Qm" device="ALL_DEVICE" color="#000000" wmin="0" wmax="1" linetype="1"/></plist>
</usrplot>)",
                                 m_site.site.get());
    ASSERT_EQ(read.plots.size(), 2u);
    EXPECT_EQ(read.plots[0]->name, QStringLiteral("All"));
    EXPECT_EQ(read.plots[0]->deviceMode, PLOT_ALL_DEVICES);
    EXPECT_FALSE(read.plots[0]->autoscale); // only "true" is true
    EXPECT_EQ(read.plots[1]->deviceMode, PLOT_SITE_SPECIFIC);
    // device="1" names the fixture's second device.
    EXPECT_EQ(read.plots[1]->entries[0].target.device, m_site.Device(1));
    EXPECT_TRUE(read.plots[1]->ShowsSeveralDevices());
}

TEST_F(PlotFile, OldIniImportTakesNamesFlagsColoursAndLineStyles)
{
    // Lines starting with a space are entries of the name line above: macro, minimum, maximum,
    // colour and an optional line-style code. The colour number keeps red in its lowest byte and
    // blue in its third, so 65536 is blue 1 and 16711680 is blue 255.
    const QByteArray ini = "\x01\x02" "Flow\r\n"
                           " Qb 0 100,5 255 6\r\n"       // red in the low byte; code 6 is weight 3
                           " Qm 1.5 2 65536\r\n"         // no line style: weight 1; blue
                           " Qm 1 2\r\n"                  // too few fields
                           " Unknown 0 1 0 0\r\n"
                           "Taken\r\n"
                           " Qb 0 1 0 0\r\n"
                           "Empty\r\n"
                           "\x03" "Plain\r\n"
                           " Temp -20 60 16711680 99\r\n";
    // Taken is among the names already in use and is skipped without a report. Empty has no
    // entries and is dropped, so only Flow and Plain remain. The short entry line is skipped
    // silently as well, as the single diagnostic line shows.
    const sPlotRead read = ParsePlotIni(ini, DeviceTest::Catalogue(), {QStringLiteral("Taken")});
    ASSERT_EQ(read.plots.size(), 2u);
    const sPlotList& flow = *read.plots[0];
    EXPECT_EQ(flow.name, QStringLiteral("Flow"));
    EXPECT_TRUE(flow.autoscale);
    EXPECT_EQ(flow.origin, LIST_USER);
    EXPECT_EQ(flow.deviceMode, PLOT_SELECTED_DEVICE);
    ASSERT_EQ(flow.entries.size(), 2u);
    EXPECT_EQ(flow.entries[0].colour, qRgb(255, 0, 0));
    // The comma in 100,5 is read as the decimal mark.
    EXPECT_EQ(flow.entries[0].maximum, 100.5);
    EXPECT_EQ(flow.entries[0].lineWeight, 3);
    EXPECT_EQ(flow.entries[1].colour, qRgb(0, 0, 1));
    EXPECT_EQ(flow.entries[1].minimum, 1.5);
    EXPECT_EQ(flow.entries[1].lineWeight, 1);
    const sPlotList& plain = *read.plots[1];
    EXPECT_EQ(plain.name, QStringLiteral("Plain"));
    EXPECT_FALSE(plain.autoscale);
    EXPECT_EQ(plain.entries[0].colour, qRgb(0, 0, 255));
    EXPECT_EQ(plain.entries[0].lineWeight, 1); // a code that maps to no weight
    EXPECT_EQ(read.diagnostics, QStringLiteral("Flow Makro Unknown nicht gefunden\n"));
}

TEST(PlotPalette, StartsWithTheFixedColoursAndHoldsDistinctColours)
{
    const std::vector<QRgb>& palette = PlotPalette();
    // Holds 102 colours, no two alike. FreePlotColour gives the first palette colour missing from
    // the colours in use, and black once all are used.
    ASSERT_EQ(palette.size(), 102u);
    EXPECT_EQ(palette[0], qRgb(0x84, 0xBD, 0x00));
    EXPECT_EQ(palette[3], qRgb(0xFF, 0x00, 0x00));
    EXPECT_EQ(palette[15], qRgb(0xD9, 0xD9, 0x19));
    EXPECT_EQ(std::set<QRgb>(palette.begin(), palette.end()).size(), palette.size());
    EXPECT_EQ(FreePlotColour({palette[0], palette[2]}), palette[1]);
    EXPECT_EQ(FreePlotColour(palette), qRgb(0, 0, 0));
}

TEST(PlotPalette, OldLineStyleCodesMapToLineWeights)
{
    // Codes 0, 5, 6, 9, 10 and 11 map in order to weights 1 to 6, so code 6 is weight 3; any other
    // code gives 1.
    const int codes[] = {0, 5, 6, 9, 10, 11};
    for (int weight = 1; weight <= 6; ++weight)
        EXPECT_EQ(LineWeightFromCode(codes[weight - 1]), weight);
    for (int code : {1, 2, 7, 12, -1})
        EXPECT_EQ(LineWeightFromCode(code), 1) << code;
}
