// The processor core: prefixes and refresh, the indexed bit group, wrapping,
// HALT, EvenM1, the interrupt flip-flops and the NMI, reset.

#include <gtest/gtest.h>

#include "Z80TestRig.h"
#include "support/FakeDevice.h"

namespace {

using CoreTest = Z80Test;

// A run of DD and FD prefixes: each costs a fetch, only the last counts.
TEST_F(CoreTest, PrefixRunsCostAFetchEachAndTheLastOneCounts)
{
    struct Case {
        std::initializer_list<uint8_t> prefixes;
        bool loadsIX;
        uint32_t ticks;
        uint8_t refreshes;
    };
    const Case cases[] = {
        {{0xDD}, true, 14, 2},
        {{0xDD, 0xDD}, true, 18, 3},
        {{0xDD, 0xFD}, false, 18, 3},
        {{0xFD, 0xDD}, true, 18, 3},
        {{0xFD, 0xDD, 0xFD, 0xDD, 0xFD}, false, 30, 6},
    };
    for (const Case& c : cases) {
        cpu.pc = 0x8000;
        cpu.ix = cpu.iy = cpu.hl = 0;
        cpu.r = 0;
        uint16_t addr = 0x8000;
        for (uint8_t p : c.prefixes)
            rig.load(addr++, {p});
        rig.load(addr, {0x21, 0x34, 0x12});  // LD HL,0x1234
        EXPECT_EQ(rig.step(), c.ticks);
        EXPECT_EQ(cpu.r, c.refreshes);
        EXPECT_EQ(cpu.pc, addr + 3);
        EXPECT_EQ(cpu.ix, c.loadsIX ? 0x1234 : 0);
        EXPECT_EQ(cpu.iy, c.loadsIX ? 0 : 0x1234);
        EXPECT_EQ(cpu.hl, 0);
    }
}

TEST_F(CoreTest, IndexPrefixBeforeAnInstructionWithoutHLOnlyCostsAFetch)
{
    cpu.de = 0x1111;
    cpu.hl = 0x2222;
    cpu.ix = 0x3333;
    rig.load(0x8000, {0xDD, 0xEB, 0xFD, 0x04});  // EX DE,HL; INC B
    EXPECT_EQ(rig.step(), 8u);
    EXPECT_EQ(cpu.de, 0x2222);
    EXPECT_EQ(cpu.hl, 0x1111);
    EXPECT_EQ(cpu.ix, 0x3333);
    EXPECT_EQ(rig.step(), 8u);
    EXPECT_EQ(cpu.bc >> 8, 1);
    EXPECT_EQ(cpu.r, 4);
}

// The prefix has no effect on an ED instruction; a repeat goes back two
// bytes, to the ED, so every later pass is an unprefixed ED B0: 21 T-states
// and two refreshes, as on the real chip, where the prefix is a fetch of
// its own that is not repeated.
TEST_F(CoreTest, IndexPrefixBeforeEd)
{
    cpu.hl = 0x9000;
    cpu.de = 0xA000;
    cpu.bc = 3;
    rig.load(0x9000, {0x11, 0x22, 0x33});
    rig.load(0x8000, {0xDD, 0xED, 0xB0});  // LDIR
    struct Pass {
        uint32_t ticks;
        uint8_t r;
        uint16_t pc;
    };
    for (const Pass p : {Pass{25, 3, 0x8001}, Pass{21, 5, 0x8001}, Pass{16, 7, 0x8003}}) {
        EXPECT_EQ(rig.step(), p.ticks);
        EXPECT_EQ(cpu.r, p.r);
        EXPECT_EQ(cpu.pc, p.pc);
    }
    EXPECT_EQ(rig.peek(0xA000), 0x11);
    EXPECT_EQ(rig.peek(0xA002), 0x33);
    EXPECT_EQ(cpu.hl, 0x9003);  // not IX

    cpu.pc = 0x8000;
    cpu.bc = 1;
    cpu.r = 0;
    EXPECT_EQ(rig.step(), 20u);
    EXPECT_EQ(cpu.r, 3);
}

TEST_F(CoreTest, IndexedBitGroupWritesMemoryAndCopiesIntoRegisters)
{
    struct Case {
        uint8_t prefix;
        int8_t d;
        uint8_t op;
        uint8_t before;
        uint8_t after;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0xDD, 5, 0x06, 0x81, 0x03, 23},     // RLC (IX+5)
        {0xDD, 5, 0x00, 0x81, 0x03, 23},     // RLC (IX+5) and B
        {0xFD, -3, 0x3C, 0x81, 0x40, 23},    // SRL (IY-3) and H, not IYH
        {0xDD, 0, 0xFD, 0x00, 0x80, 23},     // SET 7,(IX+0) and L
        {0xFD, 127, 0x87, 0xFF, 0xFE, 23},   // RES 0,(IY+127) and A
        {0xDD, -128, 0x36, 0x80, 0x01, 23},  // SLL (IX-128)
    };
    for (const Case& c : cases) {
        cpu.pc = 0x8000;
        cpu.r = 0;
        cpu.ix = 0x9000;
        cpu.iy = 0x9100;
        cpu.bc = cpu.de = cpu.hl = 0;
        cpu.af = 0;
        uint16_t base = c.prefix == 0xDD ? cpu.ix : cpu.iy;
        uint16_t addr = uint16_t(base + c.d);
        rig.load(addr, {c.before});
        rig.load(0x8000, {c.prefix, 0xCB, uint8_t(c.d), c.op});
        EXPECT_EQ(rig.step(), c.ticks);
        EXPECT_EQ(cpu.r, 2);
        EXPECT_EQ(cpu.pc, 0x8004);
        EXPECT_EQ(rig.peek(addr), c.after);
        uint8_t regs[8] = {uint8_t(cpu.bc >> 8), uint8_t(cpu.bc), uint8_t(cpu.de >> 8), uint8_t(cpu.de),
                           uint8_t(cpu.hl >> 8), uint8_t(cpu.hl), 0, rig.a()};
        for (int reg = 0; reg < 8; ++reg) {
            if (reg == 6)
                continue;
            EXPECT_EQ(regs[reg], reg == (c.op & 7) ? c.after : 0) << "op " << int(c.op) << " reg " << reg;
        }
        EXPECT_EQ(cpu.ix, 0x9000);
        EXPECT_EQ(cpu.iy, 0x9100);
    }
}

