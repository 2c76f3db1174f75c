// The six dispatch tables, opcode by opcode: reading them is reading the
// decoder. Each line holds eight opcodes, starting at the one in its comment.

#include <cstddef>
#include <utility>

#include "z80/Alu.h"
#include "z80/ArithOps.h"
#include "z80/BitOps.h"
#include "z80/BlockOps.h"
#include "z80/EdOps.h"
#include "z80/ExactOps.h"
#include "z80/IoOps.h"
#include "z80/JumpOps.h"
#include "z80/LoadOps.h"
#include "z80/Z80Cpu.h"

using namespace z80;

constexpr HandlerTable mainTable = {
    /* 00 */ NOP, LD_rr_nn<BC>, LD_irr_a<BC>, INC_rr<BC>, INC_r<B>, DEC_r<B>, LD_r_n<B>, RLCA,
    /* 08 */ EX_af_af, ADD_rr_rr<HL, BC>, LD_a_irr<BC>, DEC_rr<BC>, INC_r<C>, DEC_r<C>, LD_r_n<C>, RRCA,
    /* 10 */ DJNZ_e, LD_rr_nn<DE>, LD_irr_a<DE>, INC_rr<DE>, INC_r<D>, DEC_r<D>, LD_r_n<D>, RLA,
    /* 18 */ JR_e, ADD_rr_rr<HL, DE>, LD_a_irr<DE>, DEC_rr<DE>, INC_r<E>, DEC_r<E>, LD_r_n<E>, RRA,
    /* 20 */ JR_cc_e<ifNZ>, LD_rr_nn<HL>, LD_inn_rr<HL>, INC_rr<HL>, INC_r<H>, DEC_r<H>, LD_r_n<H>, DAA,
    /* 28 */ JR_cc_e<ifZ>, ADD_rr_rr<HL, HL>, LD_rr_inn<HL>, DEC_rr<HL>, INC_r<L>, DEC_r<L>, LD_r_n<L>, CPL,
    /* 30 */ JR_cc_e<ifNC>, LD_rr_nn<SP>, LD_inn_a, INC_rr<SP>, INC_ihl, DEC_ihl, LD_ihl_n, SCF,
    /* 38 */ JR_cc_e<ifC>, ADD_rr_rr<HL, SP>, LD_a_inn, DEC_rr<SP>, INC_r<A>, DEC_r<A>, LD_r_n<A>, CCF,
    /* 40 */ NOP, LD_r_r<B, C>, LD_r_r<B, D>, LD_r_r<B, E>, LD_r_r<B, H>, LD_r_r<B, L>, LD_r_ihl<B>, LD_r_r<B, A>,
    /* 48 */ LD_r_r<C, B>, NOP, LD_r_r<C, D>, LD_r_r<C, E>, LD_r_r<C, H>, LD_r_r<C, L>, LD_r_ihl<C>, LD_r_r<C, A>,
    /* 50 */ LD_r_r<D, B>, LD_r_r<D, C>, NOP, LD_r_r<D, E>, LD_r_r<D, H>, LD_r_r<D, L>, LD_r_ihl<D>, LD_r_r<D, A>,
    /* 58 */ LD_r_r<E, B>, LD_r_r<E, C>, LD_r_r<E, D>, NOP, LD_r_r<E, H>, LD_r_r<E, L>, LD_r_ihl<E>, LD_r_r<E, A>,
    /* 60 */ LD_r_r<H, B>, LD_r_r<H, C>, LD_r_r<H, D>, LD_r_r<H, E>, NOP, LD_r_r<H, L>, LD_r_ihl<H>, LD_r_r<H, A>,
    /* 68 */ LD_r_r<L, B>, LD_r_r<L, C>, LD_r_r<L, D>, LD_r_r<L, E>, LD_r_r<L, H>, NOP, LD_r_ihl<L>, LD_r_r<L, A>,
    /* 70 */ LD_ihl_r<B>, LD_ihl_r<C>, LD_ihl_r<D>, LD_ihl_r<E>, LD_ihl_r<H>, LD_ihl_r<L>, HALT, LD_ihl_r<A>,
    /* 78 */ LD_r_r<A, B>, LD_r_r<A, C>, LD_r_r<A, D>, LD_r_r<A, E>, LD_r_r<A, H>, LD_r_r<A, L>, LD_r_ihl<A>, NOP,
    /* 80 */ ALU_a_r<add8, B>, ALU_a_r<add8, C>, ALU_a_r<add8, D>, ALU_a_r<add8, E>, ALU_a_r<add8, H>, ALU_a_r<add8, L>, ALU_a_ihl<add8>, ALU_a_r<add8, A>,
    /* 88 */ ALU_a_r<adc8, B>, ALU_a_r<adc8, C>, ALU_a_r<adc8, D>, ALU_a_r<adc8, E>, ALU_a_r<adc8, H>, ALU_a_r<adc8, L>, ALU_a_ihl<adc8>, ALU_a_r<adc8, A>,
    /* 90 */ ALU_a_r<sub8, B>, ALU_a_r<sub8, C>, ALU_a_r<sub8, D>, ALU_a_r<sub8, E>, ALU_a_r<sub8, H>, ALU_a_r<sub8, L>, ALU_a_ihl<sub8>, ALU_a_r<sub8, A>,
    /* 98 */ ALU_a_r<sbc8, B>, ALU_a_r<sbc8, C>, ALU_a_r<sbc8, D>, ALU_a_r<sbc8, E>, ALU_a_r<sbc8, H>, ALU_a_r<sbc8, L>, ALU_a_ihl<sbc8>, ALU_a_r<sbc8, A>,
    /* A0 */ ALU_a_r<and8, B>, ALU_a_r<and8, C>, ALU_a_r<and8, D>, ALU_a_r<and8, E>, ALU_a_r<and8, H>, ALU_a_r<and8, L>, ALU_a_ihl<and8>, ALU_a_r<and8, A>,
    /* A8 */ ALU_a_r<xor8, B>, ALU_a_r<xor8, C>, ALU_a_r<xor8, D>, ALU_a_r<xor8, E>, ALU_a_r<xor8, H>, ALU_a_r<xor8, L>, ALU_a_ihl<xor8>, ALU_a_r<xor8, A>,
    /* B0 */ ALU_a_r<or8, B>, ALU_a_r<or8, C>, ALU_a_r<or8, D>, ALU_a_r<or8, E>, ALU_a_r<or8, H>, ALU_a_r<or8, L>, ALU_a_ihl<or8>, ALU_a_r<or8, A>,
    /* B8 */ ALU_a_r<cp8, B>, ALU_a_r<cp8, C>, ALU_a_r<cp8, D>, ALU_a_r<cp8, E>, ALU_a_r<cp8, H>, ALU_a_r<cp8, L>, ALU_a_ihl<cp8>, ALU_a_r<cp8, A>,
    /* C0 */ RET_cc<ifNZ>, POP_rr<BC>, JP_cc_nn<ifNZ>, JP_nn, CALL_cc_nn<ifNZ>, PUSH_rr<BC>, ALU_a_n<add8>, RST_p<0x00>,
    /* C8 */ RET_cc<ifZ>, RET, JP_cc_nn<ifZ>, PREFIX_cb, CALL_cc_nn<ifZ>, CALL_nn, ALU_a_n<adc8>, RST_p<0x08>,
    /* D0 */ RET_cc<ifNC>, POP_rr<DE>, JP_cc_nn<ifNC>, OUT_in_a, CALL_cc_nn<ifNC>, PUSH_rr<DE>, ALU_a_n<sub8>, RST_p<0x10>,
    /* D8 */ RET_cc<ifC>, EXX, JP_cc_nn<ifC>, IN_a_in, CALL_cc_nn<ifC>, PREFIX_dd, ALU_a_n<sbc8>, RST_p<0x18>,
    /* E0 */ RET_cc<ifPO>, POP_rr<HL>, JP_cc_nn<ifPO>, EX_isp_rr<HL>, CALL_cc_nn<ifPO>, PUSH_rr<HL>, ALU_a_n<and8>, RST_p<0x20>,
    /* E8 */ RET_cc<ifPE>, JP_rr<HL>, JP_cc_nn<ifPE>, EX_de_hl, CALL_cc_nn<ifPE>, PREFIX_ed, ALU_a_n<xor8>, RST_p<0x28>,
    /* F0 */ RET_cc<ifP>, POP_rr<AF>, JP_cc_nn<ifP>, DI, CALL_cc_nn<ifP>, PUSH_rr<AF>, ALU_a_n<or8>, RST_p<0x30>,
    /* F8 */ RET_cc<ifM>, LD_sp_rr<HL>, JP_cc_nn<ifM>, EI, CALL_cc_nn<ifM>, PREFIX_fd, ALU_a_n<cp8>, RST_p<0x38>,
};

