#pragma once

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class CDeviceValue;

// The rules of a workflow page that hold without a browser: the ReadFromDEVICE attribute, the
// write action and its posted data, which values a page may write, and what a navigation of the
// page means.

// The write action: a form whose action is this name writes its fields into the device, and a
// navigation to a URL ending in it is such a write. Compared without regard to case, so that
// pages written for either spelling ("WriteToDevice", "WriteToDEVICE") work.
inline constexpr char kWriteAction[] = "WriteToDEVICE";
bool IsWriteFormAction(const QString& action);
bool IsWriteRequest(const QUrl& url);

// A ReadFromDEVICE attribute: "<macro>:<letter>".
struct sReadBinding
{
    enum eField : int { COORDINATE = 'K', NAME = 'N', VALUE = 'W', UNIT = 'E' };
    enum eState : int {
        BOUND,     // a macro and one of the four letters
        MALFORMED, // not "<macro>:<letter>": the element shows the attribute text and "???"
        BAD_LETTER // another letter: the element shows "???"
    };
    eState state = MALFORMED;
    QString macro;
    eField field = VALUE;
    bool continuous = false; // upper-case letter: updated every second; lower-case: shown once
};
sReadBinding ParseReadBinding(const QString& attribute);
// The text an element shows before its first value: "???", with the attribute in front for a
// malformed one and the macro in front for a macro the device's matrix does not hold.
QString PendingText(const QString& attribute, const sReadBinding& binding, bool macroKnown);

// The posted data of a form ("name=value" pairs joined by "&"), form-decoded: "+" is a blank and
// "%XX" bytes are UTF-8.
QList<QPair<QString, QString>> DecodePostedData(const QByteArray& data);

// A value may be written from a page at this login level: a parameter (not a display value or
// heading) and Configurator or higher, as in the value grid.
bool PageMayWrite(const CDeviceValue& resolved, int loginLevel);

// What a navigation request of a page is.
enum class ePageNavigation {
    GO_TO,    // "goto:<screen id>": show that screen
    WRITE,    // a form posted to the write action: write its fields
    EXTERNAL, // open with the system's default program; the page stays
    REFUSED,  // neither followed nor handed on; the page stays
    FOLLOW,   // the browser navigates
};
// Where the request comes from: writes and screen changes are honoured only from a page of the
// workflow (inline HTML, the screen's own page, or a file in the workflow folder), and only web
// and mail addresses or non-executable documents of the workflow folder go to the system.
struct sPageContext
{
    QString workflowFolder;
    bool workflowPage = false; // the page showing is one of the workflow's
};
ePageNavigation ClassifyNavigation(const QUrl& url, const sPageContext& context);
// The screen id of a "goto:" URL.
QString GoToTarget(const QUrl& url);
// True when a page URL belongs to the workflow: a file in its folder or the screen's own page.
bool IsWorkflowPage(const QUrl& page, const QString& workflowFolder, const QUrl& screenPage);
