/*
 * Drives CWorkflowBinding against a device whose registers a Modbus peer serves. The tests check
 * three things: what a bound page is told at bind time, how later Update calls follow the device,
 * and which posted form fields become writes. Each test builds a page from ReadElement and
 * FormElement descriptions and binds it at a login level. It then ticks the site until the
 * expected page changes appear or five seconds pass. The site reads the login level through a
 * callback, so it sees m_level as it is at the moment of each call.
 */
#include "DeviceTestSupport.h"
#include "ModbusPeer.h"

#include "base/LoginLevel.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusLog.h"
#include "workflow/WorkflowBinding.h"

#include "support/ScriptedPrompt.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// A display element: a span whose read attribute holds the text given, such as "Qm:W", a macro
// name followed by a letter after the colon that the tests vary.
sPageElement ReadElement(int id, const char* attribute)
{
    sPageElement element;
    element.id = id;
    element.tag = QStringLiteral("span");
    element.hasReadAttribute = true;
    element.readAttribute = QString::fromLatin1(attribute);
    return element;
}

// A form field; only forms whose action is "WriteToDevice" get bound, as element 7 with "send.php"
// shows in the first test.
sPageElement FormElement(int id, const char* tag, const char* name, const char* action = "WriteToDevice")
{
    sPageElement element;
    element.id = id;
    element.tag = QString::fromLatin1(tag);
    element.name = QString::fromLatin1(name);
    element.formAction = QString::fromLatin1(action);
    element.inForm = true;
    return element;
}

// The change of one kind for an element, if the list has one.
const sPageChange* Find(const std::vector<sPageChange>& changes, int id, sPageChange::eKind kind)
{
    // Returns the first match; the pointer refers into changes and is valid only while that vector
    // lives.
    for (const sPageChange& change : changes) {
        if (change.id == id && change.kind == kind)
            return &change;
    }
    return nullptr;
}

// A page bound to a device played by a Modbus peer (matrix version 5).
class WorkflowBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the shared Modbus log so entries from an earlier test do not carry over.
        CModbusLog::Instance().Clear();
        // ServeVersion5Peer sets m_port and returns the version description; the asserts stop
        // SetUp when either is missing.
        m_version = ServeVersion5Peer(m_peer, m_port);
        ASSERT_GT(m_port, 0);
        ASSERT_NE(m_version, nullptr);
        sSiteEnvironment environment = Environment(m_folders);
        // Captures this, so the site reads m_level on each call rather than a copy taken now.
        environment.loginLevel = [this] { return m_level; };
        m_site = std::make_unique<CSite>(environment);
        m_device = m_site->AddDevice(TcpSettings(m_port), QStringLiteral("EVC 1"), 0x1E, 0, 0, false);
        // The monitor's clock counts tenths of a second: milliseconds since the epoch divided by
        // 100.
        m_device->Monitor()->SetClock([] { return QDateTime::currentMSecsSinceEpoch() / 100; });
        // Every test needs the device identified first; SetUp fails if that takes longer than five
        // seconds.
        ASSERT_TRUE(TickUntil(*m_site, [this] { return m_device->Monitor()->FirstIdentificationDone(); }, 5s));
    }

    // Ticks until an update (or the changes already given) gives the element a text, and
    // returns it.
    QString UpdateUntilText(CWorkflowBinding& binding, int id, sPageChange::eKind kind, std::vector<sPageChange> given = {})
    {
        QString text;
        TickUntil(*m_site, [&] {
            // On the first tick the caller's changes are used instead of a new Update, so a result
            // already taken from the binding is not lost; moving and clearing given makes every
            // later tick call Update.
            const std::vector<sPageChange> changes = given.empty() ? binding.Update() : std::move(given);
            given.clear();
            const sPageChange* change = Find(changes, id, kind);
            if (change && change->text != QStringLiteral("???"))
                text = change->text;
            return !text.isEmpty();
        }, 5s);
        // Empty when the five seconds pass without a text.
        return text;
    }

    sSiteFolders m_folders = NewSiteFolders(QStringLiteral("workflow"));
    ModbusTest::CModbusPeer m_peer;
    int m_port = 0;
    int m_level = LEVEL_MONITOR;
    const CDeviceWerte* m_version = nullptr;
    CScriptedPrompt m_prompt;
    CScriptedMesswerkNrPrompt m_messwerkPrompt;
    // Declared after the peer and the prompts, so the site is destroyed before them.
    std::unique_ptr<CSite> m_site;
    CDevice* m_device = nullptr;
};
} // namespace

TEST_F(WorkflowBindingTest, BindsElementsAndGivesTheirFirstState)
{
    CWorkflowBinding binding(*m_device);
    const std::vector<sPageChange> changes = binding.Bind(
        {ReadElement(0, "Qm:W"), ReadElement(1, "Qm:K"), ReadElement(2, "Nothing:W"), ReadElement(3, "Qm"), ReadElement(4, "Qm:Z"),
         FormElement(5, "input", "ModbusTimeout"), FormElement(6, "select", "DeviceLanguage"),
         FormElement(7, "input", "ModbusTimeout", "send.php"), FormElement(8, "input", "Qm"), FormElement(9, "input", "Unknown")},
        LEVEL_MONITOR);
    const std::pair<int, const char*> pending[] = {{0, "???"}, {1, "???"}, {2, "Nothing???"}, {3, "Qm???"}, {4, "???"}};
    for (const auto& [id, text] : pending) {
        const sPageChange* change = Find(changes, id, sPageChange::TEXT);
        ASSERT_TRUE(change) << id;
        EXPECT_EQ(change->text, QString::fromLatin1(text)) << id;
    }
    // Bound: the two valid read elements and the three fields of the write form with a macro.
    std::vector<int> bound;
    for (const CWorkflowBinding::sWert& wert : binding.Bound())
        bound.push_back(wert.elementId);
    // Elements 2, 3 and 4 get a first text yet stay unbound; 7 and 9 are not bound either.
    EXPECT_EQ(bound, (std::vector<int>{0, 1, 5, 6, 8}));
    // A select field receives the menu texts of its value as its options.
    const sPageChange* options = Find(changes, 6, sPageChange::OPTIONS);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->options, m_version->Find(QStringLiteral("DeviceLanguage"))->MenuTexts());
    // At Monitor every bound field starts disabled.
    for (int id : {5, 6, 8})
        EXPECT_TRUE(Find(changes, id, sPageChange::DISABLED) && Find(changes, id, sPageChange::DISABLED)->flag) << id;

    // At Configurator the parameters become writable; the display value Qm stays disabled.
    for (const sPageChange& change : binding.AccessChanges(LEVEL_CONFIGURATOR))
        EXPECT_EQ(change.flag, change.id == 8) << change.id;
}

