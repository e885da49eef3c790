/*
 * Derives a traffic-light state for a device and for a whole site. SiteState folds DeviceState
 * over every device, and NoConnection outranks Error.
 */
#include "ui/SiteState.h"

#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/BitState.h"

eSiteState DeviceState(CDevice& device)
{
    // A device the log player feeds is as the log has it, connected or not.
    if (device.Master().ErrorState() && !device.IsReplayed())
        return eSiteState::NoConnection;
    const CBitState* errors = device.ErrorBits();
    // A device without an error-bit object, or with no bit set (FirstSetBit below 0), counts as
    // OK.
    if (errors && errors->FirstSetBit() >= 0)
        return eSiteState::Error;
    return eSiteState::Ok;
}

eSiteState SiteState(const CSite& site)
{
    eSiteState state = eSiteState::Ok;
    // A site with no devices is OK.
    for (int index = 0; index < site.DeviceCount(); ++index) {
        switch (DeviceState(*site.Device(index))) {
        case eSiteState::NoConnection:
            return eSiteState::NoConnection;
        case eSiteState::Error:
            state = eSiteState::Error;
            break;
        case eSiteState::Ok:
            break;
        }
    }
    return state;
}
