#include "bus/IOManager.h"

#include <algorithm>

#include "bus/Device.h"

void IOManager::addDevice(Device* device, bool late)
{
    (late ? late_ : normal).push_back(device);
}

void IOManager::removeDevice(Device* device, bool late)
{
    auto& list = late ? late_ : normal;
    auto it = std::find(list.begin(), list.end(), device);
    if (it != list.end())
        list.erase(it);
}

void IOManager::reset()
{
    for (Device* d : normal)
        d->reset();
    for (Device* d : late_)
        d->reset();
}

uint8_t IOManager::readPort(uint16_t port)
{
    uint8_t value = 0xFF;
    for (Device* d : normal)
        if (d->readPort(port, &value))
            return value;
    for (Device* d : late_)
        if (d->readPort(port, &value))
            return value;
    return 0xFF;
}

void IOManager::writePort(uint16_t port, uint8_t value)
{
    for (Device* d : normal)
        if (!d->writePort(port, value))
            return;
    for (Device* d : late_)
        if (!d->writePort(port, value))
            return;
}

void IOManager::showState(FrameBuffer& gfx, bool running)
{
    for (Device* d : normal)
        d->showState(gfx, running);
    for (Device* d : late_)
        d->showState(gfx, running);
}

Device::Device(Computer* owner, IOManager& bus, bool late) : computer(owner), bus_(bus), late_(late)
{
    bus_.addDevice(this, late_);
}

Device::~Device()
{
    bus_.removeDevice(this, late_);
}
