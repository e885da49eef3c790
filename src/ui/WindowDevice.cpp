#include "ui/WindowDevice.h"

#include "base/Notifications.h"
#include "devices/Site.h"
#include "ui/MainFrame.h"

CDevice* WindowDevice(const QWidget* widget, const CSite* site)
{
    if (const auto* frame = qobject_cast<const CMainFrame*>(widget->window()); frame && frame->CurrentDevice())
        return frame->CurrentDevice();
    return site && site->DeviceCount() > 0 ? site->Device(0) : nullptr;
}

CDevice* NotifiedDevice(const sNotification& notification)
{
    // Device notifications carry the device as their subject; the notifier does not change it.
    return static_cast<CDevice*>(const_cast<void*>(notification.subject));
}
