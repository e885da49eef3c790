#pragma once

#include <functional>
#include <vector>

// Notifications between the program's parts, delivered synchronously on the UI thread.
enum class eNotification {
    DevicesChanged,
    LanguageChanged,
    LoginChanged,
    SettingsChanged,
    SiteInfoChanged,
    MatrixVersionChanged,
    VisibilityChanged,
    CounterFactorChanged,
    ModbusMessages,
    ListChanging,
    ListChanged,
    DeviceSelected,
    AllDevicesMode,
    QueryClose,
    QueryDeleteDevice,
    PlotChanging,
    PlotChanged,
};

// A notification with its argument (such as the device concerned) and the veto flag of the
// two questions; any receiver may set the veto.
struct sNotification
{
    eNotification kind;
    const void* subject = nullptr;
    bool veto = false;
};

// The application's broadcast: every receiver in the order of registration. The window
// layer registers one receiver that passes the notification on to every open window.
class CNotifier
{
public:
    using Receiver = std::function<void(sNotification&)>;

    static CNotifier& Instance();

    int AddReceiver(Receiver receiver);
    void RemoveReceiver(int id);

    // Delivers the notification; returns false when a receiver vetoed it.
    bool Broadcast(eNotification kind, const void* subject = nullptr);

private:
    struct sEntry
    {
        int id;
        Receiver receiver;
    };
    std::vector<sEntry> m_receivers;
    int m_nextId = 1;
};
