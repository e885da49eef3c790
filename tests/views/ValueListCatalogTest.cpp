/*
 * Tests CValueListCatalog, which gathers value lists from a built-in file in the matrix folder, a
 * user file and the open site file. It keeps them in that order and writes user and site lists
 * back to the user file and the site file. Every change goes through ReplaceList(old, new): a null
 * old list adds, a null new list removes, and listeners are notified before and after. The
 * default-list setting and device deletions or moves on the site are kept in step with the lists.
 * The helpers write list and site files as XML text and read stored titles back, so the tests
 * check the files on disk as well as the catalogue in memory.
 */
#include "ValueListTestSupport.h"

#include "base/XmlFile.h"
#include "devices/SiteFile.h"
#include "matrix/DeviceWerte.h"
#include "support/TestEnvironment.h"
#include "views/ValueListFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ListTest;
using DeviceTest::CNotificationRecorder;

namespace {
// Collects the list titles in catalogue order for comparison with the expected lists.
QStringList Titles(const CValueListCatalog& catalog)
{
    QStringList titles;
    for (const auto& list : catalog.Lists())
        titles.append(list->title);
    return titles;
}

// A list file with one list per title, each with one entry for the selected device.
QByteArray ListFile(const QStringList& titles, const char* root = "usrlist")
{
    // The root element is a parameter so that the same text can serve as a standalone list file or
    // as the usrlist element inside a site file.
    QByteArray text = QByteArray("<") + root + ">";
    for (const QString& title : titles)
        text += "<vlist title=\"" + title.toUtf8() + "\"><entry macro=\"Qb\" device=\"SELECTED_DEVICE\"/></vlist>";
    return text + "</" + root + ">";
}

// A site file with devices D1.. and, when given, a "usrlist" element.
QByteArray SiteFileText(int devices, const QByteArray& usrlist)
{
    // Devices are named D1, D2 and so on. Site entries refer to devices by zero-based index, and
    // Rows shows the device's name, so device="1" reads back as Temp@D2.
    QByteArray text = "<site><devices>";
    for (int i = 1; i <= devices; ++i)
        text += "<device><name>D" + QByteArray::number(i) + "</name><ipadresse>127.0.0.1</ipadresse><ipport>1</ipport></device>";
    return text + "</devices>" + usrlist + "</site>";
}

// The titles of the "usrlist" element of a site file on disk.
QStringList StoredSiteListTitles(const QString& path)
{
    // Returns an empty list when the file cannot be parsed or has no usrlist element; only vlist
    // children are counted.
    const XmlDoc doc = ReadXmlFile(path);
    QStringList titles;
    xmlNodePtr lists = doc ? XmlChild(xmlDocGetRootElement(doc.get()), "usrlist") : nullptr;
    for (xmlNodePtr list = lists ? lists->children : nullptr; list; list = list->next) {
        if (IsXmlElement(list, "vlist"))
            titles.append(XmlAttribute(list, "title"));
    }
    return titles;
}

class ValueListCatalog : public ::testing::Test
{
protected:
    // Appends each title as a user list with one selected-device Qb entry, through ReplaceList
    // with a null old list; as later tests show, this rewrites the user file.
    void AddUserLists(const QStringList& titles)
    {
        for (const QString& title : titles)
            ASSERT_TRUE(m_lists.catalog.ReplaceList(nullptr, NewList(title, LIST_USER, KIND_SELECTED_DEVICE, {sValueListEntry::Selected(Value("Qb"))})));
    }

    CListSite m_lists{QStringLiteral("catalog"), 2};
    // A reference into m_lists, which is declared first and so is initialised before it.
    CValueListCatalog& m_catalog = m_lists.catalog;
};
} // namespace

