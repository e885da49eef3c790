/*
 * Wraps libxml2 to read XML files or buffers, save documents and access elements and attributes
 * with Qt strings. Reading and parsing give null on any failure, including a document without a
 * root element; only ReadXmlFile reports failures to the user, through ShowXmlReadError. Values
 * cross between UTF-8 xmlChar strings and QString at each call.
 */
#include "base/XmlFile.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

namespace {
const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

QString FromXml(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// Parsing never uses the network and prints nothing; errors are taken from the parser context
// instead.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
} // namespace

XmlDoc ReadXmlFile(const QString& path, eXmlWarning warning)
{
    // A missing file is not a reading error: optional files simply count as absent (and the
    // parser would print a loader warning of its own).
    if (!QFile::exists(path))
        return nullptr;
    // A context of its own supplies the line and message of this file's error.
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context)
        return nullptr;
    const QByteArray localPath = QFile::encodeName(path);
    XmlDoc doc(xmlCtxtReadFile(context.get(), localPath.constData(), nullptr, kParseOptions));
    if (doc && xmlDocGetRootElement(doc.get()))
        return doc;
    if (warning == eXmlWarning::Show) {
        const xmlError& error = context->lastError;
        const QString message = error.message ? FromXml(reinterpret_cast<const xmlChar*>(error.message)).trimmed() : QString();
        ShowXmlReadError(path, error.line, message);
    }
    return nullptr;
}

void ShowXmlReadError(const QString& path, int line, const QString& message)
{
    // The message is the read-error text with the path as "%s", then a line with the word for
    // "line" and the number, then the parser's message.
    ShowMessage(FormatText(LoadUiText(TXT_XML_READ_ERROR), path) + FormatText(QStringLiteral("\n%s: %d\n"), LoadUiText(TXT_LINE_WORD), line)
                + message + u'\n');
}

XmlDoc ParseXml(const QByteArray& text)
{
    XmlDoc doc(xmlReadMemory(text.constData(), int(text.size()), nullptr, nullptr, kParseOptions));
    return doc && xmlDocGetRootElement(doc.get()) ? std::move(doc) : nullptr;
}

bool SaveXmlFile(xmlDocPtr doc, const QString& path)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
    if (!text)
        return false;
    // QSaveFile replaces the target only on commit, which runs only after a complete write, so a
    // failed save leaves the old file unchanged.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(text), size) == size;
    xmlFree(text);
    return written && file.commit();
}

XmlDoc NewXmlDoc(const char* rootName)
{
    XmlDoc doc(xmlNewDoc(X("1.0")));
    xmlDocSetRootElement(doc.get(), xmlNewNode(nullptr, X(rootName)));
    return doc;
}

bool IsXmlElement(xmlNodePtr node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

xmlNodePtr XmlChild(xmlNodePtr node, const char* name)
{
    // Text and comment nodes are skipped; the first matching element wins.
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (IsXmlElement(child, name))
            return child;
    }
    return nullptr;
}

bool HasXmlAttribute(xmlNodePtr node, const char* name)
{
    return xmlHasProp(node, X(name)) != nullptr;
}

QString XmlAttribute(xmlNodePtr node, const char* name)
{
    // A missing and an empty attribute both give an empty text; HasXmlAttribute tells them apart.
    xmlChar* value = xmlGetProp(node, X(name));
    if (!value)
        return QString();
    const QString text = FromXml(value);
    xmlFree(value);
    return text;
}

std::optional<QString> XmlValue(xmlNodePtr node, const char* name)
{
    // An attribute wins over a child element of the same name; a child gives its whole text
    // content.
    if (HasXmlAttribute(node, name))
        return XmlAttribute(node, name);
    xmlNodePtr child = XmlChild(node, name);
    if (!child)
        return std::nullopt;
    xmlChar* content = xmlNodeGetContent(child);
    const QString text = content ? FromXml(content) : QString();
    xmlFree(content);
    return text;
}

std::optional<int> ParseXmlInt(const QString& text)
{
    // Surrounding whitespace and a leading "+" are rejected before toInt: "-5" gives -5, " 5" and
    // "+5" give nothing, and out-of-range numbers fail in toInt.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.front() == u'+')
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<unsigned> ParseXmlUInt(const QString& text)
{
    // The first character must be a digit, so "-1", "+1" and " 1" give nothing.
    if (text.isEmpty() || !text.front().isDigit() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    return ok ? std::optional<unsigned>(value) : std::nullopt;
}

std::optional<bool> ParseXmlBool(const QString& text)
{
    // Only the exact lowercase words count; "True" or "1" gives nothing.
    if (text == QStringLiteral("true"))
        return true;
    if (text == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

std::optional<int> XmlIntAttribute(xmlNodePtr node, const char* name)
{
    // A present but malformed attribute also gives nothing.
    return HasXmlAttribute(node, name) ? ParseXmlInt(XmlAttribute(node, name)) : std::nullopt;
}

void SetXmlAttribute(xmlNodePtr node, const char* name, const QString& value)
{
    xmlSetProp(node, X(name), X(value.toUtf8().constData()));
}

void SetXmlAttribute(xmlNodePtr node, const char* name, int value)
{
    SetXmlAttribute(node, name, QString::asprintf("%d", value));
}

void SetXmlAttribute(xmlNodePtr node, const char* name, bool value)
{
    SetXmlAttribute(node, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

xmlNodePtr AddXmlChild(xmlNodePtr parent, const char* name, const QString& text)
{
    xmlNodePtr child = xmlNewChild(parent, nullptr, X(name), nullptr);
    if (!text.isEmpty())
        xmlNodeAddContent(child, X(text.toUtf8().constData()));
    return child;
}

bool KeepAsBackup(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    const QString backup = path + QStringLiteral(".bak");
    // The old backup is removed first because QFile::rename does not overwrite; "site.xml" becomes
    // "site.xml.bak". A missing file counts as success.
    return (!QFileInfo::exists(backup) || QFile::remove(backup)) && QFile::rename(path, backup);
}