TEST_F(CoreTest, PrefixRunBeforeTheIndexedBitGroup)
{
    cpu.ix = 0x9000;
    cpu.iy = 0x9100;
    rig.load(0x9101, {0x01});
    rig.load(0x8000, {0xDD, 0xFD, 0xCB, 0x01, 0x0E});  // RRC (IY+1)
    cpu.r = 0;
    EXPECT_EQ(rig.step(), 27u);
    EXPECT_EQ(cpu.r, 3);
    EXPECT_EQ(rig.peek(0x9101), 0x80);
    EXPECT_EQ(cpu.pc, 0x8005);
}

TEST_F(CoreTest, IndexedBitTestWritesNothing)
{
    cpu.ix = 0x9000;
    cpu.bc = 0x5555;
    cpu.af = 0x0001;
    rig.load(0x9002, {0x01});
    rig.load(0x8000, {0xDD, 0xCB, 0x02, 0x40});  // BIT 0,(IX+2), register field B
    EXPECT_EQ(rig.step(), 20u);
    EXPECT_EQ(cpu.bc, 0x5555);
    EXPECT_EQ(rig.peek(0x9002), 0x01);
    EXPECT_EQ(rig.f() & 0x41, 0x01);  // bit set: Z clear, C kept
}

TEST_F(CoreTest, AddressesWrap)
{
    // An opcode at 0xFFFF takes its operand from 0x0000.
    cpu.pc = 0xFFFF;
    rig.load(0xFFFF, {0x3E});
    rig.load(0x0000, {0x42});
    rig.step();
    EXPECT_EQ(rig.a(), 0x42);
    EXPECT_EQ(cpu.pc, 0x0001);

    // Index plus displacement.
    cpu.pc = 0x8000;
    cpu.ix = 0xFFFE;
    rig.load(0x8000, {0xDD, 0x36, 0x03, 0x77});  // LD (IX+3),0x77
    rig.step();
    EXPECT_EQ(rig.peek(0x0001), 0x77);

    // The stack.
    cpu.sp = 0x0001;
    cpu.push(0xBEEF);
    EXPECT_EQ(rig.peek(0x0000), 0xBE);
    EXPECT_EQ(rig.peek(0xFFFF), 0xEF);
    EXPECT_EQ(cpu.sp, 0xFFFF);
    EXPECT_EQ(cpu.pop(), 0xBEEF);
    EXPECT_EQ(cpu.sp, 0x0001);

    // JR not taken at 0xFFFF skips its displacement at 0x0000.
    cpu.pc = 0xFFFF;
    cpu.af = 0x0040;  // Z set
    rig.load(0xFFFF, {0x20});
    EXPECT_EQ(rig.step(), 7u);
    EXPECT_EQ(cpu.pc, 0x0001);
}

