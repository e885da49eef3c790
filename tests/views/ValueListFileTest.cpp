/*
 * Tests the XML value list files: writing lists and reading them back, the way the reader derives
 * each list's kind and drops entries it cannot resolve, how missing or foreign files are told
 * apart from empty ones, and the import of the line-based ini format. Pointers and Parse adapt
 * owned lists and raw document text to the reader and writer under test. The fixture's site has
 * three devices, so device indices 0 to 2 resolve and anything else is dropped. The last test
 * checks the shipped built-in lists against the installed catalogue.
 */
#include "ValueListTestSupport.h"

#include "base/XmlFile.h"
#include "support/TestEnvironment.h"
#include "views/ValueListFile.h"

#include <gtest/gtest.h>

using namespace ListTest;

namespace {
// Borrows the raw pointers in list order, the form WriteValueListFile takes; the owned lists must
// outlive the returned vector.
std::vector<const sValueList*> Pointers(const ValueLists& lists)
{
    std::vector<const sValueList*> pointers;
    for (const auto& list : lists)
        pointers.push_back(list.get());
    return pointers;
}

// The lists of a "usrlist" document text.
ValueLists Parse(const QByteArray& text, const CSite* site)
{
    // A parse failure is reported with the text and yields no lists, so the caller's size
    // assertion fails instead of dereferencing a null root.
    const XmlDoc doc = ParseXml(text);
    EXPECT_TRUE(doc) << text.constData();
    // Reads with LIST_SITE as the origin of every list; the device indices in the text resolve
    // against the given site, or are all dropped when it is null.
    return doc ? ReadValueLists(xmlDocGetRootElement(doc.get()), LIST_SITE, DeviceTest::Catalogue(), site) : ValueLists{};
}

class ValueListFile : public ::testing::Test
{
protected:
    // Three devices named D1, D2 and D3 at indices 0, 1 and 2.
    CListSite m_site{QStringLiteral("list-file"), 3};
};
} // namespace

TEST_F(ValueListFile, EveryKindWrittenAndReadBackKeepsTitlesEntriesAndDevices)
{
    CDevice* d1 = m_site.Device(0);
    CDevice* d3 = m_site.Device(2);
    ValueLists lists;
    lists.push_back(NewList("Selected", LIST_USER, KIND_SELECTED_DEVICE, {sValueListEntry::Selected(Value("Qb")), sValueListEntry::Selected(Value("Vb"))}));
    // Non-ASCII titles check that the German and Russian titles survive the file's UTF-8 encoding.
    lists.back()->titleDe = QStringLiteral("Ausgewählter Zähler");
    lists.back()->titleRu = QStringLiteral("Выбранный счётчик");
    lists.push_back(NewList("All", LIST_USER, KIND_ALL_DEVICES, {sValueListEntry::Selected(Value("Vb")), sValueListEntry::All(Value("Pressure"))}));
    // d3 is listed before d1 to show that entries keep their order and are not sorted by device
    // index.
    lists.push_back(NewList("Site", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(d3, Value("Temp")), sValueListEntry::For(d1, Value("Temp")), sValueListEntry::All(Value("Qm"))}));
    lists.push_back(NewList("New", LIST_USER, KIND_NEW_PARAMETERS, {sValueListEntry::Selected(Value("QKLKorr"))}));
    lists.push_back(NewList("Units", LIST_USER, KIND_VARIABLE_UNITS, {sValueListEntry::Selected(Value("QmMin"))}));
    // A list without entries must still be written and read back as a list.
    lists.push_back(NewList("Empty", LIST_USER, KIND_SELECTED_DEVICE, {}));

    const QString path = m_site.folders.root + QStringLiteral("/lists.xml");
    ASSERT_TRUE(WriteValueListFile(path, Pointers(lists), m_site.site.get()));
    // Read back with LIST_USER: the origin comes from the caller, not from the file, so even the
    // list made as LIST_SITE returns as LIST_USER.
    const std::optional<ValueLists> read = ReadValueListFile(path, LIST_USER, DeviceTest::Catalogue(), m_site.site.get());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), lists.size());

    // Kind 3 is written like kind 0 and reads back as kind 0; the others keep their kind.
    const int expectedKinds[] = {KIND_SELECTED_DEVICE, KIND_ALL_DEVICES, KIND_SITE_SPECIFIC, KIND_SELECTED_DEVICE, KIND_VARIABLE_UNITS, KIND_SELECTED_DEVICE};
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i]->title.toStdString());
        const sValueList& back = *(*read)[i];
        EXPECT_EQ(back.origin, LIST_USER);
        EXPECT_EQ(back.kind, expectedKinds[i]);
        EXPECT_EQ(back.title, lists[i]->title);
        EXPECT_EQ(back.titleDe, lists[i]->titleDe);
        EXPECT_EQ(back.titleRu, lists[i]->titleRu);
        EXPECT_EQ(Rows(back), Rows(*lists[i]));
    }
    // The index written for d3 must resolve to the same device object, not just to a device with
    // the same name.
    EXPECT_EQ((*read)[2]->entries[0].device, d3);
}