TEST_F(ValueListCatalog, LoadPutsBuiltInAndUserListsBeforeTheSiteListsReadEarlier)
{
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.folders.matrixFolder + QStringLiteral("/deflist.xml"), ListFile({"Built-in"})));
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.UserFile(), ListFile({"User A", "User B"})));
    const QString path = m_lists.folders.root + QStringLiteral("/site.xml");
    ASSERT_TRUE(TestEnv::WriteFile(path, SiteFileText(2, ListFile({"Site"}))));
    // The site is loaded before the catalogue, so its list is already present when Load reads the
    // built-in and user files and puts them ahead of it.
    ASSERT_TRUE(m_lists.site->Load(path, false));

    m_catalog.Load();
    EXPECT_EQ(Titles(m_catalog), (QStringList{"Built-in", "User A", "User B", "Site"}));
    const int origins[] = {LIST_BUILTIN, LIST_USER, LIST_USER, LIST_SITE};
    for (size_t i = 0; i < m_catalog.Lists().size(); ++i)
        EXPECT_EQ(m_catalog.Lists()[i]->origin, origins[i]);
    // No fallback pick of a site list: the first list of the catalogue is the built-in one.
    EXPECT_EQ(m_catalog.DefaultList(true)->title, QStringLiteral("Built-in"));

    // A second Load reads the same files again without duplicating anything: there are still four
    // lists.
    m_catalog.Load();
    EXPECT_EQ(m_catalog.Lists().size(), 4u);
}

TEST_F(ValueListCatalog, AnUnreadableUserFileImportsTheIniFileAndIsKeptAsBackup)
{
    const QByteArray broken = "<usrlist><vlist title=\"Lost\">";
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.UserFile(), broken));
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.folders.matrixFolder + QStringLiteral("/deflist.xml"), ListFile({"Built-in"})));
    // The ini file has titles on unindented lines and macros on indented lines below them. Its
    // section named like the built-in list adds no second list. Only "Old" with Vb ends up in the
    // rewritten user file.
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.folders.matrixFolder + QStringLiteral("/usrlist.ini"), "Built-in\n Vb\nOld\n Vb\n"));

    m_catalog.Load();
    EXPECT_EQ(Titles(m_catalog), (QStringList{"Built-in", "Old"}));
    // The unreadable original survives unchanged as a .bak file beside the new user file.
    EXPECT_EQ(TestEnv::ReadFile(m_lists.UserFile() + QStringLiteral(".bak")), broken);
    const std::optional<ValueLists> written = ReadValueListFile(m_lists.UserFile(), LIST_USER, DeviceTest::Catalogue(), nullptr);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 1u);
    EXPECT_EQ(Rows(*written->front()), QStringList{"Vb@SEL"});
}

TEST_F(ValueListCatalog, AnUnreadableUserFileWithoutIniIsKeptAsBackupBeforeTheFirstRewrite)
{
    const QByteArray broken = "not xml at all";
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.UserFile(), broken));
    m_catalog.Load();
    EXPECT_TRUE(m_catalog.Lists().empty());
    EXPECT_EQ(TestEnv::ReadFile(m_lists.UserFile()), broken); // nothing written while nothing changed

    // The first change rewrites the user file, and only at that point is the broken original kept
    // as .bak.
    AddUserLists({"Fresh"});
    EXPECT_EQ(TestEnv::ReadFile(m_lists.UserFile() + QStringLiteral(".bak")), broken);
    const std::optional<ValueLists> written = ReadValueListFile(m_lists.UserFile(), LIST_USER, DeviceTest::Catalogue(), nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 1u);
}

TEST_F(ValueListCatalog, ANewBindingReadsTheOwnListsOfItsFoldersAgainAndKeepsTheSiteLists)
{
    ASSERT_TRUE(TestEnv::WriteFile(m_lists.UserFile(), ListFile({"First user"})));
    // A site list added before Load stays, and Load puts the user lists ahead of it.
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Site", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(m_lists.Device(0), Value("Qb"))})));
    m_catalog.Load();
    EXPECT_EQ(Titles(m_catalog), (QStringList{"First user", "Site"}));

    const QString other = TestEnv::NewFolder(QStringLiteral("other-appdata"));
    ASSERT_TRUE(TestEnv::WriteFile(other + QStringLiteral("/usrlist.xml"), ListFile({"Other user"})));
    // The third field points the catalogue at another folder. The next Load drops the user lists
    // read from the old folder, reads that folder's usrlist.xml, and keeps the site list.
    m_catalog.SetEnvironment({&DeviceTest::Catalogue(), m_lists.folders.matrixFolder, other, &m_lists.settings});
    m_catalog.Load();
    EXPECT_EQ(Titles(m_catalog), (QStringList{"Other user", "Site"}));
}

TEST_F(ValueListCatalog, WithoutAnyUserFileNothingIsWritten)
{
    // Load without a user file must not create one; the file appears only after a change.
    m_catalog.Load();
    EXPECT_FALSE(QFileInfo::exists(m_lists.UserFile()));
}

