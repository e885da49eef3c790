#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class CDevice;
class CDeviceValue;
class CMbId;
class CSite;

// The live values that clients of the live-value server have advised, keyed by item name.
//
// An item names a value, what to deliver about it and optionally the device:
// "macro:kind[:device]". Kinds (either case): W the value text, N the value's name, E its
// unit, K its coordinate. The device is "#n" (its position in the site, from 0) or its name,
// spaces around it ignored; without it the site's first device at advise time is meant, and
// the item keeps that device when the devices are reordered later.
//
// Several clients may advise the same item: each client's advises are counted and the item,
// with its polling registration, goes when the last count reaches zero. UI thread only.
class CDdeItems
{
public:
    // decimalSeparator: the system's, which float and double value texts carry in place of the
    // language's decimal mark (other programs parse numbers by the system's settings).
    CDdeItems(CSite& site, QString decimalSeparator);
    ~CDdeItems();
    CDdeItems(const CDdeItems&) = delete;
    CDdeItems& operator=(const CDdeItems&) = delete;

    // Registers the item for the client and has its registers polled. False, with nothing
    // registered, for a malformed item, an unknown kind, macro or device, or a value the
    // device's version lacks.
    bool Advise(const QString& client, const QString& item);
    // Takes back one advise of the client; the item goes with its last advise.
    void Unadvise(const QString& client, const QString& item);
    // Takes back every advise of a client that has left.
    void ReleaseClient(const QString& client);
    // Drops every item.
    void Clear();
    // Drops the items of devices that are no longer in the site (before such a device goes).
    void DropMissingDevices();

    // The item's text, or the item name followed by " not found" for an item no client advised.
    QString Text(const QString& item) const;
    // True when every registered range has been read at least once (no items: true).
    bool AllValid() const;
    QStringList Names() const;
    bool HoldsClient(const QString& client) const;
    bool UsesDevice(const CDevice* device) const;

private:
    struct sItem
    {
        CDevice* device = nullptr;
        CDeviceValue* value = nullptr;
        QChar kind;
        std::unique_ptr<CMbId> handle; // the item's own registrations, dropped with it
        std::map<QString, int> advises; // per client
    };

    // The device of the third item field, or nullptr.
    CDevice* DeviceOf(const QString& field) const;
    QString ValueText(const sItem& item) const;

    CSite& m_site;
    QString m_decimalSeparator;
    std::map<QString, sItem> m_items;
};
