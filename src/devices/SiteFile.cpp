/*
 * Reads and writes site files as XML. Read checks for the "site" root, takes the descriptive
 * attributes, parses each "device" entry through ReadDevice and deep-copies any "usrlist" and
 * "usrplot" elements into a private "lists" document. Write copies that document back after the
 * devices. Between a read and a write, KeepMissingSiteLists and ReplaceSiteListsElement edit the
 * lists document. Free functions turn a site name into a file name and path, and MoveSiteFile
 * orders a copy, a sites-file update and a delete so that a failed step leaves the old file in
 * place.
 */
#include "devices/SiteFile.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/DevicesTexts.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {
const QString kFileNameCharacters = QStringLiteral("\\/:*?\"<>|");

// Overwrites the field only when parsing succeeded, so an unparsable value keeps the default
// already in the field.
template <typename T>
void Take(std::optional<T> parsed, T& field)
{
    if (parsed)
        field = *parsed;
}

// A missing or unparsable element leaves the default from sSiteDevice or sDeviceSettings; only the
// name falls back to an empty text.
sSiteDevice ReadDevice(xmlNodePtr node)
{
    sSiteDevice device;
    const auto text = [node](const char* name) { return XmlValue(node, name); };
    device.name = text("name").value_or(QString());
    if (const auto v = text("visibility"))
        Take(ParseXmlUInt(*v), device.visibility);
    if (const auto v = text("messwerknr"))
        Take(ParseXmlUInt(*v), device.messwerkNr);
    if (const auto v = text("state_messwerknr"))
        Take(ParseXmlInt(*v), device.messwerkState);
    // Any stored state other than 1 reads as 0, for example a stored 2 or -1.
    if (device.messwerkState != 1)
        device.messwerkState = 0;

    sDeviceSettings& s = device.settings;
    // A missing or unparsable value keeps the default connection type; any non-zero integer
    // selects TCP, so "2" counts as TCP too.
    if (const auto v = text("mbisip"); v && ParseXmlInt(*v))
        s.isTcp = *ParseXmlInt(*v) != 0;
    if (const auto v = text("mbadr"); v && ParseXmlInt(*v))
        s.modbusAddress = quint8(*ParseXmlInt(*v));
    s.ipAddress = text("ipadresse").value_or(s.ipAddress);
    if (const auto v = text("ipport"))
        Take(ParseXmlInt(*v), s.ipPort);
    s.comPort = text("comport").value_or(s.comPort);
    if (const auto v = text("baud"))
        Take(ParseXmlInt(*v), s.baud);
    s.lineFormat = text("bps").value_or(s.lineFormat);
    if (const auto v = text("mbtimeout"))
        Take(ParseXmlInt(*v), s.timeoutMs);
    if (const auto v = text("ignore_messwerknr"))
        Take(ParseXmlBool(*v), s.ignoreMesswerkNr);
    return device;
}

// Writes every field unconditionally, integers as decimal text and the ignore flag as "true" or
// "false", under the element names ReadDevice looks for.
void WriteDevice(xmlNodePtr devices, const sSiteDevice& device)
{
    xmlNodePtr node = AddXmlChild(devices, "device");
    const sDeviceSettings& s = device.settings;
    AddXmlChild(node, "name", device.name);
    AddXmlChild(node, "visibility", QString::asprintf("%u", device.visibility));
    AddXmlChild(node, "messwerknr", QString::asprintf("%u", device.messwerkNr));
    AddXmlChild(node, "state_messwerknr", QString::asprintf("%d", device.messwerkState));
    AddXmlChild(node, "mbisip", QString::asprintf("%d", s.isTcp ? 1 : 0));
    AddXmlChild(node, "mbadr", QString::asprintf("%d", s.modbusAddress));
    AddXmlChild(node, "ipadresse", s.ipAddress);
    AddXmlChild(node, "ipport", QString::asprintf("%d", s.ipPort));
    AddXmlChild(node, "comport", s.comPort);
    AddXmlChild(node, "baud", QString::asprintf("%d", s.baud));
    AddXmlChild(node, "bps", s.lineFormat);
    AddXmlChild(node, "mbtimeout", QString::asprintf("%d", s.timeoutMs));
    AddXmlChild(node, "ignore_messwerknr", s.ignoreMesswerkNr ? QStringLiteral("true") : QStringLiteral("false"));
}
} // namespace

QString ReplaceFileNameCharacters(QString name)
{
    // Example: "A/B:1" becomes "A_B_1"; the length never changes.
    for (QChar& c : name) {
        if (kFileNameCharacters.contains(c))
            c = u'_';
    }
    return name;
}

QString SiteFileName(const QString& siteName)
{
    // Trimming comes first, so " North/East " gives "North_East.xml".
    return ReplaceFileNameCharacters(siteName.trimmed()) + QStringLiteral(".xml");
}

QString SiteFilePath(const QString& matrixFolder, const QString& siteName)
{
    return matrixFolder + u'/' + SiteFileName(siteName);
}

