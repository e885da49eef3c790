#pragma once

#include <QString>

#include <libxml/tree.h>

#include <memory>
#include <optional>

// The program's XML files (libxml2): read with line numbers, written as UTF-8 with the
// declaration version "1.0", indented. A value is either an attribute or a child element
// whose text is the value.

struct sXmlDocDeleter
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, sXmlDocDeleter>;

enum class eXmlWarning { Silent, Show };

// Parses a file; a file that is missing or not well-formed gives nothing. With Show, a
// parse failure is reported as "Fehler beim Lesen von:\n<path>\nZeile: <line>\n<message>\n".
XmlDoc ReadXmlFile(const QString& path, eXmlWarning warning = eXmlWarning::Silent);
// Shows that read-error message for a problem found in a file at a line.
void ShowXmlReadError(const QString& path, int line, const QString& message);
XmlDoc ParseXml(const QByteArray& text);
// Writes the document through a temporary file and a rename; false when that fails.
bool SaveXmlFile(xmlDocPtr doc, const QString& path);
// Moves a file that exists but could not be read aside as "<path>.bak" (replacing an older
// backup), so that rewriting the file from what was read loses nothing; true when there is no
// file or it was moved.
bool KeepAsBackup(const QString& path);
// A new document with a root element of the given name.
XmlDoc NewXmlDoc(const char* rootName);

bool IsXmlElement(xmlNodePtr node, const char* name);
// The first child element of that name, or nullptr.
xmlNodePtr XmlChild(xmlNodePtr node, const char* name);

bool HasXmlAttribute(xmlNodePtr node, const char* name);
// An attribute's text, empty when the attribute is missing.
QString XmlAttribute(xmlNodePtr node, const char* name);
// The value of a name: the attribute, else the text of the child element of that name.
std::optional<QString> XmlValue(xmlNodePtr node, const char* name);

// Whole texts only: one integer, nothing before or after it. Unsigned numbers refuse "-".
std::optional<int> ParseXmlInt(const QString& text);
std::optional<unsigned> ParseXmlUInt(const QString& text);
std::optional<bool> ParseXmlBool(const QString& text);
std::optional<int> XmlIntAttribute(xmlNodePtr node, const char* name);

void SetXmlAttribute(xmlNodePtr node, const char* name, const QString& value);
void SetXmlAttribute(xmlNodePtr node, const char* name, int value);
void SetXmlAttribute(xmlNodePtr node, const char* name, bool value);
xmlNodePtr AddXmlChild(xmlNodePtr parent, const char* name, const QString& text = {});
