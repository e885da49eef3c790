/*
 * Checks CPlotCatalog, which keeps the built-in, user and site plots for a site with devices D1 to
 * D3. The tests cover load order and diagnostics, the import of an old ini file when the user XML
 * is unreadable, replacing and deleting plots with their notifications and the default plot
 * setting, storing site plots in the site file, and dropping the curves of a deleted device. Each
 * test gets fresh folders and a site whose environment points at this catalogue, so the site's
 * save, load and device deletion reach it. Plots built with NewPlot and For are handed to
 * ReplacePlot as unique pointers.
 */
#include "ValueListTestSupport.h"

#include "base/Folders.h"
#include "views/PlotCatalog.h"
#include "views/PlotFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ListTest;

namespace {
// The device mode follows the origin: a site plot is site-specific, and any other origin gives a
// selected-device plot.
std::unique_ptr<sPlotList> NewPlot(const QString& name, int origin, std::vector<CPlotEntry> entries)
{
    auto plot = std::make_unique<sPlotList>();
    plot->name = name;
    plot->origin = origin;
    plot->deviceMode = origin == LIST_SITE ? PLOT_SITE_SPECIFIC : PLOT_SELECTED_DEVICE;
    plot->entries = std::move(entries);
    return plot;
}

// A plot entry with only its target set; all other fields keep their defaults.
CPlotEntry For(sValueListEntry target)
{
    CPlotEntry entry;
    entry.target = target;
    return entry;
}

// Overwrites any existing file with the bytes as given; if the file cannot be opened, ASSERT_TRUE
// fails the test and returns from this helper.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A site with devices D1..D3 whose plots a catalogue of its own keeps.
class PlotCatalog : public ::testing::Test
{
protected:
    // m_folders, m_settings and m_catalog are built in declaration order, so the catalogue
    // receives the folders and the settings address before it is constructed. All three devices
    // share one TCP setting and are named D1 to D3, at indexes 0 to 2.
    PlotCatalog()
        : m_folders(DeviceTest::NewSiteFolders(QStringLiteral("plot-catalog")))
        , m_catalog(sListEnvironment{&DeviceTest::Catalogue(), m_folders.matrixFolder, m_folders.appDataFolder, &m_settings})
    {
        sSiteEnvironment environment = DeviceTest::Environment(m_folders);
        environment.sitePlots = &m_catalog;
        m_site = std::make_unique<CSite>(environment);
        m_site->SetName(QStringLiteral("Plant"));
        for (int i = 1; i <= 3; ++i)
            m_site->AddDevice(DeviceTest::TcpSettings(1), QStringLiteral("D%1").arg(i), 1, 0, 0, false);
    }

    QStringList Names() const
    {
        QStringList names;
        for (const auto& plot : m_catalog.Plots())
            names.append(plot->name);
        return names;
    }

    // The user plot file in the app data folder; Load reads it and ReplacePlot writes it.
    QString UserFile() const { return m_folders.appDataFolder + QStringLiteral("/usrplot.xml"); }

    DeviceTest::sSiteFolders m_folders;
    sSettings m_settings;
    CPlotCatalog m_catalog;
    std::unique_ptr<CSite> m_site;
};
} // namespace

