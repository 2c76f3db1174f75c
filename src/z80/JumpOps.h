#pragma once
// Jumps, calls, returns and restarts; HALT and the interrupt flip-flops.

#include "z80/Alu.h"

namespace z80 {

// A jump or call not taken: the exact chip still reads its address into MEMPTR.
inline void skipAddress(Z80Cpu& c)
{
    if (c.options.exactZ80)
        c.wz = imm16(c);
    else
        c.pc += 2;
}

inline void JP_nn(Z80Cpu& c)
{
    c.pc = c.wz = imm16(c);
    c.frameTicks += 6;
}

// 10 T-states either way; not taken, the address is skipped unread.
template <Cond CC>
void JP_cc_nn(Z80Cpu& c)
{
    if (condition<CC>(c))
        c.pc = c.wz = imm16(c);
    else
        skipAddress(c);
    c.frameTicks += 6;
}

template <Reg16 RR>
void JP_rr(Z80Cpu& c)
{
    c.pc = reg16<RR>(c);
}

inline void JR_e(Z80Cpu& c)
{
    int8_t e = int8_t(imm8(c));
    c.pc = c.wz = uint16_t(c.pc + e);
    c.frameTicks += 8;
}

template <Cond CC>
void JR_cc_e(Z80Cpu& c)
{
    if (condition<CC>(c)) {
        int8_t e = int8_t(imm8(c));
        c.pc = c.wz = uint16_t(c.pc + e);
        c.frameTicks += 8;
    } else {
        ++c.pc;
        c.frameTicks += 3;
    }
}

inline void DJNZ_e(Z80Cpu& c)
{
    uint8_t& b = reg8<B>(c);
    if (--b) {
        int8_t e = int8_t(imm8(c));
        c.pc = c.wz = uint16_t(c.pc + e);
        c.frameTicks += 9;
    } else {
        ++c.pc;
        c.frameTicks += 4;
    }
}

inline void CALL_nn(Z80Cpu& c)
{
    uint16_t target = imm16(c);
    c.push(c.pc);
    c.pc = c.wz = target;
    c.frameTicks += 13;
}

template <Cond CC>
void CALL_cc_nn(Z80Cpu& c)
{
    if (condition<CC>(c)) {
        CALL_nn(c);
    } else {
        skipAddress(c);
        c.frameTicks += 6;
    }
}

inline void RET(Z80Cpu& c)
{
    c.pop(c.pc);
    c.wz = c.pc;
    c.frameTicks += 6;
}

template <Cond CC>
void RET_cc(Z80Cpu& c)
{
    if (condition<CC>(c)) {
        c.pop(c.pc);
        c.wz = c.pc;
        c.frameTicks += 7;
    } else {
        c.frameTicks += 1;
    }
}

template <uint16_t P>
void RST_p(Z80Cpu& c)
{
    c.push(c.pc);
    c.pc = c.wz = P;
    c.frameTicks += 7;
}

// The frame loop skips the rest of the frame while halted; pc already
// points past the HALT, where an interrupt returns to.
inline void HALT(Z80Cpu& c)
{
    c.halted = 1;
    c.haltTicks = c.frameTicks;
}

inline void DI(Z80Cpu& c)
{
    c.iff1 = 0;
    c.iff2 = 0;
}

// No delay of one instruction: the frame's interrupt may be taken right
// after. eiTicks lets LD A,R see that it directly follows.
inline void EI(Z80Cpu& c)
{
    c.iff1 = 1;
    c.iff2 = 1;
    c.eiTicks = c.frameTicks;
}

}  // namespace z80
