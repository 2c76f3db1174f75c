#include "machine/Watchpoints.h"

#include <algorithm>

#include "z80/Z80Cpu.h"

namespace {

constexpr uint8_t flagS = 0x80, flagZ = 0x40, flagPV = 0x04, flagC = 0x01;

// The condition of a conditional jump, call or return: field 0-7 of
// NZ Z NC C PO PE P M.
bool conditionHolds(uint8_t f, int field)
{
    static constexpr uint8_t masks[4] = {flagZ, flagC, flagPV, flagS};
    const bool set = (f & masks[field >> 1]) != 0;
    return (field & 1) ? set : !set;
}

// An opcode's register field: B C D E H L - A.
uint8_t registerOf(const Z80Cpu& c, int field)
{
    switch (field) {
    case 0: return uint8_t(c.bc >> 8);
    case 1: return uint8_t(c.bc);
    case 2: return uint8_t(c.de >> 8);
    case 3: return uint8_t(c.de);
    case 4: return uint8_t(c.hl >> 8);
    case 5: return uint8_t(c.hl);
    case 7: return uint8_t(c.af >> 8);
    default: return 0;
    }
}

struct Builder {
    Access* out;
    int n = 0;
    void add(uint16_t address, uint8_t kind, uint8_t source = Access::Known, uint16_t value = 0)
    {
        if (n < MaxAccesses)
            out[n++] = {address, kind, source, value};
    }
    // The byte is read only for an access that is watched.
    void read(uint16_t address, const Z80Cpu&) { add(address, Access::Read, Access::MemoryBefore, address); }
    void write(uint16_t address) { add(address, Access::Write, Access::MemoryAfter, address); }
    void readWord(uint16_t address, const Z80Cpu& c)
    {
        read(address, c);
        read(uint16_t(address + 1), c);
    }
    void writeWord(uint16_t address)
    {
        write(address);
        write(uint16_t(address + 1));
    }
};

}  // namespace