TEST_F(ValueListCatalog, ReplaceListNotifiesBeforeAndAfterAndKeepsThePlace)
{
    AddUserLists({"First", "Second", "Third"});
    const sValueList* old = m_catalog.Lists()[1].get();
    auto changed = NewList("Second renamed", LIST_USER, KIND_SELECTED_DEVICE, {sValueListEntry::Selected(Value("Vb"))});
    const sValueList* fresh = changed.get();

    // The recorder keeps only the two list notifications and, for each one, the index of the old
    // list in the catalogue at that moment.
    std::vector<std::pair<eNotification, sListChange>> seen;
    std::vector<int> oldIndexWhileChanging;
    CNotificationRecorder recorder([&](const sNotification& n) {
        if (n.kind != eNotification::ListChanging && n.kind != eNotification::ListChanged)
            return;
        seen.emplace_back(n.kind, *static_cast<const sListChange*>(n.subject));
        oldIndexWhileChanging.push_back(m_catalog.IndexOf(old));
    });
    ASSERT_TRUE(m_catalog.ReplaceList(old, std::move(changed)));

    // ListChanging carries both lists while the old one still sits at index 1. ListChanged carries
    // only the new list, with oldList null. The new list takes the old one's place.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, eNotification::ListChanging);
    EXPECT_EQ(seen[0].second.oldList, old);
    EXPECT_EQ(seen[0].second.newList, fresh);
    EXPECT_EQ(oldIndexWhileChanging[0], 1); // still in the catalogue while the windows let it go
    EXPECT_EQ(seen[1].first, eNotification::ListChanged);
    EXPECT_EQ(seen[1].second.oldList, nullptr);
    EXPECT_EQ(seen[1].second.newList, fresh);
    EXPECT_EQ(Titles(m_catalog), (QStringList{"First", "Second renamed", "Third"}));

    // Replacing a user list rewrites the user file in catalogue order, so its list 1 now holds Vb.
    const std::optional<ValueLists> written = ReadValueListFile(m_lists.UserFile(), LIST_USER, DeviceTest::Catalogue(), nullptr);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 3u);
    EXPECT_EQ(Rows(*(*written)[1]), QStringList{"Vb@SEL"});

    // A null new list removes the old one, and the user file shrinks to two lists.
    ASSERT_TRUE(m_catalog.ReplaceList(m_catalog.Lists()[0].get(), nullptr));
    EXPECT_EQ(Titles(m_catalog), (QStringList{"Second renamed", "Third"}));
    EXPECT_EQ(ReadValueListFile(m_lists.UserFile(), LIST_USER, DeviceTest::Catalogue(), nullptr)->size(), 2u);
}

TEST_F(ValueListCatalog, ReplacingAListThatIsNotInTheCatalogueChangesNothing)
{
    AddUserLists({"First"});
    sValueList stranger;
    CNotificationRecorder recorder;
    // A list outside the catalogue, or a call with both sides null, returns false and sends no
    // ListChanging notification.
    EXPECT_FALSE(m_catalog.ReplaceList(&stranger, NewList("X", LIST_USER, KIND_SELECTED_DEVICE, {})));
    EXPECT_FALSE(m_catalog.ReplaceList(nullptr, nullptr));
    EXPECT_EQ(recorder.Count(eNotification::ListChanging), 0);
    EXPECT_EQ(Titles(m_catalog), QStringList{"First"});
}

TEST_F(ValueListCatalog, ASiteListIsSavedInTheSiteFile)
{
    // Adding a site list writes the site file and leaves the user file absent.
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Site", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(m_lists.Device(1), Value("Temp"))})));
    EXPECT_EQ(StoredSiteListTitles(m_lists.site->FilePath()), QStringList{"Site"});
    EXPECT_FALSE(QFileInfo::exists(m_lists.UserFile()));
}