// A site plot added before Load stays behind the built-in plot from defplot.xml and the user plot
// from usrplot.xml. The user entry with line type 9 is noted in the diagnostics, yet its plot
// still loads.
TEST_F(PlotCatalog, LoadPutsBuiltInAndUserPlotsBeforeTheSitePlots)
{
    ASSERT_TRUE(m_catalog.ReplacePlot(nullptr, NewPlot(QStringLiteral("Site plot"), LIST_SITE, {For(sValueListEntry::For(m_site->Device(0), Value("Qb")))})));
    WriteFile(m_folders.matrixFolder + QStringLiteral("/defplot.xml"),
              R"(<usrplot><plist name="Built in"><entry macro="Qb" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="1"/></plist></usrplot>)");
    WriteFile(UserFile(),
              R"(<usrplot><plist name="Mine"><entry macro="Qm" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="9"/>
              <entry macro="Qb" device="SELECTED_DEVICE" color="#000000" wmin="0" wmax="1" linetype="2"/></plist></usrplot>)");
    m_catalog.Load();
    EXPECT_EQ(Names(), (QStringList{"Built in", "Mine", "Site plot"}));
    EXPECT_TRUE(m_catalog.Plots()[0]->IsBuiltIn());
    EXPECT_TRUE(m_catalog.Diagnostics().contains(QStringLiteral("linetype 9"))) << m_catalog.Diagnostics().toStdString();
    // The diagnostics of the program's own files are never shown; only the import has a report.
    EXPECT_TRUE(m_catalog.TakeImportReport().isEmpty());
}

// A broken usrplot.xml makes Load fall back to usrplot.ini in the matrix folder. The plot Old
// loads with Qb, the unknown macro Gone is reported, the broken file is kept as .bak, and the
// imported plot is written back as XML.
TEST_F(PlotCatalog, WithoutReadableUserFileTheOldIniIsImportedReportedAndWritten)
{
    WriteFile(UserFile(), "<usrplot><plist"); // not well-formed: kept aside before the rewrite
    WriteFile(m_folders.matrixFolder + QStringLiteral("/usrplot.ini"), "Old\n Qb 0 10 255 5\n Gone 0 1 0 0\n");
    m_catalog.Load();
    EXPECT_EQ(Names(), (QStringList{"Old"}));
    EXPECT_EQ(m_catalog.TakeImportReport(), QStringLiteral("Old Makro Gone nicht gefunden\n"));
    // TakeImportReport hands the report over once; a second call gets an empty text.
    EXPECT_TRUE(m_catalog.TakeImportReport().isEmpty());
    EXPECT_TRUE(QFile::exists(UserFile() + QStringLiteral(".bak")));
    const std::optional<sPlotRead> written = ReadPlotFile(UserFile(), LIST_USER, DeviceTest::Catalogue(), m_site.get());
    ASSERT_TRUE(written);
    ASSERT_EQ(written->plots.size(), 1u);
    // The Qb line of the ini gives a line weight of 2 in the written file.
    EXPECT_EQ(written->plots[0]->entries[0].lineWeight, 2);
}

// Replacing a plot sends PlotChanging with the old and new plot, then PlotChanged with the new
// one; it moves the default plot setting to the new name and saves the user file. Replacing with
// nullptr deletes the plot, clears the default and saves a file without plots.
TEST_F(PlotCatalog, ReplacePlotNotifiesTwiceKeepsTheDefaultAndSaves)
{
    m_catalog.Load();
    ASSERT_TRUE(m_catalog.ReplacePlot(nullptr, NewPlot(m_catalog.NewPlotName(), LIST_USER, {For(sValueListEntry::Selected(Value("Qb")))})));
    EXPECT_EQ(Names(), (QStringList{"Benutzerdefinierter Plot 1"}));
    // A new plot gets the next free number.
    EXPECT_EQ(m_catalog.NewPlotName(), QStringLiteral("Benutzerdefinierter Plot 2"));

    const sPlotList* old = m_catalog.Plots()[0].get();
    m_catalog.SetDefaultPlotName(old->name);
    std::vector<std::pair<eNotification, sPlotChange>> seen;
    // The recorder sees every notification while it lives; only the two plot kinds are kept, with
    // a copy of their change records.
    DeviceTest::CNotificationRecorder recorder([&](const sNotification& notification) {
        if (notification.kind == eNotification::PlotChanging || notification.kind == eNotification::PlotChanged)
            seen.emplace_back(notification.kind, *static_cast<const sPlotChange*>(notification.subject));
    });
    auto renamed = NewPlot(QStringLiteral("Renamed"), LIST_USER, {For(sValueListEntry::Selected(Value("Qm")))});
    const sPlotList* added = renamed.get();
    ASSERT_TRUE(m_catalog.ReplacePlot(old, std::move(renamed)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, eNotification::PlotChanging);
    EXPECT_EQ(seen[0].second.oldPlot, old);
    EXPECT_EQ(seen[0].second.newPlot, added);
    EXPECT_EQ(seen[1].first, eNotification::PlotChanged);
    EXPECT_EQ(seen[1].second.newPlot, added);
    EXPECT_EQ(m_settings.defaultPlot, QStringLiteral("Renamed"));
    std::optional<sPlotRead> written = ReadPlotFile(UserFile(), LIST_USER, DeviceTest::Catalogue(), m_site.get());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->plots[0]->name, QStringLiteral("Renamed"));

    ASSERT_TRUE(m_catalog.ReplacePlot(added, nullptr));
    EXPECT_TRUE(m_settings.defaultPlot.isEmpty());
    EXPECT_TRUE(m_catalog.Plots().empty());
    written = ReadPlotFile(UserFile(), LIST_USER, DeviceTest::Catalogue(), m_site.get());
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->plots.empty());
}

