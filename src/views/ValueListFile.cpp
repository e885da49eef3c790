/*
 * Reads and writes value lists as a "usrlist" XML element. Each "vlist" child holds the three
 * titles, an optional type mark and "entry" children that carry a macro and a device key. On
 * reading, an entry is dropped when the catalogue has no definition of its macro or when its key
 * names no device of the site. On writing, entries whose device is no longer in the site are
 * skipped. The list kind is inferred from its entries. Lists from the older line-based ini format
 * are imported too, decoded as UTF-8 or else code page 1252.
 */
#include "views/ValueListFile.h"

#include "base/XmlFile.h"
#include "devices/Site.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"

#include <QFile>
#include <QStringDecoder>

namespace {
constexpr char kRoot[] = "usrlist";
const QString kSelectedDevice = QStringLiteral("SELECTED_DEVICE");
// These texts are compared exactly on reading; a key matching neither is parsed as a device index.
const QString kAllDevices = QStringLiteral("ALL_DEVICE");
const QString kVariableUnits = QStringLiteral("varunits");
// Older installations wrote their files in the Windows code page of Western Europe.
constexpr int kIniCodePage = 1252;

// The entry of an "entry" element, or nothing when it is dropped.
std::optional<sValueListEntry> ReadEntry(xmlNodePtr node, CMatrixCatalog& catalog, const CSite* site)
{
    // FindAny may return any definition of the macro, which is resolved per device later.
    CDeviceValue* value = catalog.FindAny(XmlAttribute(node, "macro"));
    if (!value)
        return std::nullopt;
    return EntryForDeviceKey(XmlAttribute(node, "device"), value, site);
}

std::unique_ptr<sValueList> ReadList(xmlNodePtr node, int origin, CMatrixCatalog& catalog, const CSite* site)
{
    auto list = std::make_unique<sValueList>();
    list->origin = origin;
    list->title = XmlAttribute(node, "title");
    list->titleDe = XmlAttribute(node, "title_de");
    list->titleRu = XmlAttribute(node, "title_ru");
    // Only "varunits" sets a kind here; the entries below can still override it.
    if (XmlAttribute(node, "type") == kVariableUnits)
        list->kind = KIND_VARIABLE_UNITS;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (!IsXmlElement(child, "entry"))
            continue;
        const std::optional<sValueListEntry> entry = ReadEntry(child, catalog, site);
        if (!entry)
            continue;
        // A particular-device entry makes the list kind 2, even over a varunits mark. An
        // all-devices entry gives kind 1 unless the list is already kind 2, so keys ALL then
        // PARTICULAR end at 2, and so do PARTICULAR then ALL. Kind 3 never comes from reading.
        if (entry->key == sValueListEntry::PARTICULAR_DEVICE)
            list->kind = KIND_SITE_SPECIFIC;
        else if (entry->key == sValueListEntry::ALL_DEVICES && list->kind != KIND_SITE_SPECIFIC)
            list->kind = KIND_ALL_DEVICES;
        list->entries.push_back(*entry);
    }
    return list;
}

} // namespace

std::optional<sValueListEntry> EntryForDeviceKey(const QString& text, CDeviceValue* value, const CSite* site)
{
    if (text == kSelectedDevice)
        return sValueListEntry::Selected(value);
    if (text == kAllDevices)
        return sValueListEntry::All(value);
    const std::optional<unsigned> index = ParseXmlUInt(text);
    // A key that is not a number, a missing site, or an index past the end drops the entry; with
    // three devices, "3" is dropped.
    if (!index || !site || *index >= unsigned(site->DeviceCount()))
        return std::nullopt;
    return sValueListEntry::For(site->Device(int(*index)), value);
}

QString DeviceKeyText(const sValueListEntry& entry, const CSite* site)
{
    switch (entry.key) {
    case sValueListEntry::SELECTED_DEVICE:
        return kSelectedDevice;
    case sValueListEntry::ALL_DEVICES:
        return kAllDevices;
    case sValueListEntry::PARTICULAR_DEVICE:
        break;
    }
    // A device no longer in the site gets -1 and an empty text, and BuildValueListsElement then
    // skips the entry.
    const int index = site ? site->IndexOf(entry.device) : -1;
    return index < 0 ? QString() : QString::asprintf("%d", index);
}

QString DecodeOldIniText(const QByteArray& bytes)
{
    // Stateless decoding checks the whole buffer at once, and hasError reports any invalid UTF-8
    // sequence.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QString decoded;
    // Latin-1 maps each byte to one character, so it is the last fallback when the code page
    // cannot be decoded.
    return DecodeCodePage(kIniCodePage, bytes, decoded) ? decoded : QString::fromLatin1(bytes);
}

