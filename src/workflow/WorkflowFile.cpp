/*
 * Turns workflow XML into an sWorkflow. ParseWorkflow checks the root, reads the root's attributes
 * and then each "screen" child through ReadScreen. ReadScreen takes its grid-height default and
 * the folder for page files from the workflow being filled, so the root's attributes must be read
 * before any screen. ReadHelp sorts a screen's page into inline markup, a URL or an absolute file
 * path. ReadWorkflowFile only loads the bytes and hands over the file's absolute path.
 */
#include "workflow/WorkflowFile.h"

#include "base/XmlFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
bool BoolAttribute(xmlNodePtr node, const char* name)
{
    // A missing attribute, or one ParseXmlBool cannot read, counts as false.
    return ParseXmlBool(XmlAttribute(node, name)).value_or(false);
}

int IntAttribute(xmlNodePtr node, const char* name, int fallback)
{
    return XmlIntAttribute(node, name).value_or(fallback);
}

QString NodeText(xmlNodePtr node)
{
    // The content buffer belongs to the caller and is freed below, after the text has been copied
    // into a QString; a null result gives an empty text.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = content ? QString::fromUtf8(reinterpret_cast<const char*>(content)) : QString();
    xmlFree(content);
    return text;
}

// The element's content as markup: element children serialised, so that inline HTML keeps its
// tags, and text or CDATA sections as they are (HTML given escaped or in CDATA is markup too).
QString InnerMarkup(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    // Text and CDATA children are appended as their raw content, not escaped again, so HTML
    // written escaped ("&lt;b&gt;") comes out as the tag "<b>". Element children are serialised
    // with their tags at level 0 without formatting.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            xmlBufferCat(buffer, child->content);
        else
            xmlNodeDump(buffer, node->doc, child, 0, 0);
    }
    // The buffer's length is passed explicitly rather than relying on a terminator.
    const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                             xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return markup;
}

sWorkflowHelp ReadHelp(xmlNodePtr node, const QString& folder)
{
    sWorkflowHelp help;
    if (!node)
        return help;
    const QString src = XmlAttribute(node, "src").trimmed();
    if (src.isEmpty()) {
        help.kind = sWorkflowHelp::INLINE;
        help.text = InnerMarkup(node);
    } else if (IsUrlText(src)) {
        help.kind = sWorkflowHelp::URL;
        help.text = src;
    } else {
        help.kind = sWorkflowHelp::FILE;
        // Files written on Windows name sub-folders with backslashes.
        help.text = QDir::cleanPath(QDir(folder).absoluteFilePath(QString(src).replace(u'\\', u'/')));
    }
    return help;
}

sWorkflowScreen ReadScreen(xmlNodePtr node, const sWorkflow& workflow)
{
    sWorkflowScreen screen;
    screen.id = XmlAttribute(node, "id");
    screen.title = XmlAttribute(node, "title");
    screen.hideBack = BoolAttribute(node, "hideback");
    screen.hideNext = BoolAttribute(node, "hidenext");
    screen.nextScreen = XmlAttribute(node, "nextscreen");
    screen.final = BoolAttribute(node, "final");
    // The workflow's gridHeight, already read from the root, is the default when the screen has
    // none.
    screen.gridHeight = IntAttribute(node, "gridheight", workflow.gridHeight);
    if (xmlNodePtr list = XmlChild(node, "valuelist")) {
        for (xmlNodePtr entry = list->children; entry; entry = entry->next) {
            // Only element entries that carry a macro attribute count, in file order. Whitespace
            // text nodes and entries without the attribute are skipped.
            if (entry->type == XML_ELEMENT_NODE && HasXmlAttribute(entry, "macro"))
                screen.macros.append(XmlAttribute(entry, "macro").trimmed());
        }
    }
    screen.help = ReadHelp(XmlChild(node, "help"), workflow.folder);
    // The two button children are looked up by fixed names. A screen without one leaves that
    // button's label empty, so the button is not shown.
    const char* buttonNames[] = {"button1", "button2"};
    for (int i = 0; i < 2; ++i) {
        if (xmlNodePtr button = XmlChild(node, buttonNames[i])) {
            screen.buttons[i].label = NodeText(button).trimmed();
            screen.buttons[i].target = XmlAttribute(button, "goto");
        }
    }
    return screen;
}
} // namespace

bool IsUrlText(const QString& text)
{
    // The pattern needs a letter, then letters, digits, "+", "." or "-", then "://". "C:\x" and
    // "mailto:x" do not match, so they are treated as file paths.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

std::optional<sWorkflow> ParseWorkflow(const QByteArray& content, const QString& path)
{
    const XmlDoc doc = ParseXml(content);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsXmlElement(root, "wkz"))
        return std::nullopt;
    sWorkflow workflow;
    workflow.path = path;
    // The folder is derived from the path given, so relative page files resolve against the
    // workflow file's own location.
    workflow.folder = QFileInfo(path).absolutePath();
    workflow.title = XmlAttribute(root, "title");
    // A size of -1 leaves the dialog at its own size. The root's gridheight defaults to 0 and is
    // inherited by the screens read below.
    workflow.width = IntAttribute(root, "width", -1);
    workflow.height = IntAttribute(root, "height", -1);
    workflow.gridHeight = IntAttribute(root, "gridheight", 0);
    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (IsXmlElement(node, "screen"))
            workflow.screens.push_back(ReadScreen(node, workflow));
    }
    // Setting final on the last screen makes Next end there even when the file does not say
    // final="true".
    if (!workflow.screens.empty())
        workflow.screens.back().final = true;
    return workflow;
}

std::optional<sWorkflow> ReadWorkflowFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The absolute path is passed on, so the workflow's folder is absolute even when the caller
    // gave a relative path.
    return ParseWorkflow(file.readAll(), QFileInfo(path).absoluteFilePath());
}
