/*
 * Implements the rules of workflow pages that need no browser, as free functions without state:
 * reading a ReadFromDEVICE attribute and choosing its placeholder text, recognising the write
 * action, decoding posted form data, deciding which values a page may write, and sorting a page's
 * navigation requests. ClassifyNavigation relies on IsWriteRequest and the two helpers in the
 * anonymous namespace, and IsWorkflowPage uses the same folder test.
 */
#include "workflow/PageBinding.h"

#include "base/LoginLevel.h"
#include "matrix/DeviceValue.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool InFolder(const QString& path, const QString& folder)
{
    // With no workflow folder, no file counts as inside one.
    if (folder.isEmpty())
        return false;
    // Both paths are cleaned and the folder gets a trailing slash, so "/w/./a.html" with folder
    // "/w" matches as "/w/a.html", while "/w2/a.html" does not match "/w/". The second test
    // accepts the folder itself.
    const QString cleanFolder = QDir::cleanPath(folder) + u'/';
    return QDir::cleanPath(path).startsWith(cleanFolder) || QDir::cleanPath(path) + u'/' == cleanFolder;
}

// Documents a page may have the system open: nothing that runs.
bool IsExecutableFile(const QString& path)
{
    // Suffixes are compared in lower case, so "SETUP.SH" is caught too.
    static const QStringList runnable{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("py"),
                                      QStringLiteral("pl"),  QStringLiteral("exe"),  QStringLiteral("bat"),
                                      QStringLiteral("cmd"), QStringLiteral("com"),  QStringLiteral("desktop"),
                                      QStringLiteral("jar"), QStringLiteral("run"),  QStringLiteral("appimage"),
                                      QStringLiteral("js"),  QStringLiteral("vbs"),  QStringLiteral("msi")};
    const QFileInfo info(path);
    // A file with execute permission, or any directory, is refused whatever its suffix.
    return info.isExecutable() || info.isDir() || runnable.contains(info.suffix().toLower());
}
} // namespace

bool IsWriteFormAction(const QString& action)
{
    const QString trimmed = action.trimmed();
    // Without a slash, lastIndexOf gives -1 and mid(0) keeps the whole action.
    // "forms/WriteToDevice" leaves "WriteToDevice", which matches.
    const QString last = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    return last.compare(QLatin1String(kWriteAction), Qt::CaseInsensitive) == 0;
}

bool IsWriteRequest(const QUrl& url)
{
    return url.path().endsWith(QLatin1String(kWriteAction), Qt::CaseInsensitive);
}

sReadBinding ParseReadBinding(const QString& attribute)
{
    sReadBinding binding;
    // The last colon must be the second-to-last character with something before it. "Temp1:W" is
    // accepted, while "Temp1:Wx" and ":W" stay MALFORMED. A macro such as "a:b" in "a:b:W" keeps
    // its own colons.
    const int colon = attribute.lastIndexOf(u':');
    if (colon <= 0 || colon != attribute.size() - 2)
        return binding;
    binding.macro = attribute.left(colon).trimmed();
    if (binding.macro.isEmpty())
        return binding;
    const QChar letter = attribute.at(colon + 1);
    // The enum values are the codes of the upper-case letters, so the cast turns 'k' or 'K' into
    // COORDINATE. The letter's case only sets continuous.
    switch (letter.toUpper().unicode()) {
    case 'K':
    case 'N':
    case 'W':
    case 'E':
        binding.state = sReadBinding::BOUND;
        binding.field = sReadBinding::eField(letter.toUpper().unicode());
        binding.continuous = letter.isUpper();
        break;
    default:
        binding.state = sReadBinding::BAD_LETTER;
        break;
    }
    return binding;
}

QString PendingText(const QString& attribute, const sReadBinding& binding, bool macroKnown)
{
    const QString unavailable = QStringLiteral("???");
    switch (binding.state) {
    case sReadBinding::MALFORMED:
        return attribute + unavailable;
    case sReadBinding::BAD_LETTER:
        return unavailable;
    case sReadBinding::BOUND:
        break;
    }
    return macroKnown ? unavailable : binding.macro + unavailable;
}

QList<QPair<QString, QString>> DecodePostedData(const QByteArray& data)
{
    QList<QPair<QString, QString>> pairs;
    const auto decode = [](QByteArray part) {
        // Plus signs become blanks before percent decoding, so an encoded "%2B" still ends up as
        // "+".
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    for (const QByteArray& pair : data.split('&')) {
        if (pair.isEmpty())
            continue;
        const int equals = pair.indexOf('=');
        // Only the first "=" splits, so "a=b=c" gives ("a", "b=c"). A piece without "=" gives a
        // name with an empty value. Empty pieces such as the one in "a=1&&b=2" are skipped.
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        pairs.append({decode(name), decode(value)});
    }
    return pairs;
}

bool PageMayWrite(const CDeviceValue& resolved, int loginLevel)
{
    return resolved.access != ACCESS_ANZEIGEWERT && !resolved.IsHeading() && loginLevel >= LEVEL_CONFIGURATOR;
}

ePageNavigation ClassifyNavigation(const QUrl& url, const sPageContext& context)
{
    // "goto:" and the write action come first: a relative write action resolves to a file URL.
    if (url.scheme().compare(QLatin1String("goto"), Qt::CaseInsensitive) == 0)
        return context.workflowPage ? ePageNavigation::GO_TO : ePageNavigation::REFUSED;
    if (IsWriteRequest(url))
        return context.workflowPage ? ePageNavigation::WRITE : ePageNavigation::REFUSED;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return ePageNavigation::EXTERNAL;
    // A URL without "://", such as "about:blank", is left to the browser. This test comes after
    // the mailto test because mail links have no "://" either.
    if (!url.toString().contains(QLatin1String("://")))
        return ePageNavigation::FOLLOW;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return ePageNavigation::EXTERNAL;
    // Only non-executable files in the workflow folder go to the system. Other file URLs, and any
    // other scheme with "://", are refused.
    if (url.isLocalFile() && InFolder(url.toLocalFile(), context.workflowFolder) && !IsExecutableFile(url.toLocalFile()))
        return ePageNavigation::EXTERNAL;
    return ePageNavigation::REFUSED;
}

QString GoToTarget(const QUrl& url)
{
    // mid(5) drops the five characters of "goto:" whatever their case, then the rest is decoded:
    // "goto:Step%202" gives "Step 2".
    return QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).mid(5).toUtf8());
}

bool IsWorkflowPage(const QUrl& page, const QString& workflowFolder, const QUrl& screenPage)
{
    // Fragments are ignored, so "page.html#top" still counts as the screen's page. An empty
    // screenPage (inline HTML) skips this test.
    if (!screenPage.isEmpty() && page.adjusted(QUrl::RemoveFragment) == screenPage.adjusted(QUrl::RemoveFragment))
        return true;
    return page.isLocalFile() && InFolder(page.toLocalFile(), workflowFolder);
}
