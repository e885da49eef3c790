/*
 * Checks BuildTransferSet offline against catalogue versions. It tests which macros and value
 * texts a set holds for interpolation tables and polynomial coefficients, how older versions
 * rename or lack entries, and which inputs are refused with which message. It also tests how menu
 * entries are matched in a hand-built catalogue. Lines renders each set entry twice: as the value
 * text that is sent, and as the text the device would show from the raw bytes, so encoding and
 * screen format are checked together. The fixture switches to German for the messages and decimal
 * commas, and restores the previous language after each test.
 */
#include "curvecorr/CurveCorrTransfer.h"

#include "DeviceTestSupport.h"
#include "MatrixFixture.h"
#include "SimulatorRun.h"

#include "base/Language.h"
#include "devices/Device.h"
#include "devices/DeviceHistory.h"
#include "devices/DeviceMonitor.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueConversion.h"
#include "protocols/ParameterReader.h"
#include "protocols/ParameterWriteSequence.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {
// Looks up a matrix version in the global catalogue. A missing version records a failure but still
// returns a device with a null version and bit 0, so the later checks show what went wrong.
sParameterFileDevice InstalledVersion(int number)
{
    const CDeviceWerte* version = Catalogue().FindVersion(number);
    EXPECT_NE(version, nullptr) << "matrix version " << number;
    return {&Catalogue(), version, {version ? version->VersionBit() : 0u}};
}

CMpArr Points(std::initializer_list<std::pair<double, double>> flowsAndErrors, eFlowUnit unit = eFlowUnit::M3h)
{
    CMpArr points;
    for (const auto& [flow, error] : flowsAndErrors)
        points.Add(sMp::FromFlow(unit, flow, error));
    return points;
}

// The set as "macro=value text [unit]" lines, and each value's raw bytes shown again by its
// definition: what the device will display after the write.
QStringList Lines(const sParameterFileDevice& device, const ParameterSet& set)
{
    QStringList lines;
    for (const sParWert& parameter : set) {
        // Decodes the raw bytes again with the screen form, so a lost digit or a wrong encoding
        // shows up as a mismatch with the value text.
        const QString shown = DisplayTextFromRaw(device.conversion, parameter.value, parameter.raw, sOutputForm::Screen());
        lines.append(QStringLiteral("%1=%2 [%3] -> %4").arg(parameter.value->macro, parameter.valueText, parameter.unitText, shown));
    }
    return lines;
}

class KkTransfer : public ::testing::Test
{
protected:
    void SetUp() override { CLanguage::Instance().Set(LANG_GERMAN); }
    // m_language is read when the fixture is built, before SetUp runs, so this restores the
    // language that was active before the test.
    void TearDown() override { CLanguage::Instance().Set(m_language); }

private:
    int m_language = CLanguage::Instance().Current();
};

TEST_F(KkTransfer, FivePointsAreSentSortedAndFollowedBySevenEmptyPairs)
{
    const sParameterFileDevice device = InstalledVersion(5);
    sKkTransferInput input;
    input.interpolation = true;
    // Six points are given out of order; the point at flow 0 is dropped, and the other five are
    // sent sorted by flow into slots R10 to R14. Error 0.826 is sent as written but shows as 0,83
    // with two decimals on screen.
    input.points = Points({{100, 0.18}, {20, 1.35}, {0, 9}, {400, -0.21}, {40, 0.826}, {250, -0.08}});
    const sKkTransferSet transfer = BuildTransferSet(device, input);
    ASSERT_TRUE(transfer.Ok()) << transfer.message.toStdString();
    QStringList expected = {
        QStringLiteral("CalibUnitFlow=m3/h [] -> m3/h"),
        QStringLiteral("QKLKorr=Lin. Interpolation [] -> Lin. Interpolation"),
        QStringLiteral("LI_Flow_R10=20 [m3/h] -> 20,00"),    QStringLiteral("LI_Error_R10=1,35 [%] -> 1,35"),
        QStringLiteral("LI_Flow_R11=40 [m3/h] -> 40,00"),    QStringLiteral("LI_Error_R11=0,826 [%] -> 0,83"),
        QStringLiteral("LI_Flow_R12=100 [m3/h] -> 100,00"),  QStringLiteral("LI_Error_R12=0,18 [%] -> 0,18"),
        QStringLiteral("LI_Flow_R13=250 [m3/h] -> 250,00"),  QStringLiteral("LI_Error_R13=-0,08 [%] -> -0,08"),
        QStringLiteral("LI_Flow_R14=400 [m3/h] -> 400,00"),  QStringLiteral("LI_Error_R14=-0,21 [%] -> -0,21"),
    };
    // The table always has twelve slots: five are used here, and slots 5 to 11 (R15 to R1 11) get
    // zero flow and zero error.
    for (const char* index : {"5", "6", "7", "8", "9", "10", "11"}) {
        expected.append(QStringLiteral("LI_Flow_R1%1=0. [m3/h] -> 0,00").arg(QLatin1String(index)));
        expected.append(QStringLiteral("LI_Error_R1%1=0. [%] -> 0,00").arg(QLatin1String(index)));
    }
    EXPECT_EQ(Lines(device, transfer.set), expected);
    // A successful build leaves the message empty.
    EXPECT_TRUE(transfer.message.isEmpty());
}