bool MoveSiteFile(const QString& from, const QString& to, const std::function<bool()>& listNewName)
{
    // With nothing to copy, the rename is only recorded, and the result of listNewName is the
    // result.
    if (from == to || !QFileInfo::exists(from))
        return listNewName();
    // QFile::copy does not overwrite an existing file, so a target that already exists fails here
    // with nothing changed.
    if (!QFile::copy(from, to))
        return false;
    // The copy is removed again so the disk matches the unchanged sites file.
    if (!listNewName()) {
        QFile::remove(to);
        return false;
    }
    // The old file goes last; whether its removal works does not change the result.
    QFile::remove(from);
    return true;
}

bool sSiteFile::Read(const QString& path, eXmlWarning warning)
{
    // The object is reset only after the root check passes, so a false return leaves every field
    // as it was.
    const XmlDoc doc = ReadXmlFile(path, warning);
    if (!doc)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!IsXmlElement(root, "site")) {
        if (warning == eXmlWarning::Show)
            ShowXmlReadError(path, int(xmlGetLineNo(root)),
                             FormatText(LoadUiText(TXT_DEV_SITE_FILE_WRONG_ROOT), QString::fromUtf8(reinterpret_cast<const char*>(root->name))));
        return false;
    }
    *this = sSiteFile{};
    client = XmlAttribute(root, "client");
    location = XmlAttribute(root, "location");
    country = XmlAttribute(root, "country");
    imageForReports = XmlAttribute(root, "image_for_reports");
    // Only direct children of the root are looked at; every "devices" element adds its "device"
    // entries in file order, and other elements are ignored.
    for (xmlNodePtr child = root->children; child; child = child->next) {
        if (IsXmlElement(child, "devices")) {
            for (xmlNodePtr node = child->children; node; node = node->next) {
                if (IsXmlElement(node, "device"))
                    devices.push_back(ReadDevice(node));
            }
        } else if (IsXmlElement(child, kSiteListElements[0]) || IsXmlElement(child, kSiteListElements[1])) {
            // Each matching element is copied in, so two "usrlist" elements in one file both end
            // up in the lists document.
            AddSiteListsElement(child);
        }
    }
    return true;
}

void sSiteFile::AddSiteListsElement(xmlNodePtr element)
{
    // The lists document is created on first use with a "lists" root; the copy is recursive
    // (libxml flag 1), so it no longer depends on the document it came from.
    if (!siteLists)
        siteLists = std::shared_ptr<xmlDoc>(NewXmlDoc("lists").release(), sXmlDocDeleter());
    xmlAddChild(xmlDocGetRootElement(siteLists.get()), xmlDocCopyNode(element, siteLists.get(), 1));
}

xmlNodePtr sSiteFile::SiteListsElement(const char* name) const
{
    return siteLists ? XmlChild(xmlDocGetRootElement(siteLists.get()), name) : nullptr;
}

void sSiteFile::KeepMissingSiteLists(const std::shared_ptr<xmlDoc>& kept)
{
    // With a null kept, nothing is taken; otherwise each of "usrlist" and "usrplot" is copied from
    // kept only when this file read has no element of that name.
    if (!kept)
        return;
    for (const char* name : kSiteListElements) {
        xmlNodePtr old = XmlChild(xmlDocGetRootElement(kept.get()), name);
        if (old && !SiteListsElement(name))
            AddSiteListsElement(old);
    }
}

void sSiteFile::ReplaceSiteListsElement(const char* name, const std::function<void(xmlNodePtr parent)>& add)
{
    // A new document: the old one may be shared with the site's kept elements.
    std::shared_ptr<xmlDoc> replaced(NewXmlDoc("lists").release(), sXmlDocDeleter());
    xmlNodePtr root = xmlDocGetRootElement(replaced.get());
    // The new elements come first, then copies of every other element; text and comment nodes of
    // the old document are not carried over, and if add appends nothing the named element is gone.
    add(root);
    for (xmlNodePtr child = siteLists ? xmlDocGetRootElement(siteLists.get())->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && !IsXmlElement(child, name))
            xmlAddChild(root, xmlDocCopyNode(child, replaced.get(), 1));
    }
    // This object's share of the old document is dropped; the document is freed once no other
    // holder keeps it.
    siteLists = std::move(replaced);
}

bool sSiteFile::Write(const QString& path) const
{
    const XmlDoc doc = NewXmlDoc("site");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    SetXmlAttribute(root, "client", client);
    SetXmlAttribute(root, "location", location);
    SetXmlAttribute(root, "country", country);
    SetXmlAttribute(root, "image_for_reports", imageForReports);
    // Devices are written in vector order, which is the order Read gives back.
    xmlNodePtr devicesNode = AddXmlChild(root, "devices");
    for (const sSiteDevice& device : devices)
        WriteDevice(devicesNode, device);
    // Lists follow the devices in the order "usrlist", "usrplot", each only when present.
    for (const char* name : kSiteListElements) {
        if (xmlNodePtr lists = SiteListsElement(name))
            xmlAddChild(root, xmlDocCopyNode(lists, doc.get(), 1));
    }
    return SaveXmlFile(doc.get(), path);
}
