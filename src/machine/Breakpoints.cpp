#include "machine/Breakpoints.h"

#include <algorithm>

void Breakpoints::setStop(uint32_t address)
{
    const uint32_t old = stopAddress_;
    stopAddress_ = address;
    remark(old);
    remark(address);
}

bool Breakpoints::contains(uint16_t address) const
{
    return std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end();
}

void Breakpoints::toggle(uint16_t address)
{
    const auto at = std::find(breakpoints_.begin(), breakpoints_.end(), address);
    if (at != breakpoints_.end())
        breakpoints_.erase(at);
    else
        breakpoints_.push_back(address);
    remark(address);
}

bool Breakpoints::hit(uint16_t pc)
{
    if (contains(pc))
        return true;
    if (pc == stopAddress_) {
        setStop(NoStop);
        return true;
    }
    return false;
}

void Breakpoints::remark(uint32_t address)
{
    if (address < 0x10000)
        marks_[address] = contains(uint16_t(address)) || address == stopAddress_;
    const bool wasArmed = armed_;
    armed_ = !breakpoints_.empty() || stopAddress_ < 0x10000;
    if (armed_ && !wasArmed && onArmed)
        onArmed(armedTarget);
}
