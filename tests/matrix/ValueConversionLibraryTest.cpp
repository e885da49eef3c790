#include "ValueConversionTestHelpers.h"

#include "base/Folders.h"
#include "base/Language.h"
#include "matrix/ConversionLibrary.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QLibrary>

#include <gtest/gtest.h>

#include <cstring>

using namespace ConversionTest;

namespace {
// The installed location of the library under the build's binary folder. Once the program folder
// is set, DefaultPath must equal this path.
QString LibraryPath()
{
    return TestEnv::BinaryPath(QStringLiteral("share/kalmeda/") + CConversionLibrary::FileName());
}

// The installed matrix (built from data/matrix into the build's program folder) and our
// conversion library, as a device of a given matrix version sees them.
class ConversionLibraryEndToEnd : public ::testing::Test
{
protected:
    // The catalogue is loaded once for the whole suite. Its success is stored in s_loaded and
    // checked in every SetUp, so a failed load is reported by each test together with the
    // catalogue's last error.
    static void SetUpTestSuite()
    {
        CScriptedPrompt prompt;
        s_catalog = new CMatrixCatalog;
        s_loaded = s_catalog->LoadAll(TestEnv::BinaryPath(QStringLiteral("share/kalmeda/dmx")), TestEnv::NewFolder(QStringLiteral("appdata")));
    }
    static void TearDownTestSuite()
    {
        delete s_catalog;
        s_catalog = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_loaded) << s_catalog->LastError().message.toStdString();
        // Each test gets its own freshly loaded library, so a test that points m_device.library
        // elsewhere does not affect the next test.
        ASSERT_TRUE(m_library.Load(LibraryPath()));
        // German is set, yet the texts produced by the library below use a point, while Qb shown
        // without the library uses the comma.
        CLanguage::Instance().Set(LANG_GERMAN);
        UseVersion(5);
    }

    // Looks up a matrix version and rebuilds m_device with its version bit, a counter factor of 1
    // and this fixture's library. An ASSERT failure here ends only this helper, not the calling
    // test.
    void UseVersion(int number)
    {
        const CDeviceWerte* version = s_catalog->FindVersion(number);
        ASSERT_NE(version, nullptr);
        m_device = {version->VersionBit(), 1.0f, &m_library};
    }

    // A macro names a head, and ForVersion is asked for the definition that matches the device's
    // bit. The result is null when the macro is unknown or ForVersion finds nothing.
    CDeviceValue* Definition(const char* macro)
    {
        CDeviceValue* head = s_catalog->FindHead(QString::fromLatin1(macro));
        return head ? head->ForVersion(m_device.versionBit) : nullptr;
    }

    // Stores a number as the registers of a value of the device's version.
    template <typename T>
    void Set(const char* macro, T number)
    {
        const CDeviceValue* value = Definition(macro);
        ASSERT_NE(value, nullptr) << macro;
        // Passes the number's host-order bytes, sizeof number long: 4 for a float and 2 for a
        // word.
        m_registers.SetValue(*value, QByteArray(reinterpret_cast<const char*>(&number), sizeof number));
    }
    void SetFloat(const char* macro, float number) { Set(macro, number); }
    void SetWord(const char* macro, quint16 word) { Set(macro, word); }

    // Uses the screen form. A macro that resolves to null reaches DisplayText as null, which shows
    // (macro).
    QString Show(const char* macro) { return DisplayText(m_device, Definition(macro), m_registers, sOutputForm::Screen()); }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite. The pointers returned by
    // Definition point into this catalogue, so they are valid only between those two calls.
    static CMatrixCatalog* s_catalog;
    static bool s_loaded;
    CConversionLibrary m_library;
    sConversionDevice m_device;
    CTestRegisters m_registers;
};

// Static members of the fixture need these out-of-class definitions.
CMatrixCatalog* ConversionLibraryEndToEnd::s_catalog = nullptr;
bool ConversionLibraryEndToEnd::s_loaded = false;