constexpr HandlerTable cbTable = {
    /* 00 */ SHIFT_r<rlc, B>, SHIFT_r<rlc, C>, SHIFT_r<rlc, D>, SHIFT_r<rlc, E>, SHIFT_r<rlc, H>, SHIFT_r<rlc, L>, SHIFT_ihl<rlc>, SHIFT_r<rlc, A>,
    /* 08 */ SHIFT_r<rrc, B>, SHIFT_r<rrc, C>, SHIFT_r<rrc, D>, SHIFT_r<rrc, E>, SHIFT_r<rrc, H>, SHIFT_r<rrc, L>, SHIFT_ihl<rrc>, SHIFT_r<rrc, A>,
    /* 10 */ SHIFT_r<rl, B>, SHIFT_r<rl, C>, SHIFT_r<rl, D>, SHIFT_r<rl, E>, SHIFT_r<rl, H>, SHIFT_r<rl, L>, SHIFT_ihl<rl>, SHIFT_r<rl, A>,
    /* 18 */ SHIFT_r<rr, B>, SHIFT_r<rr, C>, SHIFT_r<rr, D>, SHIFT_r<rr, E>, SHIFT_r<rr, H>, SHIFT_r<rr, L>, SHIFT_ihl<rr>, SHIFT_r<rr, A>,
    /* 20 */ SHIFT_r<sla, B>, SHIFT_r<sla, C>, SHIFT_r<sla, D>, SHIFT_r<sla, E>, SHIFT_r<sla, H>, SHIFT_r<sla, L>, SHIFT_ihl<sla>, SHIFT_r<sla, A>,
    /* 28 */ SHIFT_r<sra, B>, SHIFT_r<sra, C>, SHIFT_r<sra, D>, SHIFT_r<sra, E>, SHIFT_r<sra, H>, SHIFT_r<sra, L>, SHIFT_ihl<sra>, SHIFT_r<sra, A>,
    /* 30 */ SHIFT_r<sll, B>, SHIFT_r<sll, C>, SHIFT_r<sll, D>, SHIFT_r<sll, E>, SHIFT_r<sll, H>, SHIFT_r<sll, L>, SHIFT_ihl<sll>, SHIFT_r<sll, A>,
    /* 38 */ SHIFT_r<srl, B>, SHIFT_r<srl, C>, SHIFT_r<srl, D>, SHIFT_r<srl, E>, SHIFT_r<srl, H>, SHIFT_r<srl, L>, SHIFT_ihl<srl>, SHIFT_r<srl, A>,
    /* 40 */ BIT_r<0, B>, BIT_r<0, C>, BIT_r<0, D>, BIT_r<0, E>, BIT_r<0, H>, BIT_r<0, L>, BIT_ihl<0>, BIT_r<0, A>,
    /* 48 */ BIT_r<1, B>, BIT_r<1, C>, BIT_r<1, D>, BIT_r<1, E>, BIT_r<1, H>, BIT_r<1, L>, BIT_ihl<1>, BIT_r<1, A>,
    /* 50 */ BIT_r<2, B>, BIT_r<2, C>, BIT_r<2, D>, BIT_r<2, E>, BIT_r<2, H>, BIT_r<2, L>, BIT_ihl<2>, BIT_r<2, A>,
    /* 58 */ BIT_r<3, B>, BIT_r<3, C>, BIT_r<3, D>, BIT_r<3, E>, BIT_r<3, H>, BIT_r<3, L>, BIT_ihl<3>, BIT_r<3, A>,
    /* 60 */ BIT_r<4, B>, BIT_r<4, C>, BIT_r<4, D>, BIT_r<4, E>, BIT_r<4, H>, BIT_r<4, L>, BIT_ihl<4>, BIT_r<4, A>,
    /* 68 */ BIT_r<5, B>, BIT_r<5, C>, BIT_r<5, D>, BIT_r<5, E>, BIT_r<5, H>, BIT_r<5, L>, BIT_ihl<5>, BIT_r<5, A>,
    /* 70 */ BIT_r<6, B>, BIT_r<6, C>, BIT_r<6, D>, BIT_r<6, E>, BIT_r<6, H>, BIT_r<6, L>, BIT_ihl<6>, BIT_r<6, A>,
    /* 78 */ BIT_r<7, B>, BIT_r<7, C>, BIT_r<7, D>, BIT_r<7, E>, BIT_r<7, H>, BIT_r<7, L>, BIT_ihl<7>, BIT_r<7, A>,
    /* 80 */ RES_r<0, B>, RES_r<0, C>, RES_r<0, D>, RES_r<0, E>, RES_r<0, H>, RES_r<0, L>, RES_ihl<0>, RES_r<0, A>,
    /* 88 */ RES_r<1, B>, RES_r<1, C>, RES_r<1, D>, RES_r<1, E>, RES_r<1, H>, RES_r<1, L>, RES_ihl<1>, RES_r<1, A>,
    /* 90 */ RES_r<2, B>, RES_r<2, C>, RES_r<2, D>, RES_r<2, E>, RES_r<2, H>, RES_r<2, L>, RES_ihl<2>, RES_r<2, A>,
    /* 98 */ RES_r<3, B>, RES_r<3, C>, RES_r<3, D>, RES_r<3, E>, RES_r<3, H>, RES_r<3, L>, RES_ihl<3>, RES_r<3, A>,
    /* A0 */ RES_r<4, B>, RES_r<4, C>, RES_r<4, D>, RES_r<4, E>, RES_r<4, H>, RES_r<4, L>, RES_ihl<4>, RES_r<4, A>,
    /* A8 */ RES_r<5, B>, RES_r<5, C>, RES_r<5, D>, RES_r<5, E>, RES_r<5, H>, RES_r<5, L>, RES_ihl<5>, RES_r<5, A>,
    /* B0 */ RES_r<6, B>, RES_r<6, C>, RES_r<6, D>, RES_r<6, E>, RES_r<6, H>, RES_r<6, L>, RES_ihl<6>, RES_r<6, A>,
    /* B8 */ RES_r<7, B>, RES_r<7, C>, RES_r<7, D>, RES_r<7, E>, RES_r<7, H>, RES_r<7, L>, RES_ihl<7>, RES_r<7, A>,
    /* C0 */ SET_r<0, B>, SET_r<0, C>, SET_r<0, D>, SET_r<0, E>, SET_r<0, H>, SET_r<0, L>, SET_ihl<0>, SET_r<0, A>,
    /* C8 */ SET_r<1, B>, SET_r<1, C>, SET_r<1, D>, SET_r<1, E>, SET_r<1, H>, SET_r<1, L>, SET_ihl<1>, SET_r<1, A>,
    /* D0 */ SET_r<2, B>, SET_r<2, C>, SET_r<2, D>, SET_r<2, E>, SET_r<2, H>, SET_r<2, L>, SET_ihl<2>, SET_r<2, A>,
    /* D8 */ SET_r<3, B>, SET_r<3, C>, SET_r<3, D>, SET_r<3, E>, SET_r<3, H>, SET_r<3, L>, SET_ihl<3>, SET_r<3, A>,
    /* E0 */ SET_r<4, B>, SET_r<4, C>, SET_r<4, D>, SET_r<4, E>, SET_r<4, H>, SET_r<4, L>, SET_ihl<4>, SET_r<4, A>,
    /* E8 */ SET_r<5, B>, SET_r<5, C>, SET_r<5, D>, SET_r<5, E>, SET_r<5, H>, SET_r<5, L>, SET_ihl<5>, SET_r<5, A>,
    /* F0 */ SET_r<6, B>, SET_r<6, C>, SET_r<6, D>, SET_r<6, E>, SET_r<6, H>, SET_r<6, L>, SET_ihl<6>, SET_r<6, A>,
    /* F8 */ SET_r<7, B>, SET_r<7, C>, SET_r<7, D>, SET_r<7, E>, SET_r<7, H>, SET_r<7, L>, SET_ihl<7>, SET_r<7, A>,
};

