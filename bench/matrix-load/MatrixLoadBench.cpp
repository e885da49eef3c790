// Loading the register catalogue: 32 matrix versions of 2,000 rows each, 90 % of the rows
// identical in every version, against one version alone. Prints load times and the heap the
// loaded catalogue occupies.
//
// Three kinds of difference are measured for the other 10 %: rows whose register number moves in
// every version (each version needs its own definition of them: the worst case), rows whose
// register moves every fourth version (eight variants each), and rows whose minimum and maximum
// change in every version (shared definitions, as the equality rule allows).

#include "DmxSources.h"

#include "base/UserPrompt.h"
#include "matrix/MatrixCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {
// There are 32 versions of 2,000 rows, each loaded 5 times. Row number modulo 8 picks one of the
// eight types.
constexpr int kVersions = 32;
constexpr int kRows = 2000;
constexpr int kRepetitions = 5;
constexpr const char* kTypes[] = {"uint16_t", "int32_t", "float", "menu16_t", "counter32_t", "hex16_t", "double", "string8_8_t"};

enum class eDifference { RegisterMoves, RegisterMovesEveryFourth, LimitsOnly };

QString Row(int row, int version, eDifference difference)
{
    // Rows 0, 10, 20 and so on up to 1990 are the ones that differ, 200 rows per version.
    const bool varies = row % 10 == 0; // 10 % of the rows
    const char* type = kTypes[row % 8];
    // With 60 rows per column, columns 0 to 33 occur. Row 1565, for example, is column 26, which
    // gives the letters "AA" and the name "AA-6".
    const int column = row / 60;
    const QString letters = column < 26 ? QString(QChar(u'A' + column)) : QStringLiteral("A") + QChar(u'A' + column - 26);
    // Row 10 starts at register 1040. With RegisterMoves in version 5 it becomes 1040 + 20000 + 50
    // = 21090. With RegisterMovesEveryFourth, versions 4 to 7 all give 1040 + 20000 + 10 = 21050.
    int registerNumber = 1000 + 4 * row;
    QString minimum = QStringLiteral("0");
    QString maximum = QStringLiteral("%1").arg(100 + row);
    if (varies && difference == eDifference::RegisterMoves)
        registerNumber += 20000 + 10 * version;
    if (varies && difference == eDifference::RegisterMovesEveryFourth)
        registerNumber += 20000 + 10 * (version / 4);
    // In version 3, for example, the limits become "-3" and "1003".
    if (varies && difference == eDifference::LimitsOnly) {
        minimum = QString::number(-version);
        maximum = QString::number(1000 + version);
    }
    const QString format = QLatin1StringView(type) == u"menu16_t" ? QStringLiteral("MENU_OFF|MENU_ON|MENU_AUTO")
                         : QLatin1StringView(type) == u"float" || QLatin1StringView(type) == u"double" ? QStringLiteral("%.3f")
                         : QLatin1StringView(type) == u"string8_8_t" ? QStringLiteral("%s")
                                                                      : QStringLiteral("%d");
    // The 16 fields are joined with ';'. The letter comes from "AECNB" by row modulo 5, rows where
    // row modulo 50 is 1 name Value_0000 in the seventh field, and rows divisible by 7 get m3/h.
    // The second register number is always the first one plus 40.
    return QStringList{letters + u'-' + QString::number(row % 60 + 1),
                       QStringLiteral("Value_%1").arg(row, 4, 10, QLatin1Char('0')),
                       QString::number(registerNumber),
                       QStringLiteral("2"),
                       QString(QChar(u"AECNB"[row % 5])),
                       QLatin1StringView(type).toString(),
                       row % 50 == 1 ? QStringLiteral("Value_0000") : QStringLiteral("*"),
                       format,
                       minimum,
                       maximum,
                       QStringLiteral("0"),
                       row % 7 == 0 ? QStringLiteral("m3/h") : QStringLiteral("bar"),
                       QStringLiteral("*"),
                       QStringLiteral("STANDARD|SERVICE"),
                       QString::number(registerNumber + 40),
                       QStringLiteral("generated row")}
        .join(u';');
}