// A site plot with an entry for D3 goes into the site file as a usrplot block with device="2", the
// index of D3. Loading the file again restores the origin, the German name and the device pointer.
TEST_F(PlotCatalog, SitePlotsTravelWithTheSiteFile)
{
    m_catalog.Load();
    auto plot = NewPlot(QStringLiteral("Two"), LIST_SITE,
                        {For(sValueListEntry::For(m_site->Device(2), Value("Temp"))), For(sValueListEntry::Selected(Value("Qb")))});
    plot->nameDe = QStringLiteral("Zwei");
    ASSERT_TRUE(m_catalog.ReplacePlot(nullptr, std::move(plot)));
    const QString copy = m_folders.root + QStringLiteral("/copy.xml");
    ASSERT_TRUE(m_site->Save(copy));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<usrplot>")) << text.constData();
    EXPECT_TRUE(text.contains("device=\"2\"")) << text.constData();

    // Loading the file again replaces the site's plots by the file's (no duplicates).
    ASSERT_TRUE(m_site->Load(copy, false));
    ASSERT_EQ(Names(), (QStringList{"Two"}));
    const sPlotList& back = *m_catalog.Plots()[0];
    EXPECT_EQ(back.origin, LIST_SITE);
    EXPECT_EQ(back.nameDe, QStringLiteral("Zwei"));
    EXPECT_EQ(back.entries[0].target.device, m_site->Device(2));
}

// Deleting D2 removes its curve from Mixed and removes Only D2 entirely, since no curve is left in
// it; PlotChanging and PlotChanged are each sent twice.
TEST_F(PlotCatalog, ADeletedDevicesCurvesGoAndAPlotLeftEmptyIsRemoved)
{
    m_catalog.Load();
    CDevice* d2 = m_site->Device(1);
    ASSERT_TRUE(m_catalog.ReplacePlot(nullptr, NewPlot(QStringLiteral("Mixed"), LIST_SITE,
                                                       {For(sValueListEntry::For(d2, Value("Qb"))),
                                                        For(sValueListEntry::For(m_site->Device(0), Value("Qb")))})));
    ASSERT_TRUE(m_catalog.ReplacePlot(nullptr, NewPlot(QStringLiteral("Only D2"), LIST_SITE, {For(sValueListEntry::For(d2, Value("Temp")))})));
    DeviceTest::CNotificationRecorder recorder;
    m_site->DeleteDevice(*d2);
    ASSERT_EQ(Names(), (QStringList{"Mixed"}));
    ASSERT_EQ(m_catalog.Plots()[0]->entries.size(), 1u);
    EXPECT_EQ(m_catalog.Plots()[0]->entries[0].target.device, m_site->Device(0));
    EXPECT_EQ(recorder.Count(eNotification::PlotChanging), 2);
    EXPECT_EQ(recorder.Count(eNotification::PlotChanged), 2);
}