TEST_F(KkTransfer, TheSecondRunInAcfhFillsAllTwelvePairs)
{
    const sParameterFileDevice device = InstalledVersion(5);
    sKkTransferInput input;
    input.run = 2;
    input.interpolation = true;
    input.inputUnit = eFlowUnit::Acfh;
    // The run number becomes the first digit after R, so run 2 writes R20 to R211. Flows go from
    // 500 to 6000 acfh and errors from 0.1 to 1.2.
    for (int i = 1; i <= kKkInterpolationPoints; ++i)
        input.points.Add(sMp::FromFlow(eFlowUnit::Acfh, 500.0 * i, 0.1 * i));
    const sKkTransferSet transfer = BuildTransferSet(device, input);
    ASSERT_TRUE(transfer.Ok()) << transfer.message.toStdString();
    const QStringList lines = Lines(device, transfer.set);
    ASSERT_EQ(lines.size(), 26);
    EXPECT_EQ(lines[0], QStringLiteral("CalibUnitFlow=acfh [] -> acfh"));
    EXPECT_EQ(lines[2], QStringLiteral("LI_Flow_R20=500 [acfh] -> 500,00"));
    EXPECT_EQ(lines[24], QStringLiteral("LI_Flow_R211=6000 [acfh] -> 6000,00"));
    EXPECT_EQ(lines[25], QStringLiteral("LI_Error_R211=1,2 [%] -> 1,20"));
}

TEST_F(KkTransfer, PolynomialSendsTheCoefficientsAsShown)
{
    const sParameterFileDevice device = InstalledVersion(5);
    sKkTransferInput input;
    input.inputUnit = eFlowUnit::Acfh;
    // In polynomial mode the single point is not sent; only the unit, the method and the five
    // coefficients make up the seven lines.
    input.points = Points({{100, 1}});
    // The correction is in acfh, so CalibUnitFlow is sent as acfh. Each coefficient is sent in the
    // %.5e form with a decimal comma.
    input.correction = sCorrection{{-2e5, 900, -0.2, 3e-5, -2.5e-9}, eFlowUnit::Acfh};
    const sKkTransferSet transfer = BuildTransferSet(device, input);
    ASSERT_TRUE(transfer.Ok()) << transfer.message.toStdString();
    EXPECT_EQ(Lines(device, transfer.set), (QStringList{
        QStringLiteral("CalibUnitFlow=acfh [] -> acfh"),
        QStringLiteral("QKLKorr=POLYNOM [] -> POLYNOM"),
        QStringLiteral("PKm2_R1=-2,00000e+05 [] -> -2,00000e+05"),
        QStringLiteral("PKm1_R1=9,00000e+02 [] -> 9,00000e+02"),
        QStringLiteral("PK0_R1=-2,00000e-01 [] -> -2,00000e-01"),
        QStringLiteral("PK1_R1=3,00000e-05 [] -> 3,00000e-05"),
        QStringLiteral("PK2_R1=-2,50000e-09 [] -> -2,50000e-09"),
    }));
}

