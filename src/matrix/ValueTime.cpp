#include "matrix/ValueTime.h"

#include "base/Language.h"
#include "matrix/ValueBytes.h"

#include <QDateTime>
#include <QLocale>

#include <array>
#include <iterator>

namespace {
constexpr qsizetype kMaxTimeTextLength = 80;

// The screen forms of one language, built from Qt's own locale data: the short date with a
// four-digit year (unambiguous, and readable back for any year) and the long time without its
// time-zone field (the device's clock has none).
struct sDateTimeForms
{
    QLocale locale;
    QString date;
    QString time;
    QString timeWithoutSeconds;
    int dateSpaces = 0;
};

// Rewrites a Qt date/time format outside its quoted parts: runs of "y" become "yyyy", the
// time-zone field "t" goes.
QString AdjustFormat(const QString& format)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            result.append(c);
        } else if (!quoted && c == u'y') {
            while (i + 1 < format.size() && format[i + 1] == u'y')
                ++i;
            result.append(QStringLiteral("yyyy"));
        } else if (quoted || c != u't') {
            result.append(c);
        }
    }
    // Qt's data may put no-break spaces before "AM"/"PM"; users type plain ones.
    result.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    return result.simplified();
}

sDateTimeForms MakeForms(int language)
{
    sDateTimeForms forms;
    forms.locale = CLanguage::LocaleFor(language);
    forms.date = AdjustFormat(forms.locale.dateFormat(QLocale::ShortFormat));
    forms.time = AdjustFormat(forms.locale.timeFormat(QLocale::LongFormat));
    forms.timeWithoutSeconds = AdjustFormat(forms.locale.timeFormat(QLocale::ShortFormat));
    forms.dateSpaces = int(forms.date.count(u' '));
    return forms;
}

const sDateTimeForms& Forms(int language)
{
    static const std::array<sDateTimeForms, 3> forms = {MakeForms(LANG_GERMAN), MakeForms(LANG_ENGLISH), MakeForms(LANG_RUSSIAN)};
    return forms[language >= LANG_GERMAN && language <= LANG_RUSSIAN ? language : LANG_GERMAN];
}

void AppendTwoDigits(QString& text, int number)
{
    text.append(QChar(u'0' + number / 10));
    text.append(QChar(u'0' + number % 10));
}

// Device seconds as date and time fields, without any time zone.
QDateTime WallClock(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString FixedForm(const QDateTime& wallClock, bool timeOnly)
{
    QString text;
    text.reserve(19);
    if (!timeOnly) {
        const QDate date = wallClock.date();
        text = QString::number(date.year()).rightJustified(4, u'0');
        text.append(u'-');
        AppendTwoDigits(text, date.month());
        text.append(u'-');
        AppendTwoDigits(text, date.day());
        text.append(u' ');
    }
    const QTime time = wallClock.time();
    AppendTwoDigits(text, time.hour());
    text.append(u':');
    AppendTwoDigits(text, time.minute());
    text.append(u':');
    AppendTwoDigits(text, time.second());
    return text;
}

qint64 DeviceSeconds(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

// Reads "%d" at text[i] (leading white space skipped, as scanf does); false without digits.
bool ScanInteger(QStringView text, qsizetype& i, int& number)
{
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    const qsizetype start = i;
    qint64 value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 99999)
            return false;
        ++i;
    }
    number = int(negative ? -value : value);
    return i > start;
}

// scanf's literal: a blank matches any amount of white space, other characters themselves.
bool ScanLiteral(QStringView text, qsizetype& i, QChar literal)
{
    if (literal == u' ') {
        while (i < text.size() && text[i].isSpace())
            ++i;
        return true;
    }
    if (i >= text.size() || text[i] != literal)
        return false;
    ++i;
    return true;
}

bool ParseFixedForm(QStringView text, QDate& date, QTime& time)
{
    static constexpr char16_t kSeparators[] = u"-- ::";
    int fields[6] = {};
    qsizetype i = 0;
    for (int field = 0; field < 6; ++field) {
        if (field > 0 && !ScanLiteral(text, i, QChar(kSeparators[field - 1])))
            return false;
        if (!ScanInteger(text, i, fields[field]))
            return false;
    }
    if (i != text.size())
        return false;
    date = QDate(fields[0], fields[1], fields[2]);
    time = QTime(fields[3], fields[4], fields[5]);
    return date.isValid() && time.isValid();
}

bool ParseScreenForm(QStringView text, QDate& date, QTime& time)
{
    const sDateTimeForms& forms = Forms(CLanguage::Instance().Current());
    const QString simplified = text.toString().simplified();
    qsizetype split = -1;
    for (int space = 0; space <= forms.dateSpaces; ++space) {
        split = simplified.indexOf(u' ', split + 1);
        if (split < 0)
            return false;
    }
    date = forms.locale.toDate(simplified.first(split), forms.date);
    const QString timeText = simplified.sliced(split + 1);
    time = forms.locale.toTime(timeText, forms.time);
    if (!time.isValid())
        time = forms.locale.toTime(timeText, forms.timeWithoutSeconds);
    return date.isValid() && time.isValid();
}

