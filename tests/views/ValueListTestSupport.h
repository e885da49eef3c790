#pragma once

#include "DeviceTestSupport.h"

#include "base/Settings.h"
#include "devices/Device.h"
#include "matrix/MatrixCatalog.h"
#include "views/ValueListCatalog.h"

#include <QStringList>

#include <memory>

namespace ListTest {
// The definition of a macro in the installed catalogue (its head).
inline CDeviceValue* Value(const char* macro)
{
    return DeviceTest::Catalogue().FindHead(QString::fromLatin1(macro));
}

// "macro@key" per entry: "@SEL", "@ALL" or "@" and the device's name.
inline QStringList Rows(const sValueList& list)
{
    QStringList rows;
    for (const sValueListEntry& entry : list.entries) {
        const QString key = entry.key == sValueListEntry::SELECTED_DEVICE ? QStringLiteral("SEL")
                          : entry.key == sValueListEntry::ALL_DEVICES     ? QStringLiteral("ALL")
                                                                          : entry.device->Name();
        rows.append(entry.value->macro + u'@' + key);
    }
    return rows;
}

// A site on fresh folders with devices D1, D2, ... (connected to nothing that answers), whose
// lists a catalogue of its own keeps; "DefaultList" lives in settings.
class CListSite
{
public:
    explicit CListSite(const QString& name, int devices = 0)
        : folders(DeviceTest::NewSiteFolders(name))
        , catalog(sListEnvironment{&DeviceTest::Catalogue(), folders.matrixFolder, folders.appDataFolder, &settings})
    {
        sSiteEnvironment environment = DeviceTest::Environment(folders);
        environment.siteLists = &catalog;
        site = std::make_unique<CSite>(environment);
        site->SetName(QStringLiteral("Plant"));
        for (int i = 1; i <= devices; ++i)
            site->AddDevice(DeviceTest::TcpSettings(1), QStringLiteral("D%1").arg(i), 1, 0, 0, false);
    }

    CDevice* Device(int index) const { return site->Device(index); }
    QString UserFile() const { return folders.appDataFolder + QStringLiteral("/usrlist.xml"); }

    DeviceTest::sSiteFolders folders;
    sSettings settings;
    CValueListCatalog catalog;
    std::unique_ptr<CSite> site; // destroyed before the catalogue it reports to
};

inline std::unique_ptr<sValueList> NewList(const QString& title, int origin, int kind, std::vector<sValueListEntry> entries)
{
    auto list = std::make_unique<sValueList>();
    list->title = title;
    list->origin = origin;
    list->kind = kind;
    list->entries = std::move(entries);
    return list;
}
} // namespace ListTest