// Checks the written text itself: devices are named by their zero-based index, so Device(2)
// becomes device="2".
TEST_F(ValueListFile, WriterNamesDevicesByTheirCurrentIndexAlwaysWritesTitlesAndMarksOnlyKindFour)
{
    ValueLists lists;
    lists.push_back(NewList("Site", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(m_site.Device(2), Value("Temp"))}));
    lists.push_back(NewList("Units", LIST_USER, KIND_VARIABLE_UNITS, {}));
    const QString path = m_site.folders.root + QStringLiteral("/written.xml");
    ASSERT_TRUE(WriteValueListFile(path, Pointers(lists), m_site.site.get()));
    const QString text = QString::fromUtf8(TestEnv::ReadFile(path));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))) << text.toStdString();
    // Empty translated titles are still written as empty attributes.
    EXPECT_TRUE(text.contains(QStringLiteral("<vlist title=\"Site\" title_de=\"\" title_ru=\"\">"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<entry macro=\"Temp\" device=\"2\"/>"))) << text.toStdString();
    // An empty list is written as a self-closing element, and only kind four carries the type
    // attribute.
    EXPECT_TRUE(text.contains(QStringLiteral("<vlist title=\"Units\" title_de=\"\" title_ru=\"\" type=\"varunits\"/>"))) << text.toStdString();
    // One occurrence of "type=" proves that the site-specific list has no type attribute.
    EXPECT_EQ(text.count(QStringLiteral("type=")), 1);
}

// Each case wraps its entries in one list titled L. Rows names devices D1 to D3, so index "1"
// shows as D2. The kind follows from the kept entries alone: only selected-device entries give
// KIND_SELECTED_DEVICE, adding an all-devices entry gives KIND_ALL_DEVICES, and any device index
// gives KIND_SITE_SPECIFIC.
TEST_F(ValueListFile, ReaderDropsBadEntriesAndDerivesTheKind)
{
    struct sCase
    {
        const char* name;
        const char* entries; // inside <vlist title="L">
        int kind;
        QStringList rows;
    };
    // Entries are dropped for an unknown macro or one in other letter case, for device text that
    // is not a plain number (including a leading space or no attribute), and for indices below 0
    // or at or above the site's three devices.
    const sCase cases[] = {
        {"selected only", R"(<entry macro="Qb" device="SELECTED_DEVICE"/>)", KIND_SELECTED_DEVICE, {"Qb@SEL"}},
        {"all devices", R"(<entry macro="Qb" device="SELECTED_DEVICE"/><entry macro="Vb" device="ALL_DEVICE"/>)", KIND_ALL_DEVICES, {"Qb@SEL", "Vb@ALL"}},
        {"index then all stays site-specific", R"(<entry macro="Qb" device="1"/><entry macro="Vb" device="ALL_DEVICE"/>)", KIND_SITE_SPECIFIC, {"Qb@D2", "Vb@ALL"}},
        {"all then index", R"(<entry macro="Vb" device="ALL_DEVICE"/><entry macro="Qb" device="0"/>)", KIND_SITE_SPECIFIC, {"Vb@ALL", "Qb@D1"}},
        {"unknown macro", R"(<entry macro="NoSuchValue" device="SELECTED_DEVICE"/><entry macro="Qb" device="SELECTED_DEVICE"/>)", KIND_SELECTED_DEVICE, {"Qb@SEL"}},
        {"macro compared exactly", R"(<entry macro="qb" device="SELECTED_DEVICE"/>)", KIND_SELECTED_DEVICE, {}},
        {"device text no number", R"(<entry macro="Qb" device="first"/><entry macro="Qb" device=" 1"/><entry macro="Qb"/>)", KIND_SELECTED_DEVICE, {}},
        {"negative index", R"(<entry macro="Qb" device="-1"/>)", KIND_SELECTED_DEVICE, {}},
        {"index beyond the site", R"(<entry macro="Qb" device="3"/><entry macro="Qb" device="4294967295"/>)", KIND_SELECTED_DEVICE, {}},
        {"a dropped entry does not change the kind", R"(<entry macro="NoSuchValue" device="ALL_DEVICE"/><entry macro="Qb" device="7"/>)", KIND_SELECTED_DEVICE, {}},
        {"other children ignored", R"(<comment macro="Qb" device="0"/><entry macro="Qb" device="2"/>)", KIND_SITE_SPECIFIC, {"Qb@D3"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray("<usrlist><vlist title=\"L\">") + c.entries + "</vlist></usrlist>";
        const ValueLists lists = Parse(text, m_site.site.get());
        // Even when every entry is dropped, the list itself stays, which keeps its title
        // available.
        ASSERT_EQ(lists.size(), 1u); // the list exists even when every entry was dropped
        EXPECT_EQ(lists[0]->kind, c.kind);
        EXPECT_EQ(Rows(*lists[0]), c.rows);
    }
}

// A type other than "varunits" falls back to kind 0, non-vlist children are skipped, a vlist
// without a title gets an empty one, and two lists with the same title are both kept in order.
TEST_F(ValueListFile, OnlyVarunitsMarksKindFourAndDuplicateTitlesAreKept)
{
    const ValueLists lists = Parse(R"(<usrlist>
        <vlist title="Same" type="varunits"><entry macro="QmMin" device="SELECTED_DEVICE"/></vlist>
        <vlist title="Same" type="other"/>
        <plot title="not a list"/>
        <vlist/>
      </usrlist>)",
                                   nullptr);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0]->kind, KIND_VARIABLE_UNITS);
    EXPECT_EQ(lists[1]->kind, KIND_SELECTED_DEVICE);
    EXPECT_EQ(lists[0]->title, QStringLiteral("Same"));
    EXPECT_EQ(lists[1]->title, QStringLiteral("Same"));
    EXPECT_TRUE(lists[2]->title.isEmpty());
}