// A stored digit character; an unset (zero) byte shows as a blank.
QChar DigitChar(quint8 byte)
{
    return byte == 0 ? QChar(u' ') : DecodeCharacterBytes(&byte, 1).front();
}

// Completes "d." and ".m." to two digits: a one-digit field at the start, and one after the
// first separator.
QString PadFirstTwoFields(QStringView text, QChar separator)
{
    QString padded = text.toString();
    if (padded.size() > 1 && padded[1] == separator)
        padded.prepend(u'0');
    if (padded.size() > 4 && padded[2] == separator && padded[4] == separator)
        padded.insert(3, u'0');
    return padded;
}

bool IsDigitAt(QStringView text, qsizetype i)
{
    return text[i] >= u'0' && text[i] <= u'9';
}

int TwoDigitsAt(QStringView text, qsizetype i)
{
    return (text[i].unicode() - u'0') * 10 + (text[i + 1].unicode() - u'0');
}

// "NN<sep>NN<sep>NN..." with the separators at 2 and 5 and digits everywhere else.
bool MatchesPattern(QStringView text, qsizetype length, QChar separator)
{
    if (text.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const bool separatorPlace = i == 2 || i == 5;
        if (separatorPlace ? text[i] != separator : !IsDigitAt(text, i))
            return false;
    }
    return true;
}

void StoreTwoDigits(quint8* digits, int number)
{
    digits[0] = quint8('0' + number / 10);
    digits[1] = quint8('0' + number % 10);
}
} // namespace

QString UnixTimeText(qint64 seconds, bool exportForm, bool timeOnly)
{
    const QDateTime wallClock = WallClock(seconds);
    if (exportForm)
        return FixedForm(wallClock, timeOnly);
    const sDateTimeForms& forms = Forms(CLanguage::Instance().Current());
    QString text = forms.locale.toString(wallClock.time(), forms.time);
    if (!timeOnly)
        text = forms.locale.toString(wallClock.date(), forms.date) + u' ' + text;
    return text.left(kMaxTimeTextLength);
}

bool ParseUnixTimeText(QStringView text, bool fixedForm, qint64& seconds)
{
    QDate date;
    QTime time;
    if (!(fixedForm ? ParseFixedForm(text, date, time) : ParseScreenForm(text, date, time)))
        return false;
    if (date.year() < 1900)
        return false;
    seconds = DeviceSeconds(date, time);
    return true;
}

qint64 CurrentWallClockSeconds()
{
    const QDateTime now = QDateTime::currentDateTime();
    return DeviceSeconds(now.date(), now.time());
}

QString Date86Text(const quint8* digits, int language)
{
    const int first = language == LANG_GERMAN ? 0 : 2;
    const int second = language == LANG_GERMAN ? 2 : 0;
    const QChar text[] = {DigitChar(digits[first]), DigitChar(digits[first + 1]), u'.',
                          DigitChar(digits[second]), DigitChar(digits[second + 1]), u'.', u'2', u'0',
                          DigitChar(digits[4]), DigitChar(digits[5])};
    return QString(text, std::size(text));
}

bool ParseDate86(QStringView text, int language, quint8* digits)
{
    if (text.size() < 4)
        return false;
    const QString padded = PadFirstTwoFields(text, u'.');
    if (!MatchesPattern(padded, 10, u'.'))
        return false;
    // The digits are stored as typed: devices use "00.00.2000" for "no date", and only the
    // year's last two digits have a place.
    const int first = TwoDigitsAt(padded, 0);
    const int second = TwoDigitsAt(padded, 3);
    StoreTwoDigits(digits, language == LANG_GERMAN ? first : second);
    StoreTwoDigits(digits + 2, language == LANG_GERMAN ? second : first);
    StoreTwoDigits(digits + 4, TwoDigitsAt(padded, 8));
    return true;
}

QString Time86Text(const quint8* digits)
{
    const QChar text[] = {DigitChar(digits[0]), DigitChar(digits[1]), u':', DigitChar(digits[2]),
                          DigitChar(digits[3]), u':', DigitChar(digits[4]), DigitChar(digits[5])};
    return QString(text, std::size(text));
}

bool ParseTime86(QStringView text, quint8* digits)
{
    if (text.size() < 4)
        return false;
    const QString padded = PadFirstTwoFields(text, u':');
    if (!MatchesPattern(padded, 8, u':'))
        return false;
    // As with dates, the device decides what a time means ("00:00:00" clears it).
    StoreTwoDigits(digits, TwoDigitsAt(padded, 0));
    StoreTwoDigits(digits + 2, TwoDigitsAt(padded, 3));
    StoreTwoDigits(digits + 4, TwoDigitsAt(padded, 6));
    return true;
}