ValueLists ReadValueLists(xmlNodePtr usrlist, int origin, CMatrixCatalog& catalog, const CSite* site)
{
    ValueLists lists;
    // A null element gives no lists, and children other than "vlist" are ignored. A list whose
    // entries were all dropped is still kept.
    for (xmlNodePtr child = usrlist ? usrlist->children : nullptr; child; child = child->next) {
        if (IsXmlElement(child, "vlist"))
            lists.push_back(ReadList(child, origin, catalog, site));
    }
    return lists;
}

std::optional<ValueLists> ReadValueListFile(const QString& path, int origin, CMatrixCatalog& catalog, const CSite* site)
{
    const XmlDoc doc = ReadXmlFile(path);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A missing file, a parse failure or another root element gives nullopt, which Load treats as
    // unreadable. An empty "usrlist" gives an empty vector instead.
    if (!IsXmlElement(root, kRoot))
        return std::nullopt;
    return ReadValueLists(root, origin, catalog, site);
}

xmlNodePtr BuildValueListsElement(xmlDocPtr doc, const std::vector<const sValueList*>& lists, const CSite* site)
{
    // The element is created in doc but not attached; the caller places it, as WriteValueListFile
    // does by making it the root.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(kRoot), nullptr);
    for (const sValueList* list : lists) {
        xmlNodePtr node = AddXmlChild(root, "vlist");
        SetXmlAttribute(node, "title", list->title);
        SetXmlAttribute(node, "title_de", list->titleDe);
        SetXmlAttribute(node, "title_ru", list->titleRu);
        // Without the mark a variable-unit list would read back as an ordinary list, frozen to
        // the entries of the device it was last rebuilt for.
        if (list->kind == KIND_VARIABLE_UNITS)
            SetXmlAttribute(node, "type", kVariableUnits);
        for (const sValueListEntry& entry : list->entries) {
            const QString device = DeviceKeyText(entry, site);
            // Entries without a value or without a device text are not written.
            if (!entry.value || device.isEmpty())
                continue;
            xmlNodePtr child = AddXmlChild(node, "entry");
            SetXmlAttribute(child, "macro", entry.value->macro);
            SetXmlAttribute(child, "device", device);
        }
    }
    return root;
}

bool WriteValueListFile(const QString& path, const std::vector<const sValueList*>& lists, const CSite* site)
{
    const XmlDoc doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlDocSetRootElement(doc.get(), BuildValueListsElement(doc.get(), lists, site));
    return SaveXmlFile(doc.get(), path);
}

ValueLists ImportValueListIni(const QString& path, CMatrixCatalog& catalog, const QStringList& takenTitles)
{
    QFile file(path);
    // A file that cannot be opened gives no lists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseValueListIni(file.readAll(), catalog, takenTitles);
}

ValueLists ParseValueListIni(const QByteArray& bytes, CMatrixCatalog& catalog, const QStringList& takenTitles)
{
    ValueLists lists;
    // Titles are added as lists are taken, so of two ini lists with the same title only the first
    // is kept.
    QStringList titles = takenTitles;
    std::unique_ptr<sValueList> current;
    const auto finish = [&] {
        // The current list is kept only when it has entries and a new title; otherwise it is
        // discarded.
        if (current && !current->entries.empty() && !titles.contains(current->title)) {
            titles.append(current->title);
            lists.push_back(std::move(current));
        }
        current.reset();
    };
    // A line break after the last line leaves an empty line, which starts a list without entries.
    for (QString line : DecodeOldIniText(bytes).split(u'\n')) {
        // Removes the carriage return of CRLF line ends.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A line starting with a space is an entry of the current list. Before the first title it
        // is ignored, and an unknown macro is dropped.
        if (line.startsWith(u' ')) {
            if (!current)
                continue;
            if (CDeviceValue* value = catalog.FindAny(line.trimmed()))
                current->entries.push_back(sValueListEntry::Selected(value));
            continue;
        }
        finish();
        // Every other line ends the current list and starts a new one titled by the line, with one
        // leading character 1 removed.
        if (line.startsWith(QChar(1)))
            line.remove(0, 1);
        current = std::make_unique<sValueList>();
        current->origin = LIST_USER;
        current->kind = KIND_SELECTED_DEVICE;
        current->title = line;
    }
    // Keeps the last list, which no following title line has ended.
    finish();
    return lists;
}
