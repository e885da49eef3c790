// Fuzzes the readers of parameter files (the configuration file with byte-order mark and the older
// protocol CSV without; the input's first bytes choose the reader as they do for a user's file).
// A file that reads without errors is written again as a configuration file and read back: the
// raw contents must come back unchanged.

#include "FuzzSupport.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/ConfigFile.h"
#include "protocols/ParameterFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
// A version with a value of each kind the readers convert differently: float, integer,
// hexadecimal, menu and character registers.
constexpr char16_t kFixedMatrix[] =
    u"# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n"
    u"A-0;HEAD_A;-1;0;A;head16_t;*;;;;;;*;;0;\r\n"
    u"A-1;Flow;10;2;E;float;*;%.2f;0;1000;0;m3/h;*;VIS;0;\r\n"
    u"A-2;Gap;12;1;N;uint16_t;*;%d;0;100;5;ms;*;VIS;0;\r\n"
    u"A-3;Mask;13;1;N;hex16_t;*;%d;0;65535;0;;*;VIS;0;\r\n"
    u"B-1;Sel;14;1;C;menu16_t;*;K1|K2;0;1;0;;*;VIS;20;\r\n"
    u"B-2;Tag;15;6;N;string8_12_t;*;%s;0;0;0;;*;VIS;0;\r\n";

const sParameterFileDevice& Device()
{
    static const sParameterFileDevice device = [] {
        auto* catalogue = new CMatrixCatalog;
        CDeviceWerte& version = fuzz::LoadFixedVersion(*catalogue, kFixedMatrix);
        sParameterFileDevice fixed;
        fixed.catalog = catalogue;
        fixed.werte = &version;
        fixed.conversion.versionBit = version.VersionBit();
        return fixed;
    }();
    return device;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SilenceUserPrompt();
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool checkVersion : {false, true}) {
        const sParameterFileRead read = ReadParameterContent(content, QStringLiteral("fuzz.csv"), Device(), checkVersion);
        if (read.outcome != eParFileOutcome::Clean)
            continue;
        const QByteArray written = ConfigFileContent(read.set, 1, {}, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        const sParameterFileRead again = ReadParameterContent(written, QStringLiteral("again.csv"), Device(), true);
        if (again.outcome != eParFileOutcome::Clean || again.set.size() != read.set.size())
            __builtin_trap();
        for (size_t i = 0; i < read.set.size(); ++i) {
            if (again.set[i].hexText != read.set[i].hexText)
                __builtin_trap();
        }
    }
    return 0;
}
