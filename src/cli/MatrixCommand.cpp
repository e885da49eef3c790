/*
 * Prints the register catalogue of the installed matrix versions. ParseOptions fills
 * sMatrixOptions from the arguments in any order, and RunMatrix then loads every version into a
 * CMatrixCatalog. From there it either lists all versions with their files, prints a table of one
 * version (List), or prints every field of one macro's definition (Show). Without --version the
 * newest version is used. Exit code 2 means a wrong command line and 1 a catalogue that fails to
 * load or a version or macro that is not there.
 */
#include "cli/CliCommand.h"

#include "base/Folders.h"
#include "base/Language.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"

#include <QCoreApplication>

namespace {
const char* const kUsage =
    "matrix versions | show MACRO [--version N] [--lang de|en|ru] | list [--version N]   the register catalogue";

int UsageError(sCliContext& context, const QString& problem)
{
    context.err << "kalmeda-cli matrix: " << problem << "\nusage: kalmeda-cli " << kUsage << '\n';
    return 2;
}

// version stays -1 when no --version is given, which selects the newest version. language holds
// the language index passed to the catalogue's text lookups.
struct sMatrixOptions
{
    QString command;
    QString macro;
    int version = -1;
    int language = LANG_GERMAN;
};

// Options may stand anywhere. The first other word becomes the subcommand, and a second one is
// accepted only as the macro of "show". For example "show --lang en FOO" gives command "show",
// language 1 and macro "FOO".
bool ParseOptions(sCliContext& context, sMatrixOptions& options, QString& problem)
{
    const QStringList& arguments = context.arguments;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--version") {
            bool ok = false;
            // Without a following word ok stays false, so a missing value gets the same message as
            // a non-numeric one.
            options.version = hasValue ? arguments[++i].toInt(&ok) : -1;
            if (!ok) {
                problem = QStringLiteral("--version needs a number");
                return false;
            }
        }
        else if (argument == u"--lang") {
            // The language is the position in the list: de 0, en 1, ru 2. An unknown code or a
            // missing value gives -1 and is rejected.
            options.language = hasValue ? int(QStringList{"de", "en", "ru"}.indexOf(arguments[++i])) : -1;
            if (options.language < 0) {
                problem = QStringLiteral("--lang needs de, en or ru");
                return false;
            }
        }
        else if (options.command.isEmpty()) {
            options.command = argument;
        }
        else if (options.command == u"show" && options.macro.isEmpty()) {
            options.macro = argument;
        }
        else {
            problem = QStringLiteral("unexpected argument \"%1\"").arg(argument);
            return false;
        }
    }
    // Checked after the loop so that options may come before the subcommand; a bare "matrix" fails
    // here.
    if (options.command != u"versions" && options.command != u"show" && options.command != u"list") {
        problem = QStringLiteral("unknown or missing subcommand");
        return false;
    }
    if (options.command == u"show" && options.macro.isEmpty()) {
        problem = QStringLiteral("show needs a macro");
        return false;
    }
    return true;
}

// Joins the reference names with "|" and marks each one whose value pointer is null. For example,
// A resolved and B not gives "A|B (unresolved)"; an empty list prints "*".
QString JoinNames(const QList<CDeviceValue::sReference>& references)
{
    QStringList names;
    for (const CDeviceValue::sReference& reference : references)
        names.append(reference.name + (reference.value ? QString() : QStringLiteral(" (unresolved)")));
    return names.isEmpty() ? QStringLiteral("*") : names.join(u'|');
}

// The versions of the catalogue that use this definition, newest first.
QString VersionsOf(const CMatrixCatalog& catalogue, const CDeviceValue& value)
{
    QStringList numbers;
    // A version counts when its bit is set in the definition's versionMask; the order is that of
    // catalogue.Versions().
    for (const CDeviceWerte* version : catalogue.Versions()) {
        if (value.versionMask & version->VersionBit())
            numbers.append(QString::number(version->VersionNumber()));
    }
    return numbers.join(u',');
}

