#pragma once
// Loads and exchanges. None of them touches the flags (LD A,I and LD A,R
// live with the ED group).
//
// Each handler adds the T-states of its instruction beyond the 4 of every
// opcode fetch, which the fetch has already counted.

#include <utility>

#include "z80/Alu.h"

namespace z80 {

// The one handler that does nothing: NOP, LD r,r of a register to itself,
// and every undefined ED opcode.
inline void NOP(Z80Cpu&) {}

template <Reg8 Dst, Reg8 Src>
void LD_r_r(Z80Cpu& c)
{
    reg8<Dst>(c) = reg8<Src>(c);
}

template <Reg8 R>
void LD_r_n(Z80Cpu& c)
{
    reg8<R>(c) = imm8(c);
    c.frameTicks += 3;
}

template <Reg8 R>
void LD_r_ihl(Z80Cpu& c)
{
    reg8<R>(c) = c.memory.readByte(c.hl);
    c.frameTicks += 3;
}

template <Reg8 R>
void LD_ihl_r(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, reg8<R>(c));
    c.frameTicks += 3;
}

inline void LD_ihl_n(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, imm8(c));
    c.frameTicks += 6;
}

// LD r,(IX+d) and LD (IX+d),r: here H and L stay H and L.
template <Reg8 R, Reg16 X>
void LD_r_ixd(Z80Cpu& c)
{
    c.wz = indexedAddress<X>(c);
    reg8<R>(c) = c.memory.readByte(c.wz);
    c.frameTicks += 11;
}

template <Reg16 X, Reg8 R>
void LD_ixd_r(Z80Cpu& c)
{
    c.wz = indexedAddress<X>(c);
    c.memory.writeByte(c.wz, reg8<R>(c));
    c.frameTicks += 11;
}

template <Reg16 X>
void LD_ixd_n(Z80Cpu& c)
{
    uint16_t addr = indexedAddress<X>(c);
    c.wz = addr;
    c.memory.writeByte(addr, imm8(c));
    c.frameTicks += 11;
}

template <Reg16 RR>
void LD_a_irr(Z80Cpu& c)
{
    uint16_t addr = reg16<RR>(c);
    regA(c) = c.memory.readByte(addr);
    c.wz = uint16_t(addr + 1);
    c.frameTicks += 3;
}

template <Reg16 RR>
void LD_irr_a(Z80Cpu& c)
{
    uint16_t addr = reg16<RR>(c);
    c.memory.writeByte(addr, regA(c));
    c.wz = uint16_t(regA(c) << 8 | uint8_t(addr + 1));
    c.frameTicks += 3;
}

inline void LD_a_inn(Z80Cpu& c)
{
    uint16_t addr = imm16(c);
    regA(c) = c.memory.readByte(addr);
    c.wz = uint16_t(addr + 1);
    c.frameTicks += 9;
}

inline void LD_inn_a(Z80Cpu& c)
{
    uint16_t addr = imm16(c);
    c.memory.writeByte(addr, regA(c));
    c.wz = uint16_t(regA(c) << 8 | uint8_t(addr + 1));
    c.frameTicks += 9;
}

template <Reg16 RR>
void LD_rr_nn(Z80Cpu& c)
{
    reg16<RR>(c) = imm16(c);
    c.frameTicks += 6;
}

// 16 T-states unprefixed, 20 as ED 4B/5B/6B/7B: the same 12 beyond the
// opcode fetches either way.
template <Reg16 RR>
void LD_rr_inn(Z80Cpu& c)
{
    uint16_t addr = imm16(c);
    reg16<RR>(c) = readWord(c, addr);
    c.wz = uint16_t(addr + 1);
    c.frameTicks += 12;
}

template <Reg16 RR>
void LD_inn_rr(Z80Cpu& c)
{
    uint16_t addr = imm16(c);
    writeWord(c, addr, reg16<RR>(c));
    c.wz = uint16_t(addr + 1);
    c.frameTicks += 12;
}

template <Reg16 RR>
void LD_sp_rr(Z80Cpu& c)
{
    c.sp = reg16<RR>(c);
    c.frameTicks += 2;
}

template <Reg16 RR>
void PUSH_rr(Z80Cpu& c)
{
    c.push(reg16<RR>(c));
    c.frameTicks += 7;
}

template <Reg16 RR>
void POP_rr(Z80Cpu& c)
{
    c.pop(reg16<RR>(c));
    c.frameTicks += 6;
}

inline void EX_af_af(Z80Cpu& c)
{
    std::swap(c.af, c.afAlt);
}

inline void EXX(Z80Cpu& c)
{
    std::swap(c.bc, c.bcAlt);
    std::swap(c.de, c.deAlt);
    std::swap(c.hl, c.hlAlt);
}

inline void EX_de_hl(Z80Cpu& c)
{
    std::swap(c.de, c.hl);
}

template <Reg16 RR>
void EX_isp_rr(Z80Cpu& c)
{
    uint16_t& rr = reg16<RR>(c);
    uint16_t value = readWord(c, c.sp);
    writeWord(c, c.sp, rr);
    rr = value;
    c.wz = value;
    c.frameTicks += 15;
}

}  // namespace z80