constexpr HandlerTable edTable = {
    /* 00 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 08 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 10 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 18 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 20 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 28 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 30 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 38 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 40 */ IN_r_ic<B>, OUT_ic_r<B>, SBC_hl_rr<BC>, LD_inn_rr<BC>, NEG, RETN, IM_n<0>, LD_i_a,
    /* 48 */ IN_r_ic<C>, OUT_ic_r<C>, ADC_hl_rr<BC>, LD_rr_inn<BC>, NEG, RETN, IM_n<1>, LD_r_a,
    /* 50 */ IN_r_ic<D>, OUT_ic_r<D>, SBC_hl_rr<DE>, LD_inn_rr<DE>, NEG, RETN, IM_n<1>, LD_a_i,
    /* 58 */ IN_r_ic<E>, OUT_ic_r<E>, ADC_hl_rr<DE>, LD_rr_inn<DE>, NEG, RETN, IM_n<2>, LD_a_r,
    /* 60 */ IN_r_ic<H>, OUT_ic_r<H>, SBC_hl_rr<HL>, LD_inn_rr<HL>, NEG, RETN, IM_n<0>, RRD,
    /* 68 */ IN_r_ic<L>, OUT_ic_r<L>, ADC_hl_rr<HL>, LD_rr_inn<HL>, NEG, RETN, IM_n<1>, RLD,
    /* 70 */ IN_ic, OUT_ic_0, SBC_hl_rr<SP>, LD_inn_rr<SP>, NEG, RETN, IM_n<1>, NOP,
    /* 78 */ IN_r_ic<A>, OUT_ic_r<A>, ADC_hl_rr<SP>, LD_rr_inn<SP>, NEG, RETN, IM_n<2>, NOP,
    /* 80 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 88 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 90 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* 98 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* A0 */ LDI, CPI, INI, OUTI, NOP, NOP, NOP, NOP,
    /* A8 */ LDD, CPD, IND, OUTD, NOP, NOP, NOP, NOP,
    /* B0 */ LDIR, CPIR, INIR, OTIR, NOP, NOP, NOP, NOP,
    /* B8 */ LDDR, CPDR, INDR, OTDR, NOP, NOP, NOP, NOP,
    /* C0 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* C8 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* D0 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* D8 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* E0 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* E8 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* F0 */ NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP,
    /* F8 */ NOP, NOP, NOP, NOP, ED_debugStop, ED_detect, ED_frameTicks, ED_totalTicks,
};