int z80Accesses(const Z80Cpu& c, Access* out)
{
    Builder b{out};
    const Memory& m = c.memory;
    uint16_t at = c.pc;
    uint8_t op = m.readByte(at++);
    // A run of index prefixes: the last one counts.
    uint16_t index = c.hl;
    bool indexed = false;
    for (int run = 0; (op == 0xDD || op == 0xFD) && run < 8; ++run) {
        index = op == 0xDD ? c.ix : c.iy;
        indexed = true;
        op = m.readByte(at++);
    }
    const auto word = [&](uint16_t a) { return uint16_t(m.readByte(a) | m.readByte(uint16_t(a + 1)) << 8); };
    // (HL), or (IX+d) reading d at `at`.
    const auto operand = [&]() -> uint16_t {
        if (!indexed)
            return c.hl;
        return uint16_t(index + int8_t(m.readByte(at++)));
    };
    const uint8_t f = uint8_t(c.af);

    if (op == 0xCB) {
        const uint16_t address = indexed ? uint16_t(index + int8_t(m.readByte(at++))) : c.hl;
        const uint8_t op2 = m.readByte(at);
        if (!indexed && (op2 & 7) != 6)
            return 0;
        b.read(address, c);
        if ((op2 & 0xC0) != 0x40)  // BIT only reads
            b.write(address);
        return b.n;
    }
    if (op == 0xED) {
        const uint8_t op2 = m.readByte(at++);
        const int field = (op2 >> 3) & 7;
        if ((op2 & 0xC7) == 0x40) {
            b.add(c.bc, Access::Port | Access::Read, field == 6 ? Access::Unknown : Access::RegisterAfter,
                  uint16_t(field));
        } else if ((op2 & 0xC7) == 0x41) {
            b.add(c.bc, Access::Port | Access::Write, Access::Known, registerOf(c, field));
        } else if ((op2 & 0xCF) == 0x43) {
            b.writeWord(word(at));
        } else if ((op2 & 0xCF) == 0x4B) {
            b.readWord(word(at), c);
        } else if ((op2 & 0xC7) == 0x45) {
            b.readWord(c.sp, c);
        } else if (op2 == 0x67 || op2 == 0x6F) {
            b.read(c.hl, c);
            b.write(c.hl);
        } else if ((op2 & 0xE4) == 0xA0) {
            switch (op2 & 3) {
            case 0:  // LDI and kin
                b.read(c.hl, c);
                b.write(c.de);
                break;
            case 1:  // CPI and kin
                b.read(c.hl, c);
                break;
            case 2:  // INI and kin: the port sees B before its decrement
                b.add(c.bc, Access::Port | Access::Read, Access::MemoryAfter, c.hl);
                b.write(c.hl);
                break;
            default:  // OUTI and kin: after it
                b.read(c.hl, c);
                b.add(uint16_t(c.bc - 0x100), Access::Port | Access::Write, Access::Known, m.readByte(c.hl));
                break;
            }
        }
        return b.n;
    }

    switch (op) {
    case 0x02: b.write(c.bc); break;
    case 0x12: b.write(c.de); break;
    case 0x0A: b.read(c.bc, c); break;
    case 0x1A: b.read(c.de, c); break;
    case 0x22: b.writeWord(word(at)); break;
    case 0x2A: b.readWord(word(at), c); break;
    case 0x32: b.write(word(at)); break;
    case 0x3A: b.read(word(at), c); break;
    case 0x34:
    case 0x35: {
        const uint16_t a = operand();
        b.read(a, c);
        b.write(a);
        break;
    }
    case 0x36: b.write(operand()); break;
    case 0x76: break;  // HALT
    case 0xC9: b.readWord(c.sp, c); break;
    case 0xCD: b.writeWord(uint16_t(c.sp - 2)); break;
    case 0xD3: b.add(uint16_t(c.af & 0xFF00) | m.readByte(at), Access::Port | Access::Write, Access::Known, c.af >> 8); break;
    case 0xDB: b.add(uint16_t(c.af & 0xFF00) | m.readByte(at), Access::Port | Access::Read, Access::RegisterAfter, 7); break;
    case 0xE3:
        b.readWord(c.sp, c);
        b.writeWord(c.sp);
        break;
    default:
        if ((op & 0xC0) == 0x40 && (op & 7) == 6)
            b.read(operand(), c);  // LD r,(HL)
        else if ((op & 0xF8) == 0x70)
            b.write(operand());  // LD (HL),r
        else if ((op & 0xC0) == 0x80 && (op & 7) == 6)
            b.read(operand(), c);  // ALU A,(HL)
        else if ((op & 0xC7) == 0xC0 && conditionHolds(f, (op >> 3) & 7))
            b.readWord(c.sp, c);  // RET cc
        else if ((op & 0xCF) == 0xC1)
            b.readWord(c.sp, c);  // POP
        else if ((op & 0xCF) == 0xC5 || (op & 0xC7) == 0xC7)
            b.writeWord(uint16_t(c.sp - 2));  // PUSH, RST
        else if ((op & 0xC7) == 0xC4 && conditionHolds(f, (op >> 3) & 7))
            b.writeWord(uint16_t(c.sp - 2));  // CALL cc
        break;
    }
    return b.n;
}

int accessValue(const Z80Cpu& c, const Access& a)
{
    switch (a.source) {
    case Access::Known: return a.value;
    case Access::MemoryBefore:  // as it is now: Watchpoints::before keeps the byte as it was
    case Access::MemoryAfter: return c.memory.readByte(a.value);
    case Access::RegisterAfter: return registerOf(c, a.value);
    default: return -1;
    }
}

int Watchpoints::add(Watchpoint watchpoint)
{
    watchpoint.id = nextId_++;
    const bool wasArmed = armed();
    if (!memoryMarks_) {
        memoryMarks_ = std::make_unique<Marks>();
        portMarks_ = std::make_unique<Marks>();
    }
    list_.push_back(std::move(watchpoint));
    mark(list_.back(), 1);
    if (!wasArmed && onArmed)
        onArmed(armedTarget);
    return list_.back().id;
}

bool Watchpoints::remove(int id)
{
    const auto it = std::find_if(list_.begin(), list_.end(), [id](const Watchpoint& w) { return w.id == id; });
    if (it == list_.end())
        return false;
    mark(*it, -1);
    list_.erase(it);
    if (list_.empty())
        clear();
    return true;
}

void Watchpoints::clear()
{
    list_.clear();
    memoryMarks_.reset();
    portMarks_.reset();
    pendingCount_ = 0;
}

