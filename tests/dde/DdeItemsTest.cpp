/*
 * Checks how CDdeItems formats the values of a device served by a Modbus test peer, for two
 * languages and two decimal separators. For each case it advises a float item and a counter item,
 * ticks the site until every item is valid and the counter factor has been read, then compares the
 * texts.
 */
#include "DeviceTestSupport.h"
#include "ModbusPeer.h"

#include "base/Language.h"
#include "dde/DdeItems.h"
#include "devices/Device.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Value texts of a device played by a Modbus peer: Qm (a float) 12.5 m3/h, VbPreset (a counter)
// 1300.00 m3 at counter factor 0.01.
class DdeItemTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const int port = m_peer.ServeTcp();
        ASSERT_GT(port, 0);
        FillPeerWithKnownValues(m_peer);
        // The device is reached over TCP at the port the peer serves.
        m_device = m_site.AddDevice(TcpSettings(port), QStringLiteral("EVC 1"), 0x1E, 0, 0, false);
    }

    // German is set back after each test, whatever language the last case left behind.
    void TearDown() override { CLanguage::Instance().Set(LANG_GERMAN); }

    ModbusTest::CModbusPeer m_peer;
    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("dde-texts"));
    CSite m_site{Environment(m_folders)};
    CDevice* m_device = nullptr;
};

TEST_F(DdeItemTexts, FloatsCarryTheSystemsDecimalSeparatorAndOtherNumbersTheLanguagesMark)
{
    struct sCase
    {
        int language;
        const char* separator;
        const char* qm;
        const char* counter;
    };
    // The float takes the separator handed to CDdeItems, and the counter takes the decimal mark of
    // the language, so each case pairs the opposite separator with its language.
    const sCase cases[] = {
        {LANG_ENGLISH, ",", "12,50", "1300.00"},
        {LANG_GERMAN, ".", "12.50", "1300,00"},
    };
    for (const sCase& test : cases) {
        CLanguage::Instance().Set(test.language);
        CDdeItems items(m_site, QString::fromLatin1(test.separator));
        ASSERT_TRUE(items.Advise(QStringLiteral(":1.1"), QStringLiteral("Qm:W")));
        ASSERT_TRUE(items.Advise(QStringLiteral(":1.1"), QStringLiteral("VbPreset:w:#0")));
        // The counter's text depends on the counter factor, so the wait covers that factor as well
        // as the validity of the items.
        ASSERT_TRUE(TickUntil(m_site, [&] { return items.AllValid() && m_device->CounterFactor() == 0.01f; }, 5s));
        EXPECT_EQ(items.Text(QStringLiteral("Qm:W")), QString::fromLatin1(test.qm)) << test.separator;
        EXPECT_EQ(items.Text(QStringLiteral("VbPreset:w:#0")), QString::fromLatin1(test.counter)) << test.separator;
    }
}
} // namespace
