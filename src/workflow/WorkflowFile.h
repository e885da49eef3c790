#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A workflow file: a guided sequence of screens, each with a list of device values and an HTML
// page. Root element "wkz"; its children "screen" in order.

// The page of a screen: a file of the workflow folder, a URL, or HTML given in the file itself.
struct sWorkflowHelp
{
    enum eKind : int { NONE, FILE, URL, INLINE };
    eKind kind = NONE;
    QString text; // the absolute file path, the URL or the HTML
};

// An extra button of a screen; shown when its label is not empty.
struct sWorkflowButton
{
    QString label;
    QString target; // id of the screen it shows
};

struct sWorkflowScreen
{
    QString id;
    QString title;
    bool hideBack = false;
    bool hideNext = false;
    QString nextScreen; // empty: the following screen in file order
    bool final = false; // the last screen of a file is always final
    int gridHeight = 0;
    QStringList macros; // the value list, in order
    sWorkflowHelp help;
    sWorkflowButton buttons[2];
};

struct sWorkflow
{
    QString path;   // the file
    QString folder; // the file's folder: relative page files and links resolve against it
    QString title;
    int width = -1;  // pixels; -1: the dialog's own size
    int height = -1;
    int gridHeight = 0;
    std::vector<sWorkflowScreen> screens;
};

// Reads a workflow file; nothing when it cannot be parsed or its root is not "wkz".
std::optional<sWorkflow> ReadWorkflowFile(const QString& path);
// The same for a file's content; path names the file, whose folder page files are looked for in.
std::optional<sWorkflow> ParseWorkflow(const QByteArray& content, const QString& path);

// True when a text names a URL: a scheme followed by "://".
bool IsUrlText(const QString& text);
