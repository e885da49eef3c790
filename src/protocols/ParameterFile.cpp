/*
 * Parses a parameter file into a ParameterSet for one device. Read picks the format from a leading
 * byte-order mark: with it, the text is UTF-8 and a configuration header is expected; without it,
 * the text is decoded as code page 1252, or Latin-1 as a fallback, and the older protocol header
 * is expected. The header line fixes the separator and the column count. Each later line is then
 * resolved against the catalogue and its value converted to raw register bytes. A wrong column
 * count or coordinate stops the whole read and empties the set, while an unknown macro or a bad
 * value only moves that line into errorLines.
 */
#include "protocols/ParameterFile.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueBytes.h"
#include "protocols/ConfigFile.h"
#include "protocols/ProtocolsTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstring>

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The older protocol's coordinate: one or two capital letters, "-" and a number.
bool IsOldCoordinate(const QString& text)
{
    // The pattern is anchored only at the start, so anything may follow the number: "AB- 12 x"
    // matches, "abc-1" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{1,2}-\\s*[+-]?[0-9]+"));
    return pattern.match(text).hasMatch();
}

// The lines of the file without their line ends; a final line end gives no empty last line.
QStringList SplitLines(const QString& text)
{
    // Splitting on \n and chopping a trailing \r accepts both CRLF and LF files; "a\r\nb\r\n"
    // gives "a" and "b", and empty lines inside the text stay in the list.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Older protocols show hex16_t and hex32_t in hexadecimal whatever their format says, so their
// "Wert" is read back as hexadecimal too.
bool OldHexValueToRaw(const CDeviceValue& resolved, const QString& text, QByteArray& host)
{
    bool ok = false;
    QString digits = text.trimmed();
    // The 0x prefix is optional and matched in either case.
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // For example, "0x1A2B" leaves the digits 1A2B and gives 6699, which fits a hex16_t (at most
    // four digits) and a hex32_t (at most eight).
    const qulonglong number = digits.toULongLong(&ok, 16);
    const int bytes = resolved.type == T_HEX16 ? 2 : 4;
    // The value is refused for non-hex digits, for more digits than the type's bytes hold, or when
    // the definition has fewer registers than the type needs; a hex16_t counts as 2 bytes and any
    // other type reaching here as 4.
    if (!ok || digits.size() > 2 * bytes || resolved.registerCount * 2 < bytes)
        return false;
    // The buffer spans all of the definition's registers and is zero-filled; the value is copied
    // in host byte order into its first bytes.
    host = QByteArray(2 * resolved.registerCount, '\0');
    if (bytes == 2) {
        const quint16 value = quint16(number);
        std::memcpy(host.data(), &value, sizeof value);
    } else {
        const quint32 value = quint32(number);
        std::memcpy(host.data(), &value, sizeof value);
    }
    return true;
}

class CParameterFileReader
{
public:
    CParameterFileReader(const QString& path, const sParameterFileDevice& device, bool checkMatrixVersion)
        : m_path(path)
        , m_device(device)
        , m_checkMatrixVersion(checkMatrixVersion)
    {
    }

    sParameterFileRead Read(const QByteArray& content)
    {
        // Clean is provisional and is decided again at the end; only a Stopped set by Stop
        // survives.
        m_result.outcome = eParFileOutcome::Clean;
        // The mark decides the format: with it the file is a configuration file, without it an
        // older protocol.
        m_configuration = content.startsWith(kUtf8Bom);
        QString text;
        if (m_configuration)
            text = QString::fromUtf8(content.mid(kUtf8Bom.size()));
        else if (!DecodeCodePage(1252, content, text))
            text = QString::fromLatin1(content);
        m_lines = SplitLines(text);
        // Parameter lines are read only when the header passed; a failed header has already set
        // Stopped.
        if (m_configuration ? ReadConfigurationHeader() : ReadOldHeader())
            ReadParameterLines();
        // A read that was not stopped is Clean or LineErrors, depending on whether any line was
        // skipped.
        if (m_result.outcome != eParFileOutcome::Stopped)
            m_result.outcome = m_result.errorLines.isEmpty() ? eParFileOutcome::Clean : eParFileOutcome::LineErrors;
        return std::move(m_result);
    }

private:
    // Stops the read at the current line with its reason.
    bool Stop(int reasonText)
    {
        m_result.outcome = eParFileOutcome::Stopped;
        // Clearing the set means a stopped read never returns part of a parameter set.
        m_result.set.clear();
        // m_index + 1 is the one-based number of the line being read; at the end of the file it is
        // one past the last line.
        m_result.message = FormatText(QStringLiteral("%s %s\n%s %d\n%s"), LoadUiText(TXT_PROT_FILE), m_path,
                                      LoadUiText(TXT_LINE_WORD), m_index + 1, LoadUiText(reasonText));
        return false;
    }

    bool NextLine(QString& line)
    {
        ++m_index;
        if (m_index >= m_lines.size())
            return false;
        line = m_lines[m_index];
        return true;
    }

    bool ReadConfigurationHeader()
    {
        QString line;
        if (!NextLine(line))
            return Stop(TXT_PROT_END_OF_FILE);
        // The first line with a version is followed by a matrix version line; the variant without
        // a version has no such line, so no version check applies to it.
        if (line.startsWith(QLatin1StringView(ConfigFile::kFirstLine))) {
            if (!NextLine(line))
                return Stop(TXT_PROT_END_OF_FILE);
            // With the check off, the version line is read and ignored.
            if (m_checkMatrixVersion && !IsOwnMatrixVersion(line))
                return Stop(TXT_PROT_WRONG_MATRIX_VERSION);
        } else if (!line.startsWith(QLatin1StringView(ConfigFile::kFirstLineWithoutVersion))) {
            return Stop(TXT_PROT_NOT_A_PARAMETER_FILE);
        }
        return ReadHeaderLine(ConfigFile::kColumnCount, TXT_PROT_SEVEN_COLUMNS_EXPECTED);
    }

    bool ReadOldHeader()
    {
        QString line;
        if (!NextLine(line))
            return Stop(TXT_PROT_END_OF_FILE);
        // Both header texts are matched as prefixes of the first line.
        if (!line.startsWith(QStringLiteral("Parameterprotokoll")) && !line.startsWith(QStringLiteral("Parameter Report")))
            return Stop(TXT_PROT_NOT_A_PARAMETER_FILE);
        return ReadHeaderLine(ConfigFile::kOldColumnCount, TXT_PROT_FIVE_COLUMNS_EXPECTED);
    }

    bool IsOwnMatrixVersion(const QString& line) const
    {
        const QString prefix = QLatin1StringView(ConfigFile::kMatrixVersion);
        // Without a value table there is no version to compare with, so the file is refused.
        if (!line.startsWith(prefix) || !m_device.werte)
            return false;
        bool ok = false;
        // For example, the prefix followed by " 12 " gives 12 after trimming; text that is not a
        // number fails.
        const int version = line.mid(prefix.size()).trimmed().toInt(&ok);
        return ok && version == m_device.werte->VersionNumber();
    }

    // The separator is the first ";" or tab of the header.
    bool ReadHeaderLine(int columns, int columnsText)
    {
        QString line;
        if (!NextLine(line))
            return Stop(TXT_PROT_END_OF_FILE);
        // Whichever comes first of ; and tab becomes the separator for every later line; "a;b\tc"
        // picks ;.
        const qsizetype at = line.indexOf(QRegularExpression(QStringLiteral("[;\t]")));
        if (at < 0)
            return Stop(TXT_PROT_SEPARATOR_NOT_FOUND);
        m_separator = line[at];
        // The header must split into exactly the format's column count.
        if (line.split(m_separator).size() != columns)
            return Stop(columnsText);
        return true;
    }

    void ReadParameterLines()
    {
        const bool configuration = m_configuration;
        const int columns = configuration ? ConfigFile::kColumnCount : ConfigFile::kOldColumnCount;
        QString line;
        while (NextLine(line)) {
            // Blank lines, including lines of only spaces, are skipped and not counted as errors.
            if (line.trimmed().isEmpty())
                continue;
            const QStringList fields = line.split(m_separator);
            // A wrong column count stops the whole read, unlike an unknown macro or value, which
            // only skips its line.
            if (fields.size() != columns) {
                Stop(configuration ? TXT_PROT_SEVEN_COLUMNS_EXPECTED : TXT_PROT_FIVE_COLUMNS_EXPECTED);
                return;
            }
            if (!configuration && !IsOldCoordinate(fields[0])) {
                Stop(TXT_PROT_INVALID_COORDINATE);
                return;
            }
            // Both formats take the macro from the fifth column; the value comes from the sixth
            // column of a configuration file or the third of an old protocol.
            const QString macro = fields[4].trimmed();
            const QString valueField = configuration ? fields[5] : fields[2];
            // Only configuration lines pass their fields on, since only they have separate value,
            // unit and exact-text columns.
            AddParameter(line, macro, valueField, configuration ? fields : QStringList());
        }
    }

    void AddParameter(const QString& line, const QString& macro, const QString& valueField, const QStringList& configFields)
    {
        // The macro is looked up in the catalogue and resolved against the value table in use;
        // without a catalogue, every line counts as unknown.
        CDeviceValue* resolved = m_device.catalog ? CMatrixCatalog::Resolve(m_device.catalog->FindHead(macro), m_device.werte)
                                                  : nullptr;
        if (!resolved) {
            m_result.errorLines += line + QStringLiteral(": ") + FormatText(LoadUiText(TXT_PROT_MACRO_NAMED_NOT_FOUND), macro)
                                 + u'\n';
            return;
        }
        sParWert parameter;
        parameter.value = resolved;
        parameter.line = m_index + 1;
        if (!ConvertValue(*resolved, valueField, parameter.raw)) {
            m_result.errorLines += line + QStringLiteral(": ") + LoadUiText(TXT_PROT_INVALID_VALUE) + QStringLiteral(": ")
                                 + valueField + u'\n';
            return;
        }
        // The hexadecimal text is rebuilt from the converted bytes, not copied from the file.
        parameter.hexText = RawHexText(resolved, parameter.raw);
        if (!configFields.isEmpty()) {
            parameter.valueText = configFields[2];
            parameter.unitText = configFields[3];
            parameter.exactText = configFields[6];
        } else {
            // An old protocol has one value column, used as both the shown and the exact text; no
            // unit text is set.
            parameter.valueText = valueField;
            parameter.exactText = valueField;
        }
        m_result.set.push_back(std::move(parameter));
    }

    // The configuration file's hexadecimal text must have exactly the length the writer gives
    // the definition: a value of another size belongs to another definition.
    bool ConvertValue(const CDeviceValue& resolved, const QString& text, QByteArray& host) const
    {
        if (m_configuration) {
            const QString trimmed = text.trimmed();
            // The length comes from formatting a zero-filled buffer of the definition's size; only
            // its length is used.
            const int expected = int(RawHexText(&resolved, QByteArray(2 * resolved.registerCount, '\0')).size());
            return trimmed.size() == expected && trimmed.startsWith(QStringLiteral("0x"))
                && RawHexToBytes(m_device.conversion, &resolved, trimmed, host);
        }
        // A hex type with isHexInput set goes through TextToRaw like every other type.
        if ((resolved.type == T_HEX16 || resolved.type == T_HEX32) && !resolved.isHexInput)
            return OldHexValueToRaw(resolved, text, host);
        return TextToRaw(m_device.conversion, &resolved, text, host);
    }

    QString m_path;
    const sParameterFileDevice& m_device;
    bool m_checkMatrixVersion;
    QStringList m_lines;
    bool m_configuration = false;
    int m_index = -1;
    // This default holds only until ReadHeaderLine sets the separator.
    QChar m_separator = u';';
    sParameterFileRead m_result;
};
} // namespace

