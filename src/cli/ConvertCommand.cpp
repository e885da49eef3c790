/*
 * Implements the "convert" command, which works without any device. It either turns a raw register
 * value into display texts, a number and an integer, or turns a typed text into the register bytes
 * a write would send. ParseOptions fills sConvertOptions. RunConvert then sets the language, loads
 * the register catalogue, picks the matrix version and the value's definition for that version's
 * bit, and builds a sConversionDevice from the counter factor and the conversion library. For hex
 * input, the value's bytes and every --with reference go into one CRegisterImage, which
 * PrintDisplay reads through the IRegisterSource interface.
 */
#include "cli/CliCommand.h"

#include "base/Folders.h"
#include "base/Language.h"
#include "base/UiText.h"
#include "matrix/ConversionLibrary.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/RegisterImage.h"
#include "matrix/ValueBytes.h"
#include "matrix/ValueConversion.h"

#include <QCoreApplication>

namespace {
// What the user asked for.
struct sConvertOptions
{
    QString macro;
    // Stays -1 unless --version is given. ParseOptions rejects anything below zero, so a missing
    // version and a negative one get the same message.
    int version = -1;
    QString hex;
    QString text;
    // Presence is tracked apart from the strings, because an empty --hex or --text is still a
    // choice. ParseOptions demands exactly one of the two.
    bool hasHex = false;
    bool hasText = false;
    // German is the default, and ApplyLanguage loads no text module for it.
    int language = LANG_GERMAN;
    float counterFactor = 1.0f;
    // The decimal mark for the export form of the display text.
    QChar csvMark = u'.';
    QString matrixFolder;
    bool useLibrary = true;
    QList<QPair<QString, QString>> references; // --with MACRO=0x...
};

// Accepts a number or one of the names de, en and ru. A name's position in the list is used as the
// language number, so "ru" gives 2, and an unknown name gives -1. The result is accepted only
// inside LANG_GERMAN..LANG_RUSSIAN.
bool ParseLanguage(const QString& text, int& language)
{
    static const QStringList names = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("ru")};
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    language = isNumber ? number : int(names.indexOf(text));
    return language >= LANG_GERMAN && language <= LANG_RUSSIAN;
}

bool ParseOptions(QStringList arguments, sConvertOptions& options, QString& error)
{
    // The macro must come first; an option in first place means it was left out.
    if (arguments.isEmpty() || arguments.first().startsWith(QStringLiteral("--"))) {
        error = QStringLiteral("the value's macro is missing");
        return false;
    }
    options.macro = arguments.takeFirst();
    // Returns Unknown for options not listed here, so ParseCliOptions can report them. Returns
    // BadValue when a value does not convert.
    const auto take = [&options](const QString& option, const QString& value) {
        bool ok = true;
        if (option == QStringLiteral("--no-library")) {
            options.useLibrary = false;
        } else if (option == QStringLiteral("--version")) {
            options.version = value.toInt(&ok);
        } else if (option == QStringLiteral("--hex")) {
            options.hex = value;
            options.hasHex = true;
        } else if (option == QStringLiteral("--text")) {
            options.text = value;
            options.hasText = true;
        } else if (option == QStringLiteral("--language")) {
            ok = ParseLanguage(value, options.language);
        } else if (option == QStringLiteral("--counter-factor")) {
            // Commas become points, so "1,5" and "1.5" both give 1.5.
            options.counterFactor = QString(value).replace(u',', u'.').toFloat(&ok);
        } else if (option == QStringLiteral("--csv-mark")) {
            ok = value == QStringLiteral(".") || value == QStringLiteral(",");
            options.csvMark = value.isEmpty() ? QChar(u'.') : value.front();
        } else if (option == QStringLiteral("--matrix-folder")) {
            options.matrixFolder = value;
        } else if (option == QStringLiteral("--with")) {
            const qsizetype equals = value.indexOf(u'=');
            // The macro before '=' must not be empty. "TEMP=0x1234" gives the macro "TEMP" and the
            // hex "0x1234". Without any '=', indexOf gives -1 and the value is bad.
            ok = equals > 0;
            options.references.append({value.left(equals), value.mid(equals + 1)});
        } else {
            return eCliOption::Unknown;
        }
        return ok ? eCliOption::Taken : eCliOption::BadValue;
    };
    // --no-library is the only option here that takes no value.
    if (!ParseCliOptions(arguments, {QStringLiteral("--no-library")}, {}, take, error))
        return false;
    if (options.version < 0)
        error = QStringLiteral("--version is missing");
    else if (options.hasHex == options.hasText)
        error = QStringLiteral("give either --hex or --text");
    // Success only when no check above has set an error.
    return error.isEmpty();
}

void ApplyLanguage(int language)
{
    // The language is set before the text module is loaded, and the module is looked up under the
    // program folder, so CFolders must already be initialised.
    CLanguage::Instance().Set(language);
    if (language != LANG_GERMAN)
        CUiTexts::Instance().LoadModule(CFolders::Instance().ProgramFolder() + QStringLiteral("/lang/") + LanguageModuleName(language));
}

QString Describe(const CDeviceValue& value, int version)
{
    // The first arg call fills %1 to %3 with strings; the later single arg calls fill %4 to %7 in
    // order.
    return QStringLiteral("%1 (%2, %3, register %4, %5 registers, matrix version %6, format \"%7\")")
        .arg(value.macro, value.CoordinateText(), ValueTypeName(value.type))
        .arg(value.registerNumber)
        .arg(value.registerCount)
        .arg(version)
        .arg(value.format);
}

