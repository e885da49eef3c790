#pragma once

class CDevice;
class CSite;

// The state of one device as the site overview and the "Fehler" tab show it: without a Modbus
// connection, with an active error bit, or OK.
enum class eSiteState { Ok, Error, NoConnection };

eSiteState DeviceState(CDevice& device);
// No connection if any device has none (the first such device ends the test), else error if
// any device has an active error bit, else OK.
eSiteState SiteState(const CSite& site);