TEST_F(ValueListCatalog, DefaultListFollowsReplaceList)
{
    struct sCase
    {
        const char* name;
        int replaced;          // index of the replaced list
        const char* newTitle;  // nullptr: the list is removed
        QString defaultBefore;
        QString defaultAfter;
    };
    // Each case starts from A, B, C, B with B as the default title. The setting follows only the
    // first list with that title. Renaming it copies the new title in, and removing it clears the
    // setting. Touching the second B at index 3, or any other list, leaves the setting alone.
    const sCase cases[] = {
        {"removing the default empties it", 1, nullptr, "B", ""},
        {"renaming the default moves it", 1, "B2", "B", "B2"},
        {"changing another list keeps it", 0, "A2", "B", "B"},
        {"removing another list keeps it", 2, nullptr, "B", "B"},
        {"the second of equal titles is not the default", 3, nullptr, "B", "B"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the catalogue from the back so that each case starts over on the same fixture.
        while (!m_catalog.Lists().empty())
            m_catalog.ReplaceList(m_catalog.Lists().back().get(), nullptr);
        AddUserLists({"A", "B", "C", "B"});
        m_catalog.SetDefaultListTitle(c.defaultBefore);
        const sValueList* old = m_catalog.Lists()[size_t(c.replaced)].get();
        m_catalog.ReplaceList(old, c.newTitle ? NewList(c.newTitle, LIST_USER, KIND_SELECTED_DEVICE, {}) : nullptr);
        EXPECT_EQ(m_lists.settings.defaultList, c.defaultAfter);
    }
}

TEST_F(ValueListCatalog, DefaultListIsTheFirstOfItsTitleWithTheFirstListAsFallback)
{
    // With no lists, even the fallback gives nullptr.
    EXPECT_EQ(m_catalog.DefaultList(true), nullptr);
    AddUserLists({"A", "B", "B"});
    m_catalog.SetDefaultListTitle(QStringLiteral("B"));
    // The first of the two B lists is chosen. A title that no list has gives nullptr unless the
    // fallback is asked for, and then the first list is returned.
    EXPECT_EQ(m_catalog.DefaultList(false), m_catalog.Lists()[1].get());
    m_catalog.SetDefaultListTitle(QStringLiteral("gone"));
    EXPECT_EQ(m_catalog.DefaultList(false), nullptr);
    EXPECT_EQ(m_catalog.DefaultList(true), m_catalog.Lists()[0].get());
}

TEST_F(ValueListCatalog, ANewTitleTakesTheSmallestFreeNumber)
{
    // Numbering starts at 1 and takes the lowest unused number: with 1 and 3 taken, the result is
    // 2.
    EXPECT_EQ(m_catalog.NewListTitle(), QStringLiteral("Benutzerdefinierte Liste 1"));
    AddUserLists({"Benutzerdefinierte Liste 1", "Benutzerdefinierte Liste 3"});
    EXPECT_EQ(m_catalog.NewListTitle(), QStringLiteral("Benutzerdefinierte Liste 2"));
}

TEST_F(ValueListCatalog, DeletingADeviceRemovesItsEntriesAndAListItEmptiesThroughReplaceList)
{
    CDevice* d1 = m_lists.Device(0);
    CDevice* d2 = m_lists.Device(1);
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Only D1", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(d1, Value("Temp")), sValueListEntry::For(d1, Value("Qb"))})));
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Both", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(d1, Value("Temp")), sValueListEntry::For(d2, Value("Qb")), sValueListEntry::All(Value("Vb"))})));
    AddUserLists({"User"});
    const sValueList* onlyD1 = m_catalog.Lists()[0].get();
    const sValueList* both = m_catalog.Lists()[1].get();
    // The default names the list that the deletion will empty.
    m_lists.settings.defaultList = QStringLiteral("Only D1");

    std::vector<sListChange> changing;
    bool deviceAliveWhileChanging = true;
    CNotificationRecorder recorder([&](const sNotification& n) {
        if (n.kind == eNotification::ListChanging) {
            changing.push_back(*static_cast<const sListChange*>(n.subject));
            // Records whether d1 is still part of the site while each ListChanging is sent, so
            // listeners can still reach it.
            deviceAliveWhileChanging = deviceAliveWhileChanging && m_lists.site->IndexOf(d1) >= 0;
        }
    });
    // Only D1 loses both entries and is removed, so its notification has a null newList. Both
    // loses Temp on d1 and is replaced. The emptied default list clears the setting.
    m_lists.site->DeleteDevice(*d1);

    ASSERT_EQ(changing.size(), 2u);
    EXPECT_EQ(changing[0].oldList, onlyD1);
    EXPECT_EQ(changing[0].newList, nullptr);
    EXPECT_EQ(changing[1].oldList, both);
    EXPECT_TRUE(deviceAliveWhileChanging);
    EXPECT_EQ(Titles(m_catalog), (QStringList{"Both", "User"}));
    // What remains is Qb on the device named D2 and the all-devices Vb.
    EXPECT_EQ(Rows(*m_catalog.Lists()[0]), (QStringList{"Qb@D2", "Vb@ALL"}));
    EXPECT_TRUE(m_lists.settings.defaultList.isEmpty());

    // The site saved afterwards, naming D2 by its new index.
    sSiteFile stored;
    ASSERT_TRUE(stored.Read(m_lists.site->FilePath()));
    // Device indices in the stored lists are resolved against the live site, whose only remaining
    // device is named D2.
    const ValueLists reread = ReadValueLists(stored.SiteListsElement("usrlist"), LIST_SITE, DeviceTest::Catalogue(), m_lists.site.get());
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(Rows(*reread[0]), (QStringList{"Qb@D2", "Vb@ALL"}));
}

TEST_F(ValueListCatalog, MovingDevicesKeepsEntriesOnTheirDevice)
{
    // D3 is appended at index 2 and then moved to the front. The entry keeps pointing at the same
    // CDevice, and the saved file writes its new index 0.
    m_lists.site->AddDevice(DeviceTest::TcpSettings(1), QStringLiteral("D3"), 1, 0, 0, false);
    CDevice* d3 = m_lists.Device(2);
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("On D3", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(d3, Value("Temp"))})));
    m_lists.site->MoveDevice(2, 0);
    EXPECT_EQ(m_catalog.Lists()[0]->entries[0].device, d3);

    sSiteFile stored;
    ASSERT_TRUE(stored.Read(m_lists.site->FilePath()));
    ASSERT_EQ(stored.devices[0].name, QStringLiteral("D3"));
    const QString entry = XmlAttribute(XmlChild(XmlChild(stored.SiteListsElement("usrlist"), "vlist"), "entry"), "device");
    EXPECT_EQ(entry, QStringLiteral("0"));
}

