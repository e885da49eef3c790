/*
 * Loads numbered texts from folders of ".lng" files and looks them up for the whole process. The
 * single CUiTexts holds the German table, loaded once in its constructor, and a language module
 * that other threads may replace or clear under a reader-writer lock; Lookup tries the module
 * first, then German. LoadUiText adds placeholder replacement on top.
 */
#include "base/UiText.h"

#include "base/UiTextIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

QString UnescapeUiText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'\\': out += u'\\'; break;
        // Unknown escapes keep both characters.
        default: out += c; out += next; break;
        }
    }
    return out;
}

bool CUiTextTable::LoadFolder(const QString& folder, QString* error)
{
    m_texts.clear();
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: no text files").arg(folder);
        return false;
    }
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        QString fileError;
        if (!file.open(QIODevice::ReadOnly))
            fileError = file.errorString();
        else if (!AddText(file.readAll(), &fileError))
            fileError = info.fileName() + QStringLiteral(", ") + fileError;
        if (!fileError.isEmpty()) {
            if (error)
                *error = fileError;
            // One bad file empties the whole table, so a partly loaded folder is never used.
            m_texts.clear();
            return false;
        }
    }
    return true;
}

bool CUiTextTable::AddText(const QByteArray& utf8, QString* error)
{
    // Texts are merged only once the whole file is valid, so a rejected file adds nothing.
    QHash<int, QString> texts;
    const QString all = QString::fromUtf8(utf8);
    // Blank and comment lines are counted too, so reported numbers match the file.
    int lineNumber = 0;
    for (QStringView line : QStringView(all).split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        // Without a tab, or with the tab first, ok stays false and the line is rejected.
        const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        // Numbers are checked against this file and the files already added from the folder.
        if (!ok || id < 0 || texts.contains(id) || m_texts.contains(id)) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(ok ? QStringLiteral("text number %1 used twice").arg(id) : QStringLiteral("no text number"));
            return false;
        }
        texts.insert(id, UnescapeUiText(line.mid(tab + 1).toString()));
    }
    m_texts.insert(texts);
    return true;
}

CUiTexts& CUiTexts::Instance()
{
    static CUiTexts instance;
    return instance;
}

CUiTexts::CUiTexts()
{
    // The German table is compiled in as a resource; a build without it is broken.
    Q_INIT_RESOURCE(uitexts);
    QString error;
    if (!m_german.LoadFolder(QStringLiteral(":/kalmeda/lang/de_DE"), &error))
        qFatal("built-in German text table: %s", qPrintable(error));
}

bool CUiTexts::LoadModule(const QString& folder)
{
    CUiTextTable table;
    // The folder is read outside the lock so lookups on other threads are not held up; a failed
    // load leaves an empty table, which then replaces the module.
    const bool loaded = table.LoadFolder(folder);
    std::unique_lock guard(m_moduleLock);
    m_module = std::move(table);
    return loaded;
}

void CUiTexts::UnloadModule()
{
    std::unique_lock guard(m_moduleLock);
    m_module.Clear();
}

CUiTextTable CUiTexts::Module() const
{
    std::shared_lock guard(m_moduleLock);
    return m_module;
}

QString CUiTexts::Lookup(int id) const
{
    {
        std::shared_lock guard(m_moduleLock);
        if (m_module.Contains(id))
            return m_module.Text(id);
    }
    return m_german.Text(id);
}

QString LoadUiText(int id)
{
    const CUiTexts& texts = CUiTexts::Instance();
    QString text = texts.Lookup(id);
    // The names are fetched with Lookup, so placeholders inside them stay unreplaced.
    if (!text.contains(u'<'))
        return text;
    text.replace(QStringLiteral("<DEVICE_NAME>"), texts.Lookup(TXT_DEVICE_NAME));
    text.replace(QStringLiteral("<DEVICES_NAME>"), texts.Lookup(TXT_DEVICES_NAME));
    text.replace(QStringLiteral("<APP_NAME>"), texts.Lookup(TXT_APP_NAME));
    return text;
}
