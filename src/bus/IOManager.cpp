#include "bus/IOManager.h"

#include <algorithm>
#include <cassert>

#include "bus/Device.h"

PortDecode::PortDecode(std::initializer_list<PortMatch> matches)
{
    assert(matches.size() <= MaxMatches);
    for (const PortMatch& m : matches)
        if (count_ < MaxMatches)
            matches_[count_++] = m;
}

void IOManager::addDevice(Device* device, bool late) { addDevice(device, late, PortDecode(), PortDecode()); }

void IOManager::addDevice(Device* device, bool late, PortDecode reads, PortDecode writes)
{
    assert(normal.size() + late_.size() < MaxDevices);
    (late ? late_ : normal).push_back({device, reads, writes});
    listsChanged();
}

void IOManager::removeDevice(Device* device, bool late)
{
    auto& list = late ? late_ : normal;
    auto it = std::find_if(list.begin(), list.end(), [device](const Entry& e) { return e.device == device; });
    if (it != list.end())
        list.erase(it);
    listsChanged();
}

void IOManager::listsChanged()
{
    order_ = devicesOf(normal);
    for (const Entry& e : late_)
        order_.push_back(e.device);
    reads_.assign(0x10000, 0);
    writes_.assign(0x10000, 0);
}

void IOManager::decode(uint16_t port)
{
    uint32_t reads = Decoded, writes = Decoded, bit = 1;
    for (const auto* list : {&normal, &late_})
        for (const Entry& e : *list) {
            if (e.reads.matches(port))
                reads |= bit;
            if (e.writes.matches(port))
                writes |= bit;
            bit <<= 1;
        }
    reads_[port] = reads;
    writes_[port] = writes;
}

std::vector<Device*> IOManager::devicesOf(const std::vector<Entry>& list)
{
    std::vector<Device*> devices;
    for (const Entry& e : list)
        devices.push_back(e.device);
    return devices;
}

void IOManager::reset()
{
    for (Device* d : order_)
        d->reset();
}

void IOManager::showState(FrameBuffer& gfx, bool running)
{
    for (Device* d : order_)
        d->showState(gfx, running);
}