void Show(sCliContext& context, const CMatrixCatalog& catalogue, const CDeviceWerte& version, const CDeviceValue& value,
          int language)
{
    QTextStream& out = context.out;
    // The column is derived from the coordinate letters and selects both the column heading and
    // the path number below.
    const int column = CDeviceWerte::ColumnNumber(value.coordLetters);
    // The visibility mask is printed as 16 zero-padded hexadecimal digits.
    out << "macro: " << value.macro << '\n'
        << "matrix version: " << version.VersionNumber() << '\n'
        << "shared by versions: " << VersionsOf(catalogue, value) << '\n'
        << "coordinate: " << value.CoordinateText() << '\n'
        << "column heading: " << version.Heading(column, language) << '\n'
        << "path number: " << version.PathNumber(column) << '\n'
        << "register: " << value.registerNumber << '\n'
        << "register count: " << value.registerCount << '\n'
        << "type: " << ValueTypeName(value.type) << " (" << int(value.type) << ")\n"
        << "access: " << AccessCategoryLetter(value.access) << " (" << value.access << ")\n"
        << "unsigned: " << (value.isUnsigned ? "yes" : "no") << '\n'
        << "hexadecimal input: " << (value.isHexInput ? "yes" : "no") << '\n'
        << "format: " << value.format << '\n'
        << "minimum: " << value.minimum << '\n'
        << "maximum: " << value.maximum << '\n'
        << "default: " << value.defaultValue << '\n'
        << "unit: " << value.Unit(language) << '\n'
        << "variable unit: " << (value.variableUnit ? value.variableUnit->macro : QStringLiteral("-")) << '\n'
        << "conversion references: " << JoinNames(value.references) << '\n'
        << "second references: " << JoinNames(value.references2) << '\n'
        << "visibility mask: 0x" << QStringLiteral("%1").arg(value.visibilityMask, 16, 16, QLatin1Char('0')) << '\n'
        << "block end register: " << value.blockEndRegister << '\n'
        << "text: " << value.Text(language) << '\n'
        << "description: " << value.Description(language) << '\n';
    // Menu keys and texts exist only for T_MENU16 values, so other types print neither line.
    if (value.type == T_MENU16) {
        out << "menu keys: " << value.MenuKeys().join(u'|') << '\n'
            << "menu texts: " << value.MenuTexts(language).join(u'|') << '\n';
    }
    out << "supplied by the Russian supplement: " << (value.supplied ? "yes" : "no") << '\n';
}

// One row per value with coordinate, macro, register, register count, type name and access letter
// in fixed widths. Longer texts are not cut, so they push the later columns right.
void List(sCliContext& context, const CDeviceWerte& version)
{
    context.out << "matrix version " << version.VersionNumber() << ", " << version.Count() << " values\n";
    for (const CDeviceValue* value : version.Values()) {
        context.out << value->CoordinateText().leftJustified(7) << ' ' << value->macro.leftJustified(24) << ' '
                    << QString::number(value->registerNumber).rightJustified(6) << ' '
                    << QString::number(value->registerCount).rightJustified(2) << ' '
                    << ValueTypeName(value->type).leftJustified(19) << ' ' << AccessCategoryLetter(value->access) << '\n';
    }
}

// The register catalogue of the installed matrix versions, as the program loads it.
int RunMatrix(sCliContext& context)
{
    sMatrixOptions options;
    QString problem;
    if (!ParseOptions(context, options, problem))
        return UsageError(context, problem);

    // The program folders are set up from the executable's directory before the catalogue is
    // loaded.
    CFolders::Instance().Init(QCoreApplication::applicationDirPath());
    CMatrixCatalog catalogue;
    // A failed load ends with code 1 and no message from this function.
    if (!catalogue.LoadAll())
        return 1;

    if (options.command == u"versions") {
        for (const CDeviceWerte* version : catalogue.Versions())
            context.out << version->VersionNumber() << '\t' << version->FilePath() << '\n';
        return 0;
    }
    // A negative version selects the newest installed one; otherwise the number must match an
    // installed version exactly.
    const CDeviceWerte* version = options.version < 0 ? catalogue.NewestVersion() : catalogue.FindVersion(options.version);
    if (!version) {
        context.err << "kalmeda-cli matrix: matrix version " << options.version << " is not installed\n";
        return 1;
    }
    if (options.command == u"list") {
        List(context, *version);
        return 0;
    }
    const CDeviceValue* value = version->Find(options.macro);
    if (!value) {
        // When the macro is missing from the chosen version, the lowest version that has it is
        // named if there is one, that is, when the result is not negative.
        const int lowest = catalogue.LowestVersionWith(options.macro);
        context.err << "kalmeda-cli matrix: " << options.macro << " is not in matrix version " << version->VersionNumber();
        if (lowest >= 0)
            context.err << " (exists in version " << lowest << ')';
        context.err << '\n';
        return 1;
    }
    Show(context, catalogue, *version, *value, options.language);
    return 0;
}

// Registers the command during static initialisation.
const CCliRegistration registration("matrix", kUsage, &RunMatrix);
} // namespace