TEST_F(CoreTest, HaltStaysOnTheNextInstruction)
{
    for (bool prefixed : {false, true}) {
        cpu.pc = 0x8000;
        cpu.halted = 0;
        cpu.frameTicks = 1000;
        if (prefixed)
            rig.load(0x8000, {0xDD, 0x76});
        else
            rig.load(0x8000, {0x76});
        EXPECT_EQ(rig.step(), prefixed ? 8u : 4u);
        EXPECT_EQ(cpu.halted, 1);
        EXPECT_EQ(cpu.haltTicks, prefixed ? 1008u : 1004u);
        EXPECT_EQ(cpu.pc, prefixed ? 0x8002 : 0x8001);
    }
}

TEST_F(CoreTest, EvenM1RoundsUpOutsideTheFirstPage)
{
    cpu.options.evenM1 = 1;
    struct Case {
        uint16_t pc;
        uint32_t start;
        uint32_t end;
    };
    const Case cases[] = {{0x8000, 101, 106}, {0x8000, 100, 104}, {0x0038, 101, 105}, {0x0100, 7, 12}};
    for (const Case& c : cases) {
        cpu.pc = c.pc;
        rig.load(c.pc, {0x00});
        cpu.frameTicks = c.start;
        uint64_t total = cpu.totalTicks;
        cpu.step();
        EXPECT_EQ(cpu.frameTicks, c.end) << std::hex << c.pc;
        EXPECT_EQ(cpu.totalTicks - total, c.end - c.start);
    }
    cpu.options.evenM1 = 0;
    cpu.pc = 0x8000;
    cpu.frameTicks = 101;
    cpu.step();
    EXPECT_EQ(cpu.frameTicks, 105u);
}

TEST_F(CoreTest, RefreshCountsAllEightBitsAndKeepsBit7Apart)
{
    // LD A,R as the first instruction after reset sees its own two fetches.
    cpu.reset();
    rig.load(0x0000, {0xED, 0x5F, 0xED, 0x57});
    rig.step();
    EXPECT_EQ(rig.a(), 2);
    rig.step();  // LD A,I
    EXPECT_EQ(rig.a(), 0);
    EXPECT_EQ(rig.f() & 0x44, 0x40);  // Z set, P/V clear (iff2 is 0)

    // LD R,A sets bit 7 apart; the counter wraps in all eight bits.
    cpu.pc = 0x8000;
    cpu.af = 0xFF00;
    rig.load(0x8000, {0xED, 0x4F, 0x00, 0xED, 0x5F});
    rig.step();
    EXPECT_EQ(cpu.r, 0xFF);
    EXPECT_EQ(cpu.r7, 0x80);
    rig.step();  // NOP: r wraps to 0
    EXPECT_EQ(cpu.r, 0x00);
    rig.step();
    EXPECT_EQ(rig.a(), 0x82);
}

