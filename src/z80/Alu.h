#pragma once
// Register access by name and the ALU primitives every handler family shares.
// Flags come from the tables; nothing here computes them bit by bit.

#include <bit>
#include <cstdint>

#include "z80/FlagTables.h"
#include "z80/Z80Cpu.h"

static_assert(std::endian::native == std::endian::little,
              "register halves are addressed as the bytes of their 16-bit pair");

namespace z80 {

// 8-bit registers. The first seven follow the opcodes' register field
// (6, the memory operand, has no register and is skipped).
enum Reg8 : uint8_t { B, C, D, E, H, L, A, F, IXH, IXL, IYH, IYL };
enum Reg16 : uint8_t { BC, DE, HL, SP, AF, IX, IY };

inline uint8_t& highByte(uint16_t& pair)
{
    return reinterpret_cast<uint8_t*>(&pair)[1];
}

inline uint8_t& lowByte(uint16_t& pair)
{
    return reinterpret_cast<uint8_t*>(&pair)[0];
}

template <Reg16 RR>
inline uint16_t& reg16(Z80Cpu& c)
{
    if constexpr (RR == BC)
        return c.bc;
    else if constexpr (RR == DE)
        return c.de;
    else if constexpr (RR == HL)
        return c.hl;
    else if constexpr (RR == SP)
        return c.sp;
    else if constexpr (RR == AF)
        return c.af;
    else if constexpr (RR == IX)
        return c.ix;
    else
        return c.iy;
}

template <Reg8 R>
inline uint8_t& reg8(Z80Cpu& c)
{
    if constexpr (R == B)
        return highByte(c.bc);
    else if constexpr (R == C)
        return lowByte(c.bc);
    else if constexpr (R == D)
        return highByte(c.de);
    else if constexpr (R == E)
        return lowByte(c.de);
    else if constexpr (R == H)
        return highByte(c.hl);
    else if constexpr (R == L)
        return lowByte(c.hl);
    else if constexpr (R == A)
        return highByte(c.af);
    else if constexpr (R == F)
        return lowByte(c.af);
    else if constexpr (R == IXH)
        return highByte(c.ix);
    else if constexpr (R == IXL)
        return lowByte(c.ix);
    else if constexpr (R == IYH)
        return highByte(c.iy);
    else
        return lowByte(c.iy);
}

inline uint8_t& regA(Z80Cpu& c)
{
    return highByte(c.af);
}

inline uint8_t& regF(Z80Cpu& c)
{
    return lowByte(c.af);
}

// Operands at pc cost no T-states of their own: each handler adds its
// instruction's remainder as a constant.
inline uint8_t imm8(Z80Cpu& c)
{
    return c.memory.readByte(c.pc++);
}

inline uint16_t imm16(Z80Cpu& c)
{
    uint8_t low = c.memory.readByte(c.pc++);
    uint8_t high = c.memory.readByte(c.pc++);
    return uint16_t(low | high << 8);
}

// (IX+d) or (IY+d), reading d at pc.
template <Reg16 X>
inline uint16_t indexedAddress(Z80Cpu& c)
{
    return uint16_t(reg16<X>(c) + int8_t(imm8(c)));
}

inline uint16_t readWord(Z80Cpu& c, uint16_t addr)
{
    uint8_t low = c.memory.readByte(addr);
    uint8_t high = c.memory.readByte(uint16_t(addr + 1));
    return uint16_t(low | high << 8);
}

inline void writeWord(Z80Cpu& c, uint16_t addr, uint16_t value)
{
    c.memory.writeByte(addr, uint8_t(value));
    c.memory.writeByte(uint16_t(addr + 1), uint8_t(value >> 8));
}

inline unsigned carry(Z80Cpu& c)
{
    return regF(c) & fC;
}

// 8-bit arithmetic and logic on A.

inline void add8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    regF(c) = addFlags[0][n][a];
    a = uint8_t(a + n);
}

inline void adc8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    unsigned cy = carry(c);
    regF(c) = addFlags[cy][n][a];
    a = uint8_t(a + n + cy);
}

