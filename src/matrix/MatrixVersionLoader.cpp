/*
 * Parses one decoded matrix version into a CDeviceWerte and the shared catalogue. Load checks the
 * UTF-16 mark and the fixed first line, then passes each non-comment line through
 * SplitMatrixFields and ParseRow. Each definition kept is handed to the catalogue, and the first
 * bad row ends loading with its line number and m_problem. After all rows, Load sorts the version
 * for display, links references by macro name and resolves variable units; that last step can
 * still fail. Replaced formats are shown to the user once per program run, through a file-wide
 * flag, but each one is kept as a catalogue warning.
 */
#include "matrix/MatrixVersionLoader.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixTexts.h"

#include <limits>
#include <optional>

namespace {
// Upper bound of column 4, the register count; 0 is allowed.
constexpr int kMaxRegisterCount = 20;
// A "Pfad n" heading must have n in 1..kMaxPathNumber.
constexpr int kMaxPathNumber = 8;

// The first replacement of an invalid format in a program run is reported, later ones are not.
bool g_formatReported = false;

// A decimal integer making up the whole field.
bool ParseInteger(QStringView field, qint32& value)
{
    bool ok = false;
    // toInt sets ok to false when the text is not a base-10 number or does not fit in qint32.
    value = field.toInt(&ok, 10);
    return ok;
}

bool IsDigits(QStringView text)
{
    // Unlike ParseInteger, this rejects a sign, so "A--5" is not a coordinate.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A list of macro names separated by "|", each trimmed; "*" is the empty list.
QStringList SplitList(QStringView field)
{
    QStringList names;
    // Only a field that is exactly "*" gives the empty list; "a| b" gives "a" and "b".
    if (field == u"*")
        return names;
    for (QStringView name : field.split(u'|'))
        names.append(name.trimmed().toString());
    return names;
}

// The number of a German heading of the form "Pfad %d" (scanf rules: blanks before the number
// are optional, text after it is ignored); nothing when the heading has another form.
std::optional<int> PathNumberOf(QStringView heading)
{
    if (!heading.startsWith(u"Pfad"))
        return std::nullopt;
    // Blanks after "Pfad" are skipped, so "Pfad3" and "Pfad 3" both give 3.
    const QStringView rest = heading.mid(4).trimmed();
    qsizetype end = 0;
    if (end < rest.size() && (rest[end] == u'+' || rest[end] == u'-'))
        ++end;
    const qsizetype digits = end;
    while (end < rest.size() && rest[end] >= u'0' && rest[end] <= u'9')
        ++end;
    // No digit after the optional sign, so "Pfad x" and "Pfad -" are not path headings.
    if (end == digits)
        return std::nullopt;
    bool ok = false;
    const int number = rest.left(end).toInt(&ok, 10);
    // Digits too long for int give INT_MAX. SetHeading rejects this as outside 1..8, just as it
    // rejects "Pfad 0" and "Pfad -2".
    return ok ? number : std::numeric_limits<int>::max();
}

} // namespace

CMatrixVersionLoader::CMatrixVersionLoader(CMatrixCatalog& catalogue, CDeviceWerte& version)
    : m_catalogue(catalogue)
    , m_version(version)
{
}

void CMatrixVersionLoader::ResetFormatReport()
{
    // Clears the process-wide flag that CheckFormat sets after its first message.
    g_formatReported = false;
}

bool CMatrixVersionLoader::Invalid(const char* problem)
{
    // Stores the reason for Load to copy into error.detail. Returning false lets ParseRow write
    // return Invalid(...).
    m_problem = QString::fromUtf8(problem);
    return false;
}

bool CMatrixVersionLoader::Load(const QByteArray& unscrambled, sMatrixLoadError& error)
{
    // Every failure below starts from this message and path. The line stays 0 unless a step sets
    // it.
    error = sMatrixLoadError{FormatText(LoadUiText(TXT_MX_FILE_INVALID), m_version.FilePath()), m_version.FilePath(), 0, {}};

    QString text;
    if (!DecodeUtf16WithBom(unscrambled, text)) {
        error.detail = QStringLiteral("no UTF-16 little-endian byte-order mark");
        return false;
    }
    // The first line ends at the first CR, so text with no CR at all is rejected.
    const qsizetype firstCr = text.indexOf(u'\r');
    if (firstCr < 0) {
        error.line = 1;
        error.detail = QStringLiteral("no CR line end");
        return false;
    }
    if (QStringView(text).left(firstCr) != QStringView(kMatrixFirstLine)) {
        error.line = 1;
        error.detail = QStringLiteral("first line is not \"") + QString::fromUtf16(kMatrixFirstLine) + u'"';
        return false;
    }
    qsizetype start = firstCr + 1;
    // An LF after that CR still belongs to the first line. The rest is walked from line number 2,
    // so error lines count the first line.
    if (start < text.size() && text[start] == u'\n')
        ++start;

    CTextLines lines(QStringView(text).mid(start), 2);
    QStringView line;
    MatrixFields fields;
    while (lines.Next(line)) {
        // Kept for CheckFormat, which records the line of a replaced format.
        m_line = lines.LineNumber();
        // A comment is recognised only when "#" is the very first character, before any trimming.
        if (line.startsWith(u'#'))
            continue;
        SplitMatrixFields(line, fields);
        std::unique_ptr<CDeviceValue> kept;
        if (!ParseRow(fields, kept)) {
            error.line = lines.LineNumber();
            error.detail = m_problem;
            return false;
        }
        // Rows with register number -1 leave kept empty and are not inserted. After release, the
        // unique_ptr no longer owns the definition handed to Insert.
        if (kept)
            m_catalogue.Insert(kept.release(), m_version);
    }

    // References and variable units are resolved only after every row is in, so a row may name a
    // macro defined further down.
    m_version.SortForDisplay();
    ResolveReferences();
    return ResolveVariableUnits(error);
}

bool CMatrixVersionLoader::ParseRow(const MatrixFields& fields, std::unique_ptr<CDeviceValue>& kept)
{
    if (fields.size() != kMatrixFieldCount)
        return Invalid(qPrintable(QStringLiteral("%1 fields instead of %2").arg(fields.size()).arg(kMatrixFieldCount)));

    auto value = std::make_unique<CDeviceValue>();
    // The register number is checked before the coordinate, so a row bad in both columns is
    // reported for column 3.
    if (!ParseInteger(fields[2], value->registerNumber))
        return Invalid("column 3: register number is not a number");

    const QStringView coordinate = fields[0];
    const qsizetype hyphen = coordinate.indexOf(u'-');
    // ColumnNumber must accept the part before the first "-", and the rest must be plain digits:
    // "AB-12" gives the letters "AB" and the number 12.
    if (hyphen < 0 || CDeviceWerte::ColumnNumber(coordinate.left(hyphen)) < 0 || !IsDigits(coordinate.mid(hyphen + 1))
        || !ParseInteger(coordinate.mid(hyphen + 1), value->coordNumber))
        return Invalid("column 1: coordinate is not one or two capital letters, \"-\" and a number");
    value->coordLetters = coordinate.left(hyphen).toString();

    if (fields[1].isEmpty())
        return Invalid("column 2: empty macro");
    value->macro = fields[1].toString();

    // A count outside 0..kMaxRegisterCount, such as 21, is rejected.
    if (!ParseInteger(fields[3], value->registerCount) || value->registerCount < 0 || value->registerCount > kMaxRegisterCount)
        return Invalid("column 4: register count is not a number 0..20");

    const int type = ValueTypeFromName(fields[5]);
    if (type < 0)
        return Invalid("column 6: unknown type name");
    value->type = eValueType(type);

    const QStringList references = SplitList(fields[6]);
    value->references.reserve(references.size());
    for (const QString& name : references)
        value->references.append({name, nullptr});

    // Access is checked after the type, so an unknown type name is reported before a bad access
    // letter.
    value->access = AccessCategoryFromText(fields[4]);
    if (value->access < 0)
        return Invalid("column 5: access category is not one of A, E, C, N, B");

    // Both unit slots start with the matrix unit; the language-2 supplement may later replace
    // unit[1].
    value->unit[0] = fields[11].toString();
    value->unit[1] = value->unit[0];

    // Menu rows read column 8 as "|"-separated keys and get each key's text for languages 0 to 2
    // from LookupOrKey.
    if (value->type == T_MENU16) {
        sValueTexts& texts = value->EditTexts();
        for (QStringView key : fields[7].split(u'|'))
            texts.menuKeys.append(key.trimmed().toString());
        const CLanguageTable& languages = m_catalogue.Languages();
        for (int language = 0; language < 3; ++language) {
            texts.menuTexts[language].reserve(texts.menuKeys.size());
            for (const QString& key : std::as_const(texts.menuKeys))
                texts.menuTexts[language].append(languages.LookupOrKey(key, language, CLanguageTable::KIND_TEXT));
        }
    }
    else {
        value->format = fields[7].toString();
        // Only T_UNIXTIME32 and T_HEAD16 rows may leave the format empty.
        if (value->format.isEmpty() && value->type != T_UNIXTIME32 && value->type != T_HEAD16)
            return Invalid("column 8: empty format");
    }

    value->isUnsigned = IsUnsignedValueType(value->type);
    value->minimum = fields[8].toString();
    value->maximum = fields[9].toString();
    value->defaultValue = fields[10].toString();
    for (const QString& name : SplitList(fields[12]))
        value->references2.append({name, nullptr});
    value->visibilityMask = m_catalogue.VisibilityBits().VisibilityMask(fields[13].toString());
    if (!ParseInteger(fields[14], value->blockEndRegister))
        return Invalid("column 15: block end register is not a number");

    // Texts are set before SetHeading, which reads the language-0 text to find a path number.
    SetTexts(*value);
    // Coordinate number 0 marks a column heading row. Its heading is stored even when the register
    // number is -1 and the row itself is discarded.
    if (value->coordNumber == 0 && !SetHeading(*value))
        return false;
    if (value->registerNumber == -1)
        return true;

    // isHexInput is derived after CheckFormat, so it sees the replaced format. An integer row with
    // "%5s" becomes "%d" and is not hex input.
    CheckFormat(*value);
    value->isHexInput = value->format.endsWith(u'x') || value->format.endsWith(u'X');
    kept = std::move(value);
    return true;
}

void CMatrixVersionLoader::SetTexts(CDeviceValue& value) const
{
    const CLanguageTable& languages = m_catalogue.Languages();
    const int row = languages.Row(value.macro);
    sValueTexts& texts = value.EditTexts();
    for (int language = 0; language < 3; ++language) {
        const QString text = languages.Entry(row, language, CLanguageTable::KIND_TEXT);
        const QString description = languages.Entry(row, language, CLanguageTable::KIND_DESCRIPTION);
        // An empty catalogue entry falls back to the macro name, so each definition gets a text
        // and a description in each of the three languages.
        texts.text[language] = text.isEmpty() ? value.macro : text;
        texts.description[language] = description.isEmpty() ? value.macro : description;
    }
}

bool CMatrixVersionLoader::SetHeading(const CDeviceValue& value)
{
    const std::optional<int> pathNumber = PathNumberOf(value.Text(0));
    // A heading that is not of the "Pfad" form gets path number 0; a "Pfad" heading must be within
    // 1..8.
    if (pathNumber && (*pathNumber < 1 || *pathNumber > kMaxPathNumber))
        return Invalid("heading \"Pfad %d\" with a path number outside 1..8");
    m_version.SetHeading(CDeviceWerte::ColumnNumber(value.coordLetters), value.Text(0), value.Text(1),
                         quint8(pathNumber.value_or(0)));
    return true;
}

bool CMatrixVersionLoader::CheckFormat(CDeviceValue& value)
{
    // Only a format starting with "%" has a conversion character, its last one. Otherwise the
    // blank matches no allowed letter, so an integer or floating type gets a replacement. For
    // example, "%.2f" on an integer type yields 'f' and becomes "%d".
    const QChar conversion = value.format.startsWith(u'%') ? value.format.back() : QChar(u' ');
    QString replacement;
    if (IsIntegerValueType(value.type) && !QStringView(u"duxX").contains(conversion))
        replacement = QStringLiteral("%d");
    else if (IsFloatingValueType(value.type) && !QStringView(u"fge").contains(conversion))
        replacement = QStringLiteral("%g");
    // Types that are neither integer nor floating are left unchanged.
    if (replacement.isEmpty())
        return false;
    const QString message = FormatText(QStringLiteral("%s, %s: invalid Format %s, using %s"), m_version.FilePath(), value.macro,
                                       value.format, replacement);
    // Only the first replacement per run is shown, but each one goes into the catalogue warnings
    // with the row's line.
    if (!g_formatReported) {
        g_formatReported = true;
        ShowMessage(message);
    }
    m_catalogue.m_warnings.append({message, m_version.FilePath(), m_line, {}});
    value.format = replacement;
    return true;
}

void CMatrixVersionLoader::ResolveReferences()
{
    for (CDeviceValue* value : m_version.Values()) {
        // Both reference lists are linked to definitions of this same version. A name with no
        // definition keeps a null value and is not an error.
        for (QList<CDeviceValue::sReference>* list : {&value->references, &value->references2})
            for (CDeviceValue::sReference& reference : *list)
                if (CDeviceValue* found = m_version.Find(reference.name))
                    reference.value = found;
    }
}

bool CMatrixVersionLoader::ResolveVariableUnits(sMatrixLoadError& error)
{
    for (CDeviceValue* value : m_version.Values()) {
        // Skips values without a variable unit and those already linked.
        if (!value->IsVariableUnit() || value->variableUnit)
            continue;
        // The definition is looked up by the unit text without its first character.
        value->variableUnit = m_version.Find(QStringView(value->unit[0]).mid(1));
        if (!value->variableUnit) {
            error = sMatrixLoadError{FormatText(QStringLiteral("variable Unit %s not found, Matrix-version %d"), value->unit[0],
                                                m_version.VersionNumber()),
                                     m_version.FilePath(), 0, QStringLiteral("macro ") + value->macro};
            return false;
        }
    }
    return true;
}
