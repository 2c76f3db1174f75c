// Instruction behaviour that the exercisers do not reach: undocumented flag
// bits, block instructions at their edges, port timing, and a few results
// worth pinning down.

#include <gtest/gtest.h>

#include <vector>

#include "Z80TestRig.h"
#include "support/FakeDevice.h"

namespace {

// Answers every port read with `next`, counting up, consumes every write,
// and records each access with the T-state at which it happened.
struct PortProbe : FakeDevice {
    PortProbe(IOManager& bus, const Z80Cpu& cpu)
    {
        clock = &cpu.frameTicks;
        answer = [this](uint16_t, uint8_t* value) {
            *value = next++;
            return true;
        };
        consumes = [](uint16_t) { return true; };
        bus.addDevice(this, true);
    }
    uint8_t next = 0;
};

class InstructionTest : public Z80Test {
protected:
    // Runs the code from 0x8000 for `steps` instructions.
    void run(std::initializer_list<uint8_t> code, int steps = 1)
    {
        cpu.pc = 0x8000;
        rig.load(0x8000, code);
        for (int k = 0; k < steps; ++k)
            rig.step();
    }
};

TEST_F(InstructionTest, AddIndexToItself)
{
    cpu.ix = 0x1234;
    cpu.af = 0x00FF & ~0x13;  // C, H and N clear, the rest set
    run({0xDD, 0x29});
    EXPECT_EQ(cpu.ix, 0x2468);
    EXPECT_EQ(rig.f() & 0x13, 0x00);
    EXPECT_EQ(rig.f() & 0xC4, 0xC4);  // S, Z and P/V kept

    cpu.ix = 0x8800;
    run({0xDD, 0x29});
    EXPECT_EQ(cpu.ix, 0x1000);
    EXPECT_EQ(rig.f() & 0x11, 0x11);  // H from bit 11, C from bit 15
    EXPECT_EQ(rig.f() & 0x28, 0x10 & 0x28);  // bits 5 and 3 of the high byte 0x10
}

TEST_F(InstructionTest, SubtractHLFromItself)
{
    cpu.hl = 0x4321;
    cpu.af = 0x0000;
    run({0xED, 0x62});
    EXPECT_EQ(cpu.hl, 0x0000);
    EXPECT_EQ(rig.f(), 0x42);
    cpu.hl = 0x4321;
    cpu.af = 0x0001;
    run({0xED, 0x62});
    EXPECT_EQ(cpu.hl, 0xFFFF);
    EXPECT_EQ(rig.f(), 0xBB);
}

TEST_F(InstructionTest, FlagOperationsTakeBits5And3FromA)
{
    struct Case {
        uint8_t op;
        uint16_t af;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x3F, 0x2801, 0x2838},  // CCF with C: C clear, H set, bits from A
        {0x3F, 0x00FE, 0x00C5},  // CCF without C: C set, H clear, S Z P/V kept
        {0x37, 0xFF00, 0xFF29},  // SCF
        {0x37, 0x00D6, 0x00C5},
        {0x2F, 0x0F00, 0xF032},  // CPL: H and N set, bits from the new A
        {0x2F, 0xF0C5, 0x0FDF},
    };
    for (const Case& c : cases) {
        cpu.af = c.af;
        run({c.op});
        EXPECT_EQ(cpu.af, c.expected) << std::hex << int(c.op) << " " << c.af;
    }
}

TEST_F(InstructionTest, NegAtEveryMirror)
{
    for (uint8_t op : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) {
        cpu.af = 0x8000;
        run({0xED, op});
        EXPECT_EQ(cpu.af, 0x8087) << std::hex << int(op);  // 0 - 0x80 overflows and borrows
        cpu.af = 0x0000;
        run({0xED, op});
        EXPECT_EQ(cpu.af, 0x0042) << std::hex << int(op);
    }
}

// BIT: Z and P/V when the bit is clear, S only for bit 7 set, bits 5 and 3
// only when testing bit 5 or 3 and it is set; C kept, H set.
TEST_F(InstructionTest, BitFlags)
{
    struct Case {
        unsigned n;
        uint8_t value;
        uint8_t flags;
    };
    const Case cases[] = {
        {7, 0x80, 0x91}, {7, 0x7F, 0x55}, {5, 0xFF, 0x31}, {3, 0xFF, 0x19}, {0, 0xFE, 0x55}, {4, 0xFF, 0x11},
    };
    for (const Case& c : cases) {
        // BIT n,B and BIT n,(HL), C set beforehand.
        cpu.af = 0x0001;
        cpu.bc = uint16_t(c.value << 8);
        run({0xCB, uint8_t(0x40 | c.n << 3)});
        EXPECT_EQ(rig.f(), c.flags) << c.n << " " << int(c.value);
        cpu.af = 0x0001;
        cpu.hl = 0x9000;
        rig.load(0x9000, {c.value});
        run({0xCB, uint8_t(0x46 | c.n << 3)});
        EXPECT_EQ(rig.f(), c.flags) << c.n << " " << int(c.value);
    }
}

