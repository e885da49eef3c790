/*
 * Finds the protocol layout files of each catalogue and keeps their lists. Folder maps a catalogue
 * to the remembered user folder or to a language-specific program subfolder. Layouts passes that
 * folder to LayoutsIn, which lists the readable "*.rpr" files and caches each list by catalogue
 * and absolute path, tied to the folder's modification time. ProgramLayoutCatalog holds the one
 * shared instance.
 */
#include "protocols/LayoutCatalog.h"

#include "app/FileDialogStart.h"
#include "base/Folders.h"
#include "base/Language.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The program's layout folders, by catalogue; each followed by "_" and the language code.
QString ProgramSubfolder(int catalogue)
{
    switch (catalogue) {
    case RPR_CUSTOMER: return QStringLiteral("rpr_cust");
    case RPR_TEST_CERTIFICATE: return QStringLiteral("rpr_test_cert");
    case RPR_CURVE_CORRECTION: return QStringLiteral("rpr_kk");
    default: return {};
    }
}
} // namespace

QString CLayoutCatalog::Folder(int catalogue)
{
    if (catalogue == RPR_USER)
        return FileDialogStartFolder(QString::fromLatin1(kUserFolderKey));
    const QString subfolder = ProgramSubfolder(catalogue);
    // An unknown catalogue has no subfolder and so no folder, which LayoutsIn turns into an empty
    // list.
    if (subfolder.isEmpty())
        return {};
    return CFolders::Instance().ProgramFolder() + u'/' + subfolder + u'_' + CLanguage::Instance().Code();
}

QList<sRpr> CLayoutCatalog::Layouts(int catalogue)
{
    return LayoutsIn(Folder(catalogue), catalogue);
}

QList<sRpr> CLayoutCatalog::LayoutsIn(const QString& folder, int catalogue)
{
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    const QDateTime modified = info.isDir() ? info.lastModified() : QDateTime();
    // The catalogue is part of the key because each sRpr carries it, so one folder listed under
    // two catalogues gets two entries.
    const QString key = QString::number(catalogue) + u'|' + info.absoluteFilePath();
    const auto cached = m_cache.constFind(key);
    // A folder that does not exist gets an invalid time, so its empty list is reused until the
    // folder appears and has a real modification time.
    if (cached != m_cache.cend() && cached->modified == modified)
        return cached->layouts;

    sCached entry;
    entry.modified = modified;
    if (info.isDir()) {
        const QDir dir(folder);
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.rpr")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files)
            entry.layouts.append({file.fileName(), file.absoluteFilePath(), catalogue});
    }
    m_cache.insert(key, entry);
    return entry.layouts;
}

CLayoutCatalog& ProgramLayoutCatalog()
{
    static CLayoutCatalog catalog;
    return catalog;
}