TEST_F(KkTransfer, OlderVersionsNameTheirEntriesDifferently)
{
    sKkTransferInput interpolation;
    interpolation.interpolation = true;
    interpolation.points = Points({{50, 1}});
    const sParameterFileDevice version4 = InstalledVersion(4);
    const sKkTransferSet transfer = BuildTransferSet(version4, interpolation);
    ASSERT_TRUE(transfer.Ok()) << transfer.message.toStdString();
    // Version 4 selects the same method under the menu text "Lineare Interpolation".
    EXPECT_EQ(Lines(version4, transfer.set)[1], QStringLiteral("QKLKorr=Lineare Interpolation [] -> Lineare Interpolation"));

    // Version 3 has no CalibUnitFlow: no interpolation, and the polynomial is in m3/h whatever the input.
    const sParameterFileDevice version3 = InstalledVersion(3);
    EXPECT_TRUE(HasCalibUnitFlow(version4));
    EXPECT_FALSE(HasCalibUnitFlow(version3));
    // Interpolation on version 3 is refused with a message rather than sent without a unit entry.
    const sKkTransferSet refused = BuildTransferSet(version3, interpolation);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.message, QStringLiteral("Interpolation nicht verfügbar"));

    sKkTransferInput polynomial;
    polynomial.inputUnit = eFlowUnit::Acfh;
    polynomial.correction = sCorrection{{0, 0, -0.5, 0, 0}, eFlowUnit::M3h};
    // The input asks for acfh, but the m3/h correction is accepted and sent without a unit entry:
    // the method line plus five coefficients give six lines, and PK0 is at position 3.
    const sKkTransferSet sent = BuildTransferSet(version3, polynomial);
    ASSERT_TRUE(sent.Ok()) << sent.message.toStdString();
    const QStringList lines = Lines(version3, sent.set);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("QKLKorr=POLYNOM [] -> POLYNOM"));
    EXPECT_EQ(lines[3], QStringLiteral("PK0_R1=-5,00000e-01 [] -> -5,00000e-01"));
}

TEST_F(KkTransfer, NothingIsSentWithoutAReason)
{
    const sParameterFileDevice version5 = InstalledVersion(5);
    const sParameterFileDevice version4 = InstalledVersion(4);
    sKkTransferInput thirteen;
    thirteen.interpolation = true;
    // Thirteen points are one more than the table holds.
    for (int i = 1; i <= 13; ++i)
        thirteen.points.Add(sMp::FromFlow(eFlowUnit::M3h, 10.0 * i, 0.1));
    sKkTransferInput noPoints;
    noPoints.interpolation = true;
    // The only point has flow 0, so no usable point is left.
    noPoints.points = Points({{0, 1}});
    sKkTransferInput noFit;
    // Polynomial mode without a correction is treated as a fit that has not been run.
    noFit.points = Points({{50, 1}});
    sKkTransferInput fitOfOtherUnit;
    // A correction in acfh, while the input keeps its default unit, counts as no fit result for
    // version 4.
    fitOfOtherUnit.correction = sCorrection{{0, 0, 1, 0, 0}, eFlowUnit::Acfh};
    sKkTransferInput tooLarge;
    // 1e300 does not fit the float register, so the message names the macro and the value in %.5e
    // form.
    tooLarge.correction = sCorrection{{0, 0, 1e300, 0, 0}, eFlowUnit::M3h};
    sKkTransferInput thirdRun;
    thirdRun.run = 3;
    // Run 3 builds macro names with the suffix _R3, which the catalogue lacks; the first
    // coefficient macro is the one reported.
    thirdRun.correction = sCorrection{{0, 0, 1, 0, 0}, eFlowUnit::M3h};
    // The copy keeps interpolation on and replaces the points with twelve, the exact table size,
    // to check the limit from inside.
    sKkTransferInput outOfTable = thirteen;
    outOfTable.points = Points({{20, 1}, {40, 1}, {60, 1}, {80, 1}, {100, 1}, {120, 1}, {140, 1}, {160, 1}, {180, 1}, {200, 1},
                                {220, 1}, {240, 1}});

    struct sCase
    {
        const char* name;
        // The references point at locals declared above, which outlive the loop that reads them.
        const sParameterFileDevice& device;
        const sKkTransferInput& input;
        QString message;
    };
    const std::vector<sCase> cases = {
        {"more than twelve points", version5, thirteen, QStringLiteral("maximal 12 Stützpunkte")},
        {"no usable point", version5, noPoints, QStringLiteral("Keine Stützpunkte mit Durchfluss > 0")},
        {"results cleared", version5, noFit, QStringLiteral("Kein Fit-Ergebnis: bitte zuerst den Fit ausführen")},
        {"fit of another unit", version4, fitOfOtherUnit, QStringLiteral("Kein Fit-Ergebnis: bitte zuerst den Fit ausführen")},
        {"coefficient beyond float", version5, tooLarge, QStringLiteral("ungültiger Wert: PK0_R1 = 1,00000e+300")},
        {"unknown run", version5, thirdRun, QStringLiteral("Makro PKm2_R3 nicht gefunden")},
    };
    for (const sCase& test : cases) {
        SCOPED_TRACE(test.name);
        const sKkTransferSet transfer = BuildTransferSet(test.device, test.input);
        EXPECT_FALSE(transfer.Ok());
        // Every refusal returns an empty set, so nothing is partly sent.
        EXPECT_TRUE(transfer.set.empty());
        EXPECT_EQ(transfer.message, test.message);
    }
    // Twelve points are the table's size, not too many.
    EXPECT_TRUE(BuildTransferSet(version5, outOfTable).Ok());
}