TEST_F(InstructionTest, LdirCopiesOneByteOrAll64K)
{
    cpu.hl = 0x9000;
    cpu.de = 0xA000;
    cpu.bc = 1;
    cpu.af = 0x00FF;
    rig.load(0x9000, {0x5A});
    run({0xED, 0xB0});
    EXPECT_EQ(rig.peek(0xA000), 0x5A);
    EXPECT_EQ(cpu.frameTicks, 16u);
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(rig.f(), 0xFF & 0xE9);  // P/V and H, N cleared; the rest kept

    // BC = 0 runs 65536 times. Copying every byte onto itself keeps the code.
    cpu.hl = cpu.de = 0x1234;
    cpu.bc = 0;
    cpu.pc = 0x8000;
    int passes = 0;
    do {
        rig.step();
        ++passes;
    } while (cpu.pc == 0x8000);
    EXPECT_EQ(passes, 65536);
    EXPECT_EQ(cpu.bc, 0);
    EXPECT_EQ(cpu.hl, 0x1234);
}

TEST_F(InstructionTest, CpirStopsOnAMatch)
{
    rig.load(0x9000, {0x01, 0x02, 0x03, 0x04});
    cpu.hl = 0x9000;
    cpu.bc = 10;
    cpu.af = 0x0301;
    cpu.pc = 0x8000;
    rig.load(0x8000, {0xED, 0xB1});
    int passes = 0;
    do {
        rig.step();
        ++passes;
    } while (cpu.pc == 0x8000);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(cpu.hl, 0x9003);
    EXPECT_EQ(cpu.bc, 7);
    EXPECT_EQ(rig.f() & 0x47, 0x47);  // Z, P/V (BC not 0), N, C kept
    EXPECT_EQ(cpu.frameTicks, 21u + 21u + 16u);

    // Bits 5 and 3 come from the byte compared; a match on the last byte
    // leaves P/V clear.
    rig.load(0x9000, {0x28});
    cpu.hl = 0x9000;
    cpu.bc = 1;
    cpu.af = 0x2800;
    run({0xED, 0xA1});
    EXPECT_EQ(rig.f(), 0x40 | 0x28 | 0x02);
}

TEST_F(InstructionTest, OtirSetsCarryWhenLWraps)
{
    PortProbe probe(rig.io, cpu);
    rig.load(0x90FE, {0x11, 0x22});
    cpu.hl = 0x90FE;
    cpu.bc = 0x02FE;
    cpu.af = 0x0000;
    cpu.pc = 0x8000;
    rig.load(0x8000, {0xED, 0xB3});
    rig.step();
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(rig.f() & 0x05, 0x04);  // repeating: P/V set; L = 0xFF: C clear
    rig.step();
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(cpu.hl, 0x9100);
    EXPECT_EQ(rig.f() & 0x45, 0x41);  // B = 0: Z set, P/V clear; L = 0: C set
    // The port sees the decremented B, at the end of the 16 T-states; the
    // repeat's 5 come after.
    ASSERT_EQ(probe.writes.size(), 2u);
    EXPECT_EQ(probe.writes[0].port, 0x01FE);
    EXPECT_EQ(probe.writes[0].value, 0x11);
    EXPECT_EQ(probe.writes[0].ticks, 16u);
    EXPECT_EQ(probe.writes[1].port, 0x00FE);
    EXPECT_EQ(probe.writes[1].ticks, 21u + 16u);

    // OUTD: C when L wraps down to 0xFF.
    cpu.hl = 0x9100;
    cpu.bc = 0x05FE;
    run({0xED, 0xAB});
    EXPECT_EQ(cpu.hl, 0x90FF);
    EXPECT_EQ(rig.f() & 0x01, 0x01);
}

TEST_F(InstructionTest, InirSeesBBeforeItsDecrement)
{
    PortProbe probe(rig.io, cpu);
    probe.next = 0x40;
    cpu.hl = 0x9000;
    cpu.bc = 0x02FE;
    cpu.pc = 0x8000;
    rig.load(0x8000, {0xED, 0xB2});
    rig.step();
    rig.step();
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(rig.peek(0x9000), 0x40);
    EXPECT_EQ(rig.peek(0x9001), 0x41);
    ASSERT_EQ(probe.reads.size(), 2u);
    EXPECT_EQ(probe.reads[0].port, 0x02FE);
    EXPECT_EQ(probe.reads[0].ticks, 16u);
    EXPECT_EQ(probe.reads[1].port, 0x01FE);
    EXPECT_EQ(rig.f() & 0x44, 0x40);  // B = 0: Z set, P/V clear
}

