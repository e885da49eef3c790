/*
 * Checks that parameter files are read and written correctly against the catalogue's version-5
 * matrix. ReadParameterContent and ReadParameterFile turn file text into a parameter set plus an
 * outcome. WriteConfigFile and ConfigFileContent write records, and CompareConfigurations reports
 * how two sets differ. Helpers build a file device bound to one catalogue version, wrap data lines
 * in the current header, and make records as the device would give them, from a macro and raw host
 * bytes. A parameterised table pairs each faulty header or line with its exact stop message or
 * error-line text. The remaining tests trace a write-then-read round trip, separator escaping,
 * refusal of NaN values and the comparison layout.
 */
#include "DeviceTestSupport.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/RegisterImage.h"
#include "protocols/ConfigComparison.h"
#include "protocols/ConfigFile.h"
#include "protocols/ParameterFile.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

using namespace DeviceTest;

namespace {
const QByteArray kBom("\xEF\xBB\xBF");
// The current format has seven columns, with the raw value as hex and its exact decimal text after
// the macro; a header or line with another count stops the read with "7 Spalten erwartet".
const QByteArray kHeader("Koordinate;Name;Wert;Einheit;Makro;Hexadezimal;Exakter Wert\r\n");
// Older protocols have only five columns and no hex, so their value must be parsed from the text
// column; other counts stop with "5 Spalten erwartet".
const QByteArray kOldHeader("Koordinate;Name;Wert;Einheit;Makro\r\n");

// The result of FindVersion is dereferenced unchecked, so tests only ask for versions they rely on
// the catalogue holding (4 and 5 here).
CDeviceWerte& Version(int number)
{
    return *Catalogue().FindVersion(number);
}

// Bundles the catalogue, one matrix version and that version's bit for value conversion; the
// default 5 matches the version the records of Record come from.
sParameterFileDevice FileDevice(int version = 5)
{
    sParameterFileDevice device;
    device.catalog = &Catalogue();
    device.werte = &Version(version);
    device.conversion.versionBit = Version(version).VersionBit();
    return device;
}

QByteArray Configuration(const QByteArray& lines, int version = 5)
{
    return kBom + "OrbiskDEVICE Configuration File v001 2026-12-13 10:00:00\r\nMatrixVersion " + QByteArray::number(version)
         + "\r\n" + kHeader + lines;
}

// Copies the float's bytes in host order, the raw form that records hold and that tests compare
// read results against.
QByteArray Float(float number)
{
    QByteArray host(4, '\0');
    std::memcpy(host.data(), &number, sizeof number);
    return host;
}

// A record of a value of version 5 as the device would give it.
sParWert Record(const QString& macro, const QByteArray& host, const sConfigFileForm& form = {})
{
    // The macro's head is resolved within version 5, and a failed lookup names the macro in the
    // failure output.
    CDeviceValue* value = CMatrixCatalog::Resolve(Catalogue().FindHead(macro), &Version(5));
    EXPECT_NE(value, nullptr) << macro.toStdString();
    // MakeParWert receives both the raw bytes and an image holding them, and formats texts with
    // the form's separator and decimal mark.
    CRegisterImage image;
    image.SetValue(*value, host);
    return MakeParWert(FileDevice().conversion, value, host, image, form);
}

// One row of the read table; line and expected matter only for Stopped and LineErrors outcomes.
struct sReadCase
{
    const char* name;
    QByteArray content;
    bool checkVersion;
    eParFileOutcome outcome;
    int line;             // of a stopped read
    const char* expected; // the stop reason, or an error line
};

// Gives gtest the case name to print instead of dumping the struct's bytes.
void PrintTo(const sReadCase& c, std::ostream* stream)
{
    *stream << c.name;
}

class ParameterFileRead : public ::testing::TestWithParam<sReadCase>
{
};

// A Stopped read must give "Datei <path>", the line and the reason on separate lines and leave the
// set empty; LineErrors is compared as the joined error lines; Clean needs no error lines and at
// least one record.
TEST_P(ParameterFileRead, GivesEveryHeaderAndLineItsMessage)
{
    const sReadCase& c = GetParam();
    // The path only appears in the message text; the content comes from the case itself.
    const sParameterFileRead read = ReadParameterContent(c.content, QStringLiteral("/x/par.csv"), FileDevice(), c.checkVersion);
    EXPECT_EQ(read.outcome, c.outcome);
    if (c.outcome == eParFileOutcome::Stopped) {
        EXPECT_EQ(read.message, QStringLiteral("Datei /x/par.csv\nZeile %1\n%2").arg(c.line).arg(QString::fromUtf8(c.expected)));
        EXPECT_TRUE(read.set.empty());
    } else if (c.outcome == eParFileOutcome::LineErrors) {
        EXPECT_EQ(read.errorLines, QString::fromUtf8(c.expected));
    } else {
        EXPECT_TRUE(read.errorLines.isEmpty()) << read.errorLines.toStdString();
        EXPECT_FALSE(read.set.empty());
    }
}

// A valid QmMax line whose hex column agrees with 650; cases that must read cleanly or get past
// the first data line build on it.
const QByteArray kQmMaxLine("B-22;Qm max;650.0;m3/h;QmMax;0x44228000;650\r\n");

// The name lambda turns each case's name into the instance name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParameterFileRead,
    ::testing::Values(
        sReadCase{"empty", kBom, false, eParFileOutcome::Stopped, 1, "Dateiende"},
        sReadCase{"no_bom", Configuration(kQmMaxLine).mid(3), false, eParFileOutcome::Stopped, 1, "Kein Parameterfile"},
        sReadCase{"wrong_first_line", kBom + "Configuration\r\n", false, eParFileOutcome::Stopped, 1, "Kein Parameterfile"},
        sReadCase{"no_version_line", kBom + "OrbiskDEVICE Configuration File v001 x\r\n", false, eParFileOutcome::Stopped, 2,
                  "Dateiende"},
        sReadCase{"other_version_checked", Configuration(kQmMaxLine, 4), true, eParFileOutcome::Stopped, 2,
                  "falsche Matrixversion"},
        sReadCase{"other_version_unchecked", Configuration(kQmMaxLine, 4), false, eParFileOutcome::Clean, 0, ""},
        sReadCase{"no_header", kBom + "OrbiskDEVICE Configuration File v001 x\r\nMatrixVersion 5\r\n", true,
                  eParFileOutcome::Stopped, 3, "Dateiende"},
        sReadCase{"comma_header", kBom + "OrbiskDEVICE Configuration File v001 x\r\nMatrixVersion 5\r\nA,B,C,D,E,F,G\r\n", true,
                  eParFileOutcome::Stopped, 3, "csv Trennzeichen nicht gefunden"},
        sReadCase{"six_column_header", kBom + "OrbiskDEVICE Configuration File v001 x\r\nMatrixVersion 5\r\nA;B;C;D;E;F\r\n",
                  true, eParFileOutcome::Stopped, 3, "7 Spalten erwartet"},
        sReadCase{"short_line", Configuration(kQmMaxLine + "B-22;Qm max;650;m3/h;QmMax;0x44228000\r\n"), true,
                  eParFileOutcome::Stopped, 5, "7 Spalten erwartet"},
        sReadCase{"unknown_macro", Configuration("X-1;x;1;;Nope;0x0001;1\r\n" + kQmMaxLine), true,
                  eParFileOutcome::LineErrors, 0, "X-1;x;1;;Nope;0x0001;1: Makro Nope nicht gefunden\n"},
        sReadCase{"hex_of_other_size", Configuration("B-22;Qm max;650;m3/h;QmMax;0x4422800000;650\r\n"), true,
                  eParFileOutcome::LineErrors, 0,
                  "B-22;Qm max;650;m3/h;QmMax;0x4422800000;650: ungültiger Wert: 0x4422800000\n"},
        sReadCase{"hex_not_hex", Configuration("B-22;Qm max;650;m3/h;QmMax;0x44G28000;650\r\n"), true,
                  eParFileOutcome::LineErrors, 0, "B-22;Qm max;650;m3/h;QmMax;0x44G28000;650: ungültiger Wert: 0x44G28000\n"},
        sReadCase{"tab_separated", Configuration(QByteArray(kQmMaxLine).replace(';', '\t')).replace(kHeader,
                  QByteArray(kHeader).replace(';', '\t')), true, eParFileOutcome::Clean, 0, ""},
        sReadCase{"without_version_line", kBom + "Orbisk Configuration File\r\n" + kHeader + kQmMaxLine, true,
                  eParFileOutcome::Clean, 0, ""},
        sReadCase{"old_format", "Parameterprotokoll 1.1.2026\r\n" + kOldHeader + "B-22;Qm max;650,5;m3/h;QmMax\r\n", false,
                  eParFileOutcome::Clean, 0, ""},
        sReadCase{"old_wrong_first_line", "Protokoll\r\n" + kOldHeader, false, eParFileOutcome::Stopped, 1,
                  "Kein Parameterfile"},
        sReadCase{"old_four_columns", "Parameter Report\r\n" + kOldHeader + "B-22;Qm max;650;m3/h\r\n", false,
                  eParFileOutcome::Stopped, 3, "5 Spalten erwartet"},
        sReadCase{"old_six_column_header", "Parameter Report\r\nA;B;C;D;E;F\r\n", false, eParFileOutcome::Stopped, 2,
                  "5 Spalten erwartet"},
        sReadCase{"old_bad_coordinate", "Parameterprotokoll\r\n" + kOldHeader + "b22;Qm max;650;m3/h;QmMax\r\n", false,
                  eParFileOutcome::Stopped, 3, "Ungültige Koordinate"},
        sReadCase{"old_bad_value", "Parameterprotokoll\r\n" + kOldHeader + "B-22;Qm max;viel;m3/h;QmMax\r\n", false,
                  eParFileOutcome::LineErrors, 0, "B-22;Qm max;viel;m3/h;QmMax: ungültiger Wert: viel\n"}),
    [](const ::testing::TestParamInfo<sReadCase>& info) { return std::string(info.param.name); });

