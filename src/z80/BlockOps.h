#pragma once
// Block transfer, compare, input and output. A repeating form moves pc back
// to its own ED prefix and adds 5 T-states, so it is fetched again; a DD or
// FD prefix before it is not repeated.

#include "z80/Alu.h"

namespace z80 {

template <int Step, bool Repeat>
void LDxx(Z80Cpu& c)
{
    c.memory.writeByte(c.de, c.memory.readByte(c.hl));
    c.hl = uint16_t(c.hl + Step);
    c.de = uint16_t(c.de + Step);
    --c.bc;
    regF(c) = uint8_t((regF(c) & 0xE9) | (c.bc ? fPV : 0));
    c.frameTicks += 8;
    if (Repeat && c.bc) {
        c.pc -= 2;
        c.frameTicks += 5;
    }
}

// Bits 5 and 3 come from the byte compared.
template <int Step, bool Repeat>
void CPxx(Z80Cpu& c)
{
    uint8_t v = c.memory.readByte(c.hl);
    c.hl = uint16_t(c.hl + Step);
    --c.bc;
    uint8_t f = uint8_t((cpFlags[regA(c)][v] & 0xFA) | (regF(c) & fC) | (c.bc ? fPV : 0));
    regF(c) = f;
    c.frameTicks += 8;
    if (Repeat && c.bc && !(f & fZ)) {
        c.pc -= 2;
        c.frameTicks += 5;
    }
}

// The port sees the undecremented B; the flags are those of B's decrement.
template <int Step, bool Repeat>
void INxx(Z80Cpu& c)
{
    c.frameTicks += 8;
    c.memory.writeByte(c.hl, c.io.readPort(c.bc));
    c.hl = uint16_t(c.hl + Step);
    uint8_t& b = reg8<B>(c);
    b = dec8(c, b);
    if (Repeat) {
        if (b) {
            regF(c) |= fPV;
            c.pc -= 2;
            c.frameTicks += 5;
        } else {
            regF(c) &= uint8_t(~fPV);
        }
    }
}

// B is decremented before the port sees it; C tells whether L wrapped.
template <int Step, bool Repeat>
void OUTxx(Z80Cpu& c)
{
    uint8_t& b = reg8<B>(c);
    b = dec8(c, b);
    uint8_t v = c.memory.readByte(c.hl);
    c.hl = uint16_t(c.hl + Step);
    c.frameTicks += 8;
    c.io.writePort(c.bc, v);
    uint8_t f = regF(c);
    if (Repeat) {
        if (b) {
            f |= fPV;
            c.pc -= 2;
            c.frameTicks += 5;
        } else {
            f &= uint8_t(~fPV);
        }
    }
    bool wrapped = lowByte(c.hl) == (Step > 0 ? 0x00 : 0xFF);
    regF(c) = uint8_t((f & ~fC) | (wrapped ? fC : 0));
}

}  // namespace z80

namespace z80 {

constexpr Handler LDI = LDxx<+1, false>;
constexpr Handler LDD = LDxx<-1, false>;
constexpr Handler LDIR = LDxx<+1, true>;
constexpr Handler LDDR = LDxx<-1, true>;
constexpr Handler CPI = CPxx<+1, false>;
constexpr Handler CPD = CPxx<-1, false>;
constexpr Handler CPIR = CPxx<+1, true>;
constexpr Handler CPDR = CPxx<-1, true>;
constexpr Handler INI = INxx<+1, false>;
constexpr Handler IND = INxx<-1, false>;
constexpr Handler INIR = INxx<+1, true>;
constexpr Handler INDR = INxx<-1, true>;
constexpr Handler OUTI = OUTxx<+1, false>;
constexpr Handler OUTD = OUTxx<-1, false>;
constexpr Handler OTIR = OUTxx<+1, true>;
constexpr Handler OTDR = OUTxx<-1, true>;

}  // namespace z80
