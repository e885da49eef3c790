/*
 * Builds the list of workflows the menu offers and finds the workflow file a saved window
 * configuration names. WorkflowFolders gives the search order, the user's folder before the
 * program's. WorkflowCatalogue lists matching files from every folder in that order.
 * FindWorkflowFile stops at the first folder that has the file, so a user file shadows a program
 * file of the same name.
 */
#include "workflow/WorkflowCatalog.h"

#include "base/Folders.h"
#include "base/XmlFile.h"

#include <QDir>
#include <QFileInfo>

QStringList WorkflowFolders(const QString& languageCode)
{
    const CFolders& folders = CFolders::Instance();
    return {folders.WorkflowFolder(languageCode), folders.ProgramFolder() + QStringLiteral("/Workflows_") + languageCode};
}

QList<sWorkflowEntry> WorkflowCatalogue(const QStringList& folders)
{
    QList<sWorkflowEntry> entries;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // QDir::Name sorts within one folder only, so entries stay grouped by folder in the order
        // of the list passed in; unreadable files are not opened at all.
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& file : files) {
            const XmlDoc doc = ReadXmlFile(file.absoluteFilePath());
            // A file that fails to parse yields no document and so a null root, which the root
            // check below skips just like a file whose root is not "wkz".
            xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
            if (!IsXmlElement(root, "wkz"))
                continue;
            QString title = XmlAttribute(root, "title").trimmed();
            // completeBaseName drops only the last suffix: a blank title in "Pump.setup.xml" gives
            // "Pump.setup".
            if (title.isEmpty())
                title = file.completeBaseName();
            entries.append({title, file.absoluteFilePath()});
        }
    }
    return entries;
}

QString FindWorkflowFile(const QString& storedPath, const QStringList& folders)
{
    if (storedPath.isEmpty())
        return {};
    // The stored path wins when it still names a file, even one outside the workflow folders.
    if (QFileInfo(storedPath).isFile())
        return QFileInfo(storedPath).absoluteFilePath();
    // Backslashes become slashes first so that fileName finds the last component on every
    // platform: "C:\Data\Workflows\Start.xml" gives "Start.xml", looked for in each folder in
    // turn.
    const QString name = QFileInfo(QString(storedPath).replace(u'\\', u'/')).fileName();
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}
