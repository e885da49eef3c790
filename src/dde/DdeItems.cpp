/*
 * Keeps the registry of advised live-value items. Advise parses an item name, resolves its device
 * and value, registers the value's register ranges for polling and counts the client. Unadvise and
 * ReleaseClient lower those counts and drop an item once no client holds it. Text and ValueText
 * turn a registered item into the text for its kind, reading the polled registers through the
 * item's own handle. The shared state is m_items, keyed by the full item string exactly as the
 * client sent it.
 */
#include "dde/DdeItems.h"

#include "devices/Device.h"
#include "devices/PolledRegisters.h"
#include "devices/Site.h"
#include "devices/ValueUnits.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueType.h"
#include "modbus/MbId.h"

#include <algorithm>
#include <utility>

namespace {
// The four accepted kind letters, compared after upper-casing.
constexpr QLatin1StringView kKinds("KNWE");
} // namespace

CDdeItems::CDdeItems(CSite& site, QString decimalSeparator)
    : m_site(site)
    , m_decimalSeparator(std::move(decimalSeparator))
{
}

CDdeItems::~CDdeItems() = default;

bool CDdeItems::Advise(const QString& client, const QString& item)
{
    // An item already registered only gains an advise for this client, with no new parse or
    // registration. Keys are exact strings, so "x:w" and "x:W" are separate items.
    if (const auto found = m_items.find(item); found != m_items.end()) {
        ++found->second.advises[client];
        return true;
    }
    const QStringList fields = item.split(u':');
    if (fields.size() != 2 && fields.size() != 3)
        return false;
    // With two fields, the site's first device is taken now and stored, so the item keeps that
    // device after any reordering.
    CDevice* device = fields.size() == 2 ? m_site.Device(0) : DeviceOf(fields[2].trimmed());
    if (!device)
        return false;
    // Only a one-character kind field is accepted: "w" becomes 'W', while "WW" gives a null QChar
    // and fails.
    const QChar kind = fields[1].size() == 1 ? fields[1][0].toUpper() : QChar();
    if (kind.isNull() || !kKinds.contains(kind))
        return false;
    CDeviceValue* value = m_site.Catalog().FindHead(fields[0]);
    if (!value)
        return false;
    // The handle is only moved into the map after registration succeeds. On failure it is
    // destroyed here, before any map entry exists.
    auto handle = std::make_unique<CMbId>();
    if (!device->AddValueRanges(*handle, value))
        return false;
    // operator[] creates the entry, and the first advise starts this client's count at 1.
    sItem& added = m_items[item];
    added.device = device;
    added.value = value;
    added.kind = kind;
    added.handle = std::move(handle);
    added.advises[client] = 1;
    return true;
}

CDevice* CDdeItems::DeviceOf(const QString& field) const
{
    // "#n" with nothing after the number is a position; anything else is a name.
    if (field.startsWith(u'#')) {
        bool isNumber = false;
        // For example, "#2" is the third device and "#9" in a site of three gives nullptr. "#abc"
        // fails toInt and falls through to a lookup by name.
        const int position = field.mid(1).toInt(&isNumber);
        if (isNumber)
            return position >= 0 && position < m_site.DeviceCount() ? m_site.Device(position) : nullptr;
    }
    return m_site.FindDevice(field);
}

void CDdeItems::Unadvise(const QString& client, const QString& item)
{
    const auto found = m_items.find(item);
    if (found == m_items.end())
        return;
    std::map<QString, int>& advises = found->second.advises;
    const auto own = advises.find(client);
    if (own == advises.end())
        return;
    // Each call takes one count. The client's entry goes at zero, and the item goes once no client
    // is left, which also drops its handle and registrations.
    if (--own->second == 0)
        advises.erase(own);
    if (advises.empty())
        m_items.erase(found);
}

void CDdeItems::ReleaseClient(const QString& client)
{
    for (auto entry = m_items.begin(); entry != m_items.end();) {
        entry->second.advises.erase(client);
        // erase returns the following iterator, so the loop advances exactly once per entry
        // whether or not it erased.
        entry = entry->second.advises.empty() ? m_items.erase(entry) : std::next(entry);
    }
}

void CDdeItems::Clear()
{
    m_items.clear();
}

void CDdeItems::DropMissingDevices()
{
    // A negative index means the device has left the site; its items are erased together with
    // their handles.
    std::erase_if(m_items, [this](const auto& entry) { return m_site.IndexOf(entry.second.device) < 0; });
}

QString CDdeItems::Text(const QString& item) const
{
    const auto found = m_items.find(item);
    return found == m_items.end() ? item + QStringLiteral(" not found") : ValueText(found->second);
}

QString CDdeItems::ValueText(const sItem& item) const
{
    const sConversionDevice conversion = item.device->ConversionDevice();
    const CPolledRegisters source(*item.device, *item.handle);
    // Resolve may give a more specific value for the device's Werte; when it gives nothing, the
    // head value found at advise time is used.
    const CDeviceValue* resolved = CMatrixCatalog::Resolve(item.value, item.device->Werte());
    const CDeviceValue& shown = resolved ? *resolved : *item.value;
    switch (item.kind.unicode()) {
    case u'N':
        return shown.Text();
    case u'E':
        return DisplayUnit(conversion, &shown, source);
    case u'K':
        return shown.CoordinateText();
    default: {
        const sOutputForm screen = sOutputForm::Screen();
        QString text = DisplayText(conversion, item.value, source, screen);
        // Only for floating value types, the first screen decimal mark is replaced by the system
        // separator. For example, "12.5" becomes "12,5" when the system separator is a comma; a
        // text without the mark stays unchanged.
        if (resolved && IsFloatingValueType(resolved->type)) {
            const qsizetype mark = text.indexOf(screen.DecimalMark());
            if (mark >= 0)
                text.replace(mark, 1, m_decimalSeparator);
        }
        return text;
    }
    }
}

bool CDdeItems::AllValid() const
{
    return std::all_of(m_items.begin(), m_items.end(), [](const auto& entry) { return entry.second.handle->AllValid(); });
}

QStringList CDdeItems::Names() const
{
    QStringList names;
    // std::map is ordered, so the names come out sorted by item string.
    for (const auto& entry : m_items)
        names.append(entry.first);
    return names;
}

bool CDdeItems::HoldsClient(const QString& client) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& entry) { return entry.second.advises.contains(client); });
}

bool CDdeItems::UsesDevice(const CDevice* device) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& entry) { return entry.second.device == device; });
}
