#pragma once

#include <optional>

class CDevice;
class CSite;
class QWidget;
struct sNotification;

// The device a screen or widget shows until one is chosen for it: the current device of the main
// window it is in, else (with a site) the site's first device, else none.
CDevice* WindowDevice(const QWidget* widget, const CSite* site = nullptr);

// The device a screen or widget shows after the site's devices changed: its own while the site
// still has it, else the one WindowDevice gives (the window has chosen its new device by then).
CDevice* DeviceAfterChange(const QWidget* widget, CDevice* shown);

// The device a device notification is about (DeviceSelected, QueryDeleteDevice ...); none when it
// names no device, as DeviceSelected does for "all devices".
CDevice* NotifiedDevice(const sNotification& notification);

// For a widget that shows its window's device: the device it shows after a notification
// (the chosen one, none while its device is deleted, its own or the window's after the devices or
// the language changed); nothing when the notification does not concern the choice.
std::optional<CDevice*> FollowedDevice(const QWidget* widget, CDevice* shown, const sNotification& notification);
