#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// Dates and times of the device. The device counts its clock in seconds from 1970-01-01 00:00
// of its own wall clock: no time zone and no daylight saving apply in either direction.

// A device time as text: the language's date and time form on the screen ("24.12.2099
// 13:05:09", "12/24/2099 1:05:09 PM"), "%Y-%m-%d %H:%M:%S" for export. The time-only variant
// shows the language's time form or "%H:%M:%S". At most 80 characters.
QString UnixTimeText(qint64 seconds, bool exportForm, bool timeOnly = false);

// A date and time typed in the language's screen form (seconds may be left out), or in the
// fixed form "year-month-day hour:minute:second" when fixedForm is set; false when the text
// is not a valid date and time of year 1900 or later.
bool ParseUnixTimeText(QStringView text, bool fixedForm, qint64& seconds);

// The computer's current wall-clock time as device seconds.
qint64 CurrentWallClockSeconds();

// date8_6_t: six characters DDMMYY. Shown as "DD.MM.20YY" in German and "MM.DD.20YY" in the
// other languages.
QString Date86Text(const quint8* digits, int language);
// "D.M.YYYY" with one- or two-digit day and month (month first outside German) to DDMMYY, the
// digits as typed and the year's last two; false for any other form.
bool ParseDate86(QStringView text, int language, quint8* digits);

// time8_6_t: six characters hhmmss, shown as "hh:mm:ss".
QString Time86Text(const quint8* digits);
// "h:m:ss" with one- or two-digit hour and minute to hhmmss, the digits as typed; false for any
// other form.
bool ParseTime86(QStringView text, quint8* digits);
