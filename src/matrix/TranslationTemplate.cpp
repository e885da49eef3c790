/*
 * Builds the translation template of one matrix version and writes it to disk.
 * TranslationTemplateText walks the version's values in their stored order. It writes a heading
 * line each time the coordinate letters change, then one semicolon-separated line per value.
 * WriteTranslationTemplate checks the command-line languages, encodes that text to the supplement
 * code page and writes it through QSaveFile, so nothing is kept unless the commit succeeds. Texts
 * the supplement supplied use language 2; all others use the chosen default language.
 */
#include "matrix/TranslationTemplate.h"

#include "base/UserPrompt.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/RussianSupplement.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {
// Shows the message and yields false, so each error path is a single `return Fail(...)`.
bool Fail(const QString& message)
{
    ShowMessage(message);
    return false;
}

QString HeadingLine(const CDeviceWerte& version, const QString& letters, int defaultLanguage)
{
    const int column = CDeviceWerte::ColumnNumber(letters);
    QString heading = QStringLiteral("???");
    // A heading the supplement supplied is written in language 2; otherwise the default language's
    // heading is used.
    if (version.HeadingSupplied(column))
        heading = version.Heading(column, 2);
    else if (version.HasHeading(column))
        heading = version.Heading(column, defaultLanguage);
    return QStringLiteral("HEAD_") + letters + QStringLiteral(";;;") + heading + QStringLiteral(";\r\n");
}

QString ValueLine(const CDeviceValue& value, int defaultLanguage)
{
    // Language 2 is the supplement's own language; values it did not supply fall back to the
    // default.
    const int language = value.supplied ? 2 : defaultLanguage;
    QString line = value.macro + u';';
    // A variable unit leaves the unit field empty but still gets its separator, so every line has
    // the same five fields.
    if (!value.IsVariableUnit())
        line += value.Unit(language);
    line += u';';
    // Only menu values fill the menu field, e.g. texts "Off" and "On" become "{Off|On}".
    if (value.type == T_MENU16)
        line += u'{' + value.MenuTexts(language).join(u'|') + u'}';
    line += u';' + value.Text(language) + u';' + value.Description(language) + QStringLiteral("\r\n");
    return line;
}
} // namespace

QString TranslationTemplateText(const CDeviceWerte& version, int defaultLanguage)
{
    QString text = QStringLiteral("#Macro;Unit;Menu Text;Text;Description\r\n");
    // Points into the current value, which the version owns for the whole loop; null forces a
    // heading before the first value.
    const QString* previousLetters = nullptr;
    for (const CDeviceValue* value : version.Values()) {
        // Only a change from the immediately previous value counts, so letters that come back
        // after other letters get a second heading.
        if (!previousLetters || *previousLetters != value->coordLetters)
            text += HeadingLine(version, value->coordLetters, defaultLanguage);
        previousLetters = &value->coordLetters;
        text += ValueLine(*value, defaultLanguage);
    }
    return text;
}

bool WriteTranslationTemplate(const CMatrixCatalog& catalogue, int versionNumber, const QString& writeLanguage,
                              const QString& defaultLanguage, const QString& outputPath)
{
    const CDeviceWerte* version = catalogue.FindVersion(versionNumber);
    if (!version)
        return Fail(FormatText(QStringLiteral("Matrix version %d is not installed"), versionNumber));
    // German and English are refused with their own message, because the template is only for the
    // supplement language.
    if (writeLanguage == u"de" || writeLanguage == u"en")
        return Fail(FormatText(QStringLiteral("--wlang %s makes no sense"), writeLanguage));
    if (writeLanguage != u"ru")
        return Fail(FormatText(QStringLiteral("--wlang %s unknown"), writeLanguage));
    // An empty or "en" default gives language 1, "de" gives 0, and anything else is an error.
    int language = 1;
    if (defaultLanguage == u"de")
        language = 0;
    else if (!defaultLanguage.isEmpty() && defaultLanguage != u"en")
        return Fail(FormatText(QStringLiteral("--deflang %s unknown"), defaultLanguage));

    QByteArray bytes;
    if (!EncodeCodePage(kSupplementCodePage, TranslationTemplateText(*version, language), bytes))
        return Fail(FormatText(QStringLiteral("error converting to code page %d"), kSupplementCodePage));

    // The absolute path is used for the file and for the success message.
    const QString fullPath = QFileInfo(outputPath).absoluteFilePath();
    QSaveFile file(fullPath);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(FormatText(QStringLiteral("can't open %s"), outputPath));
    // A short write and a failed commit are both reported; an uncommitted QSaveFile leaves any
    // existing file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Fail(FormatText(QStringLiteral("Error writing %s: %s"), outputPath, file.errorString()));
    ShowMessage(FormatText(QStringLiteral("%s\nwritten.\nlang=%s\ncode page=%d"), fullPath, writeLanguage, kSupplementCodePage));
    return true;
}