class LoadAFromIR : public CoreTest {
protected:
    // EI (optional) then LD A,I or LD A,R, starting `before` T-states ahead
    // of the frame end; returns P/V.
    bool parity(bool ei, uint8_t op, uint32_t before, uint8_t iff2 = 1)
    {
        uint32_t frame = cpu.ticksPerFrame;
        cpu.pc = 0x8000;
        cpu.iff1 = cpu.iff2 = iff2;
        cpu.eiTicks = 0;
        cpu.frameTicks = frame - before;
        if (ei) {
            rig.load(0x8000, {0xFB, 0xED, op});
            rig.step();
        } else {
            rig.load(0x8000, {0xED, op});
        }
        EXPECT_EQ(rig.step(), 9u);
        return rig.f() & 0x04;
    }
};

TEST_F(LoadAFromIR, ParityShowsIff2UnlessTheFrameEndsWithinTenTStates)
{
    const uint8_t ldAI = 0x57, ldAR = 0x5F;
    for (uint8_t op : {ldAI, ldAR}) {
        EXPECT_TRUE(parity(false, op, 1000)) << int(op);
        EXPECT_FALSE(parity(false, op, 1000, 0)) << int(op);
        // frameTicks + 10 after the two fetches: 19 ahead leaves 11, 18 leaves 10.
        EXPECT_TRUE(parity(false, op, 19)) << int(op);
        EXPECT_FALSE(parity(false, op, 18)) << int(op);
    }
    // Right after EI, close to the frame end: LD A,R still reads 1.
    EXPECT_TRUE(parity(true, ldAR, 16));
    EXPECT_FALSE(parity(true, ldAI, 16));
    EXPECT_EQ(cpu.iff1, 1);
}

TEST_F(CoreTest, EiAndDiSetBothFlipFlops)
{
    cpu.frameTicks = 500;
    rig.load(0x8000, {0xFB, 0xF3});
    rig.step();
    EXPECT_EQ(cpu.iff1, 1);
    EXPECT_EQ(cpu.iff2, 1);
    EXPECT_EQ(cpu.eiTicks, 504u);
    rig.step();
    EXPECT_EQ(cpu.iff1, 0);
    EXPECT_EQ(cpu.iff2, 0);
}

TEST_F(CoreTest, NmiKeepsIff2ForRetn)
{
    cpu.iff1 = cpu.iff2 = 1;
    cpu.halted = 1;
    cpu.pc = 0x8001;
    cpu.r = 0x10;
    cpu.frameTicks = 300;
    cpu.nmi();
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(cpu.halted, 0);
    EXPECT_EQ(cpu.iff1, 0);
    EXPECT_EQ(cpu.iff2, 1);
    EXPECT_EQ(cpu.r, 0x11) << "the entry's opcode fetch refreshes";
    EXPECT_EQ(cpu.frameTicks, 300u);
    EXPECT_EQ(cpu.sp, 0xBFFE);
    EXPECT_EQ(rig.peek(0xBFFE), 0x01);
    EXPECT_EQ(rig.peek(0xBFFF), 0x80);

    // The handler can see that interrupts were on, and RETN restores them.
    rig.load(0x0066, {0xED, 0x57, 0xED, 0x45});
    rig.step();
    EXPECT_TRUE(rig.f() & 0x04);
    EXPECT_EQ(rig.step(), 14u);
    EXPECT_EQ(cpu.pc, 0x8001);
    EXPECT_EQ(cpu.iff1, 1);
    EXPECT_EQ(cpu.sp, 0xC000);
}

// The NMI's entry refreshes like an opcode fetch: R counts on in bits 0-6
// and bit 7 stays what LD R,A put there, as the handler's LD A,R reads it.
TEST_F(CoreTest, NmiEntryCountsOneRefreshAndKeepsBit7)
{
    struct Case {
        uint8_t r, r7, read;
    };
    for (const Case c : {Case{0x10, 0x00, 0x13}, Case{0x7E, 0x80, 0x81}, Case{0x7F, 0x00, 0x02}, Case{0xFF, 0x80, 0x82}}) {
        cpu.pc = 0x8000;
        cpu.sp = 0xC000;
        cpu.r = c.r;
        cpu.r7 = c.r7;
        cpu.nmi();
        rig.load(0x0066, {0xED, 0x5F});  // LD A,R: two fetches more
        rig.step();
        EXPECT_EQ(rig.a(), c.read) << std::hex << "R " << int(c.r) << " bit 7 " << int(c.r7);
    }
}