inline void sub8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    regF(c) = subFlags[0][a][n];
    a = uint8_t(a - n);
}

inline void sbc8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    unsigned cy = carry(c);
    regF(c) = subFlags[cy][a][n];
    a = uint8_t(a - n - cy);
}

inline void and8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    a &= n;
    regF(c) = logicFlags[a] | fH;
}

inline void xor8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    a ^= n;
    regF(c) = logicFlags[a];
}

inline void or8(Z80Cpu& c, uint8_t n)
{
    uint8_t& a = regA(c);
    a |= n;
    regF(c) = logicFlags[a];
}

inline void cp8(Z80Cpu& c, uint8_t n)
{
    regF(c) = cpFlags[regA(c)][n];
}

// INC and DEC keep C; they return the new value for the caller to store.

inline uint8_t inc8(Z80Cpu& c, uint8_t v)
{
    regF(c) = uint8_t((regF(c) & fC) | incFlags[v]);
    return uint8_t(v + 1);
}

inline uint8_t dec8(Z80Cpu& c, uint8_t v)
{
    regF(c) = uint8_t((regF(c) & fC) | decFlags[v]);
    return uint8_t(v - 1);
}

// Rotates and shifts of the CB group: F replaced whole; they return the
// result.

inline uint8_t rlc(Z80Cpu& c, uint8_t v)
{
    regF(c) = rlcFlags[v];
    return rlcValue[v];
}

inline uint8_t rrc(Z80Cpu& c, uint8_t v)
{
    regF(c) = rrcFlags[v];
    return rrcValue[v];
}

inline uint8_t rl(Z80Cpu& c, uint8_t v)
{
    unsigned cy = carry(c);
    regF(c) = rlFlags[cy][v];
    return uint8_t(v << 1 | cy);
}

inline uint8_t rr(Z80Cpu& c, uint8_t v)
{
    unsigned cy = carry(c);
    regF(c) = rrFlags[cy][v];
    return uint8_t(v >> 1 | cy << 7);
}

inline uint8_t sla(Z80Cpu& c, uint8_t v)
{
    regF(c) = rlFlags[0][v];
    return uint8_t(v << 1);
}

inline uint8_t sra(Z80Cpu& c, uint8_t v)
{
    regF(c) = sraFlags[v];
    return uint8_t(v >> 1 | (v & 0x80));
}

// Shift left with bit 0 set: the undocumented CB 30-37.
inline uint8_t sll(Z80Cpu& c, uint8_t v)
{
    regF(c) = rlFlags[1][v];
    return uint8_t(v << 1 | 1);
}

inline uint8_t srl(Z80Cpu& c, uint8_t v)
{
    regF(c) = rrFlags[0][v];
    return uint8_t(v >> 1);
}

// Bit operations. Bits 5 and 3 follow the tested bit of the operand.

inline void bit(Z80Cpu& c, unsigned b, uint8_t v)
{
    regF(c) = uint8_t((regF(c) & fC) | logicFlags[v & bitMask[b]] | fH);
}

inline uint8_t res(unsigned b, uint8_t v)
{
    return uint8_t(v & ~bitMask[b]);
}

inline uint8_t set(unsigned b, uint8_t v)
{
    return uint8_t(v | bitMask[b]);
}

// Condition codes of JP, JR, CALL and RET.
enum Cond : uint8_t { ifNZ, ifZ, ifNC, ifC, ifPO, ifPE, ifP, ifM };

template <Cond CC>
inline bool condition(Z80Cpu& c)
{
    uint8_t f = regF(c);
    if constexpr (CC == ifNZ)
        return !(f & fZ);
    else if constexpr (CC == ifZ)
        return f & fZ;
    else if constexpr (CC == ifNC)
        return !(f & fC);
    else if constexpr (CC == ifC)
        return f & fC;
    else if constexpr (CC == ifPO)
        return !(f & fPV);
    else if constexpr (CC == ifPE)
        return f & fPV;
    else if constexpr (CC == ifP)
        return !(f & fS);
    else
        return f & fS;
}

}  // namespace z80
