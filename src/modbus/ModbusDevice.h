#pragma once

#include <QString>

class CModbusMaster;

// What a Modbus master and the polling handles need from the device that owns the master.
// The device object implements it; it owns exactly one master, created with the device as
// its owner.
class IModbusDevice
{
public:
    virtual ~IModbusDevice() = default;

    virtual CModbusMaster& Master() = 0;

    // The online test, on the consumer's thread: the master has no error state, the device's
    // monitor exists and the device is identified.
    virtual bool IsOnline() const = 0;

    // The block end register of the device's value whose register number equals
    // registerNumber, for the device's matrix version; 0 when no value has that number.
    // Called by the master's worker thread while it holds the polling lock: it must be safe
    // against the window thread changing the matrix version, must not block and must not
    // call back into the master.
    virtual int BlockEndRegister(int registerNumber) const = 0;

    // The device's name: the key of its entries in the Modbus message log. The master takes
    // it at Start and on UpdateDeviceName.
    virtual QString Name() const = 0;
};