// Writes versions 1..count (the newest, count, gets the text catalogue and visibility table).
void WriteFolder(const QString& folder, int count, eDifference difference)
{
    QDir().mkpath(folder);
    // The loop writes versions kVersions - count + 1 to kVersions. A count of 32 writes 1 to 32,
    // and a count of 1 writes only version 32, the same content as the newest file of the full
    // folder.
    for (int version = kVersions - count + 1; version <= kVersions; ++version) {
        QStringList rows;
        rows.reserve(kRows);
        for (int row = 0; row < kRows; ++row)
            rows.append(Row(row, version, difference));
        // Every matrix file starts with one header line, and all its lines end in CRLF.
        QString text = QStringLiteral("# Varlix;# Software-Version 0.001;MATRIX-Version 001;;;;;;;;;;;;;;;;;;\r\n");
        text += rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        QFile file(folder + u'/' + CMatrixCatalog::MatrixFileName(version));
        file.open(QIODevice::WriteOnly);
        file.write(MatrixFileBytes(text));
    }
    // The language catalogue holds one line of seven quoted fields for each row's value name,
    // followed by the three menu keys.
    QByteArray languages;
    for (int row = 0; row < kRows; ++row) {
        languages += QStringLiteral("\"Value_%1\";\"Messwert %1\";\"Beschreibung des Messwerts %1\";\"Value %1\";\"Description of value %1\";"
                                    "\"Значение %1\";\"Описание значения %1\"\n")
                         .arg(row, 4, 10, QLatin1Char('0'))
                         .toUtf8();
    }
    for (const char* key : {"MENU_OFF", "MENU_ON", "MENU_AUTO"})
        languages += QByteArray("\"") + key + "\";\"" + key + " de\";\"\";\"" + key + " en\";\"\";\"\";\"\"\n";
    // The catalogue and the visibility table are written under the name of version kVersions only,
    // whatever count is.
    QFile catalogue(folder + u'/' + CMatrixCatalog::VersionFileName(kVersions, "Languages.Csv"));
    catalogue.open(QIODevice::WriteOnly);
    catalogue.write(LanguagesFileBytes(languages));
    QFile visibility(folder + u'/' + CMatrixCatalog::VersionFileName(kVersions, "VisibilityBits.xml"));
    visibility.open(QIODevice::WriteOnly);
    visibility.write("<BitTable_Configuration NumberOfModusRegisters=\"2\">"
                     "<Bit_Record BitNumber=\"1\" MacroName=\"STANDARD\"/><Bit_Record BitNumber=\"2\" MacroName=\"SERVICE\"/>"
                     "</BitTable_Configuration>");
}

// This returns the allocated bytes as glibc's mallinfo2 reports them in uordblks.
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

struct sMeasurement
{
    double milliseconds;
    size_t heapBytes;
    qsizetype definitions;
};

sMeasurement Measure(const QString& folder, const QString& appData)
{
    std::vector<double> times;
    size_t heap = 0;
    qsizetype definitions = 0;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        // Removing the cache file before each repetition makes every load read the matrix files
        // rather than a cache left by the load before.
        QFile::remove(appData + QStringLiteral("/dmxcache.bin"));
        malloc_trim(0);
        const size_t before = HeapInUse();
        QElapsedTimer timer;
        timer.start();
        // The catalogue stays alive until the heap figure is taken below. It is freed at the end
        // of each repetition, so the next baseline does not include it.
        auto catalogue = std::make_unique<CMatrixCatalog>();
        if (!catalogue->LoadAll(folder, appData)) {
            std::fprintf(stderr, "load failed\n");
            std::exit(1);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The heap and definition figures come from the last repetition only. The time is the
        // median: the sorted times are taken at index 5 / 2 = 2.
        heap = HeapInUse() - before;
        definitions = catalogue->Definitions().size();
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], heap, definitions};
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    CConsolePrompt prompt;
    SetUserPrompt(&prompt);
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    std::printf("matrix load: %d versions x %d rows, 90 %% identical; median of %d loads\n", kVersions, kRows, kRepetitions);
    const struct
    {
        eDifference difference;
        const char* name;
        const char* folder;
    } scenarios[] = {
        {eDifference::RegisterMoves, "10 % move their register in every version", "/moves"},
        {eDifference::RegisterMovesEveryFourth, "10 % move their register every fourth version", "/fourth"},
        {eDifference::LimitsOnly, "10 % change minimum and maximum in every version", "/limits"},
    };
    // Each scenario gets its own folders, and its one-version and 32-version loads use separate
    // application data folders.
    for (const auto& [difference, name, folder] : scenarios) {
        const QString base = temporary.path() + QLatin1StringView(folder);
        WriteFolder(base + QStringLiteral("/all"), kVersions, difference);
        WriteFolder(base + QStringLiteral("/one"), 1, difference);
        const sMeasurement one = Measure(base + QStringLiteral("/one"), base + QStringLiteral("/appdata-one"));
        const sMeasurement all = Measure(base + QStringLiteral("/all"), base + QStringLiteral("/appdata-all"));
        std::printf("\n%s\n", name);
        std::printf("  one version : %8.1f ms  %10zu heap bytes  %6lld definitions\n", one.milliseconds, one.heapBytes,
                    static_cast<long long>(one.definitions));
        std::printf("  32 versions : %8.1f ms  %10zu heap bytes  %6lld definitions\n", all.milliseconds, all.heapBytes,
                    static_cast<long long>(all.definitions));
        // A ratio near 1 means the versions share most definitions, and a ratio near 32 means each
        // version keeps its own.
        std::printf("  memory of 32 versions / one version: %.2f\n", double(all.heapBytes) / double(one.heapBytes));
    }
    return 0;
}