namespace {

// DD and FD: the unprefixed map with X for HL, XH and XL for H and L, and
// (X+d) for (HL). Where an operand is (X+d), H and L stay themselves.
template <Reg16 X, Reg8 XH, Reg8 XL>
constexpr HandlerTable indexTable()
{
    return {
        /* 00 */ NOP, LD_rr_nn<BC>, LD_irr_a<BC>, INC_rr<BC>, INC_r<B>, DEC_r<B>, LD_r_n<B>, RLCA,
        /* 08 */ EX_af_af, ADD_rr_rr<X, BC>, LD_a_irr<BC>, DEC_rr<BC>, INC_r<C>, DEC_r<C>, LD_r_n<C>, RRCA,
        /* 10 */ DJNZ_e, LD_rr_nn<DE>, LD_irr_a<DE>, INC_rr<DE>, INC_r<D>, DEC_r<D>, LD_r_n<D>, RLA,
        /* 18 */ JR_e, ADD_rr_rr<X, DE>, LD_a_irr<DE>, DEC_rr<DE>, INC_r<E>, DEC_r<E>, LD_r_n<E>, RRA,
        /* 20 */ JR_cc_e<ifNZ>, LD_rr_nn<X>, LD_inn_rr<X>, INC_rr<X>, INC_r<XH>, DEC_r<XH>, LD_r_n<XH>, DAA,
        /* 28 */ JR_cc_e<ifZ>, ADD_rr_rr<X, X>, LD_rr_inn<X>, DEC_rr<X>, INC_r<XL>, DEC_r<XL>, LD_r_n<XL>, CPL,
        /* 30 */ JR_cc_e<ifNC>, LD_rr_nn<SP>, LD_inn_a, INC_rr<SP>, INC_ixd<X>, DEC_ixd<X>, LD_ixd_n<X>, SCF,
        /* 38 */ JR_cc_e<ifC>, ADD_rr_rr<X, SP>, LD_a_inn, DEC_rr<SP>, INC_r<A>, DEC_r<A>, LD_r_n<A>, CCF,
        /* 40 */ NOP, LD_r_r<B, C>, LD_r_r<B, D>, LD_r_r<B, E>, LD_r_r<B, XH>, LD_r_r<B, XL>, LD_r_ixd<B, X>, LD_r_r<B, A>,
        /* 48 */ LD_r_r<C, B>, NOP, LD_r_r<C, D>, LD_r_r<C, E>, LD_r_r<C, XH>, LD_r_r<C, XL>, LD_r_ixd<C, X>, LD_r_r<C, A>,
        /* 50 */ LD_r_r<D, B>, LD_r_r<D, C>, NOP, LD_r_r<D, E>, LD_r_r<D, XH>, LD_r_r<D, XL>, LD_r_ixd<D, X>, LD_r_r<D, A>,
        /* 58 */ LD_r_r<E, B>, LD_r_r<E, C>, LD_r_r<E, D>, NOP, LD_r_r<E, XH>, LD_r_r<E, XL>, LD_r_ixd<E, X>, LD_r_r<E, A>,
        /* 60 */ LD_r_r<XH, B>, LD_r_r<XH, C>, LD_r_r<XH, D>, LD_r_r<XH, E>, NOP, LD_r_r<XH, XL>, LD_r_ixd<H, X>, LD_r_r<XH, A>,
        /* 68 */ LD_r_r<XL, B>, LD_r_r<XL, C>, LD_r_r<XL, D>, LD_r_r<XL, E>, LD_r_r<XL, XH>, NOP, LD_r_ixd<L, X>, LD_r_r<XL, A>,
        /* 70 */ LD_ixd_r<X, B>, LD_ixd_r<X, C>, LD_ixd_r<X, D>, LD_ixd_r<X, E>, LD_ixd_r<X, H>, LD_ixd_r<X, L>, HALT, LD_ixd_r<X, A>,
        /* 78 */ LD_r_r<A, B>, LD_r_r<A, C>, LD_r_r<A, D>, LD_r_r<A, E>, LD_r_r<A, XH>, LD_r_r<A, XL>, LD_r_ixd<A, X>, NOP,
        /* 80 */ ALU_a_r<add8, B>, ALU_a_r<add8, C>, ALU_a_r<add8, D>, ALU_a_r<add8, E>, ALU_a_r<add8, XH>, ALU_a_r<add8, XL>, ALU_a_ixd<add8, X>, ALU_a_r<add8, A>,
        /* 88 */ ALU_a_r<adc8, B>, ALU_a_r<adc8, C>, ALU_a_r<adc8, D>, ALU_a_r<adc8, E>, ALU_a_r<adc8, XH>, ALU_a_r<adc8, XL>, ALU_a_ixd<adc8, X>, ALU_a_r<adc8, A>,
        /* 90 */ ALU_a_r<sub8, B>, ALU_a_r<sub8, C>, ALU_a_r<sub8, D>, ALU_a_r<sub8, E>, ALU_a_r<sub8, XH>, ALU_a_r<sub8, XL>, ALU_a_ixd<sub8, X>, ALU_a_r<sub8, A>,
        /* 98 */ ALU_a_r<sbc8, B>, ALU_a_r<sbc8, C>, ALU_a_r<sbc8, D>, ALU_a_r<sbc8, E>, ALU_a_r<sbc8, XH>, ALU_a_r<sbc8, XL>, ALU_a_ixd<sbc8, X>, ALU_a_r<sbc8, A>,
        /* A0 */ ALU_a_r<and8, B>, ALU_a_r<and8, C>, ALU_a_r<and8, D>, ALU_a_r<and8, E>, ALU_a_r<and8, XH>, ALU_a_r<and8, XL>, ALU_a_ixd<and8, X>, ALU_a_r<and8, A>,
        /* A8 */ ALU_a_r<xor8, B>, ALU_a_r<xor8, C>, ALU_a_r<xor8, D>, ALU_a_r<xor8, E>, ALU_a_r<xor8, XH>, ALU_a_r<xor8, XL>, ALU_a_ixd<xor8, X>, ALU_a_r<xor8, A>,
        /* B0 */ ALU_a_r<or8, B>, ALU_a_r<or8, C>, ALU_a_r<or8, D>, ALU_a_r<or8, E>, ALU_a_r<or8, XH>, ALU_a_r<or8, XL>, ALU_a_ixd<or8, X>, ALU_a_r<or8, A>,
        /* B8 */ ALU_a_r<cp8, B>, ALU_a_r<cp8, C>, ALU_a_r<cp8, D>, ALU_a_r<cp8, E>, ALU_a_r<cp8, XH>, ALU_a_r<cp8, XL>, ALU_a_ixd<cp8, X>, ALU_a_r<cp8, A>,
        /* C0 */ RET_cc<ifNZ>, POP_rr<BC>, JP_cc_nn<ifNZ>, JP_nn, CALL_cc_nn<ifNZ>, PUSH_rr<BC>, ALU_a_n<add8>, RST_p<0x00>,
        /* C8 */ RET_cc<ifZ>, RET, JP_cc_nn<ifZ>, PREFIX_cb, CALL_cc_nn<ifZ>, CALL_nn, ALU_a_n<adc8>, RST_p<0x08>,
        /* D0 */ RET_cc<ifNC>, POP_rr<DE>, JP_cc_nn<ifNC>, OUT_in_a, CALL_cc_nn<ifNC>, PUSH_rr<DE>, ALU_a_n<sub8>, RST_p<0x10>,
        /* D8 */ RET_cc<ifC>, EXX, JP_cc_nn<ifC>, IN_a_in, CALL_cc_nn<ifC>, PREFIX_dd, ALU_a_n<sbc8>, RST_p<0x18>,
        /* E0 */ RET_cc<ifPO>, POP_rr<X>, JP_cc_nn<ifPO>, EX_isp_rr<X>, CALL_cc_nn<ifPO>, PUSH_rr<X>, ALU_a_n<and8>, RST_p<0x20>,
        /* E8 */ RET_cc<ifPE>, JP_rr<X>, JP_cc_nn<ifPE>, EX_de_hl, CALL_cc_nn<ifPE>, PREFIX_ed, ALU_a_n<xor8>, RST_p<0x28>,
        /* F0 */ RET_cc<ifP>, POP_rr<AF>, JP_cc_nn<ifP>, DI, CALL_cc_nn<ifP>, PUSH_rr<AF>, ALU_a_n<or8>, RST_p<0x30>,
        /* F8 */ RET_cc<ifM>, LD_sp_rr<X>, JP_cc_nn<ifM>, EI, CALL_cc_nn<ifM>, PREFIX_fd, ALU_a_n<cp8>, RST_p<0x38>,
    };
}

}  // namespace