TEST_F(InstructionTest, PortInstructions)
{
    PortProbe probe(rig.io, cpu);
    // IN A,(n) and OUT (n),A put A on the high half of the port.
    cpu.af = 0x12FF;
    probe.next = 0x80;
    run({0xDB, 0x34});
    ASSERT_EQ(probe.reads.size(), 1u);
    EXPECT_EQ(probe.reads[0].port, 0x1234);
    EXPECT_EQ(probe.reads[0].ticks, 11u);
    EXPECT_EQ(cpu.af, 0x80FF);  // flags untouched
    run({0xD3, 0x56});
    EXPECT_EQ(probe.writes.back().port, 0x8056);
    EXPECT_EQ(probe.writes.back().value, 0x80);

    // IN r,(C) sets the flags of the byte, keeping C; ED 70 keeps no byte.
    cpu.bc = 0xABCD;
    cpu.de = 0;
    cpu.af = 0x0001;
    probe.next = 0x00;
    uint32_t start = cpu.frameTicks;
    run({0xED, 0x50});  // IN D,(C)
    EXPECT_EQ(probe.reads.back().port, 0xABCD);
    EXPECT_EQ(probe.reads.back().ticks, start + 12);
    EXPECT_EQ(cpu.de, 0x0000);
    EXPECT_EQ(rig.f(), 0x45);
    probe.next = 0xAA;
    run({0xED, 0x70});
    EXPECT_EQ(cpu.af, 0x00AD);  // S, 5, 3, P/V of 0xAA with C kept
    EXPECT_EQ(cpu.hl, 0);

    // OUT (C),r and ED 71, which writes 0.
    cpu.hl = 0x7700;
    run({0xED, 0x61});
    EXPECT_EQ(probe.writes.back().value, 0x77);
    EXPECT_EQ(probe.writes.back().port, 0xABCD);
    run({0xED, 0x71});
    EXPECT_EQ(probe.writes.back().value, 0x00);
}

TEST_F(InstructionTest, RotateDigits)
{
    cpu.hl = 0x9000;
    rig.load(0x9000, {0x34});
    cpu.af = 0x1201;
    run({0xED, 0x67});  // RRD
    EXPECT_EQ(rig.peek(0x9000), 0x23);
    EXPECT_EQ(cpu.af, 0x1401 | 0x04);  // even parity, C kept
    run({0xED, 0x6F});  // RLD undoes it
    EXPECT_EQ(rig.peek(0x9000), 0x34);
    EXPECT_EQ(rig.a(), 0x12);
}

TEST_F(InstructionTest, ExchangeWithTheStackTop)
{
    cpu.sp = 0x9000;
    rig.load(0x9000, {0x34, 0x12});
    cpu.iy = 0xABCD;
    run({0xFD, 0xE3});
    EXPECT_EQ(cpu.iy, 0x1234);
    EXPECT_EQ(rig.peek(0x9000), 0xCD);
    EXPECT_EQ(rig.peek(0x9001), 0xAB);
    EXPECT_EQ(cpu.frameTicks, 23u);
}

TEST_F(InstructionTest, IndexHalvesStandForHAndLOnlyWithoutDisplacement)
{
    cpu.ix = 0x1122;
    cpu.hl = 0x3344;
    rig.load(0x9025, {0x99});
    run({0xDD, 0x65});  // LD IXH,IXL
    EXPECT_EQ(cpu.ix, 0x2222);
    EXPECT_EQ(cpu.hl, 0x3344);
    cpu.ix = 0x9020;
    run({0xDD, 0x66, 0x05});  // LD H,(IX+5)
    EXPECT_EQ(cpu.hl, 0x9944);
    EXPECT_EQ(cpu.ix, 0x9020);
    run({0xDD, 0x75, 0x06});  // LD (IX+6),L
    EXPECT_EQ(rig.peek(0x9026), 0x44);
    cpu.af = 0x0100;
    run({0xFD, 0x84});  // ADD A,IYH
    cpu.iy = 0x7F00;
    run({0xFD, 0x84});
    EXPECT_EQ(rig.a(), 0x80);
    EXPECT_EQ(rig.f() & 0x04, 0x04);  // overflow
}