// With no site every index is unresolvable, so the only entry is dropped and the list stays empty.
TEST_F(ValueListFile, WithoutASiteEveryDeviceIndexIsDropped)
{
    const ValueLists lists = Parse(R"(<usrlist><vlist title="L"><entry macro="Qb" device="0"/></vlist></usrlist>)", nullptr);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0]->entries.empty());
}

// A missing file, unparsable XML and a root other than usrlist all give no value, while an empty
// usrlist gives an empty but present vector; callers can tell "no file" from "no lists".
TEST_F(ValueListFile, MissingBrokenOrForeignFilesCountAsAbsent)
{
    const QString folder = m_site.folders.root;
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/broken.xml"), "<usrlist><vlist title=\"A\">"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/foreign.xml"), "<usrplot><vlist title=\"A\"/></usrplot>"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/empty.xml"), "<usrlist/>"));
    CMatrixCatalog& catalog = DeviceTest::Catalogue();
    EXPECT_FALSE(ReadValueListFile(folder + QStringLiteral("/missing.xml"), LIST_USER, catalog, nullptr));
    EXPECT_FALSE(ReadValueListFile(folder + QStringLiteral("/broken.xml"), LIST_USER, catalog, nullptr));
    EXPECT_FALSE(ReadValueListFile(folder + QStringLiteral("/foreign.xml"), LIST_USER, catalog, nullptr));
    const std::optional<ValueLists> empty = ReadValueListFile(folder + QStringLiteral("/empty.xml"), LIST_USER, catalog, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(ValueListFile, UnknownMacrosAreNotedWhileTheCatalogueCollects)
{
    CMatrixCatalog& catalog = DeviceTest::Catalogue();
    // With collecting on, the reader notes unknown macros; Qb resolves, so only GoneValue is
    // noted.
    catalog.SetCollectMissing(true);
    Parse(R"(<usrlist><vlist title="L"><entry macro="GoneValue" device="SELECTED_DEVICE"/><entry macro="Qb" device="SELECTED_DEVICE"/></vlist></usrlist>)", nullptr);
    const QStringList missing = catalog.MissingMacros();
    // Run before the check so that a failed expectation still leaves the shared catalogue with
    // collecting off for later tests.
    catalog.MissingMacroReport(); // empties the collection and turns it off again
    EXPECT_EQ(missing, QStringList{QStringLiteral("GoneValue")});
}

// The ini rules shown by the cases: a line without leading whitespace is a title, an indented line
// is a trimmed macro, and CRLF and LF both end lines. A leading code 1 is stripped from a title.
// Lists left without entries are omitted, a blank line starts a list with an empty title, titles
// found in taken and a repeated title are skipped together with their entries, and entries before
// the first title are dropped. Windows-1252 and UTF-8 text both decode.
TEST_F(ValueListFile, IniImportFollowsTheOldFileRules)
{
    struct sCase
    {
        const char* name;
        QByteArray text;
        QStringList taken;
        QStringList titles;
        std::vector<QStringList> rows;
    };
    const sCase cases[] = {
        {"titles and entries", "Flow\r\n Qb\r\n  Qm  \r\nCounters\n Vb\n", {}, {"Flow", "Counters"}, {{"Qb@SEL", "Qm@SEL"}, {"Vb@SEL"}}},
        {"code 1 before the title", "\x01Marked\n Qb\n", {}, {"Marked"}, {{"Qb@SEL"}}},
        {"unknown macros skipped, empty lists left out", "A\n NoSuchValue\nB\n NoSuchValue\n Vb\n", {}, {"B"}, {{"Vb@SEL"}}},
        {"a blank line starts a list without entries", "A\n Qb\n\n Vb\n", {}, {"A", ""}, {{"Qb@SEL"}, {"Vb@SEL"}}},
        {"titles taken before", "Flow\n Qb\nOther\n Vb\n", {"Flow"}, {"Other"}, {{"Vb@SEL"}}},
        {"the first of equal titles", "Twice\n Qb\nTwice\n Vb\n", {}, {"Twice"}, {{"Qb@SEL"}}},
        {"entries before the first title", " Qb\nA\n Vb\n", {}, {"A"}, {{"Vb@SEL"}}},
        {"Windows-1252", "Z\xe4hler\n Vb\n", {}, {QStringLiteral("Zähler")}, {{"Vb@SEL"}}},
        {"UTF-8", "Z\xc3\xa4hler\n Vb\n", {}, {QStringLiteral("Zähler")}, {{"Vb@SEL"}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same path, so each import sees only that case's text.
        const QString path = m_site.folders.root + QStringLiteral("/usrlist.ini");
        ASSERT_TRUE(TestEnv::WriteFile(path, c.text));
        const ValueLists lists = ImportValueListIni(path, DeviceTest::Catalogue(), c.taken);
        QStringList titles;
        std::vector<QStringList> rows;
        for (const auto& list : lists) {
            EXPECT_EQ(list->origin, LIST_USER);
            // Every imported list is a user list of the selected-device kind, whatever its
            // entries.
            EXPECT_EQ(list->kind, KIND_SELECTED_DEVICE);
            titles.append(list->title);
            rows.push_back(Rows(*list));
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(rows, c.rows);
    }
    // A missing ini file gives an empty result rather than an error.
    EXPECT_TRUE(ImportValueListIni(m_site.folders.root + QStringLiteral("/none.ini"), DeviceTest::Catalogue(), {}).empty());
}

TEST(ShippedBuiltInLists, EveryMacroResolvesAndEveryListHasThreeTitles)
{
    // Entries are counted in the source copy of deflist.xml, but the lists are read from the
    // installed copy, so the two copies must agree for the counts to match.
    const QString path = TestEnv::SourcePath(QStringLiteral("data/deflist.xml"));
    const XmlDoc doc = ReadXmlFile(path);
    ASSERT_TRUE(doc);
    int written = 0;
    // Counts entry elements in every child of the root, without checking that the child is a
    // vlist.
    for (xmlNodePtr list = xmlDocGetRootElement(doc.get())->children; list; list = list->next) {
        for (xmlNodePtr entry = list->children; entry; entry = entry->next)
            written += IsXmlElement(entry, "entry") ? 1 : 0;
    }

    CMatrixCatalog& catalog = DeviceTest::Catalogue();
    // Collecting is turned on around the read so that any unresolved macro in the shipped lists is
    // named in the failure text.
    catalog.SetCollectMissing(true);
    const std::optional<ValueLists> lists = ReadValueListFile(DeviceTest::InstalledMatrixFolder() + QStringLiteral("/deflist.xml"), LIST_BUILTIN, catalog, nullptr);
    const QStringList missing = catalog.MissingMacros();
    catalog.MissingMacroReport();
    ASSERT_TRUE(lists) << "deflist.xml is not installed with the matrix data";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    int read = 0;
    for (const auto& list : *lists) {
        read += int(list->entries.size());
        EXPECT_FALSE(list->title.isEmpty());
        EXPECT_FALSE(list->titleDe.isEmpty()) << list->title.toStdString();
        EXPECT_FALSE(list->titleRu.isEmpty()) << list->title.toStdString();
        EXPECT_TRUE(list->kind == KIND_VARIABLE_UNITS || !list->entries.empty()) << list->title.toStdString();
    }
    // Equal counts mean the reader dropped no shipped entry.
    EXPECT_EQ(read, written);
    EXPECT_GE(lists->size(), 8u);
}
