/*
 * Exercises sValueFilter, which decides whether a catalogue value is shown for a device. It weighs
 * the device's version and visibility word, the expert flag, a search text, whether the macro or
 * the display text is searched, and a language. The fixture takes devices from a two-device
 * CListSite and gives each a version from the shared test catalogue and a visibility word. The
 * cases compare the static Visible lookup with Passes on a filter built from the same inputs.
 * ListPasses is checked to judge entries against the window's device. Tests for BuildValueGroups
 * and for the sValueList title and device-count helpers close the file.
 */
#include "ValueListTestSupport.h"

#include "base/LoginLevel.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "views/ValueFilter.h"

#include <gtest/gtest.h>

using namespace ListTest;

namespace {
class ValueFilter : public ::testing::Test
{
protected:
    // Sets the version before the stored values and returns a reference into m_lists, so later
    // calls for the same index overwrite what earlier cases set.
    CDevice& Device(int index, int version, quint32 visibility)
    {
        CDevice& device = *m_lists.Device(index);
        device.SetWerte(DeviceTest::Catalogue().FindVersion(version));
        device.AssignStoredValues(visibility, 0, 0);
        return device;
    }

    CListSite m_lists{QStringLiteral("filter"), 2};
};

constexpr quint32 kStandard = 0x2;  // class STANDARD, bit 1
constexpr quint32 kService = 0x4;   // class SERVICE, bit 2
constexpr quint32 kPath2 = 0x10000; // device option OPT_PATH2, bit 16
} // namespace

TEST_F(ValueFilter, VisibilityFollowsTheDevicesVersionAndVisibilityWordAndExpert)
{
    struct sCase
    {
        const char* macro;
        int version;
        quint32 visibility;
        bool expert;
        bool visible;
    };
    // VbExact needs SERVICE unless the viewer is an expert. SignalQuality_P2 needs SERVICE plus
    // the OPT_PATH2 bit unless the viewer is an expert. FpvNX19 is found only for versions 3 and
    // 4, so even an expert on version 5 cannot see it.
    const sCase cases[] = {
        {"Qb", 5, kStandard, false, true},
        {"Qb", 5, 0, false, true}, // no class in the low half counts as STANDARD
        {"VbExact", 5, kStandard, false, false},
        {"VbExact", 5, kService, false, true},
        {"VbExact", 5, kStandard, true, true},
        {"SignalQuality_P2", 5, kService, false, false},
        {"SignalQuality_P2", 5, kService | kPath2, false, true},
        {"SignalQuality_P2", 5, kStandard, true, true},
        {"FpvNX19", 5, kService, true, false}, // versions 3 and 4 only
        {"FpvNX19", 3, kService, false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.macro) + " v" + std::to_string(c.version) + " word " + std::to_string(c.visibility));
        const CDevice& device = Device(0, c.version, c.visibility);
        // Visible returns the catalogue entry for the device's version, or nullptr when the value
        // is hidden; a returned entry must carry the version's bit in its versionMask.
        CDeviceValue* resolved = sValueFilter::Visible(Value(c.macro), device, c.expert);
        EXPECT_EQ(resolved != nullptr, c.visible);
        if (resolved) {
            EXPECT_TRUE(resolved->versionMask & device.Werte()->VersionBit());
        }
        // The filter fields are search text, macro search, expert and language. With no search
        // text, Passes must give the same verdict as Visible.
        EXPECT_EQ((sValueFilter{{}, false, c.expert, 1}.Passes(Value(c.macro), device)), c.visible);
    }
}

TEST_F(ValueFilter, OnlyTheExpertLevelSeesEveryVisibilityClass)
{
    const CDevice& device = Device(0, 5, kStandard);
    // Current builds a filter from a login level; of the three levels tried, only LEVEL_EXPERT
    // lets a STANDARD device see the SERVICE-only VbExact.
    const std::pair<int, bool> levels[] = {{LEVEL_MONITOR, false}, {LEVEL_CONFIGURATOR, false}, {LEVEL_EXPERT, true}};
    for (const auto& [level, sees] : levels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(sValueFilter::Current({}, false, level).Passes(Value("VbExact"), device), sees);
    }
}

TEST_F(ValueFilter, SearchIgnoresTheCaseOfAsciiLettersInTheMacroOrTheDisplayText)
{
    struct sCase
    {
        const char* macro;
        QString search;
        bool useMacro;
        int language;
        bool passes;
    };
    // useMacro chooses between searching the macro name and the display text in the given
    // language. "alarmlow" matches the macro PressureAlarmLow but not its text, while "ALARM LOW"
    // matches only the text. With language 0, "DRUCK ALARM" matches, and an empty search passes.
    const sCase cases[] = {
        {"PressureAlarmLow", "alarmlow", true, 1, true},
        {"PressureAlarmLow", "alarmlow", false, 1, false}, // the text is "Pressure alarm low"
        {"PressureAlarmLow", "ALARM LOW", false, 1, true},
        {"PressureAlarmLow", "ALARM LOW", true, 1, false},
        {"PressureAlarmLow", "DRUCK ALARM", false, 0, true},
        {"CounterFactorModbus", QStringLiteral("zählerfaktor"), false, 0, true},
        {"CounterFactorModbus", QStringLiteral("ZÄHLERFAKTOR"), false, 0, false}, // beyond ASCII: exact
        {"CounterFactorModbus", "", true, 0, true},
    };
    // The device carries both classes, so visibility hides no case and only the search decides.
    const CDevice& device = Device(0, 5, kStandard | kService);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        const sValueFilter filter{c.search, c.useMacro, false, c.language};
        EXPECT_EQ(filter.Passes(Value(c.macro), device), c.passes);
    }
}