TEST_F(CoreTest, InterruptModesAtEveryMirror)
{
    const std::pair<uint8_t, uint8_t> modes[] = {{0x46, 0}, {0x4E, 1}, {0x56, 1}, {0x5E, 2},
                                                 {0x66, 0}, {0x6E, 1}, {0x76, 1}, {0x7E, 2}};
    for (auto [op, mode] : modes) {
        cpu.pc = 0x8000;
        cpu.im = 3;
        rig.load(0x8000, {0xED, op});
        EXPECT_EQ(rig.step(), 8u);
        EXPECT_EQ(cpu.im, mode) << std::hex << int(op);
    }
}

// RETN and RETI are one operation at all eight mirrors: iff1 takes iff2's
// value, then PC comes off the stack.
TEST_F(CoreTest, ReturnsFromAnInterruptRestoreIff1FromIff2AtEveryMirror)
{
    for (uint8_t op : {0x45, 0x4D, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D}) {
        for (uint8_t iff2 : {0, 1}) {
            SCOPED_TRACE(testing::Message() << std::hex << int(op) << " iff2 " << int(iff2));
            cpu.pc = 0x8000;
            cpu.sp = 0xBFFE;
            cpu.iff1 = !iff2;
            cpu.iff2 = iff2;
            rig.load(0xBFFE, {0x23, 0x81});
            rig.load(0x8000, {0xED, op});
            rig.step();
            EXPECT_EQ(cpu.pc, 0x8123);
            EXPECT_EQ(cpu.sp, 0xC000);
            EXPECT_EQ(cpu.iff1, iff2);
            EXPECT_EQ(cpu.iff2, iff2);
        }
    }
}

TEST_F(CoreTest, ResetClearsTheControlStateAndKeepsTheRegisters)
{
    FakeDevice counter;
    rig.io.addDevice(&counter, true);
    cpu.af = 0x1234;
    cpu.bc = 0x2345;
    cpu.de = 0x3456;
    cpu.hl = 0x4567;
    cpu.ix = 0x5678;
    cpu.iy = 0x6789;
    cpu.sp = 0x789A;
    cpu.afAlt = 0x89AB;
    cpu.im = 2;
    cpu.iff1 = cpu.iff2 = cpu.halted = 1;
    cpu.i = 0x3F;
    cpu.r = 0x55;
    cpu.r7 = 0x80;
    cpu.pc = 0x4000;
    cpu.frameTicks = 70000;
    cpu.haltTicks = 1234;
    cpu.eiTicks = 99;
    cpu.totalTicks = 123456789;
    cpu.reset();
    EXPECT_EQ(counter.resets, 1);
    EXPECT_EQ(cpu.im | cpu.iff1 | cpu.iff2 | cpu.halted | cpu.i | cpu.r | cpu.r7, 0);
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.frameTicks | cpu.haltTicks | cpu.eiTicks, 0u);
    EXPECT_EQ(cpu.totalTicks, 123456789u);
    EXPECT_EQ(cpu.af, 0x1234);
    EXPECT_EQ(cpu.bc, 0x2345);
    EXPECT_EQ(cpu.de, 0x3456);
    EXPECT_EQ(cpu.hl, 0x4567);
    EXPECT_EQ(cpu.ix, 0x5678);
    EXPECT_EQ(cpu.iy, 0x6789);
    EXPECT_EQ(cpu.sp, 0x789A);
    EXPECT_EQ(cpu.afAlt, 0x89AB);
}

// Memory full of index prefixes never finishes an instruction; the step
// still comes back once the frame has run out.
TEST_F(CoreTest, EndlessPrefixRunEndsAtTheFrameEnd)
{
    for (uint32_t addr = 0; addr < 0x10000; ++addr)
        rig.memory.writeByte(uint16_t(addr), addr & 1 ? 0xDD : 0xFD);
    cpu.frameTicks = 0;
    cpu.step();
    uint32_t frame = cpu.ticksPerFrame;
    EXPECT_GE(cpu.frameTicks, frame);
    EXPECT_LT(cpu.frameTicks, frame + 8);
    EXPECT_EQ(cpu.totalTicks, cpu.frameTicks);
}

}  // namespace