sParameterFileRead ReadParameterContent(const QByteArray& content, const QString& path, const sParameterFileDevice& device,
                                        bool checkMatrixVersion)
{
    // A fresh reader per call, so the line index and result never carry over from another file.
    return CParameterFileReader(path, device, checkMatrixVersion).Read(content);
}

sParameterFileRead ReadParameterFile(const QString& path, const sParameterFileDevice& device, bool checkMatrixVersion)
{
    QFile file(path);
    // A file that cannot be opened gives the default outcome Stopped, an empty set and the open
    // error as message.
    if (!file.open(QIODevice::ReadOnly)) {
        sParameterFileRead result;
        result.message = FormatText(LoadUiText(TXT_CANNOT_OPEN_FILE), path) + u'\n' + file.errorString();
        return result;
    }
    return ReadParameterContent(file.readAll(), path, device, checkMatrixVersion);
}

QString WriteParameterErrorFile(const QString& parameterFile, const QString& errorLines)
{
    // The error file has a fixed name in the parameter file's folder, so each write replaces the
    // previous one.
    const QString path = QFileInfo(parameterFile).absoluteDir().filePath(QLatin1StringView(ConfigFile::kErrorFileName));
    // QSaveFile replaces the target only on commit, so a failed write leaves an older error file
    // intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The output is UTF-8 with the byte-order mark and CRLF line ends, whatever line ends
    // errorLines had.
    QByteArray content = kUtf8Bom;
    for (const QString& line : SplitLines(errorLines))
        content += line.toUtf8() + "\r\n";
    file.write(content);
    return file.commit() ? path : QString();
}