const Watchpoint* Watchpoints::find(int id) const
{
    for (const Watchpoint& w : list_)
        if (w.id == id)
            return &w;
    return nullptr;
}

bool Watchpoints::matches(const Watchpoint& w, const Access& a) const
{
    if (w.port != ((a.kind & Access::Port) != 0) || !(w.access & a.kind & (Access::Read | Access::Write)))
        return false;
    const uint16_t address = w.port ? uint16_t(a.address & w.mask) : a.address;
    return address >= w.first && address <= w.last;
}

uint8_t Watchpoints::marks(uint16_t address, bool port) const
{
    const Marks* m = port ? portMarks_.get() : memoryMarks_.get();
    return m ? m->bits[address] : 0;
}

void Watchpoints::mark(const Watchpoint& w, int step)
{
    // What the frame loop found before the instruction may no longer hold.
    pendingCount_ = 0;
    Marks& m = w.port ? *portMarks_ : *memoryMarks_;
    const auto count = [&](uint32_t* counts, uint8_t bit, uint32_t a) {
        counts[a] += uint32_t(step);
        m.bits[a] = uint8_t(counts[a] ? m.bits[a] | bit : m.bits[a] & ~bit);
    };
    const auto touch = [&](uint32_t a) {
        if (w.access & Access::Read)
            count(m.reads, Access::Read, a);
        if (w.access & Access::Write)
            count(m.writes, Access::Write, a);
    };
    if (!w.port) {
        for (uint32_t a = w.first; a <= w.last; ++a)
            touch(a);
        return;
    }
    for (uint32_t p = 0; p < 0x10000; ++p) {
        const uint16_t masked = uint16_t(p & w.mask);
        if (masked >= w.first && masked <= w.last)
            touch(p);
    }
}

void Watchpoints::pend(const Z80Cpu& cpu)
{
    Access all[MaxAccesses];
    const int n = z80Accesses(cpu, all);
    for (int i = 0; i < n; ++i) {
        const Marks* marks = all[i].kind & Access::Port ? portMarks_.get() : memoryMarks_.get();
        if (marks && (marks->bits[all[i].address] & all[i].kind)) {
            Access& a = pending_[pendingCount_++];
            a = all[i];
            if (a.source == Access::MemoryBefore)
                a = {a.address, a.kind, Access::Known, cpu.memory.readByte(a.value)};
        }
    }
}

bool Watchpoints::afterPending(const Z80Cpu& cpu, WatchHit& hit)
{
    const int n = pendingCount_;
    pendingCount_ = 0;
    return hitOf(cpu, pending_, n, hit);
}

bool Watchpoints::interrupt(const Z80Cpu& cpu, uint16_t spBefore, bool vectorRead, WatchHit& hit)
{
    if (!memoryMarks_)
        return false;
    Access pushes[MaxAccesses];
    int n = 0;
    if (vectorRead) {
        // The data bus floats at #FF.
        const uint16_t at = uint16_t(cpu.i << 8 | 0xFF);
        pushes[n++] = {at, Access::Read, Access::MemoryAfter, at};
        pushes[n++] = {uint16_t(at + 1), Access::Read, Access::MemoryAfter, uint16_t(at + 1)};
    }
    pushes[n++] = {uint16_t(spBefore - 1), Access::Write, Access::MemoryAfter, uint16_t(spBefore - 1)};
    pushes[n++] = {uint16_t(spBefore - 2), Access::Write, Access::MemoryAfter, uint16_t(spBefore - 2)};
    Access marked[MaxAccesses];
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (memoryMarks_->bits[pushes[i].address] & pushes[i].kind)
            marked[m++] = pushes[i];
    return m && hitOf(cpu, marked, m, hit);
}

bool Watchpoints::hitOf(const Z80Cpu& cpu, const Access* accesses, int count, WatchHit& hit)
{
    for (int i = 0; i < count; ++i)
        for (const Watchpoint& w : list_)
            if (matches(w, accesses[i]) && w.condition.holds(cpu)) {
                const Access& a = accesses[i];
                hit = {w.id, w.port, uint8_t(a.kind & (Access::Read | Access::Write)), a.address, accessValue(cpu, a)};
                return true;
            }
    return false;
}