TEST_F(ValueListCatalog, ImportingASiteFileReplacesTheSiteListsInsteadOfAddingThem)
{
    AddUserLists({"User"});
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Old site", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(m_lists.Device(0), Value("Qb"))})));
    m_lists.settings.defaultList = QStringLiteral("Old site");

    const QString withLists = m_lists.folders.root + QStringLiteral("/with.xml");
    // The imported list names device 1, which in this two-device site is D2.
    ASSERT_TRUE(TestEnv::WriteFile(withLists, SiteFileText(2, R"(<usrlist><vlist title="Imported"><entry macro="Temp" device="1"/></vlist></usrlist>)")));
    CNotificationRecorder recorder;
    // Importing the same file twice must not stack copies: the first pass replaces Old site, and
    // the second replaces the first Imported.
    ASSERT_TRUE(m_lists.site->Load(withLists, true));
    ASSERT_TRUE(m_lists.site->Load(withLists, true));

    EXPECT_EQ(Titles(m_catalog), (QStringList{"User", "Imported"}));
    EXPECT_EQ(Rows(*m_catalog.Lists()[1]), QStringList{"Temp@D2"});
    EXPECT_EQ(recorder.Count(eNotification::ListChanged), 4); // one removal and one addition per import
    EXPECT_EQ(m_lists.settings.defaultList, QStringLiteral("Old site")); // an import deletes no default
    EXPECT_EQ(StoredSiteListTitles(m_lists.site->FilePath()), QStringList{"Imported"});

    // A file without lists of its own leaves the site's lists as they are now, not as last read.
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Added", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(m_lists.Device(0), Value("Qb"))})));
    const QString without = m_lists.folders.root + QStringLiteral("/without.xml");
    ASSERT_TRUE(TestEnv::WriteFile(without, SiteFileText(2, {})));
    ASSERT_TRUE(m_lists.site->Load(without, true));
    // Imported and Added both survive, and the site file is rewritten with both.
    EXPECT_EQ(Titles(m_catalog), (QStringList{"User", "Imported", "Added"}));
    EXPECT_EQ(StoredSiteListTitles(m_lists.site->FilePath()), (QStringList{"Imported", "Added"}));
}

TEST_F(ValueListCatalog, ClosingTheSiteForgetsItsListsAndDevices)
{
    AddUserLists({"User"});
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Site", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(m_lists.Device(0), Value("Qb"))})));
    // Destroying the site removes its lists from the catalogue and clears the catalogue's site
    // pointer, while the user list stays.
    m_lists.site.reset();
    EXPECT_EQ(Titles(m_catalog), QStringList{"User"});
    EXPECT_EQ(m_catalog.Site(), nullptr);
}

