#pragma once

#include <QDate>
#include <QString>

enum class eUniqueName {
    FirstFree,    // the first name of the series that does not exist
    LastExisting, // the last name of the series that exists (the plain name when none does)
};

// Output file names with the date: <folder>/<prefix><name>_<date><suffix><ext>, where the date
// is the day of the month, the month's short name in the program's language and the year
// modulo 100 ("12Dez26"); "_1", "_2", ... go before the extension while the name is taken.
// An empty folder means the user data folder; the extension gets a leading "." if it has none.
QString MakeUniqueFileName(const QString& folder, const QString& prefix, const QString& name,
                           const QString& suffix, const QString& extension,
                           eUniqueName which = eUniqueName::FirstFree, const QDate& date = QDate::currentDate());

// "%d%s%02d": day of the month, short month name of the program's language, year mod 100.
QString UniqueNameDate(const QDate& date);