TEST(ParameterFile, OlderProtocolsGiveTheirValuesParsedFromTheText)
{
    // 8-bit text (a Windows-1252 unit byte) and a comma as decimal mark.
    const QByteArray content = "Parameterprotokoll\r\n" + kOldHeader + "B-22;Qm max;650,5;m\xB3/h;QmMax\r\n";
    // The version check is off, because old protocols carry no MatrixVersion line.
    const sParameterFileRead read = ReadParameterContent(content, QStringLiteral("p.csv"), FileDevice(), false);
    ASSERT_EQ(read.outcome, eParFileOutcome::Clean) << read.message.toStdString();
    ASSERT_EQ(read.set.size(), 1u);
    EXPECT_EQ(read.set[0].raw, Float(650.5f));
    EXPECT_EQ(read.set[0].hexText, QStringLiteral("0x4422A000"));
    EXPECT_EQ(read.set[0].line, 3);
}

// An unopenable file stops the read with a message that starts with "kann <path> nicht öffnen"
// followed by a newline.
TEST(ParameterFile, AFileThatCannotBeOpenedSaysSo)
{
    const sParameterFileRead read = ReadParameterFile(TestEnv::Home() + QStringLiteral("/missing.csv"), FileDevice(), false);
    EXPECT_EQ(read.outcome, eParFileOutcome::Stopped);
    EXPECT_TRUE(read.message.startsWith(QStringLiteral("kann %1/missing.csv nicht öffnen\n").arg(TestEnv::Home())))
        << read.message.toStdString();
}

