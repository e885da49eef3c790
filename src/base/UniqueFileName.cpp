/*
 * Builds date stamps and output file names, adding "_1", "_2", ... while a name is taken.
 */
#include "base/UniqueFileName.h"

#include "base/Folders.h"
#include "base/Language.h"

#include <QFileInfo>

QString UniqueNameDate(const QDate& date)
{
    QString month = CLanguage::Instance().Locale().standaloneMonthName(date.month(), QLocale::ShortFormat);
    month.remove(u'.');
    // The day is not padded and the year has two digits: 5 March 2007 gives "5", the dotless month
    // name, then "07".
    return QString::number(date.day()) + month + QStringLiteral("%1").arg(date.year() % 100, 2, 10, QChar(u'0'));
}

QString MakeUniqueFileName(const QString& folder, const QString& prefix, const QString& name,
                           const QString& suffix, const QString& extension, eUniqueName which, const QDate& date)
{
    const QString dir = folder.isEmpty() ? CFolders::Instance().UserDataFolder() : folder;
    const QString ext = extension.isEmpty() || extension.startsWith(u'.') ? extension : u'.' + extension;
    const QString stem = QStringLiteral("%1/%2%3_%4%5").arg(dir, prefix, name, UniqueNameDate(date), suffix);

    QString last = stem + ext;
    if (!QFileInfo::exists(last))
        return last;
    // With "x.csv" and "x_1.csv" present and "x_2.csv" absent, FirstFree gives "x_2.csv" and
    // LastExisting "x_1.csv"; a free plain name returns early for both.
    for (int n = 1;; ++n) {
        // One pass: a "%1" inside a name must not be filled by the later arguments.
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem, QString::number(n), ext);
        if (!QFileInfo::exists(candidate))
            return which == eUniqueName::FirstFree ? candidate : last;
        last = candidate;
    }
}
