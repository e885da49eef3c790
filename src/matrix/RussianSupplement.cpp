/*
 * Fills language 2 of a loaded matrix version. ApplyRussianSupplement first copies language-1
 * texts, menu texts, units and headings into language 2. When the supplement file exists, it then
 * reads the file, passes it through ScrambleDmx and converts it from code page 1251.
 * ReadRussianSupplement applies each line either as a column heading or, through ApplyLine, to the
 * definition with that macro. Because the copy runs first, anything the supplement leaves out
 * keeps its language-1 text.
 */
#include "matrix/RussianSupplement.h"

#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixFileText.h"
#include "matrix/Scrambler.h"

#include <QFileInfo>

namespace {
void CopyEnglishIntoRussian(CDeviceWerte& version)
{
    for (CDeviceValue* value : version.Values()) {
        // Definitions already marked as supplied keep their language-2 texts.
        if (value->supplied)
            continue;
        sValueTexts& texts = value->EditTexts();
        texts.text[2] = texts.text[1];
        texts.description[2] = texts.description[1];
        if (value->type == T_MENU16)
            texts.menuTexts[2] = texts.menuTexts[1];
        // A variable unit's unit[1] is never overwritten, here or in ApplyLine.
        if (!value->IsVariableUnit())
            value->unit[1] = value->unit[0];
    }
    version.CopyEnglishHeadings();
}

void ApplyLine(CDeviceWerte& version, const MatrixFields& fields)
{
    CDeviceValue* value = version.Find(fields[0]);
    // Macros the version does not know are ignored without an error.
    if (!value)
        return;
    value->supplied = true;
    // An empty Unit field still replaces unit[1], leaving it empty.
    if (!value->IsVariableUnit())
        value->unit[1] = fields[1].toString();
    const QStringView menu = StripMenuBraces(fields[2]);
    if (value->type == T_MENU16 && !menu.isEmpty()) {
        const QList<QStringView> entries = menu.split(u'|');
        // Menu texts are taken only when their count matches the keys, so "{a|b}" for a three-key
        // menu is ignored.
        if (entries.size() == value->MenuKeys().size()) {
            QStringList texts;
            texts.reserve(entries.size());
            for (QStringView entry : entries)
                texts.append(entry.trimmed().toString());
            value->EditTexts().menuTexts[2] = texts;
        }
    }
    // An empty Text or Description field keeps the copied language-1 text.
    if (!fields[3].isEmpty())
        value->EditTexts().text[2] = fields[3].toString();
    if (!fields[4].isEmpty())
        value->EditTexts().description[2] = fields[4].toString();
}
} // namespace

QStringView StripMenuBraces(QStringView field)
{
    // "{ a | b }" gives "a | b". "{}" gives an empty field, which ApplyLine treats as no menu.
    if (field.size() >= 2 && field.front() == u'{' && field.back() == u'}')
        return field.mid(1, field.size() - 2).trimmed();
    return field;
}

bool ReadRussianSupplement(CDeviceWerte& version, QStringView text, const QString& path, sMatrixLoadError& error)
{
    CTextLines lines(text);
    QStringView line;
    MatrixFields fields;
    while (lines.Next(line)) {
        if (line.startsWith(u'#'))
            continue;
        SplitMatrixFields(line, fields);
        // Every non-comment line, including HEAD_ lines, must have exactly five fields.
        if (fields.size() != kSupplementFieldCount) {
            error = sMatrixLoadError{QStringLiteral("invalid column count"), path, lines.LineNumber(),
                                     QStringLiteral("%1 fields instead of %2").arg(fields.size()).arg(kSupplementFieldCount)};
            return false;
        }
        if (fields[0].startsWith(u"HEAD_")) {
            // "HEAD_AB" gives the column of "AB"; the heading text comes from the fourth field,
            // Text.
            const int column = CDeviceWerte::ColumnNumber(fields[0].mid(5));
            if (column < 0) {
                error = sMatrixLoadError{QStringLiteral("Invalid HEAD_ line"), path, lines.LineNumber(),
                                         QStringLiteral("HEAD_ must be followed by one or two capital letters")};
                return false;
            }
            version.SetSuppliedHeading(column, fields[3].toString());
            continue;
        }
        ApplyLine(version, fields);
    }
    return true;
}

bool ApplyRussianSupplement(CDeviceWerte& version, const QString& supplementPath, sMatrixLoadError& error)
{
    CopyEnglishIntoRussian(version);
    // A missing supplement is not an error; language 2 then keeps the copied texts.
    if (!QFileInfo::exists(supplementPath))
        return true;
    QByteArray bytes;
    QString message;
    if (!ReadMatrixFolderFile(supplementPath, bytes, message)) {
        error = sMatrixLoadError{message, supplementPath, 0, {}};
        return false;
    }
    ScrambleDmx(bytes);
    QString text;
    if (!DecodeCodePage(kSupplementCodePage, bytes, text)) {
        error = sMatrixLoadError{QStringLiteral("error converting from code page %1").arg(kSupplementCodePage), supplementPath, 0, {}};
        return false;
    }
    return ReadRussianSupplement(version, text, supplementPath, error);
}
