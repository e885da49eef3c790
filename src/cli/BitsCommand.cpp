/*
 * Implements the bits command, which prints one bit table of the installed catalogue with each
 * bit's number, macro, mask and text. It talks to no device: it sets up the folders from the
 * program's directory and loads the catalogue itself. The arguments are one table kind and an
 * optional --lang; anything else, or a missing kind, ends with usage text and exit 2.
 */
#include "cli/CliCommand.h"

#include "base/Folders.h"
#include "base/Language.h"
#include "matrix/BitTables.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCatalog.h"

#include <QCoreApplication>

namespace {
const char* const kUsage = "bits error|status|visibility [--lang de|en|ru]   list a bit table with masks and texts";

// The code's position in the list, 0 for de up to 2 for ru, becomes the language number. An
// unknown code gives -1 and false.
bool ParseLanguage(const QString& code, int& language)
{
    const QStringList codes{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("ru")};
    language = int(codes.indexOf(code));
    return language >= 0;
}

// One line of the listing in aligned columns.
QString Row(const QString& bit, const QString& macro, const QString& mask, const QString& text)
{
    // Pads the columns to 4, 24 and 18 characters, with two spaces between them, and ends each row
    // with a newline.
    return bit.rightJustified(4) + QStringLiteral("  ") + macro.leftJustified(24) + QStringLiteral("  ")
         + mask.leftJustified(18) + QStringLiteral("  ") + text + u'\n';
}

// Lists one bit table of the installed catalogue (newest matrix version) in file order: bit
// number, macro, mask and the bit's text in the chosen language. For the visibility table the
// mask is the one an expression naming just that class gets, so contained class names show.
int RunBits(sCliContext& context)
{
    QString kind;
    int language = LANG_GERMAN;
    const QStringList& arguments = context.arguments;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--lang")) {
            // --lang takes the next word as its value, so the loop skips that word. A missing or
            // unknown value stops at once.
            if (i + 1 >= arguments.size() || !ParseLanguage(arguments[i + 1], language)) {
                context.err << "kalmeda-cli bits: --lang needs de, en or ru\nusage: kalmeda-cli " << kUsage << '\n';
                return 2;
            }
            ++i;
        } else if (kind.isEmpty()) {
            kind = arguments[i];
        } else {
            context.err << "kalmeda-cli bits: unexpected argument \"" << arguments[i] << "\"\nusage: kalmeda-cli " << kUsage << '\n';
            return 2;
        }
    }
    const QStringList kinds{QStringLiteral("error"), QStringLiteral("status"), QStringLiteral("visibility")};
    // An empty kind, when no word was given, also fails here.
    if (!kinds.contains(kind)) {
        context.err << "usage: kalmeda-cli " << kUsage << '\n';
        return 2;
    }

    CFolders::Instance().Init(QCoreApplication::applicationDirPath());
    CMatrixCatalog catalog;
    // Exit 1 when the catalogue cannot be loaded.
    if (!catalog.LoadAll())
        return 1;

    const CVisibilityBitsCfg& visibility = catalog.VisibilityBits();
    const bool visibilityTable = kind == QStringLiteral("visibility");
    // error and status pick their own tables; any other kind that passed the check above can only
    // be visibility.
    const CBitsCfgBase& table = kind == QStringLiteral("error") ? static_cast<const CBitsCfgBase&>(catalog.ErrorBits())
                              : kind == QStringLiteral("status") ? static_cast<const CBitsCfgBase&>(catalog.StatusBits())
                                                                  : visibility;

    context.out << kind << " bits of matrix version " << catalog.HighestVersion() << ": " << table.RegisterCount()
                << " registers from standard value " << table.FirstStandardValue() << ", " << table.Records().size()
                << " records\n";
    context.out << Row(QStringLiteral("bit"), QStringLiteral("macro"),
                       visibilityTable ? QStringLiteral("class mask") : QStringLiteral("mask"), QStringLiteral("text"));
    for (const auto& record : table.Records()) {
        // Example: a mask of 5 is printed as 0x0000000000000005, as sixteen zero-padded hex
        // digits.
        const quint64 mask = visibilityTable ? visibility.VisibilityMask(record->macroName) : record->visibilityMask;
        const QString text = catalog.Languages().Lookup(record->macroName, language, CLanguageTable::KIND_DESCRIPTION);
        context.out << Row(QString::number(record->bitNumber), record->macroName,
                           QStringLiteral("0x") + QStringLiteral("%1").arg(mask, 16, 16, QLatin1Char('0')),
                           text.simplified());
    }
    return 0;
}

const CCliRegistration registration("bits", kUsage, &RunBits);
} // namespace
