#pragma once

class CDevice;
class CSite;
class QWidget;
struct sNotification;

// The device a screen or widget shows until one is chosen for it: the current device of the main
// window it is in, else (with a site) the site's first device, else none.
CDevice* WindowDevice(const QWidget* widget, const CSite* site = nullptr);

// The device a device notification is about (DeviceSelected, QueryDeleteDevice ...); none when it
// names no device, as DeviceSelected does for "all devices".
CDevice* NotifiedDevice(const sNotification& notification);