TEST_F(ConversionLibraryEndToEnd, ValuesWithReferencesShowTheLibrarysText)
{
    // The shown macros store 0 themselves, so any other result has to come from the library and
    // the reference values stored here.
    SetFloat("EnergyFlow", 0.0f);
    SetFloat("Qb", 100.5f);
    SetFloat("HsValue", 11.25f);
    SetFloat("PressureGauge", 0.0f);
    SetFloat("Pressure", 2.5f);
    SetFloat("AtmPressure", 1.0f);
    SetFloat("WobbeIndex", 0.0f);
    SetFloat("RelDensity", 0.5625f);
    SetFloat("SosDeviation_P1", 0.0f);
    SetFloat("SosDeviation_P2", 0.0f);
    SetFloat("SoundVelocity_P1", 404.0f);
    SetFloat("SoundVelocity_P2", 396.0f);
    SetFloat("SoundVelocityGas", 400.0f);
    SetWord("FirmwareVersion", 0x0205);
    SetWord("FirmwareBuild", 1234);
    struct sCase
    {
        const char* macro;
        const char* expected;
    };
    // The expected texts match arithmetic on the stored references: 100.5 × 11.25 = 1130.625 gives
    // 1130.6, 2.5 - 1.0 = 1.5, 11.25 / √0.5625 = 15, (404 - 400) / 400 = +1 % and (396 - 400) /
    // 400 = -1 %, and the words 0x0205 and 1234 give 2.05.1234.
    const sCase cases[] = {
        {"EnergyFlow", "1130.6"},      {"PressureGauge", "1.5000"},  {"WobbeIndex", "15.000"},
        {"SosDeviation_P1", "1.00"},   {"SosDeviation_P2", "-1.00"}, {"FirmwareVersion", "2.05.1234"},
    };
    // Both matrix versions must give the same texts, so the references have to resolve within each
    // version's own definitions.
    for (int version : {3, 5}) {
        UseVersion(version);
        for (const sCase& c : cases) {
            SCOPED_TRACE(std::string(c.macro) + " version " + std::to_string(version));
            EXPECT_EQ(Show(c.macro), QString::fromLatin1(c.expected));
        }
    }
}

TEST_F(ConversionLibraryEndToEnd, FailureOrMissingReferenceShowsUnavailable)
{
    SetFloat("WobbeIndex", 0.0f);
    SetFloat("HsValue", 11.25f);
    SetFloat("RelDensity", 0.0f);
    EXPECT_EQ(Show("WobbeIndex"), QStringLiteral("???"));

    SetFloat("SosDeviation_P1", 0.0f);
    SetFloat("SoundVelocity_P1", 404.0f);
    EXPECT_EQ(Show("SosDeviation_P1"), QStringLiteral("???"));
    SetFloat("SoundVelocityGas", 400.0f);
    EXPECT_EQ(Show("SosDeviation_P1"), QStringLiteral("1.00"));
}

TEST_F(ConversionLibraryEndToEnd, WithoutLibraryValuesWithReferencesShowUnavailable)
{
    SetFloat("EnergyFlow", 1130.6f);
    SetFloat("Qb", 100.5f);
    SetFloat("HsValue", 11.25f);
    SetWord("FirmwareVersion", 0x0205);
    SetWord("FirmwareBuild", 1234);
    m_device.library = nullptr;
    EXPECT_EQ(Show("EnergyFlow"), QStringLiteral("???"));
    EXPECT_EQ(Show("FirmwareVersion"), QStringLiteral("???"));
    EXPECT_EQ(Show("Qb"), QStringLiteral("100,50"));

    // The path points into an empty new folder, so Load fails and the object stays unloaded;
    // DisplayText then treats it like no library at all.
    CConversionLibrary missing;
    EXPECT_FALSE(missing.Load(TestEnv::NewFolder(QStringLiteral("nolib")) + u'/' + CConversionLibrary::FileName()));
    EXPECT_FALSE(missing.IsLoaded());
    m_device.library = &missing;
    EXPECT_EQ(Show("EnergyFlow"), QStringLiteral("???"));

    // A shared library without the entry point counts as missing.
    CConversionLibrary foreign;
    // The path comes from a build-time macro. A library that loads but lacks the entry point is
    // refused and left unloaded.
    EXPECT_FALSE(foreign.Load(QStringLiteral(KALMEDA_TEST_FOREIGN_LIBRARY)));
    EXPECT_FALSE(foreign.IsLoaded());
}

TEST(ConversionLibrary, LoadsFromTheProgramFolder)
{
    // With the program folder set to bin, DefaultPath must land on the same share path that
    // LibraryPath builds.
    ASSERT_TRUE(CFolders::Instance().Init(TestEnv::BinaryPath(QStringLiteral("bin"))));
    EXPECT_EQ(CConversionLibrary::DefaultPath(), LibraryPath());
    CConversionLibrary library;
    // Load with no argument uses DefaultPath, and Unload returns the object to the unloaded state.
    EXPECT_TRUE(library.Load());
    EXPECT_TRUE(library.IsLoaded());
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
}