TEST_F(InstructionTest, LdRAKeepsBit7Apart)
{
    cpu.af = 0x8100;
    run({0xED, 0x4F, 0xED, 0x5F}, 2);
    // R was set to 0x81 and then counted the two fetches of LD A,R.
    EXPECT_EQ(rig.a(), 0x83);
    cpu.af = 0x7F00;
    run({0xED, 0x4F, 0x00, 0xED, 0x5F}, 3);
    EXPECT_EQ(rig.a(), 0x02);  // 0x7F counted past 0x7F, bit 7 stays 0
}

TEST_F(InstructionTest, UndefinedEdOpcodesDoNothing)
{
    // The emulator's own opcodes FC-FF are spare ones too while switched off.
    cpu.options.extCommands = 0;
    for (int op : {0x00, 0x3F, 0x77, 0x7F, 0x80, 0xA4, 0xBF, 0xC0, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}) {
        cpu.af = 0x1234;
        cpu.bc = 0x5678;
        cpu.de = 0x9ABC;
        cpu.hl = 0xDEF0;
        uint16_t sp = cpu.sp;
        cpu.r = 0;
        run({0xED, uint8_t(op)});
        EXPECT_EQ(cpu.pc, 0x8002) << std::hex << op;
        EXPECT_EQ(cpu.r, 2) << std::hex << op;
        EXPECT_EQ(cpu.af, 0x1234) << std::hex << op;
        EXPECT_EQ(cpu.bc, 0x5678) << std::hex << op;
        EXPECT_EQ(cpu.de, 0x9ABC) << std::hex << op;
        EXPECT_EQ(cpu.hl, 0xDEF0) << std::hex << op;
        EXPECT_EQ(cpu.sp, sp) << std::hex << op;
    }
}

// ED FD, ED FE and ED FF switched on: what they load, and that like every
// spare ED opcode they take only their two fetches and leave F alone.
TEST_F(InstructionTest, EmulatorOpcodesTakeTwoFetchesAndLeaveFlags)
{
    for (int op : {0xFC, 0xFD, 0xFE, 0xFF})
        for (int on : {0, 1}) {
            cpu.options.extCommands = on;
            cpu.pc = 0x8000;
            rig.load(0x8000, {0xED, uint8_t(op)});
            cpu.af = 0x00D7;
            cpu.r = 0x7F;
            EXPECT_EQ(rig.step(), 8u) << std::hex << op << " " << on;
            EXPECT_EQ(cpu.pc, 0x8002);
            EXPECT_EQ(cpu.r, 0x81);
            EXPECT_EQ(rig.f(), 0xD7) << std::hex << op << " " << on;
        }
}

TEST_F(InstructionTest, DetectionLoadsOneIntoAOnlyWhenSwitchedOn)
{
    for (int on : {0, 1}) {
        cpu.options.extCommands = on;
        run({0x3E, 0x00, 0xED, 0xFD}, 2);  // LD A,0; ED FD
        EXPECT_EQ(rig.a(), on ? 1 : 0);
    }
}

TEST_F(InstructionTest, FrameTicksTwiceInARowAreEightApart)
{
    cpu.frameTicks = 0x12344;
    run({0xED, 0xFE, 0xED, 0xFE}, 1);
    // The reading includes the instruction's own fetches.
    EXPECT_EQ(cpu.de, 0x0001);
    EXPECT_EQ(cpu.hl, 0x234C);
    rig.step();
    EXPECT_EQ(cpu.de, 0x0001);
    EXPECT_EQ(cpu.hl, 0x2354);

    cpu.options.extCommands = 0;
    cpu.de = cpu.hl = 0x5555;
    run({0xED, 0xFE});
    EXPECT_EQ(cpu.de, 0x5555);
    EXPECT_EQ(cpu.hl, 0x5555);
}

TEST_F(InstructionTest, TotalTicksStopAtTheEndOfThePreviousInstruction)
{
    cpu.totalTicks = 0x0123456789ABCDE0ull;
    run({0x00, 0xED, 0xFF}, 2);  // NOP; ED FF
    EXPECT_EQ(cpu.deAlt, 0x0123);
    EXPECT_EQ(cpu.hlAlt, 0x4567);
    EXPECT_EQ(cpu.de, 0x89AB);
    EXPECT_EQ(cpu.hl, 0xCDE4);
    EXPECT_EQ(cpu.totalTicks, 0x0123456789ABCDE0ull + 12);

    cpu.options.extCommands = 0;
    cpu.de = cpu.hl = cpu.deAlt = cpu.hlAlt = 0x5555;
    run({0xED, 0xFF});
    EXPECT_EQ(cpu.de, 0x5555);
    EXPECT_EQ(cpu.hl, 0x5555);
    EXPECT_EQ(cpu.deAlt, 0x5555);
    EXPECT_EQ(cpu.hlAlt, 0x5555);
}

}  // namespace