// Round trip under both forms: semicolon with decimal point and tab with decimal comma, where
// exactText follows the mark, "12.3456783" or "12,3456783".
TEST(ConfigFile, WrittenRecordsReadBackExactly)
{
    struct sForm
    {
        sConfigFileForm form;
        const char* exactQm;
    };
    for (const sForm& f : {sForm{{u';', u'.'}, "12.3456783"}, sForm{{u'\t', u','}, "12,3456783"}}) {
        const ParameterSet written{Record(QStringLiteral("QmMax"), Float(12.3456783f), f.form),
                                   Record(QStringLiteral("ModbusTimeout"), QByteArray("\x07\x00", 2), f.form)};
        EXPECT_EQ(written[0].exactText, QString::fromLatin1(f.exactQm));
        // The file name contains a space, so paths with spaces are covered too.
        const QString path = TestEnv::NewFolder(QStringLiteral("roundtrip")) + QStringLiteral("/EVC 1.par.cfg");
        QString message;
        ASSERT_TRUE(WriteConfigFile(path, FileDevice().conversion, written, 5, f.form, &message)) << message.toStdString();
        const QByteArray bytes = TestEnv::ReadFile(path);
        // Only the start of the identification line is checked; the rest of that line is a
        // timestamp.
        EXPECT_TRUE(bytes.startsWith(kBom + "OrbiskDEVICE Configuration File v001 ")) << bytes.left(60).toStdString();
        EXPECT_TRUE(bytes.contains("\r\nMatrixVersion 5\r\n"));
        // Lines end in CRLF with no blank line between them, so a doubled newline would show an
        // empty line.
        EXPECT_FALSE(bytes.contains("\n\n"));

        // Read back with the version check on, so the MatrixVersion 5 that was written must match
        // the device version.
        const sParameterFileRead read = ReadParameterFile(path, FileDevice(), true);
        ASSERT_EQ(read.outcome, eParFileOutcome::Clean) << read.message.toStdString() << read.errorLines.toStdString();
        ASSERT_EQ(read.set.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(read.set[i].value, written[i].value);
            EXPECT_EQ(read.set[i].raw, written[i].raw);
            EXPECT_EQ(read.set[i].hexText, written[i].hexText);
            EXPECT_EQ(read.set[i].exactText, written[i].exactText);
            EXPECT_EQ(read.set[i].valueText, written[i].valueText);
            EXPECT_EQ(read.set[i].unitText, written[i].unitText);
        }
        // With every field equal, the comparison must report nothing.
        EXPECT_TRUE(CompareConfigurations(read.set, written, true).isEmpty());
    }
}