constexpr HandlerTable ddTable = indexTable<IX, IXH, IXL>();
constexpr HandlerTable fdTable = indexTable<IY, IYH, IYL>();

// The indexed bit group: the register field of op does not take part in
// dispatch, so each handler fills the eight entries of its row.
constexpr BitHandlerTable ddcbTable = {
    /* 00 */ SHIFT_x<rlc>, SHIFT_x<rlc>, SHIFT_x<rlc>, SHIFT_x<rlc>, SHIFT_x<rlc>, SHIFT_x<rlc>, SHIFT_x<rlc>, SHIFT_x<rlc>,
    /* 08 */ SHIFT_x<rrc>, SHIFT_x<rrc>, SHIFT_x<rrc>, SHIFT_x<rrc>, SHIFT_x<rrc>, SHIFT_x<rrc>, SHIFT_x<rrc>, SHIFT_x<rrc>,
    /* 10 */ SHIFT_x<rl>, SHIFT_x<rl>, SHIFT_x<rl>, SHIFT_x<rl>, SHIFT_x<rl>, SHIFT_x<rl>, SHIFT_x<rl>, SHIFT_x<rl>,
    /* 18 */ SHIFT_x<rr>, SHIFT_x<rr>, SHIFT_x<rr>, SHIFT_x<rr>, SHIFT_x<rr>, SHIFT_x<rr>, SHIFT_x<rr>, SHIFT_x<rr>,
    /* 20 */ SHIFT_x<sla>, SHIFT_x<sla>, SHIFT_x<sla>, SHIFT_x<sla>, SHIFT_x<sla>, SHIFT_x<sla>, SHIFT_x<sla>, SHIFT_x<sla>,
    /* 28 */ SHIFT_x<sra>, SHIFT_x<sra>, SHIFT_x<sra>, SHIFT_x<sra>, SHIFT_x<sra>, SHIFT_x<sra>, SHIFT_x<sra>, SHIFT_x<sra>,
    /* 30 */ SHIFT_x<sll>, SHIFT_x<sll>, SHIFT_x<sll>, SHIFT_x<sll>, SHIFT_x<sll>, SHIFT_x<sll>, SHIFT_x<sll>, SHIFT_x<sll>,
    /* 38 */ SHIFT_x<srl>, SHIFT_x<srl>, SHIFT_x<srl>, SHIFT_x<srl>, SHIFT_x<srl>, SHIFT_x<srl>, SHIFT_x<srl>, SHIFT_x<srl>,
    /* 40 */ BIT_x<0>, BIT_x<0>, BIT_x<0>, BIT_x<0>, BIT_x<0>, BIT_x<0>, BIT_x<0>, BIT_x<0>,
    /* 48 */ BIT_x<1>, BIT_x<1>, BIT_x<1>, BIT_x<1>, BIT_x<1>, BIT_x<1>, BIT_x<1>, BIT_x<1>,
    /* 50 */ BIT_x<2>, BIT_x<2>, BIT_x<2>, BIT_x<2>, BIT_x<2>, BIT_x<2>, BIT_x<2>, BIT_x<2>,
    /* 58 */ BIT_x<3>, BIT_x<3>, BIT_x<3>, BIT_x<3>, BIT_x<3>, BIT_x<3>, BIT_x<3>, BIT_x<3>,
    /* 60 */ BIT_x<4>, BIT_x<4>, BIT_x<4>, BIT_x<4>, BIT_x<4>, BIT_x<4>, BIT_x<4>, BIT_x<4>,
    /* 68 */ BIT_x<5>, BIT_x<5>, BIT_x<5>, BIT_x<5>, BIT_x<5>, BIT_x<5>, BIT_x<5>, BIT_x<5>,
    /* 70 */ BIT_x<6>, BIT_x<6>, BIT_x<6>, BIT_x<6>, BIT_x<6>, BIT_x<6>, BIT_x<6>, BIT_x<6>,
    /* 78 */ BIT_x<7>, BIT_x<7>, BIT_x<7>, BIT_x<7>, BIT_x<7>, BIT_x<7>, BIT_x<7>, BIT_x<7>,
    /* 80 */ RES_x<0>, RES_x<0>, RES_x<0>, RES_x<0>, RES_x<0>, RES_x<0>, RES_x<0>, RES_x<0>,
    /* 88 */ RES_x<1>, RES_x<1>, RES_x<1>, RES_x<1>, RES_x<1>, RES_x<1>, RES_x<1>, RES_x<1>,
    /* 90 */ RES_x<2>, RES_x<2>, RES_x<2>, RES_x<2>, RES_x<2>, RES_x<2>, RES_x<2>, RES_x<2>,
    /* 98 */ RES_x<3>, RES_x<3>, RES_x<3>, RES_x<3>, RES_x<3>, RES_x<3>, RES_x<3>, RES_x<3>,
    /* A0 */ RES_x<4>, RES_x<4>, RES_x<4>, RES_x<4>, RES_x<4>, RES_x<4>, RES_x<4>, RES_x<4>,
    /* A8 */ RES_x<5>, RES_x<5>, RES_x<5>, RES_x<5>, RES_x<5>, RES_x<5>, RES_x<5>, RES_x<5>,
    /* B0 */ RES_x<6>, RES_x<6>, RES_x<6>, RES_x<6>, RES_x<6>, RES_x<6>, RES_x<6>, RES_x<6>,
    /* B8 */ RES_x<7>, RES_x<7>, RES_x<7>, RES_x<7>, RES_x<7>, RES_x<7>, RES_x<7>, RES_x<7>,
    /* C0 */ SET_x<0>, SET_x<0>, SET_x<0>, SET_x<0>, SET_x<0>, SET_x<0>, SET_x<0>, SET_x<0>,
    /* C8 */ SET_x<1>, SET_x<1>, SET_x<1>, SET_x<1>, SET_x<1>, SET_x<1>, SET_x<1>, SET_x<1>,
    /* D0 */ SET_x<2>, SET_x<2>, SET_x<2>, SET_x<2>, SET_x<2>, SET_x<2>, SET_x<2>, SET_x<2>,
    /* D8 */ SET_x<3>, SET_x<3>, SET_x<3>, SET_x<3>, SET_x<3>, SET_x<3>, SET_x<3>, SET_x<3>,
    /* E0 */ SET_x<4>, SET_x<4>, SET_x<4>, SET_x<4>, SET_x<4>, SET_x<4>, SET_x<4>, SET_x<4>,
    /* E8 */ SET_x<5>, SET_x<5>, SET_x<5>, SET_x<5>, SET_x<5>, SET_x<5>, SET_x<5>, SET_x<5>,
    /* F0 */ SET_x<6>, SET_x<6>, SET_x<6>, SET_x<6>, SET_x<6>, SET_x<6>, SET_x<6>, SET_x<6>,
    /* F8 */ SET_x<7>, SET_x<7>, SET_x<7>, SET_x<7>, SET_x<7>, SET_x<7>, SET_x<7>, SET_x<7>,
};

