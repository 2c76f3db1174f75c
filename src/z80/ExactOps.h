#pragma once
// The handlers that SYSTEM/ExactZ80 puts in place of the usual ones: the
// real chip's bits 5 and 3 for BIT, SCF and CCF, and its flags for the block
// instructions, including those left in F by a repeat that is cut short.

#include "z80/Alu.h"

namespace z80 {

// S, Z and P/V of the tested bit; bits 5 and 3 from `undoc`.
inline void bitExact(Z80Cpu& c, unsigned b, uint8_t v, uint8_t undoc)
{
    regF(c) = uint8_t((regF(c) & fC) | (logicFlags[v & bitMask[b]] & ~(f5 | f3)) | fH | (undoc & (f5 | f3)));
}

template <unsigned N, Reg8 R>
void BIT_r_exact(Z80Cpu& c)
{
    uint8_t v = reg8<R>(c);
    bitExact(c, N, v, v);
}

template <unsigned N>
void BIT_ihl_exact(Z80Cpu& c)
{
    bitExact(c, N, c.memory.readByte(c.hl), uint8_t(c.wz >> 8));
    c.frameTicks += 4;
}

// The caller has put the operand's address in MEMPTR.
template <unsigned N>
uint8_t BIT_x_exact(Z80Cpu& c, uint8_t v)
{
    bitExact(c, N, v, uint8_t(c.wz >> 8));
    return v;
}

// Bits 5 and 3 from A, or from A and F together when the instruction before
// set the flags.
inline uint8_t scfCcfUndoc(Z80Cpu& c)
{
    return uint8_t(((c.q ^ regF(c)) | regA(c)) & (f5 | f3));
}

inline void SCF_exact(Z80Cpu& c)
{
    regF(c) = uint8_t((regF(c) & (fS | fZ | fPV)) | scfCcfUndoc(c) | fC);
}

inline void CCF_exact(Z80Cpu& c)
{
    uint8_t f = regF(c);
    regF(c) = uint8_t((f & (fS | fZ | fPV)) | scfCcfUndoc(c) | ((f & fC) ? fH : fC));
}

// Bit 3 of n as bit 3, bit 1 of n as bit 5.
inline uint8_t blockUndoc(uint8_t n)
{
    return uint8_t((n & f3) | ((n << 4) & f5));
}

// A repeat goes back to its ED prefix; during those 5 T-states MEMPTR takes
// the address after it and bits 5 and 3 of F come from pc's high byte.
inline uint8_t repeatBlock(Z80Cpu& c, uint8_t f)
{
    c.pc -= 2;
    c.frameTicks += 5;
    c.wz = uint16_t(c.pc + 1);
    return uint8_t((f & ~(f5 | f3)) | ((c.pc >> 8) & (f5 | f3)));
}

template <int Step, bool Repeat>
void LDxx_exact(Z80Cpu& c)
{
    uint8_t v = c.memory.readByte(c.hl);
    c.memory.writeByte(c.de, v);
    c.hl = uint16_t(c.hl + Step);
    c.de = uint16_t(c.de + Step);
    --c.bc;
    uint8_t f = uint8_t((regF(c) & (fS | fZ | fC)) | (c.bc ? fPV : 0) | blockUndoc(uint8_t(v + regA(c))));
    c.frameTicks += 8;
    if (Repeat && c.bc)
        f = repeatBlock(c, f);
    regF(c) = f;
}

// Bits 5 and 3 from A - (HL) - H, H being the compare's half borrow.
template <int Step, bool Repeat>
void CPxx_exact(Z80Cpu& c)
{
    uint8_t v = c.memory.readByte(c.hl);
    c.hl = uint16_t(c.hl + Step);
    c.wz = uint16_t(c.wz + Step);
    --c.bc;
    uint8_t cp = cpFlags[regA(c)][v];
    uint8_t n = uint8_t(regA(c) - v - ((cp & fH) ? 1 : 0));
    uint8_t f = uint8_t((cp & (fS | fZ | fH | fN)) | (regF(c) & fC) | (c.bc ? fPV : 0) | blockUndoc(n));
    c.frameTicks += 8;
    if (Repeat && c.bc && !(f & fZ))
        f = repeatBlock(c, f);
    regF(c) = f;
}

inline bool evenParity(unsigned v)
{
    return logicFlags[v & 0xFF] & fPV;
}

// INI ... OTDR: S, Z, 5 and 3 from the decremented B; N from bit 7 of the
// byte moved; H and C from k, the byte plus C+-1 (input) or the new L
// (output), passing 255; P/V the parity of (k & 7) ^ B. A repeat cut short
// leaves bits 5 and 3 from pc and H and P/V as the chip's next decrement of B
// would make them.
template <bool Repeat>
void blockIoFlags(Z80Cpu& c, uint8_t v, unsigned k)
{
    uint8_t b = reg8<B>(c);
    bool carry = k > 0xFF;
    bool pv = evenParity((k & 7) ^ b);
    uint8_t f = uint8_t((logicFlags[b] & (fS | fZ | f5 | f3)) | ((v & 0x80) ? fN : 0) | (carry ? fH | fC : 0));
    if (Repeat && b) {
        f = repeatBlock(c, f);
        bool h = false;
        if (carry) {
            if (v & 0x80) {
                pv ^= !evenParity((b - 1) & 7);
                h = (b & 0x0F) == 0x00;
            } else {
                pv ^= !evenParity((b + 1) & 7);
                h = (b & 0x0F) == 0x0F;
            }
        } else {
            pv ^= !evenParity(b & 7);
        }
        f = uint8_t((f & ~fH) | (h ? fH : 0));
    }
    regF(c) = uint8_t(f | (pv ? fPV : 0));
}

// The port sees the undecremented B.
template <int Step, bool Repeat>
void INxx_exact(Z80Cpu& c)
{
    c.frameTicks += 8;
    uint8_t v = c.io.readPort(c.bc);
    c.wz = uint16_t(c.bc + Step);
    c.memory.writeByte(c.hl, v);
    c.hl = uint16_t(c.hl + Step);
    --reg8<B>(c);
    blockIoFlags<Repeat>(c, v, unsigned(v) + uint8_t(reg8<C>(c) + Step));
}

// B is decremented before the port sees it.
template <int Step, bool Repeat>
void OUTxx_exact(Z80Cpu& c)
{
    --reg8<B>(c);
    uint8_t v = c.memory.readByte(c.hl);
    c.hl = uint16_t(c.hl + Step);
    c.frameTicks += 8;
    c.io.writePort(c.bc, v);
    c.wz = uint16_t(c.bc + Step);
    blockIoFlags<Repeat>(c, v, unsigned(v) + reg8<L>(c));
}

}  // namespace z80
