/*
 * Covers reading and writing calibration points. ParsePointText accepts lines in m3/h, in acfh, or
 * plain numbers in the given input unit, and sorts the result by flow. CMpArr keeps equal flows in
 * the order they were added and gives the points with positive flow through Usable. PointText and
 * the point files write one unit with '.' as decimal mark whatever the language, and reading the
 * output back gives the same points.
 */
#include "curvecorr/CalibrationPoints.h"

#include "base/Language.h"
#include "support/TestEnvironment.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cmath>

namespace {
QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding)
{
    // The byte-order mark lets the parser tell UTF-16LE from UTF-16BE.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// A single table row for the import test: raw file bytes, the unit assumed for unitless numbers,
// and the expected sorted points.
struct sImportCase
{
    const char* name;
    QByteArray content;
    eFlowUnit inputUnit;
    // Expected points as (m3/h, acfh, error); none: the text is invalid.
    std::vector<std::array<double, 3>> points;
    bool valid = true;
};

TEST(PointImport, ReadsTheThreeLineFormsAndRefusesAnythingElse)
{
    // The expected values use the same factors as the code, so EXPECT_DOUBLE_EQ compares like with
    // like. The unit written in a line keeps its value exactly, and the other unit is derived from
    // it.
    const double a = kAcfhPerM3h;
    const double m = kM3hPerAcfh;
    // Blanks are allowed around a line and between a number and its unit, but not before the ';'
    // of the plain form, and a trailing tab is refused. Both numbers must be finite with magnitude
    // at most 1e20, and a single bad line or an input without points gives no result.
    const std::vector<sImportCase> cases = {
        {"m3/h form", "100 m3/h;0.5\n", eFlowUnit::M3h, {{100, 100 * a, 0.5}}},
        {"acfh form in m3/h input", "3531.47 acfh;-1.25\n", eFlowUnit::M3h, {{3531.47 * m, 3531.47, -1.25}}},
        {"plain numbers take the input unit", "200;1\n", eFlowUnit::Acfh, {{200 * m, 200, 1}}},
        {"unit touching the number, blanks around", "  50m3/h; -0.3  \r\n", eFlowUnit::Acfh, {{50, 50 * a, -0.3}}},
        {"sorted by flow, blank lines and final newline skipped", "100;1\n\n  \n25;2\r\n60;3\n", eFlowUnit::M3h,
         {{25, 25 * a, 2}, {60, 60 * a, 3}, {100, 100 * a, 1}}},
        {"tabs count as separator", "100\t0.5\n40 m3/h\t1.5\n", eFlowUnit::M3h, {{40, 40 * a, 1.5}, {100, 100 * a, 0.5}}},
        {"comma as decimal mark and exponents", "1,5e2;2,25\n", eFlowUnit::M3h, {{150, 150 * a, 2.25}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "10;1\n", eFlowUnit::M3h, {{10, 10 * a, 1}}},
        {"exactly 1e20 is still a number", "1e20;0\n", eFlowUnit::M3h, {{1e20, 1e20 * a, 0}}},
        {"character after the two numbers", "100 m3/h;0.5 x\n", eFlowUnit::M3h, {}, false},
        {"third number", "100;0.5;3\n", eFlowUnit::M3h, {}, false},
        {"trailing tab", "100;0.5\t\n", eFlowUnit::M3h, {}, false},
        {"blank before the separator of the plain form", "100 ;0.5\n", eFlowUnit::M3h, {}, false},
        {"only one number", "100\n", eFlowUnit::M3h, {}, false},
        {"unknown unit", "100 l/h;0.5\n", eFlowUnit::M3h, {}, false},
        {"above 1e20", "2e20;0.5\n", eFlowUnit::M3h, {}, false},
        {"error below -1e20", "100;-1.5e21\n", eFlowUnit::M3h, {}, false},
        {"overflowing number", "1e400;0\n", eFlowUnit::M3h, {}, false},
        {"nan", "nan;0.5\n", eFlowUnit::M3h, {}, false},
        {"inf", "100;inf\n", eFlowUnit::M3h, {}, false},
        {"one bad line spoils the text", "100;0.5\n200;x\n", eFlowUnit::M3h, {}, false},
        {"no point at all", "\r\n\n   \n", eFlowUnit::M3h, {}, false},
        {"empty", "", eFlowUnit::M3h, {}, false},
    };
    // An ASSERT inside the loop ends the whole test at the first case whose validity is wrong.
    for (const sImportCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<CMpArr> points = ParsePointText(test.content, test.inputUnit);
        ASSERT_EQ(points.has_value(), test.valid);
        if (!points)
            continue;
        ASSERT_EQ(points->Count(), int(test.points.size()));
        for (int i = 0; i < points->Count(); ++i) {
            EXPECT_DOUBLE_EQ((*points)[i].m3h, test.points[size_t(i)][0]);
            EXPECT_DOUBLE_EQ((*points)[i].acfh, test.points[size_t(i)][1]);
            EXPECT_DOUBLE_EQ((*points)[i].error, test.points[size_t(i)][2]);
        }
    }
}

TEST(PointImport, ReadsUtf16InBothByteOrders)
{
    const QString text = QStringLiteral("100 m3/h;0.5\r\n7062.93 acfh;-1\r\n");
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const std::optional<CMpArr> points = ParsePointText(Utf16(text, encoding), eFlowUnit::M3h);
        ASSERT_TRUE(points.has_value());
        ASSERT_EQ(points->Count(), 2);
        EXPECT_DOUBLE_EQ((*points)[0].m3h, 100);
        EXPECT_DOUBLE_EQ((*points)[1].acfh, 7062.93);
        EXPECT_DOUBLE_EQ((*points)[1].error, -1);
    }
}

TEST(PointImport, AHundredCubicMetresAnHourAre3531Point47Acfh)
{
    const std::optional<CMpArr> points = ParsePointText("100 m3/h;0.5\n", eFlowUnit::M3h);
    ASSERT_TRUE(points.has_value());
    // %g prints six significant digits, so 100 m3/h shows as 3531.47 acfh.
    EXPECT_EQ(QString::asprintf("%g", (*points)[0].acfh), QStringLiteral("3531.47"));
    // The factors are the maker's and are not exactly inverse: the entered unit stays exact.
    EXPECT_DOUBLE_EQ(sMp::FromFlow(eFlowUnit::Acfh, 3531.47, 0).acfh, 3531.47);
}

// Points are added with flows 100, 0, 100, -5 and 50. Usable drops 0 and -5 and gives 50 (error
// 3), then 100 (error 1) and 100 (error 2), so equal flows keep the order in which they were
// added.
TEST(PointArray, KeepsEqualFlowsInTheOrderAddedAndFindsTheUsablePoints)
{
    CMpArr points;
    points.Add(sMp::FromFlow(eFlowUnit::M3h, 100, 1));
    points.Add(sMp::FromFlow(eFlowUnit::M3h, 0, 9));
    points.Add(sMp::FromFlow(eFlowUnit::M3h, 100, 2));
    points.Add(sMp::FromFlow(eFlowUnit::M3h, -5, 9));
    points.Add(sMp::FromFlow(eFlowUnit::M3h, 50, 3));
    EXPECT_TRUE(points.HasNonPositiveFlow());
    const CMpArr usable = points.Usable();
    ASSERT_EQ(usable.Count(), 3);
    EXPECT_EQ(usable[0].error, 3);
    EXPECT_EQ(usable[1].error, 1);
    EXPECT_EQ(usable[2].error, 2);
    EXPECT_FALSE(usable.HasNonPositiveFlow());
}

TEST(PointExport, WritesTheInputUnitWithPointAsMarkAndReadsBackInEveryLanguage)
{
    const CMpArr points({sMp::FromFlow(eFlowUnit::M3h, 12.5, -0.75), sMp::FromFlow(eFlowUnit::M3h, 400, 0.125)});
    const int before = CLanguage::Instance().Current();
    for (const int language : {int(LANG_GERMAN), int(LANG_ENGLISH), int(LANG_RUSSIAN)}) {
        CLanguage::Instance().Set(language);
        SCOPED_TRACE(language);
        // The output uses '.' in every language. The acfh values are written with six significant
        // digits, so 12.5 m3/h gives 441.433.
        EXPECT_EQ(PointText(points, eFlowUnit::M3h), QByteArray("12.5 m3/h;-0.75\n400 m3/h;0.125\n"));
        EXPECT_EQ(PointText(points, eFlowUnit::Acfh), QByteArray("441.433 acfh;-0.75\n14125.9 acfh;0.125\n"));
        const QString path = TestEnv::NewFolder(QStringLiteral("points")) + QStringLiteral("/points.csv");
        QString message;
        ASSERT_TRUE(WritePointFile(path, points, eFlowUnit::M3h, &message)) << message.toStdString();
        // The file is read back with acfh as input unit, but each line names m3/h, so the input
        // unit is not used.
        const std::optional<CMpArr> read = ReadPointFile(path, eFlowUnit::Acfh);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_DOUBLE_EQ((*read)[i].m3h, points[i].m3h);
            EXPECT_DOUBLE_EQ((*read)[i].error, points[i].error);
        }
    }
    // The language that was current before the loop is restored for later tests.
    CLanguage::Instance().Set(before);
}

TEST(PointFile, AMissingOrUnwritablePathFails)
{
    EXPECT_FALSE(ReadPointFile(TestEnv::Home() + QStringLiteral("/none.csv"), eFlowUnit::M3h).has_value());
    QString message;
    const QString path = TestEnv::Home() + QStringLiteral("/no-such-folder/points.csv");
    // A file in a missing folder cannot be written, and the message names the path.
    EXPECT_FALSE(WritePointFile(path, CMpArr({sMp::FromFlow(eFlowUnit::M3h, 1, 1)}), eFlowUnit::M3h, &message));
    EXPECT_TRUE(message.contains(path));
}

TEST(PointFile, TheSampleFileOfTheInstallationIsValid)
{
    const std::optional<CMpArr> points = ReadPointFile(TestEnv::SourcePath(QStringLiteral("data/curvecorr/sample-points.csv")),
                                                       eFlowUnit::M3h);
    ASSERT_TRUE(points.has_value());
    // The sample file that ships with the installation must hold 5 to 12 points, all with positive
    // flow.
    EXPECT_GE(points->Count(), 5);
    EXPECT_LE(points->Count(), 12);
    EXPECT_FALSE(points->HasNonPositiveFlow());
}
} // namespace
