#pragma once

#include "matrix/DeviceValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

class CConversionLibrary;

// Conversions of register values: raw bytes to display and export texts and numbers, typed
// texts to raw bytes, and raw hexadecimal display and entry. They run on the UI thread, on bytes
// that polling has already delivered; none of them talks to the device.

// The registers a consumer has had polled (its polling handle). Read copies count registers
// from registerNumber (1-based) in wire order, 2 * count bytes; false when that range has not
// been read yet or its last read failed.
class IRegisterSource
{
public:
    virtual ~IRegisterSource() = default;
    virtual bool Read(int registerNumber, int count, quint8* wireBytes) const = 0;
};

// What a conversion needs from the device: its matrix version (as the catalogue's version
// bit), its counter factor and its conversion library (none: values that need it show "???").
struct sConversionDevice
{
    quint32 versionBit = 0;
    float counterFactor = 1.0f;
    const CConversionLibrary* library = nullptr;
};

// Screen or export form (CSV files, protocols). The export form writes float, double and
// counter numbers with the CSV decimal mark and times in fixed forms; with quoted set, number
// to text and text to number use the quoting of the CSV export.
struct sOutputForm
{
    bool exportForm = false;
    QChar csvDecimalMark = u'.';
    bool quoted = false;

    static sOutputForm Screen() { return {}; }
    // csvDecimalMark: the user's "csvDezimalpunkt" setting (sSettings::CsvDecimalMark()).
    static sOutputForm Export(QChar csvDecimalMark, bool quoted = false) { return {true, csvDecimalMark, quoted}; }

    // The decimal mark of numbers: the language's on the screen, the CSV mark for export.
    QChar DecimalMark() const;
};

// Special display texts.
inline constexpr QLatin1StringView kTextNoMacro("(macro)");
inline constexpr QLatin1StringView kTextNoVersion("(version)");
inline constexpr QLatin1StringView kTextUnavailable("???");
inline constexpr QLatin1StringView kTextNotANumber("NAN");
inline constexpr QLatin1StringView kTextConversionError("-1");

// The counter factor's decimal exponent e: log10 of the factor rounded half away from zero,
// when 1 <= |e| <= 8; 0 (no scaling) for every other factor, including non-finite ones.
int CounterExponent(float counterFactor);
// The display format of counters for an exponent: "%.<-e>lf" below zero, else "%.0lf".
QString CounterFormat(int exponent);

// Display text of a value: resolves the definition for the device's version ("(macro)" for
// none, "(version)" when the version lacks it), reads its registers through the source ("???"
// when they are not available) and converts them by type. available tells whether a value was
// there. A counter32_t replaces the definition's stored format by the counter format for the
// rest of the run (see DisplayTextFromRaw).
QString DisplayText(const sConversionDevice& device, CDeviceValue* value, const IRegisterSource& source,
                    const sOutputForm& form, bool* available = nullptr);

// Display text of a definition (taken as it is) from raw bytes in host order, for archives and
// the live-value server. Values that need the conversion library read their references through
// source; without one they show "???".
//
// A counter32_t's stored format is replaced by the counter format of the device's factor, on
// purpose: definitions are shared and live as long as the program, and everything that later
// shows the format or formats numbers of that value (protocols, exports) must use the
// counter's decimals. It is the one change a conversion makes to a catalogue definition.
QString DisplayTextFromRaw(const sConversionDevice& device, CDeviceValue* value, QByteArrayView hostBytes,
                           const sOutputForm& form, const IRegisterSource* source = nullptr);

// The value's number. False when the definition is missing from the device's version or the
// registers cannot be read. Types without a number report true and leave number unchanged,
// so callers preset it.
bool NumericValue(const sConversionDevice& device, const CDeviceValue* value, const IRegisterSource& source,
                  double& number);

// The value as a 32-bit integer; false also for types without an integer value (the date,
// time, character, coordinate and message types) and for numbers outside the 32-bit range.
bool IntegerValue(const sConversionDevice& device, const CDeviceValue* value, const IRegisterSource& source,
                  qint32& number);

// A number held by the program (history, average) as text in the value's form.
QString NumberToText(const sConversionDevice& device, const CDeviceValue* value, double number,
                     const sOutputForm& form);

// A number written by NumberToText read back (imports). Leading blanks are skipped.
bool TextToNumber(const sConversionDevice& device, const CDeviceValue* value, const QString& text,
                  const sOutputForm& form, double& number);

// A typed text as the raw bytes (host order, two per register of the definition) that a write
// sends; false when the text does not convert (the caller keeps the old value).
bool TextToRaw(const sConversionDevice& device, const CDeviceValue* value, const QString& text,
               QByteArray& hostBytes);

// "0x" and two upper-case hexadecimal digits per byte, registers high byte first (the form
// raw hexadecimal entry reads back), over the size the type implies.
QString RawHexText(const CDeviceValue* value, QByteArrayView hostBytes);

// "0x" followed by four upper-case hexadecimal digits per register of the type (the first two
// characters are not looked at; more characters are ignored) as raw bytes in host order.
bool RawHexToBytes(const sConversionDevice& device, const CDeviceValue* value, const QString& text,
                   QByteArray& hostBytes);
