#pragma once
// 8- and 16-bit arithmetic and logic, and the accumulator and flag
// operations (DAA, CPL, NEG, SCF, CCF).

#include "z80/Alu.h"

namespace z80 {

// One of add8 ... cp8.
using AluOp = void (*)(Z80Cpu&, uint8_t);

template <AluOp Op, Reg8 R>
void ALU_a_r(Z80Cpu& c)
{
    Op(c, reg8<R>(c));
}

template <AluOp Op>
void ALU_a_n(Z80Cpu& c)
{
    Op(c, imm8(c));
    c.frameTicks += 3;
}

template <AluOp Op>
void ALU_a_ihl(Z80Cpu& c)
{
    Op(c, c.memory.readByte(c.hl));
    c.frameTicks += 3;
}

template <AluOp Op, Reg16 X>
void ALU_a_ixd(Z80Cpu& c)
{
    c.wz = indexedAddress<X>(c);
    Op(c, c.memory.readByte(c.wz));
    c.frameTicks += 11;
}

template <Reg8 R>
void INC_r(Z80Cpu& c)
{
    uint8_t& r = reg8<R>(c);
    r = inc8(c, r);
}

template <Reg8 R>
void DEC_r(Z80Cpu& c)
{
    uint8_t& r = reg8<R>(c);
    r = dec8(c, r);
}

inline void INC_ihl(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, inc8(c, c.memory.readByte(c.hl)));
    c.frameTicks += 7;
}

inline void DEC_ihl(Z80Cpu& c)
{
    c.memory.writeByte(c.hl, dec8(c, c.memory.readByte(c.hl)));
    c.frameTicks += 7;
}

template <Reg16 X>
void INC_ixd(Z80Cpu& c)
{
    uint16_t addr = indexedAddress<X>(c);
    c.wz = addr;
    c.memory.writeByte(addr, inc8(c, c.memory.readByte(addr)));
    c.frameTicks += 15;
}

template <Reg16 X>
void DEC_ixd(Z80Cpu& c)
{
    uint16_t addr = indexedAddress<X>(c);
    c.wz = addr;
    c.memory.writeByte(addr, dec8(c, c.memory.readByte(addr)));
    c.frameTicks += 15;
}

template <Reg16 RR>
void INC_rr(Z80Cpu& c)
{
    ++reg16<RR>(c);
    c.frameTicks += 2;
}

template <Reg16 RR>
void DEC_rr(Z80Cpu& c)
{
    --reg16<RR>(c);
    c.frameTicks += 2;
}

// ADD HL,rr and ADD IX/IY,rr: S, Z and P/V kept.
template <Reg16 Dst, Reg16 Src>
void ADD_rr_rr(Z80Cpu& c)
{
    uint16_t& dst = reg16<Dst>(c);
    unsigned x = dst;
    unsigned y = reg16<Src>(c);
    unsigned sum = x + y;
    regF(c) = uint8_t((regF(c) & (fS | fZ | fPV)) | ((sum >> 8) & (f5 | f3)) |
                      (((x & 0x0FFF) + (y & 0x0FFF)) & 0x1000 ? fH : 0) | (sum >> 16));
    dst = uint16_t(sum);
    c.wz = uint16_t(x + 1);
    c.frameTicks += 7;
}

template <Reg16 RR>
void ADC_hl_rr(Z80Cpu& c)
{
    unsigned x = c.hl;
    unsigned y = reg16<RR>(c);
    unsigned cy = carry(c);
    unsigned sum = x + y + cy;
    unsigned result = sum & 0xFFFF;
    regF(c) = uint8_t(((result >> 8) & (fS | f5 | f3)) | (result == 0 ? fZ : 0) |
                      (((x & 0x0FFF) + (y & 0x0FFF) + cy) & 0x1000 ? fH : 0) |
                      ((~(x ^ y) & (x ^ result) & 0x8000) ? fPV : 0) | (sum >> 16));
    c.hl = uint16_t(result);
    c.wz = uint16_t(x + 1);
    c.frameTicks += 7;
}

template <Reg16 RR>
void SBC_hl_rr(Z80Cpu& c)
{
    unsigned x = c.hl;
    unsigned y = reg16<RR>(c);
    unsigned cy = carry(c);
    unsigned difference = x - y - cy;
    unsigned result = difference & 0xFFFF;
    regF(c) = uint8_t(((result >> 8) & (fS | f5 | f3)) | (result == 0 ? fZ : 0) |
                      (((x & 0x0FFF) - (y & 0x0FFF) - cy) & 0x1000 ? fH : 0) |
                      (((x ^ y) & (x ^ result) & 0x8000) ? fPV : 0) | fN | ((difference >> 16) & fC));
    c.hl = uint16_t(result);
    c.wz = uint16_t(x + 1);
    c.frameTicks += 7;
}

inline void DAA(Z80Cpu& c)
{
    uint8_t f = regF(c);
    c.af = daaTable[regA(c) | (f & fC) << 8 | (f & fN) << 8 | (f & fH) << 6];
}

inline void CPL(Z80Cpu& c)
{
    uint8_t a = uint8_t(~regA(c));
    regA(c) = a;
    regF(c) = uint8_t((regF(c) & (fS | fZ | fPV | fC)) | fH | fN | (a & (f5 | f3)));
}

inline void NEG(Z80Cpu& c)
{
    uint8_t& a = regA(c);
    regF(c) = subFlags[0][0][a];
    a = uint8_t(0 - a);
}

inline void SCF(Z80Cpu& c)
{
    regF(c) = uint8_t((regF(c) & (fS | fZ | fPV)) | (regA(c) & (f5 | f3)) | fC);
}

inline void CCF(Z80Cpu& c)
{
    uint8_t f = regF(c);
    regF(c) = uint8_t((f & (fS | fZ | fPV)) | (regA(c) & (f5 | f3)) | ((f & fC) ? fH : fC));
}

}  // namespace z80
