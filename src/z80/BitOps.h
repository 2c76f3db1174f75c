#pragma once
// Rotates, shifts and bit operations: the four rotates of A, the CB group
// and the handlers of the indexed bit group.

#include "z80/Alu.h"

namespace z80 {

// Rotates of A keep S, Z and P/V.

inline void RLCA(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    regF(c) = uint8_t((regF(c) & 0xC4) | rlcaFlags[a]);
    a = rlcValue[a];
}

inline void RRCA(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    regF(c) = uint8_t((regF(c) & 0xC4) | rrcaFlags[a]);
    a = rrcValue[a];
}

inline void RLA(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    unsigned cy = carry(c);
    regF(c) = uint8_t((regF(c) & 0xC4) | rlcaFlags[a]);
    a = uint8_t(a << 1 | cy);
}

inline void RRA(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    unsigned cy = carry(c);
    regF(c) = uint8_t((regF(c) & 0xC4) | rrcaFlags[a]);
    a = uint8_t(a >> 1 | cy << 7);
}

// One of rlc ... srl.
using ShiftOp = uint8_t (*)(Z80Cpu&, uint8_t);

template <ShiftOp Op, Reg8 R>
void SHIFT_r(Z80Cpu& c)
{
    uint8_t& r = reg8<R>(c);
    r = Op(c, r);
}

template <ShiftOp Op>
void SHIFT_ihl(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, Op(c, c.memory.readByte(c.hl)));
    c.frameTicks += 7;
}

template <unsigned N, Reg8 R>
void BIT_r(Z80Cpu& c)
{
    bit(c, N, reg8<R>(c));
}

template <unsigned N>
void BIT_ihl(Z80Cpu& c)
{
    bit(c, N, c.memory.readByte(c.hl));
    c.frameTicks += 4;
}

template <unsigned N, Reg8 R>
void RES_r(Z80Cpu& c)
{
    uint8_t& r = reg8<R>(c);
    r = res(N, r);
}

template <unsigned N>
void RES_ihl(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, res(N, c.memory.readByte(c.hl)));
    c.frameTicks += 7;
}

template <unsigned N, Reg8 R>
void SET_r(Z80Cpu& c)
{
    uint8_t& r = reg8<R>(c);
    r = set(N, r);
}

template <unsigned N>
void SET_ihl(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, set(N, c.memory.readByte(c.hl)));
    c.frameTicks += 7;
}

// The indexed bit group (DD CB d op, FD CB d op). The prefix routine reads
// and writes memory, copies into a register and counts the T-states; these
// only transform the byte.

template <ShiftOp Op>
uint8_t SHIFT_x(Z80Cpu& c, uint8_t v)
{
    return Op(c, v);
}

template <unsigned N>
uint8_t BIT_x(Z80Cpu& c, uint8_t v)
{
    bit(c, N, v);
    return v;
}

template <unsigned N>
uint8_t RES_x(Z80Cpu&, uint8_t v)
{
    return res(N, v);
}

template <unsigned N>
uint8_t SET_x(Z80Cpu&, uint8_t v)
{
    return set(N, v);
}

}  // namespace z80
