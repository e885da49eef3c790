#pragma once

// Work that runs beside a device on a thread of its own (the parameter check). The device
// owns it and ends it before its master stops, so the job never waits for a master that is
// gone.
class IDeviceJob
{
public:
    virtual ~IDeviceJob() = default;
    // Asks the job to end as soon as it can; returns at once.
    virtual void RequestStop() = 0;
    // Waits until the job's thread has ended (UI thread).
    virtual void Wait() = 0;
};
