#pragma once
// The rest of the ED group: interrupt modes and returns, the I and R
// registers, RRD and RLD, and the emulator's own opcodes ED FC to ED FF.

#include "z80/Alu.h"

namespace z80 {

template <uint8_t Mode>
void IM_n(Z80Cpu& c)
{
    c.im = Mode;
}

// RETN and RETI are one operation.
inline void RETN(Z80Cpu& c)
{
    c.iff1 = c.iff2;
    c.pop(c.pc);
    c.wz = c.pc;
    c.frameTicks += 6;
}

inline void LD_i_a(Z80Cpu& c)
{
    c.i = regA(c);
    c.frameTicks += 1;
}

inline void LD_r_a(Z80Cpu& c)
{
    uint8_t a = regA(c);
    c.r = a;
    c.r7 = a & 0x80;
    c.frameTicks += 1;
}

// P/V shows iff2, except that it reads 0 when the frame's interrupt is due
// within the next 10 T-states; LD A,R directly after EI still reads 1 there.
inline void loadAFromIR(Z80Cpu& c, uint8_t value, bool afterEiCounts)
{
    regA(c) = value;
    uint8_t f = uint8_t((regF(c) & fC) | (logicFlags[value] & ~fPV));
    if (c.iff2) {
        bool beforeFrameEnd = uint64_t(c.frameTicks) + 10 < uint64_t(c.ticksPerFrame);
        bool afterEi = afterEiCounts && c.frameTicks == c.eiTicks + 8;
        if (beforeFrameEnd || afterEi)
            f |= fPV;
    }
    regF(c) = f;
    c.frameTicks += 1;
}

inline void LD_a_i(Z80Cpu& c)
{
    loadAFromIR(c, c.i, false);
}

inline void LD_a_r(Z80Cpu& c)
{
    loadAFromIR(c, uint8_t((c.r & 0x7F) | c.r7), true);
}

inline void RRD(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    uint8_t m = c.memory.readByte(c.hl);
    c.wz = uint16_t(c.hl + 1);
    c.memory.writeByte(c.hl, uint8_t(m >> 4 | a << 4));
    a = uint8_t((a & 0xF0) | (m & 0x0F));
    regF(c) = uint8_t((regF(c) & fC) | logicFlags[a]);
    c.frameTicks += 10;
}

inline void RLD(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    uint8_t m = c.memory.readByte(c.hl);
    c.wz = uint16_t(c.hl + 1);
    c.memory.writeByte(c.hl, uint8_t(m << 4 | (a & 0x0F)));
    a = uint8_t((a & 0xF0) | (m >> 4));
    regF(c) = uint8_t((regF(c) & fC) | logicFlags[a]);
    c.frameTicks += 10;
}

// ED FC to ED FF: the emulator's own opcodes, for programs that stop in the
// debugger, detect the emulator or time themselves. With SYSTEM/ExtCommands
// off they are no operation like the other spare ED opcodes; on or off they
// take only their two fetches and leave F alone.

// The debugger opens before the next instruction.
inline void ED_debugStop(Z80Cpu& c)
{
    if (c.options.extCommands && c.stopHook)
        c.stopHook(c.stopTarget, c.pc);
}

inline void ED_detect(Z80Cpu& c)
{
    if (c.options.extCommands)
        regA(c) = 1;
}

// Counts this instruction's own fetches.
inline void ED_frameTicks(Z80Cpu& c)
{
    if (c.options.extCommands) {
        c.de = uint16_t(c.frameTicks >> 16);
        c.hl = uint16_t(c.frameTicks);
    }
}

// totalTicks is brought up to date after each instruction: this one's
// fetches are not in it yet.
inline void ED_totalTicks(Z80Cpu& c)
{
    if (c.options.extCommands) {
        const uint64_t t = c.totalTicks;
        c.deAlt = uint16_t(t >> 48);
        c.hlAlt = uint16_t(t >> 32);
        c.de = uint16_t(t >> 16);
        c.hl = uint16_t(t);
    }
}

}  // namespace z80