// Puts "--with MACRO=0x..." register contents into the image, for values that the conversion
// library computes from references.
bool AddReferences(const sConvertOptions& options, const sConversionDevice& device, const CMatrixCatalog& catalog,
                   CRegisterImage& registers, QString& error)
{
    // Each reference is resolved the same way as the main value: the head definition, then the
    // definition for the device's version bit. The first failure stops the loop, and the message
    // names that macro.
    for (const auto& [macro, hex] : options.references) {
        CDeviceValue* head = catalog.FindHead(macro);
        CDeviceValue* value = head ? head->ForVersion(device.versionBit) : nullptr;
        QByteArray host;
        if (!value || !RawHexToBytes(device, value, hex, host)) {
            error = QStringLiteral("--with %1: %2").arg(macro, value ? QStringLiteral("invalid raw value \"%1\"").arg(hex)
                                                                       : QStringLiteral("no such value in this version"));
            return false;
        }
        // Puts the reference's bytes at its own registers, so conversions that read other
        // registers find them.
        registers.SetValue(*value, host);
    }
    return true;
}

void PrintDisplay(sCliContext& context, const sConversionDevice& device, CDeviceValue* value, const IRegisterSource& registers,
                  const sConvertOptions& options)
{
    context.out << "screen: " << DisplayText(device, value, registers, sOutputForm::Screen()) << '\n'
                << "export: " << DisplayText(device, value, registers, sOutputForm::Export(options.csvMark)) << '\n';
    // menu16_t through double have a number; the others leave it unchanged.
    const bool hasNumber = value->type >= T_MENU16 && value->type <= T_DOUBLE;
    double number = 0;
    // A failed numeric conversion is reported first, even for types that never have a number.
    if (!NumericValue(device, value, registers, number))
        context.out << "number: (not available)\n";
    else if (!hasNumber)
        context.out << "number: (none for this type)\n";
    else
        context.out << "number: " << QString::number(number, 'g', 15) << '\n';
    qint32 integer = 0;
    if (IntegerValue(device, value, registers, integer))
        context.out << "integer: " << integer << '\n';
    else
        context.out << "integer: (none)\n";
}

// Shows a raw value as text, number and integer, or a typed text as the bytes a write sends.
int RunConvert(sCliContext& context)
{
    sConvertOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error)) {
        context.err << "kalmeda-cli convert: " << error << '\n';
        // Exit code 2 means wrong arguments; exit code 1 is used below for failures at run time.
        return 2;
    }
    CFolders& folders = CFolders::Instance();
    // Must come before ApplyLanguage, which builds the module path from ProgramFolder.
    folders.Init(QCoreApplication::applicationDirPath());
    ApplyLanguage(options.language);

    CMatrixCatalog catalog;
    // Without --matrix-folder the default locations are loaded. Otherwise the given folder is
    // loaded together with the app-data folder.
    const bool loaded = options.matrixFolder.isEmpty() ? catalog.LoadAll() : catalog.LoadAll(options.matrixFolder, folders.AppDataFolder());
    if (!loaded) {
        context.err << "kalmeda-cli convert: the register catalogue cannot be loaded: " << catalog.LastError().message << '\n';
        return 1;
    }
    const CDeviceWerte* version = catalog.FindVersion(options.version);
    if (!version) {
        context.err << "kalmeda-cli convert: matrix version " << options.version << " is not installed\n";
        return 1;
    }
    CConversionLibrary library;
    // A missing library only gives a note; conversions go on with the library unloaded.
    if (options.useLibrary && !library.Load())
        context.err << "note: no conversion library at " << CConversionLibrary::DefaultPath() << '\n';
    // The device keeps a pointer to the local library, which lives until the end of this function.
    const sConversionDevice device{version->VersionBit(), options.counterFactor, &library};

    CDeviceValue* head = catalog.FindHead(options.macro);
    // A head with no definition for this version bit gets a different message from an unknown
    // macro.
    CDeviceValue* value = head ? head->ForVersion(device.versionBit) : nullptr;
    if (!value) {
        context.err << "kalmeda-cli convert: " << options.macro << ' ' << QString(head ? kTextNoVersion : kTextNoMacro) << '\n';
        return 1;
    }
    context.out << "value: " << Describe(*value, options.version) << '\n';

    QByteArray host;
    // A text is converted and printed here, and the function returns before any hex parsing.
    if (options.hasText) {
        if (!TextToRaw(device, value, options.text, host)) {
            context.out << "refused: \"" << options.text << "\" is no valid " << ValueTypeName(value->type) << " value\n";
            return 1;
        }
        context.out << "write: " << value->registerCount << " registers from register " << value->registerNumber << ": "
                    << SwapWireOrder(value->type, host).toHex(' ').toUpper() << '\n'
                    << "raw: " << RawHexText(value, host) << '\n';
        return 0;
    }
    if (!RawHexToBytes(device, value, options.hex, host)) {
        context.err << "kalmeda-cli convert: \"" << options.hex << "\" is no raw value of " << value->registerCount
                    << " registers (0x and four upper-case hexadecimal digits per register)\n";
        return 1;
    }
    CRegisterImage registers;
    // The main value goes into the image before the references are added.
    registers.SetValue(*value, host);
    if (!AddReferences(options, device, catalog, registers, error)) {
        context.err << "kalmeda-cli convert: " << error << '\n';
        return 1;
    }
    PrintDisplay(context, device, value, registers, options);
    return 0;
}

// The static registration makes "convert" known to the command dispatcher, with this usage text.
const CCliRegistration registration(
    "convert",
    "convert MACRO --version N (--hex 0x... | --text TEXT) [--language de|en|ru] [--counter-factor F]\n"
    "        [--csv-mark .|,] [--with MACRO=0x...]... [--matrix-folder DIR] [--no-library]\n"
    "                        a raw value as display texts, number and integer; or a typed text as\n"
    "                        the register bytes a write sends",
    &RunConvert);
} // namespace