// The exact decoder: the tables above with the exact chip's handlers in
// place, each entry then noting in Q whether its instruction set the flags.

namespace {

// What an instruction does to Q.
enum QRule { Clears, Sets, Prefix };

constexpr QRule mainQ(unsigned op)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)
        return Prefix;
    if (x == 0)
        return z == 4 || z == 5 || z == 7 || (z == 1 && (y & 1)) ? Sets : Clears;
    if (x == 2)
        return Sets;
    return x == 3 && z == 6 ? Sets : Clears;
}

// Rotates, shifts and BIT set the flags; RES and SET do not.
constexpr QRule cbQ(unsigned op)
{
    return op < 0x80 ? Sets : Clears;
}

constexpr QRule edQ(unsigned op)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (x == 1)
        return z == 0 || z == 2 || z == 4 || (z == 7 && y >= 2 && y <= 5) ? Sets : Clears;
    if (x == 2)
        return y >= 4 && z <= 3 ? Sets : Clears;
    return Clears;
}

template <const HandlerTable& Base, std::size_t I, QRule Q>
void withQ(Z80Cpu& c)
{
    Base[I](c);
    if constexpr (Q == Sets)
        c.q = regF(c);
    else if constexpr (Q == Clears)
        c.q = 0;
}

template <const HandlerTable& Base, QRule (*Rule)(unsigned), std::size_t... I>
constexpr HandlerTable keepingQ(std::index_sequence<I...>)
{
    return {withQ<Base, I, Rule(I)>...};
}