TEST_F(ValueFilter, AListPassesForTheWindowsDeviceNotForTheEntrysOwn)
{
    const CDevice& standard = Device(0, 5, kStandard);
    CDevice& service = Device(1, 5, kService);
    // The single entry is bound to the SERVICE device and names VbExact, which that device may
    // see.
    auto list = NewList("L", LIST_SITE, KIND_SITE_SPECIFIC, {sValueListEntry::For(&service, Value("VbExact"))});
    const sValueFilter all{{}, false, false, 1};
    EXPECT_TRUE(all.ListPasses(*list, service));
    // ListPasses judges the entry against the device passed in, so the same list fails for the
    // STANDARD device.
    EXPECT_FALSE(all.ListPasses(*list, standard));

    // After a selected-device entry for Temp is added, the list passes for the STANDARD device.
    // The search "exact" still fails, because it matches only VbExact, which is hidden there.
    // "TEMP" matches Temp without regard to case.
    list->entries.push_back(sValueListEntry::Selected(Value("Temp")));
    EXPECT_TRUE(all.ListPasses(*list, standard));
    EXPECT_FALSE((sValueFilter{QStringLiteral("exact"), true, false, 1}.ListPasses(*list, standard)));
    EXPECT_TRUE((sValueFilter{QStringLiteral("TEMP"), true, false, 1}.ListPasses(*list, standard)));
}

TEST(ValueGroups, OneGroupPerMenuColumnTitledWithItsHeading)
{
    const CDeviceWerte& version = *DeviceTest::Catalogue().FindVersion(5);
    // One read-only group list is built per menu column letter, with every entry on the selected
    // device. For version 5 the keys run from A to M and then AA, and their entries add up to all
    // values of the version.
    const std::vector<sValueGroup> groups = BuildValueGroups(version);

    QStringList keys;
    size_t values = 0;
    for (const sValueGroup& group : groups) {
        keys.append(group.key);
        values += group.list.entries.size();
        EXPECT_EQ(group.list.origin, LIST_GROUP);
        EXPECT_FALSE(group.list.IsEditable());
        EXPECT_FALSE(group.list.titleRu.isEmpty()) << group.key.toStdString();
        for (const sValueListEntry& entry : group.list.entries) {
            EXPECT_EQ(entry.key, sValueListEntry::SELECTED_DEVICE);
            EXPECT_EQ(entry.value->coordLetters, group.key);
        }
    }
    EXPECT_EQ(keys, (QStringList{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "AA"}));
    EXPECT_EQ(values, size_t(version.Count()));
    // Group index 2 is column C, whose German title Druck is what DisplayTitle returns for
    // language 0.
    EXPECT_EQ(groups[2].list.titleDe, QStringLiteral("Druck"));
    EXPECT_EQ(groups[2].list.title, QStringLiteral("Pressure"));
    EXPECT_EQ(groups[2].list.DisplayTitle(0), QStringLiteral("Druck"));
}

TEST(ValueListTitles, DisplayTitleFallsBackToTheTitle)
{
    sValueList list;
    list.title = QStringLiteral("Counters");
    list.titleRu = QStringLiteral("Счётчики");
    // Language 0 picks titleDe and language 2 picks titleRu, each falling back to title while
    // empty; language 1 gives title in these checks.
    EXPECT_EQ(list.DisplayTitle(0), QStringLiteral("Counters"));
    EXPECT_EQ(list.DisplayTitle(1), QStringLiteral("Counters"));
    EXPECT_EQ(list.DisplayTitle(2), QStringLiteral("Счётчики"));
    list.titleDe = QStringLiteral("Zählwerke");
    EXPECT_EQ(list.DisplayTitle(0), QStringLiteral("Zählwerke"));
}

TEST(ValueListTitles, SeveralDevicesWhenAllDevicesOrTwoDifferentDevicesAreNamed)
{
    CListSite site(QStringLiteral("several"), 2);
    CDevice* d1 = site.Device(0);
    CDevice* d2 = site.Device(1);
    // Builds a throwaway site list from the entries and asks whether it spans several devices.
    const auto shows = [](std::vector<sValueListEntry> entries) {
        return NewList("L", LIST_SITE, KIND_SITE_SPECIFIC, std::move(entries))->ShowsSeveralDevices();
    };
    // A lone selected-device entry shows one device, and adding an all-devices entry makes
    // several. Two entries on d1 stay single. Entries naming d1 and d2 count as several even with
    // a selected entry between them.
    EXPECT_FALSE(shows({sValueListEntry::Selected(Value("Qb"))}));
    EXPECT_TRUE(shows({sValueListEntry::Selected(Value("Qb")), sValueListEntry::All(Value("Qb"))}));
    EXPECT_FALSE(shows({sValueListEntry::For(d1, Value("Qb")), sValueListEntry::For(d1, Value("Vb"))}));
    EXPECT_TRUE(shows({sValueListEntry::For(d1, Value("Qb")), sValueListEntry::Selected(Value("Vb")), sValueListEntry::For(d2, Value("Vb"))}));
}