// A device whose menus name the entries otherwise: an entry is found by its key or a text of any
// language and sent in the current language; a missing interpolation entry stops everything.
TEST_F(KkTransfer, MenuEntriesAreFoundByKeyOrAnyTextAndMissingOnesStop)
{
    using MatrixFixture::sRow;
    // Builds a catalogue with only version 9. Menu formats list entry keys separated by "|", and
    // the text rows give each key's texts in several languages.
    MatrixFixture::CLoadedCatalogue loaded(
        {{9, MatrixFixture::Rows({
                 sRow{.coordinate = "H-1", .macro = "QKLKorr", .registerNumber = "1500", .access = "B", .type = "menu16_t",
                      .format = "MENU_OFF|QKL_POLY|QKL_TABLE", .maximum = "2"},
                 sRow{.coordinate = "H-2", .macro = "CalibUnitFlow", .registerNumber = "1501", .access = "B", .type = "menu16_t",
                      .format = "UNIT_M3H|acfh", .maximum = "1"},
                 sRow{.coordinate = "F-10", .macro = "PKm2_R1", .registerNumber = "1020", .registerCount = "2", .type = "float", .format = "%.5e"},
                 sRow{.coordinate = "F-11", .macro = "PKm1_R1", .registerNumber = "1022", .registerCount = "2", .type = "float", .format = "%.5e"},
                 sRow{.coordinate = "F-12", .macro = "PK0_R1", .registerNumber = "1024", .registerCount = "2", .type = "float", .format = "%.5e"},
                 sRow{.coordinate = "F-13", .macro = "PK1_R1", .registerNumber = "1026", .registerCount = "2", .type = "float", .format = "%.5e"},
                 sRow{.coordinate = "F-14", .macro = "PK2_R1", .registerNumber = "1028", .registerCount = "2", .type = "float", .format = "%.5e"},
             })}},
        {R"("QKL_POLY";"Polynomkorrektur";"";"POLYNOM";"";"";"")", R"("QKL_TABLE";"Tabelle";"";"Table";"";"";"")",
         R"("UNIT_M3H";"m3/h";"";"m3/h";"";"";"")"});
    ASSERT_TRUE(loaded.loaded);
    const CDeviceWerte& version = loaded.Version(9);
    // The conversion takes this version's own bit, as InstalledVersion does for catalogue
    // versions.
    const sParameterFileDevice device{&loaded.catalogue, &version, {version.VersionBit()}};

    sKkTransferInput polynomial;
    polynomial.inputUnit = eFlowUnit::Acfh;
    polynomial.correction = sCorrection{{0, 0, 1, 0, 0}, eFlowUnit::Acfh};
    sKkTransferSet transfer = BuildTransferSet(device, polynomial);
    ASSERT_TRUE(transfer.Ok()) << transfer.message.toStdString();
    const QStringList lines = Lines(device, transfer.set);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("CalibUnitFlow=acfh [] -> acfh"));
    // The POLYNOM entry is found through another language's text of key QKL_POLY and sent as its
    // German text "Polynomkorrektur". The unit "acfh" matches the literal entry in the format.
    EXPECT_EQ(lines[1], QStringLiteral("QKLKorr=Polynomkorrektur [] -> Polynomkorrektur"));

    sKkTransferInput interpolation;
    interpolation.interpolation = true;
    interpolation.points = Points({{50, 1}});
    transfer = BuildTransferSet(device, interpolation);
    // None of QKL_TABLE's texts is "Lin. Interpolation", so the whole set is dropped and the
    // message names the missing entry.
    EXPECT_EQ(transfer.message, QStringLiteral("QKLKorr hat keinen Menüeintrag \"Lin. Interpolation\": nichts übertragen"));
    EXPECT_TRUE(transfer.set.empty());
}
} // namespace