constexpr HandlerTable patched(HandlerTable t, std::initializer_list<std::pair<uint8_t, Handler>> changes)
{
    for (const auto& [op, h] : changes)
        t[op] = h;
    return t;
}

constexpr HandlerTable exactMainOps = patched(mainTable, {{0x37, SCF_exact}, {0x3F, CCF_exact},
    {0xCB, PREFIX_cb_exact}, {0xED, PREFIX_ed_exact}, {0xDD, PREFIX_dd_exact}, {0xFD, PREFIX_fd_exact}});
constexpr HandlerTable exactDdOps = patched(ddTable, {{0x37, SCF_exact}, {0x3F, CCF_exact}});
constexpr HandlerTable exactFdOps = patched(fdTable, {{0x37, SCF_exact}, {0x3F, CCF_exact}});

template <std::size_t... I>
constexpr HandlerTable exactCbOps(std::index_sequence<I...>)
{
    HandlerTable t = cbTable;
    ((t[0x40 + I] = (I & 7) == 6 ? BIT_ihl_exact<I / 8> : BIT_r_exact<I / 8, Reg8((I & 7) == 7 ? 6 : (I & 7) % 6)>),
     ...);
    return t;
}
constexpr HandlerTable exactCbBase = exactCbOps(std::make_index_sequence<64>());

