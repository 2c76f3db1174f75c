#pragma once
// Port input and output. The T-states are added before the access, so a
// device sees it at the instruction's last T-state.

#include "z80/Alu.h"

namespace z80 {

inline void IN_a_in(Z80Cpu& c)
{
    uint16_t port = uint16_t(regA(c) << 8 | imm8(c));
    c.wz = uint16_t(port + 1);
    c.frameTicks += 7;
    regA(c) = c.io.readPort(port);
}

inline void OUT_in_a(Z80Cpu& c)
{
    uint16_t port = uint16_t(regA(c) << 8 | imm8(c));
    c.wz = uint16_t((port & 0xFF00) | uint8_t(port + 1));
    c.frameTicks += 7;
    c.io.writePort(port, regA(c));
}

template <Reg8 R>
void IN_r_ic(Z80Cpu& c)
{
    c.wz = uint16_t(c.bc + 1);
    c.frameTicks += 4;
    uint8_t v = c.io.readPort(c.bc);
    reg8<R>(c) = v;
    regF(c) = uint8_t((regF(c) & fC) | logicFlags[v]);
}

// ED 70: the flags of the byte read, which is not kept.
inline void IN_ic(Z80Cpu& c)
{
    c.wz = uint16_t(c.bc + 1);
    c.frameTicks += 4;
    regF(c) = uint8_t((regF(c) & fC) | logicFlags[c.io.readPort(c.bc)]);
}

template <Reg8 R>
void OUT_ic_r(Z80Cpu& c)
{
    c.wz = uint16_t(c.bc + 1);
    c.frameTicks += 4;
    c.io.writePort(c.bc, reg8<R>(c));
}

// ED 71.
inline void OUT_ic_0(Z80Cpu& c)
{
    c.wz = uint16_t(c.bc + 1);
    c.frameTicks += 4;
    c.io.writePort(c.bc, 0);
}

}  // namespace z80
