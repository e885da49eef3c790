#pragma once

#include "modbus/ModbusMaster.h"

#include <cstdint>
#include <vector>

class IModbusDevice;

// A consumer's polling handle: the ranges it registered with the masters of one or more
// devices. A range registered by several consumers is polled once and lives until its last
// consumer removes it. All calls come from the consumer's thread.
//
// The handle keeps plain pointers to the devices it registered with: a device must outlive
// the handles that hold its ranges (a device is deleted only after its consumers have let
// it go).
class CMbId
{
public:
    CMbId() = default;
    // Removes every range the handle holds.
    virtual ~CMbId();
    CMbId(const CMbId&) = delete;
    CMbId& operator=(const CMbId&) = delete;

    // Registers count registers from startRegister with the device's master. A range of
    // that start register that exists already is shared and keeps its count. False, with
    // nothing registered, for a range no read can carry (start below 1, count outside
    // 1 ... 100).
    bool Add(IModbusDevice& device, int startRegister, int count);

    // Copies the latest polled bytes of a registered range (count registers in wire order)
    // into destination and tells whether they are current: true only when the range has
    // been read and the device passes its online test. The bytes are copied even when the
    // answer is false. A range that is not registered, or registered with another count,
    // copies nothing and gives false; the identification block at register 10 is exempt
    // from the count check and copies at most its registered count.
    bool Read(IModbusDevice& device, int startRegister, int count, uint8_t* destination) const;

    // Drops this handle's registration of the range; removing a range the handle does not
    // hold changes nothing.
    void Remove(IModbusDevice& device, int startRegister);
    // Drops every registration of the handle, device by device.
    void RemoveAll();

    // True when every listed range has been read at least once (an empty handle too).
    bool AllValid() const;
    int CountValid() const;
    int Count() const { return static_cast<int>(m_nodes.size()); }

private:
    std::vector<CModbusMaster::sWert*> m_nodes;
};