TEST_F(ValueListCatalog, PlotsOfTheSiteFileStayAsTheyWere)
{
    const QString path = m_lists.folders.root + QStringLiteral("/plots.xml");
    // The site file also holds a usrplot element that the catalogue does not read; saving the site
    // lists must leave it in the file.
    ASSERT_TRUE(TestEnv::WriteFile(path, SiteFileText(2, R"(<usrlist><vlist title="L"/></usrlist><usrplot><plot name="P"/></usrplot>)")));
    ASSERT_TRUE(m_lists.site->Load(path, true));
    sSiteFile stored;
    ASSERT_TRUE(stored.Read(m_lists.site->FilePath()));
    EXPECT_EQ(XmlAttribute(XmlChild(stored.SiteListsElement("usrplot"), "plot"), "name"), QStringLiteral("P"));
    EXPECT_EQ(StoredSiteListTitles(m_lists.site->FilePath()), QStringList{"L"});
}

TEST(ValueListEntries, KindThreeHoldsNewAndChangedParametersOfTheNewerVersion)
{
    const CMatrixCatalog& catalog = DeviceTest::Catalogue();
    struct sCase
    {
        int older;
        int newer;
        const char* macro;
        bool listed;
    };
    // The newer version's parameters are listed for the selected device when they are new or their
    // menu texts changed, but not when they are display values or unchanged. TimeSyncSource is
    // unchanged from version 4 to 5 but differs from version 3.
    const sCase cases[] = {
        {4, 5, "UnitVelocity", true},      // new parameter
        {4, 5, "QKLKorr", true},           // other menu texts
        {4, 5, "ProfileFactor_P1", false}, // new, but a display value
        {4, 5, "TimeSyncSource", false},   // unchanged
        {3, 5, "TimeSyncSource", true},
        {3, 5, "QmMin", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.macro);
        sValueList list;
        list.entries = NewParameterEntries(*catalog.FindVersion(c.older), *catalog.FindVersion(c.newer));
        EXPECT_EQ(Rows(list).contains(QString::fromLatin1(c.macro) + QStringLiteral("@SEL")), c.listed);
    }
}

TEST_F(ValueListCatalog, AVariableUnitListIsRebuiltForTheDevicesVersion)
{
    // The stored entries of a KIND_VARIABLE_UNITS list are replaced by a list built from the
    // device's version. Moving the device from version 3 to 5 adds LI_Flow_R10, which the version
    // 3 list lacks.
    ASSERT_TRUE(m_catalog.ReplaceList(nullptr, NewList("Units", LIST_USER, KIND_VARIABLE_UNITS, {sValueListEntry::Selected(Value("Vb"))})));
    CDevice& device = *m_lists.Device(0);
    device.SetWerte(DeviceTest::Catalogue().FindVersion(3));
    m_catalog.RebuildVariableUnitLists(device);
    const QStringList v3 = Rows(*m_catalog.Lists()[0]);
    device.SetWerte(DeviceTest::Catalogue().FindVersion(5));
    m_catalog.RebuildVariableUnitLists(device);
    const QStringList v5 = Rows(*m_catalog.Lists()[0]);

    for (const char* macro : {"QmMin", "FlowCutOff", "PressureCalOffset", "TempBase", "CurveCorrQmax"}) {
        EXPECT_TRUE(v3.contains(QString::fromLatin1(macro) + QStringLiteral("@SEL"))) << macro;
        EXPECT_TRUE(v5.contains(QString::fromLatin1(macro) + QStringLiteral("@SEL"))) << macro;
    }
    EXPECT_FALSE(v5.contains(QStringLiteral("Vb@SEL")));       // stored entries are replaced
    EXPECT_FALSE(v5.contains(QStringLiteral("Pressure@SEL"))); // a display value
    EXPECT_FALSE(v3.contains(QStringLiteral("LI_Flow_R10@SEL")));
    EXPECT_TRUE(v5.contains(QStringLiteral("LI_Flow_R10@SEL")));
    EXPECT_LT(v5.indexOf(QStringLiteral("QmMin@SEL")), v5.indexOf(QStringLiteral("PressureCalOffset@SEL"))); // version order
}