// A separator inside a text is replaced by an underscore ("m3;h" becomes "m3_h"), so the line
// keeps seven columns and reads back cleanly.
TEST(ConfigFile, TheSeparatorInsideATextDoesNotBreakTheLine)
{
    sParWert record = Record(QStringLiteral("QmMax"), Float(1.0f));
    record.unitText = QStringLiteral("m3;h");
    // A fixed timestamp makes the identification line predictable.
    const QByteArray content = ConfigFileContent({record}, 5, {}, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(content.startsWith(kBom + "OrbiskDEVICE Configuration File v001 2026-01-02 03:04:05\r\n"));
    EXPECT_TRUE(content.contains(";m3_h;QmMax;0x3F800000;1\r\n")) << content.toStdString();
    EXPECT_EQ(ReadParameterContent(content, QStringLiteral("c"), FileDevice(), true).outcome, eParFileOutcome::Clean);
}

// A NaN value makes WriteConfigFile fail before touching the target, with a message naming each
// such line by coordinate, name, macro and value text; the file still holds "old".
TEST(ConfigFile, AValueThatIsNoNumberKeepsTheOldFile)
{
    const QString path = TestEnv::NewFolder(QStringLiteral("nan")) + QStringLiteral("/ref.par.cfg");
    ASSERT_TRUE(TestEnv::WriteFile(path, "old"));
    const ParameterSet set{Record(QStringLiteral("ModbusTimeout"), QByteArray("\x05\x00", 2)),
                           Record(QStringLiteral("QmMax"), Float(std::numeric_limits<float>::quiet_NaN()))};
    QString message;
    EXPECT_FALSE(WriteConfigFile(path, FileDevice().conversion, set, 5, {}, &message));
    const sParWert& nan = set[1];
    EXPECT_EQ(message, QStringLiteral("Der DEVICE enthält ungültige Zahlen. Kann %1 nicht erzeugen\r\n%2 QmMax %3 %4\r\n")
                           .arg(path, nan.value->CoordinateText(), nan.value->Text(), nan.valueText));
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("old"));
    // A value that was never read cannot be written either.
    sParWert unread = set[0];
    unread.raw.clear();
    EXPECT_FALSE(UnrepresentableLines(FileDevice().conversion, {unread}).isEmpty());
    EXPECT_TRUE(UnrepresentableLines(FileDevice().conversion, {set[0]}).isEmpty());
}

// The current set holds ModbusTimeout, which the reference lacks, so it gets a "fehlt" line. QmMax
// differs, so it gets a block with the current value and hex first and the reference's after, with
// CRLF line ends.
TEST(ConfigComparison, DescribesEveryDifferenceInTheFixedLayout)
{
    const sParWert qm = Record(QStringLiteral("QmMax"), Float(650.0f));
    const sParWert qmChanged = Record(QStringLiteral("QmMax"), Float(700.0f));
    const sParWert timeout = Record(QStringLiteral("ModbusTimeout"), QByteArray("\x05\x00", 2));
    const ParameterSet current{timeout, qmChanged};
    const ParameterSet reference{qm};
    const QString name = qm.value->Text();
    const QString expected = QStringLiteral("ModbusTimeout fehlt in Konfigurationsfile\r\n"
                                            "%1 %2 (QmMax) : unterschiedliche Werte\r\n"
                                            "  aktuell\t\t: 700\r\n"
                                            "  \t\t: 0x442F0000\r\n"
                                            "  Konfigurationsfile\t: 650\r\n"
                                            "  \t\t: 0x44228000\r\n")
                                 .arg(qm.value->CoordinateText(), name);
    EXPECT_EQ(CompareConfigurations(current, reference, true), expected);
    // Parameters only the reference holds are not reported; equal ones give nothing.
    EXPECT_TRUE(CompareConfigurations({qm}, {timeout, qm}, true).isEmpty());
}
} // namespace
