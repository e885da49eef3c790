#pragma once

#include "matrix/ValueConversion.h"
#include "modbus/MbId.h"
#include "modbus/ModbusDevice.h"

// The registers a consumer has had polled from one device, as conversions read them: through
// the consumer's polling handle, so values count as unavailable while the device is offline.
class CPolledRegisters : public IRegisterSource
{
public:
    CPolledRegisters(IModbusDevice& device, const CMbId& handle)
        : m_device(device)
        , m_handle(handle)
    {
    }

    bool Read(int registerNumber, int count, quint8* wireBytes) const override
    {
        return m_handle.Read(m_device, registerNumber, count, wireBytes);
    }

private:
    IModbusDevice& m_device;
    const CMbId& m_handle;
};
