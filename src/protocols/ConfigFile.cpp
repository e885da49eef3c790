/*
 * Turns values read from a device into sParWert records and writes them as a CSV file. MakeParWert
 * builds each record's texts. WriteConfigFile first runs UnrepresentableLines over the whole set
 * and writes nothing if any record fails; otherwise it builds the bytes with ConfigFileContent and
 * writes them through QSaveFile, whose commit replaces the target only after every write
 * succeeded. UserConfigFileForm reads the separator and decimal mark from the application
 * settings.
 */
#include "protocols/ConfigFile.h"

#include "app/KalmedaApp.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/ValueUnits.h"
#include "matrix/DeviceValue.h"
#include "matrix/RegisterImage.h"
#include "protocols/ProtocolsTexts.h"

#include <QSaveFile>

#include <cmath>
#include <cstring>

namespace {
// The configuration file's column headings, fixed whatever the user's language.
const char* const kHeadings[ConfigFile::kColumnCount] = {"Koordinate", "Name", "Wert", "Einheit", "Makro", "Hexadezimal",
                                                         "Exakter Wert"};

// Floating-point values at full precision with the CSV decimal mark; other values as exported.
QString ExactText(const CDeviceValue& resolved, const QByteArray& host, const QString& exported, QChar decimalMark)
{
    // %.9g for float and %.17g for double give enough digits to read back the same binary value:
    // 0.1f prints as 0.100000001, or 0,100000001 with a comma mark.
    QString text;
    // Raw contents shorter than the type fall back to the exported text.
    if (resolved.type == T_FLOAT && host.size() >= qsizetype(sizeof(float))) {
        float number = 0;
        std::memcpy(&number, host.constData(), sizeof number);
        text = QString::asprintf("%.9g", double(number));
    } else if (resolved.type == T_DOUBLE && host.size() >= qsizetype(sizeof(double))) {
        double number = 0;
        std::memcpy(&number, host.constData(), sizeof number);
        text = QString::asprintf("%.17g", number);
    } else {
        return exported;
    }
    return decimalMark == u'.' ? text : text.replace(u'.', decimalMark);
}

// A separator inside a text column would break the line into more columns.
QString Column(QString text, QChar separator)
{
    // Example with ';': a name "A;B" becomes "A_B", and a line break becomes a space, so every
    // record stays on one CSV line.
    return text.replace(separator, u'_').replace(u'\r', u' ').replace(u'\n', u' ');
}
} // namespace

sConfigFileForm UserConfigFileForm()
{
    const CKalmedaApp* app = CKalmedaApp::Instance();
    // Without an application instance the defaults of sConfigFileForm apply.
    if (!app)
        return {};
    return {app->Settings().CsvSeparator(), app->Settings().CsvDecimalMark()};
}

sParWert MakeParWert(const sConversionDevice& device, CDeviceValue* resolved, const QByteArray& hostBytes,
                     const IRegisterSource& references, const sConfigFileForm& form)
{
    sParWert parameter;
    parameter.value = resolved;
    parameter.raw = hostBytes;
    parameter.valueText = DisplayTextFromRaw(device, resolved, hostBytes, sOutputForm::Export(form.decimalMark), &references);
    parameter.hexText = RawHexText(resolved, hostBytes);
    // valueText is filled first because ExactText falls back to it for types other than float and
    // double.
    parameter.exactText = ExactText(*resolved, hostBytes, parameter.valueText, form.decimalMark);
    parameter.unitText = DisplayUnit(device, resolved, references);
    return parameter;
}

QString UnrepresentableLines(const sConversionDevice& device, const ParameterSet& set)
{
    QString lines;
    for (const sParWert& parameter : set) {
        // A record fails when its value is null, raw is empty, NumericValue fails, the number is
        // NaN or infinite, or the display text is kTextNotANumber.
        bool representable = parameter.value && !parameter.raw.isEmpty();
        if (representable) {
            // A register image holding just this value, so that NumericValue can read it as from
            // the device.
            CRegisterImage image;
            image.SetValue(*parameter.value, parameter.raw);
            double number = 0;
            representable = NumericValue(device, parameter.value, image, number) && std::isfinite(number)
                         && parameter.valueText != kTextNotANumber;
        }
        if (!representable) {
            const CDeviceValue* value = parameter.value;
            // A record without a value still gets a line, with empty coordinate, macro and name.
            lines += FormatText(QStringLiteral("%s %s %s %s\r\n"), value ? value->CoordinateText() : QString(),
                                value ? value->macro : QString(), value ? value->Text() : QString(), parameter.valueText);
        }
    }
    return lines;
}

QByteArray ConfigFileContent(const ParameterSet& set, int matrixVersion, const sConfigFileForm& form, const QDateTime& created)
{
    const QString separator(form.separator);
    QString text = QStringLiteral("%1 %2\r\n").arg(QLatin1StringView(ConfigFile::kFirstLine),
                                                  created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    text += QStringLiteral("%1 %2\r\n").arg(QLatin1StringView(ConfigFile::kMatrixVersion)).arg(matrixVersion);
    QStringList headings;
    for (const char* heading : kHeadings)
        headings.append(QString::fromUtf8(heading));
    text += headings.join(separator) + QStringLiteral("\r\n");
    // Precondition: every record has a value. WriteConfigFile checks this through
    // UnrepresentableLines before it calls here.
    for (const sParWert& parameter : set) {
        const CDeviceValue& value = *parameter.value;
        // hexText goes out as it is, without Column's replacements.
        const QStringList columns{Column(value.CoordinateText(), form.separator), Column(value.Text(), form.separator),
                                  Column(parameter.valueText, form.separator),   Column(parameter.unitText, form.separator),
                                  Column(value.macro, form.separator),           parameter.hexText,
                                  Column(parameter.exactText, form.separator)};
        text += columns.join(separator) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool WriteConfigFile(const QString& path, const sConversionDevice& device, const ParameterSet& set, int matrixVersion,
                     const sConfigFileForm& form, QString* message)
{
    // Checked before the file is opened, so a rejected set leaves no file behind.
    const QString unrepresentable = UnrepresentableLines(device, set);
    if (!unrepresentable.isEmpty()) {
        if (message)
            *message = FormatText(LoadUiText(TXT_PROT_INVALID_NUMBERS), path) + QStringLiteral("\r\n") + unrepresentable;
        return false;
    }
    QSaveFile file(path);
    // Any of the three steps failing skips commit, so the target keeps its old contents and
    // errorString names the cause.
    if (!file.open(QIODevice::WriteOnly) || file.write(ConfigFileContent(set, matrixVersion, form, QDateTime::currentDateTime())) < 0
        || !file.commit()) {
        if (message)
            *message = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
