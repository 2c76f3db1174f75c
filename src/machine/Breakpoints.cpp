#include "machine/Breakpoints.h"

#include <algorithm>

#include "z80/Z80Cpu.h"

namespace {

// The opcode after any index prefixes, and the one after an ED.
struct Opcode {
    uint8_t op;
    uint8_t ed;
};

Opcode opcodeAt(const Memory& m, uint16_t pc)
{
    uint8_t op = m.readByte(pc);
    for (int run = 0; (op == 0xDD || op == 0xFD) && run < 8; ++run)
        op = m.readByte(++pc);
    return {op, op == 0xED ? m.readByte(uint16_t(pc + 1)) : uint8_t(0)};
}

bool isCall(Opcode o)
{
    return o.op == 0xCD || (o.op & 0xC7) == 0xC4 || (o.op & 0xC7) == 0xC7;
}

bool isReturn(Opcode o)
{
    return o.op == 0xC9 || (o.op & 0xC7) == 0xC0 || (o.op == 0xED && (o.ed & 0xC7) == 0x45);
}

}  // namespace

int Breakpoints::add(uint16_t address, Condition condition)
{
    list_.push_back({nextId_++, address, std::move(condition)});
    if (std::find(breakpoints_.begin(), breakpoints_.end(), address) == breakpoints_.end())
        breakpoints_.push_back(address);
    remark(address);
    return list_.back().id;
}

bool Breakpoints::remove(int id)
{
    const auto it = std::find_if(list_.begin(), list_.end(), [id](const Breakpoint& b) { return b.id == id; });
    if (it == list_.end())
        return false;
    const uint16_t address = it->address;
    list_.erase(it);
    if (std::none_of(list_.begin(), list_.end(), [address](const Breakpoint& b) { return b.address == address; }))
        breakpoints_.erase(std::find(breakpoints_.begin(), breakpoints_.end(), address));
    remark(address);
    return true;
}

bool Breakpoints::setCondition(int id, Condition condition)
{
    for (Breakpoint& b : list_)
        if (b.id == id) {
            b.condition = std::move(condition);
            return true;
        }
    return false;
}

void Breakpoints::clear()
{
    while (!list_.empty())
        remove(list_.front().id);
}

const Breakpoints::Breakpoint* Breakpoints::find(int id) const
{
    for (const Breakpoint& b : list_)
        if (b.id == id)
            return &b;
    return nullptr;
}

bool Breakpoints::contains(uint16_t address) const
{
    return std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end();
}

void Breakpoints::toggle(uint16_t address)
{
    if (!contains(address)) {
        add(address);
        return;
    }
    std::erase_if(list_, [address](const Breakpoint& b) { return b.address == address; });
    breakpoints_.erase(std::find(breakpoints_.begin(), breakpoints_.end(), address));
    remark(address);
}

void Breakpoints::setStop(uint32_t address)
{
    const std::vector<uint16_t> old = std::move(stops_);
    stops_.clear();
    if (address < 0x10000)
        stops_.push_back(uint16_t(address));
    for (uint16_t a : old)
        remark(a);
    remark(address);
}

void Breakpoints::addStop(uint16_t address)
{
    stops_.push_back(address);
    remark(address);
}

bool Breakpoints::hit(uint16_t pc)
{
    for (const Breakpoint& b : list_)
        if (b.address == pc && (!cpu_ || b.condition.holds(*cpu_))) {
            lastStop_ = {StopReason::Breakpoint, b.id, pc, {}};
            return true;
        }
    if (std::find(stops_.begin(), stops_.end(), pc) != stops_.end()) {
        setStop(NoStop);
        lastStop_ = {StopReason::Stop, 0, pc, {}};
        return true;
    }
    return false;
}

void Breakpoints::remark(uint32_t address)
{
    if (address < 0x10000)
        marks_[address] = contains(uint16_t(address)) ||
                          std::find(stops_.begin(), stops_.end(), uint16_t(address)) != stops_.end();
    rearm();
}

void Breakpoints::rearm()
{
    const bool wasArmed = armed_;
    armed_ = !breakpoints_.empty() || !stops_.empty();
    if (armed_ && !wasArmed && onArmed)
        onArmed(armedTarget);
}

void Breakpoints::stepOverRange(uint16_t start, uint16_t end)
{
    goal_ = Goal::Range;
    rangeStart_ = start;
    rangeEnd_ = end;
    guardSp_ = NoGuard;
    callBefore_ = returnBefore_ = false;
    if (onArmed)
        onArmed(armedTarget);
}

void Breakpoints::stepOver(const Z80Cpu& cpu, unsigned length)
{
    stepOverRange(cpu.pc, uint16_t(cpu.pc + length));
}

void Breakpoints::stepOut(uint16_t sp)
{
    goal_ = Goal::Out;
    goalSp_ = sp;
    callBefore_ = returnBefore_ = false;
    if (onArmed)
        onArmed(armedTarget);
}

void Breakpoints::beforeStep(const Z80Cpu& cpu)
{
    if (goal_ == Goal::None)
        return;
    spBefore_ = cpu.sp;
    const Opcode o = opcodeAt(cpu.memory, cpu.pc);
    const bool inRange = uint16_t(cpu.pc - rangeStart_) < uint16_t(rangeEnd_ - rangeStart_);
    callBefore_ = goal_ == Goal::Range && guardSp_ == NoGuard && inRange && isCall(o);
    returnBefore_ = goal_ == Goal::Out && isReturn(o);
}

bool Breakpoints::afterStep(const Z80Cpu& cpu)
{
    if (goal_ == Goal::None)
        return false;
    bool done = false;
    if (goal_ == Goal::Out) {
        // A return taken: the stack rose past the level the step out began at.
        done = returnBefore_ && cpu.sp != spBefore_ && int16_t(uint16_t(cpu.sp - goalSp_)) > 0;
    } else {
        if (callBefore_ && cpu.sp == uint16_t(spBefore_ - 2))
            guardSp_ = spBefore_;
        if (guardSp_ != NoGuard && int16_t(uint16_t(cpu.sp - guardSp_)) >= 0)
            guardSp_ = NoGuard;
        done = guardSp_ == NoGuard && uint16_t(cpu.pc - rangeStart_) >= uint16_t(rangeEnd_ - rangeStart_);
    }
    callBefore_ = returnBefore_ = false;
    if (done) {
        goal_ = Goal::None;
        lastStop_ = {StopReason::Step, 0, cpu.pc, {}};
    }
    return done;
}

void Breakpoints::interruptTaken(uint16_t spBefore)
{
    if (goal_ == Goal::Range && guardSp_ == NoGuard)
        guardSp_ = spBefore;
}