// ED 4E and ED 6E set the same mode as ED 46 on the chip.
constexpr HandlerTable exactEdOps = patched(edTable, {{0x4E, IM_n<0>}, {0x6E, IM_n<0>},
    {0xA0, LDxx_exact<+1, false>}, {0xA8, LDxx_exact<-1, false>},
    {0xB0, LDxx_exact<+1, true>}, {0xB8, LDxx_exact<-1, true>},
    {0xA1, CPxx_exact<+1, false>}, {0xA9, CPxx_exact<-1, false>},
    {0xB1, CPxx_exact<+1, true>}, {0xB9, CPxx_exact<-1, true>},
    {0xA2, INxx_exact<+1, false>}, {0xAA, INxx_exact<-1, false>},
    {0xB2, INxx_exact<+1, true>}, {0xBA, INxx_exact<-1, true>},
    {0xA3, OUTxx_exact<+1, false>}, {0xAB, OUTxx_exact<-1, false>},
    {0xB3, OUTxx_exact<+1, true>}, {0xBB, OUTxx_exact<-1, true>}});

template <std::size_t... I>
constexpr BitHandlerTable exactDdcbOps(std::index_sequence<I...>)
{
    BitHandlerTable t = ddcbTable;
    ((t[0x40 + I] = BIT_x_exact<I / 8>), ...);
    return t;
}

constexpr auto all = std::make_index_sequence<256>();

}  // namespace

constinit const HandlerTable exactMainTable = keepingQ<exactMainOps, mainQ>(all);
constinit const HandlerTable exactCbTable = keepingQ<exactCbBase, cbQ>(all);
constinit const HandlerTable exactEdTable = keepingQ<exactEdOps, edQ>(all);
constinit const HandlerTable exactDdTable = keepingQ<exactDdOps, mainQ>(all);
constinit const HandlerTable exactFdTable = keepingQ<exactFdOps, mainQ>(all);
constinit const BitHandlerTable exactDdcbTable = exactDdcbOps(std::make_index_sequence<64>());