// The entry point itself, called as the program calls it.
class ConversionLibraryEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loads the file with QLibrary directly, outside CConversionLibrary, and resolves the same
        // exported name that kConvertValueEntryName gives the class.
        m_library.setFileName(LibraryPath());
        ASSERT_TRUE(m_library.load()) << m_library.errorString().toStdString();
        m_entry = reinterpret_cast<ConvertValueBinaryToTextFn>(m_library.resolve(kConvertValueEntryName));
        ASSERT_NE(m_entry, nullptr);
    }
    // Unloads after every test, so each SetUp starts from a fresh load.
    void TearDown() override { m_library.unload(); }

    QLibrary m_library;
    ConvertValueBinaryToTextFn m_entry = nullptr;
};

TEST_F(ConversionLibraryEntry, RejectsABufferTooSmallWithoutWritingIntoIt)
{
    const quint16 version = 0x0205;
    // One 16-byte reference slot. Only its first two bytes carry the build number, and the rest
    // stay zero.
    unsigned char references[1][16] = {};
    const quint16 build = 1234;
    std::memcpy(references[0], &build, sizeof build);
    char16_t text[16];
    // "2.05.1234" needs 10 code units with its terminator.
    std::fill(std::begin(text), std::end(text), u'#');
    // A size of 9 is one unit short and a size of 0 is refused too. Both calls return 0 and leave
    // the # fill intact, so nothing is written before the size check.
    EXPECT_EQ(m_entry(u"FirmwareVersion", text, 9, &version, u"%u", references, 1), 0);
    EXPECT_TRUE(std::all_of(std::begin(text), std::end(text), [](char16_t c) { return c == u'#'; }));
    EXPECT_EQ(m_entry(u"FirmwareVersion", text, 0, &version, u"%u", references, 1), 0);
    // With exactly 10 units, the text and its terminator fill text[0] to text[9], and text[10]
    // keeps the fill.
    EXPECT_NE(m_entry(u"FirmwareVersion", text, 10, &version, u"%u", references, 1), 0);
    EXPECT_EQ(std::u16string(text), u"2.05.1234");
    EXPECT_EQ(text[10], u'#');
}

TEST_F(ConversionLibraryEntry, FailsForUnknownMacrosAndBadArguments)
{
    // The value itself is 1.0 and the reference slots hold 2.0 and 3.0; the result 6.0 matches
    // their product.
    const float value = 1.0f;
    unsigned char references[2][16] = {};
    const float qb = 2.0f;
    const float hs = 3.0f;
    std::memcpy(references[0], &qb, sizeof qb);
    std::memcpy(references[1], &hs, sizeof hs);
    char16_t text[200] = {};
    EXPECT_NE(m_entry(u"EnergyFlow", text, 200, &value, u"%.1f", references, 2), 0);
    EXPECT_EQ(std::u16string(text), u"6.0");
    // Macro names are matched case-sensitively, so energyflow fails.
    EXPECT_EQ(m_entry(u"NoSuchMacro", text, 200, &value, u"%.1f", references, 2), 0);
    EXPECT_EQ(m_entry(u"energyflow", text, 200, &value, u"%.1f", references, 2), 0);
    // Each of these returns 0: fewer reference slots than the macro uses, a null reference array,
    // a null macro, or a null output buffer.
    EXPECT_EQ(m_entry(u"EnergyFlow", text, 200, &value, u"%.1f", references, 1), 0);
    EXPECT_EQ(m_entry(u"EnergyFlow", text, 200, &value, u"%.1f", nullptr, 2), 0);
    EXPECT_EQ(m_entry(nullptr, text, 200, &value, u"%.1f", references, 2), 0);
    EXPECT_EQ(m_entry(u"EnergyFlow", nullptr, 200, &value, u"%.1f", references, 2), 0);
    // A format the library cannot read gives its default of two decimals.
    EXPECT_NE(m_entry(u"EnergyFlow", text, 200, &value, u"%s%n", references, 2), 0);
    EXPECT_EQ(std::u16string(text), u"6.00");
}
} // namespace