TEST_F(WorkflowBindingTest, ContinuousElementsFollowTheDeviceAndLowerCaseOnesShowOnce)
{
    CWorkflowBinding binding(*m_device);
    binding.Bind({ReadElement(0, "Qm:W"), ReadElement(1, "Qm:w"), ReadElement(2, "Qm:N"), ReadElement(3, "ModbusTimeout:E"),
                  FormElement(4, "input", "DeviceNumber"), FormElement(5, "select", "DeviceLanguage")},
                 LEVEL_MONITOR);
    // The first update gives element 2 (":N") the value's Text() instead of a reading.
    const std::vector<sPageChange> first = binding.Update();
    ASSERT_TRUE(Find(first, 2, sPageChange::TEXT));
    EXPECT_EQ(Find(first, 2, sPageChange::TEXT)->text, m_version->Find(QStringLiteral("Qm"))->Text());
    // The first changes are handed on so element 0 is not missed if its value already came with
    // them; the peer's starting Qm shows with a decimal comma and two places.
    EXPECT_EQ(UpdateUntilText(binding, 0, sPageChange::TEXT, first), QStringLiteral("12,50"));

    // Three peer values change: the continuous element must follow, while the once-shown, input
    // and fixed-unit elements must stay silent.
    SetPeerValue(m_peer, *m_version, QStringLiteral("Qm"), QStringLiteral("20"));
    SetPeerValue(m_peer, *m_version, QStringLiteral("DeviceNumber"), QStringLiteral("815"));
    SetPeerValue(m_peer, *m_version, QStringLiteral("DeviceLanguage"), m_version->Find(QStringLiteral("DeviceLanguage"))->MenuTexts().at(2));
    bool sawTwenty = false;
    bool sawChoice = false;
    TickUntil(*m_site, [&] {
        for (const sPageChange& change : binding.Update()) {
            EXPECT_NE(change.id, 1) << "a lower-case element is shown once";
            EXPECT_NE(change.id, 4) << "an input field receives the value once";
            EXPECT_NE(change.id, 3) << "a fixed unit does not change";
            sawTwenty = sawTwenty || (change.id == 0 && change.text == QStringLiteral("20,00"));
            // The select follows by index into the menu texts: setting MenuTexts().at(2) on the
            // peer must give index 2.
            sawChoice = sawChoice || (change.id == 5 && change.kind == sPageChange::SELECT && change.index == 2);
        }
        return sawTwenty && sawChoice;
    }, 5s);
    EXPECT_TRUE(sawTwenty);
    EXPECT_TRUE(sawChoice) << "the choice list follows the device value";
}

TEST_F(WorkflowBindingTest, PostedFieldsAreWrittenByRightAndChange)
{
    CWorkflowBinding binding(*m_device);
    // Bound at Configurator so the fields are writable from the start.
    binding.Bind({FormElement(0, "input", "ModbusTimeout"), FormElement(1, "input", "QmMax")}, LEVEL_CONFIGURATOR);
    // Waits for field 0's VALUE so that its lastText holds the timeout the device reported.
    ASSERT_FALSE(UpdateUntilText(binding, 0, sPageChange::VALUE).isEmpty());
    const QString timeout = binding.Bound()[0].lastText;

    // Form-encoded body: "%2C" decodes to a comma and "+" to a space, as the expected write texts
    // below show.
    const QByteArray posted = "ModbusTimeout=" + timeout.toUtf8() + "&QmMax=700%2C5&Qm=3&Nothing=1&DeviceTag=Nord+1";
    EXPECT_TRUE(binding.Writes(posted, LEVEL_MONITOR).empty()) << "Monitor writes nothing, whatever the page posts";

    const std::vector<CWorkflowBinding::sWrite> writes = binding.Writes(posted, LEVEL_CONFIGURATOR);
    // The unchanged timeout is not written again, Qm is a display value, Nothing no macro; a
    // macro without a field of the page is written as posted.
    ASSERT_EQ(writes.size(), 2u);
    // Writes come in the order of the posted body.
    EXPECT_EQ(writes[0].value->macro, QStringLiteral("QmMax"));
    EXPECT_EQ(writes[0].text, QStringLiteral("700,5"));
    EXPECT_EQ(writes[1].value->macro, QStringLiteral("DeviceTag"));
    EXPECT_EQ(writes[1].text, QStringLiteral("Nord 1"));

    // The written field takes the device value again.
    const std::vector<sPageChange> reloaded = binding.Reload(writes);
    // Only field 1 is reloaded, as the bound field among the writes; DeviceTag has no element on
    // the page.
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded[0].id, 1);
    EXPECT_EQ(reloaded[0].kind, sPageChange::RELOADED);
    EXPECT_FALSE(binding.Bound()[1].shown);
}
