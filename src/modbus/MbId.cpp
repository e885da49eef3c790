#include "modbus/MbId.h"

#include "modbus/ModbusDevice.h"

#include <algorithm>

CMbId::~CMbId()
{
    RemoveAll();
}

bool CMbId::Add(IModbusDevice& device, int startRegister, int count)
{
    // A larger range would never fit a read and would hold up the whole polling cycle.
    if (startRegister < 1 || count < 1 || count > CModbusMaster::kMaxBlockRegisters)
        return false;
    m_nodes.push_back(device.Master().AddRange(device, startRegister, count));
    return true;
}

bool CMbId::Read(IModbusDevice& device, int startRegister, int count, uint8_t* destination) const
{
    bool valid = false;
    if (!device.Master().CopyRange(startRegister, count, destination, &valid))
        return false;
    return valid && device.IsOnline();
}

void CMbId::Remove(IModbusDevice& device, int startRegister)
{
    // A node's device and start register never change while a handle holds it.
    const auto found = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const CModbusMaster::sWert* node) {
        return node->device == &device && node->startRegister == startRegister;
    });
    if (found == m_nodes.end())
        return;
    CModbusMaster::sWert* node = *found;
    m_nodes.erase(found);
    device.Master().ReleaseRanges({&node, 1});
}

void CMbId::RemoveAll()
{
    // One pass under each master's polling lock for the nodes of its device.
    std::vector<CModbusMaster::sWert*> nodes;
    nodes.swap(m_nodes);
    while (!nodes.empty()) {
        IModbusDevice* device = nodes.front()->device;
        const auto others = std::stable_partition(nodes.begin(), nodes.end(),
                                                  [device](const CModbusMaster::sWert* node) { return node->device == device; });
        device->Master().ReleaseRanges({nodes.begin(), others});
        nodes.erase(nodes.begin(), others);
    }
}

bool CMbId::AllValid() const
{
    // Looked at each time rather than remembered: a growing identification block of another
    // handle makes a node invalid again.
    return std::all_of(m_nodes.begin(), m_nodes.end(), [](const CModbusMaster::sWert* node) { return node->valid.load(); });
}

int CMbId::CountValid() const
{
    return static_cast<int>(std::count_if(m_nodes.begin(), m_nodes.end(), [](const CModbusMaster::sWert* node) { return node->valid.load(); }));
}
