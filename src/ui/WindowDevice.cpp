#include "ui/WindowDevice.h"

#include "base/Notifications.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "ui/MainFrame.h"

CDevice* WindowDevice(const QWidget* widget, const CSite* site)
{
    if (const auto* frame = qobject_cast<const CMainFrame*>(widget->window()); frame && frame->CurrentDevice())
        return frame->CurrentDevice();
    return site && site->DeviceCount() > 0 ? site->Device(0) : nullptr;
}

CDevice* DeviceAfterChange(const QWidget* widget, CDevice* shown)
{
    // A deleted device is announced while it still exists, so its site can still be asked.
    if (shown && shown->Site().IndexOf(shown) >= 0)
        return shown;
    return WindowDevice(widget, shown ? &shown->Site() : nullptr);
}

CDevice* NotifiedDevice(const sNotification& notification)
{
    // Device notifications carry the device as their subject; the notifier does not change it.
    return static_cast<CDevice*>(const_cast<void*>(notification.subject));
}

std::optional<CDevice*> FollowedDevice(const QWidget* widget, CDevice* shown, const sNotification& notification)
{
    switch (notification.kind) {
    case eNotification::DeviceSelected:
        // "All devices" names no device: the widget keeps its own.
        if (CDevice* device = NotifiedDevice(notification))
            return device;
        return std::nullopt;
    case eNotification::QueryDeleteDevice:
        if (notification.subject == shown)
            return nullptr;
        return std::nullopt;
    case eNotification::DevicesChanged:
    case eNotification::LanguageChanged:
        // The window has chosen another device when this one is gone.
        return DeviceAfterChange(widget, shown);
    default:
        return std::nullopt;
    }
}
