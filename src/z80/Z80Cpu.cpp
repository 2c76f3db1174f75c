#include "z80/Z80Cpu.h"

#include "z80/Alu.h"

using namespace z80;

Z80Cpu::Z80Cpu(Memory& memory, IOManager& io)
    : memory(memory), io(io), im(0), iff1(0), iff2(0), halted(0), totalTicks(0), frameTicks(0), haltTicks(0),
      eiTicks(0), r(0), i(0), pc(0), sp(0), ix(0), iy(0), af(0), bc(0), de(0), hl(0), r7(0), afAlt(0), bcAlt(0),
      deAlt(0), hlAlt(0)
{
    buildFlagTables();
    reset();
}

void Z80Cpu::reset()
{
    io.reset();
    im = 0;
    iff1 = 0;
    iff2 = 0;
    halted = 0;
    i = 0;
    r = 0;
    r7 = 0;
    pc = 0;
    wz = 0;
    q = 0;
    frameTicks = 0;
    haltTicks = 0;
    eiTicks = 0;
}

void Z80Cpu::nmi()
{
    // The entry's first cycle is an opcode fetch whose byte the chip drops;
    // its refresh still counts.
    ++r;
    push(pc);
    halted = 0;
    iff1 = 0;
    pc = 0x0066;
    wz = pc;
    q = 0;
}

namespace z80 {

void PREFIX_cb(Z80Cpu& c)
{
    cbTable[c.fetchOpcode()](c);
}

void PREFIX_ed(Z80Cpu& c)
{
    edTable[c.fetchOpcode()](c);
}

void PREFIX_cb_exact(Z80Cpu& c)
{
    exactCbTable[c.fetchOpcode()](c);
}

void PREFIX_ed_exact(Z80Cpu& c)
{
    exactEdTable[c.fetchOpcode()](c);
}

namespace {

// DD CB d op and FD CB d op. The operation byte is fetched like an opcode
// but does not refresh, so the whole instruction counts R up by 2.
template <bool Exact>
void indexedBitGroup(Z80Cpu& c, uint16_t base)
{
    uint16_t addr = uint16_t(base + int8_t(imm8(c)));
    c.wz = addr;
    uint8_t op = c.fetchOpcode();
    --c.r;
    uint8_t result = (Exact ? exactDdcbTable : ddcbTable)[op](c, c.memory.readByte(addr));
    if (Exact)
        c.q = op < 0x80 ? regF(c) : 0;
    if ((op & 0xC0) == 0x40) {
        c.frameTicks += 8;
        return;
    }
    // The undocumented forms also leave the result in a register.
    switch (op & 7) {
    case 0: reg8<B>(c) = result; break;
    case 1: reg8<C>(c) = result; break;
    case 2: reg8<D>(c) = result; break;
    case 3: reg8<E>(c) = result; break;
    case 4: reg8<H>(c) = result; break;
    case 5: reg8<L>(c) = result; break;
    case 7: reg8<A>(c) = result; break;
    default: break;
    }
    c.memory.writeByte(addr, result);
    c.frameTicks += 11;
}

constexpr bool isIndexPrefix(uint8_t op)
{
    return op == 0xDD || op == 0xFD;
}

// A run of prefixes this long can only be memory full of them; it lets the
// frame end so the machine keeps its pace instead of spinning inside one step.
constexpr unsigned longPrefixRun = 256;

// In a run of DD and FD prefixes only the last one counts; each costs an
// opcode fetch.
template <bool Exact>
void indexPrefix(Z80Cpu& c, uint8_t prefix)
{
    uint8_t op = c.fetchOpcode();
    unsigned run = 1;
    while (isIndexPrefix(op)) {
        prefix = op;
        if (++run >= longPrefixRun && c.frameTicks >= c.ticksPerFrame &&
            isIndexPrefix(c.memory.readByte(c.pc))) {
            if (Exact)
                c.q = 0;
            return;
        }
        op = c.fetchOpcode();
    }
    if (op == 0xED) {
        (Exact ? exactEdTable : edTable)[c.fetchOpcode()](c);
    } else if (op == 0xCB) {
        indexedBitGroup<Exact>(c, prefix == 0xDD ? c.ix : c.iy);
    } else if (Exact) {
        (prefix == 0xDD ? exactDdTable : exactFdTable)[op](c);
    } else {
        (prefix == 0xDD ? ddTable : fdTable)[op](c);
    }
}

}  // namespace

void PREFIX_dd(Z80Cpu& c)
{
    indexPrefix<false>(c, 0xDD);
}

void PREFIX_fd(Z80Cpu& c)
{
    indexPrefix<false>(c, 0xFD);
}

void PREFIX_dd_exact(Z80Cpu& c)
{
    indexPrefix<true>(c, 0xDD);
}

void PREFIX_fd_exact(Z80Cpu& c)
{
    indexPrefix<true>(c, 0xFD);
}

}  // namespace z80
