#pragma once

#include <QString>
#include <QStringList>
#include <QList>

// One workflow offered in the "Workflows" menu.
struct sWorkflowEntry
{
    QString title; // the root's title, else the file name
    QString path;
};

// The workflow folders of a language ("de", "en", "ru"): the user's in the application data
// folder first, then the program's.
QStringList WorkflowFolders(const QString& languageCode);

// The workflows in the folders: every "*.xml" file whose root element is "wkz", in folder order
// and by file name within a folder; files that do not parse are left out.
QList<sWorkflowEntry> WorkflowCatalogue(const QStringList& folders);

// A workflow file named in a saved window configuration: the path when the file exists, else a
// file of that name in the folders (files from Windows hold absolute paths with "\"); empty when
// neither exists.
QString FindWorkflowFile(const QString& storedPath, const QStringList& folders);
