// T-states and refresh counts of every opcode of every table, against the
// published timing tables. a/b entries are taken/not taken (repeating/
// finished for block instructions).

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "Z80TestRig.h"

namespace {

// Cost in T-states of one unprefixed opcode. An entry marked as prefix keeps both counts at 0, so
// tests have to skip it before they use them.
struct Timing {
    int taken = 0;
    int notTaken = 0;  // equal to taken for unconditional instructions
    bool prefix = false;
};

// Unprefixed opcodes, one row per high nibble.
const std::array<const char*, 16> mainRows = {
    "4 10 7 6 4 4 7 4 4 11 7 6 4 4 7 4",
    "13/8 10 7 6 4 4 7 4 12 11 7 6 4 4 7 4",
    "12/7 10 16 6 4 4 7 4 12/7 11 16 6 4 4 7 4",
    "12/7 10 13 6 11 11 10 4 12/7 11 13 6 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "7 7 7 7 7 7 4 7 4 4 4 4 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "4 4 4 4 4 4 7 4 4 4 4 4 4 4 7 4",
    "11/5 10 10 10 17/10 11 7 11 11/5 10 10 prefix 17/10 17 7 11",
    "11/5 10 10 11 17/10 11 7 11 11/5 4 10 11 17/10 prefix 7 11",
    "11/5 10 10 19 17/10 11 7 11 11/5 4 10 4 17/10 prefix 7 11",
    "11/5 10 10 4 17/10 11 7 11 11/5 6 10 4 17/10 prefix 7 11",
};

// Splits each row at white space into exactly 16 words and files them by opcode: row 2, column 0
// holds "12/7", so entry 0x20 gets 12 taken and 7 not taken. A row that is short of words makes
// std::stoi throw on the empty word.
std::array<Timing, 256> mainTimings()
{
    std::array<Timing, 256> t{};
    for (int row = 0; row < 16; ++row) {
        std::istringstream in(mainRows[row]);
        for (int col = 0; col < 16; ++col) {
            std::string word;
            in >> word;
            Timing& e = t[row * 16 + col];
            if (word == "prefix") {
                e.prefix = true;
                continue;
            }
            size_t slash = word.find('/');
            e.taken = std::stoi(word.substr(0, slash));
            e.notTaken = slash == std::string::npos ? e.taken : std::stoi(word.substr(slash + 1));
        }
    }
    return t;
}

// Opcodes whose operand is (HL), which a DD or FD prefix turns into (IX+d).
bool usesMemoryHL(int op)
{
    if (op == 0x34 || op == 0x35 || op == 0x36)
        return true;
    // 0x76 is HALT. It sits where LD (HL),(HL) would be, so the range test below would wrongly
    // accept it.
    if (op == 0x76)
        return false;
    // The low three bits name the source, 6 being (HL); 0x70-0x77 are the stores to (HL). From
    // 0xC0 up a low 6 means an immediate byte instead, as in 0xC6, ADD A,n.
    if (op >= 0x40 && op < 0xC0)
        return (op & 7) == 6 || (op >= 0x70 && op < 0x78);
    return false;
}

// Whether the condition of a conditional opcode holds when F is 0: NZ, NC,
// PO and P do, Z, C, PE and M do not.
bool conditionalOpcode(int op, int& cc)
{
    // JR has only four conditions: 0x20, 0x28, 0x30 and 0x38 give cc 0 to 3, which are NZ, Z, NC
    // and C.
    if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) {
        cc = (op - 0x20) >> 3;
        return true;
    }
    int low = op & 0x0F;
    // Columns 0 and 8 are RET cc, 2 and A JP cc, 4 and C CALL cc. Bits 3-5 hold the condition:
    // 0xE2 gives 4, PO. For other opcodes cc is left as it was.
    if (op >= 0xC0 && (low == 0x0 || low == 0x8 || low == 0x2 || low == 0xA || low == 0x4 || low == 0xC)) {
        cc = (op >> 3) & 7;
        return true;
    }
    return false;
}

// What one step did. R starts at 0, so its final value is the number of refreshes, unless the
// instruction loads R.
struct Outcome {
    uint32_t ticks;
    uint8_t refreshes;
    uint16_t pc;
};

class TimingTest : public ::testing::Test {
protected:
    Z80Rig rig;

    // Runs the bytes at 0x8000 as one step with F and BC given.
    Outcome run(std::initializer_list<uint8_t> code, uint8_t f, uint16_t bc = 0x0202)
    {
        Z80Cpu& cpu = rig.cpu;
        // Clears what a longer instruction left behind, so operand bytes that the caller leaves
        // out read as 0: a JR then has displacement 0 and an (IX+d) access goes to IX itself.
        for (uint16_t k = 0; k < 8; ++k)
            rig.memory.writeByte(uint16_t(0x8000 + k), 0);
        rig.load(0x8000, code);
        cpu.pc = 0x8000;
        cpu.sp = 0xC000;
        cpu.hl = 0x9000;
        cpu.de = 0xA000;
        cpu.ix = 0x9100;
        cpu.iy = 0x9200;
        cpu.bc = bc;
        cpu.af = uint16_t(0x5500 | f);
        // The rig is shared by all runs of a test, so the halted state after opcode 0x76 must not
        // reach the next one.
        cpu.halted = 0;
        cpu.r = 0;
        uint64_t total = cpu.totalTicks;
        uint32_t ticks = rig.step();
        // The running total and the frame counter have to advance by the same amount.
        EXPECT_EQ(cpu.totalTicks - total, ticks);
        return {ticks, uint8_t(cpu.r), cpu.pc};
    }

    // Both outcomes of a conditional opcode, or the one of another.
    void expectMain(std::initializer_list<uint8_t> prefixAndOp, int op, int taken, int notTaken, int extra,
                    uint8_t refreshes)
    {
        // The code to run comes in prefixAndOp, while op alone selects the kind of check. The
        // extra T-states are added to both outcomes; refreshes are compared only for unconditional
        // opcodes.
        int cc = 0;
        if (op == 0x10) {  // DJNZ: taken while B stays non-zero
            // B = 2 drops to 1 and jumps; B = 1 drops to 0 and falls through.
            EXPECT_EQ(run(prefixAndOp, 0, 0x0200).ticks, uint32_t(taken + extra)) << std::hex << op;
            EXPECT_EQ(run(prefixAndOp, 0, 0x0100).ticks, uint32_t(notTaken + extra)) << std::hex << op;
        } else if (conditionalOpcode(op, cc)) {
            // Even conditions want their flag clear, odd ones want it set, so F = 0x00 and F =
            // 0xFF give opposite outcomes. For 0x28 (JR Z) cc is 1: 7 T-states with F = 0x00, 12
            // with 0xFF.
            bool trueOnZero = (cc & 1) == 0;
            Outcome onZero = run(prefixAndOp, 0x00);
            Outcome onOnes = run(prefixAndOp, 0xFF);
            EXPECT_EQ(onZero.ticks, uint32_t((trueOnZero ? taken : notTaken) + extra)) << std::hex << op;
            EXPECT_EQ(onOnes.ticks, uint32_t((trueOnZero ? notTaken : taken) + extra)) << std::hex << op;
        } else {
            Outcome r = run(prefixAndOp, 0x00);
            EXPECT_EQ(r.ticks, uint32_t(taken + extra)) << std::hex << op;
            EXPECT_EQ(r.refreshes, refreshes) << std::hex << op;
        }
    }
};

TEST_F(TimingTest, UnprefixedOpcodes)
{
    auto timings = mainTimings();
    for (int op = 0; op < 256; ++op) {
        const Timing& t = timings[op];
        if (t.prefix)
            continue;
        expectMain({uint8_t(op)}, op, t.taken, t.notTaken, 0, 1);
    }
}

TEST_F(TimingTest, IndexedOpcodesCostFourMoreOrTheirOwn)
{
    auto timings = mainTimings();
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (int op = 0; op < 256; ++op) {
            const Timing& t = timings[op];
            if (t.prefix)
                continue;
            if (usesMemoryHL(op)) {
                // These totals replace the table's, since fetching and adding the displacement
                // costs more than the prefix alone: LD B,(HL) goes from 7 to 19, INC (HL) from 11
                // to 23.
                int expected = (op == 0x34 || op == 0x35) ? 23 : 19;
                EXPECT_EQ(run({prefix, uint8_t(op)}, 0).ticks, uint32_t(expected)) << std::hex << op;
            } else {
                expectMain({prefix, uint8_t(op)}, op, t.taken, t.notTaken, 4, 2);
            }
        }
    }
}

TEST_F(TimingTest, CbOpcodes)
{
    for (int op = 0; op < 256; ++op) {
        bool memory = (op & 7) == 6;
        // BIT only reads (HL), while the rotates, RES and SET also write it back, hence 12 against
        // 15.
        uint32_t expected = !memory ? 8 : (op >= 0x40 && op < 0x80) ? 12 : 15;
        Outcome r = run({0xCB, uint8_t(op)}, 0);
        EXPECT_EQ(r.ticks, expected) << std::hex << op;
        EXPECT_EQ(r.refreshes, 2) << std::hex << op;
    }
}

TEST_F(TimingTest, IndexedBitGroup)
{
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (int op = 0; op < 256; ++op) {
            // The low three bits don't matter here: every opcode of this group works on (IX+d) or
            // (IY+d), even those in the register columns.
            uint32_t expected = (op >= 0x40 && op < 0x80) ? 20 : 23;
            Outcome r = run({prefix, 0xCB, 0x05, uint8_t(op)}, 0);
            EXPECT_EQ(r.ticks, expected) << std::hex << op;
            // Only the prefix and the CB byte count as refreshes; the displacement and the final
            // opcode byte do not.
            EXPECT_EQ(r.refreshes, 2) << std::hex << op;
            EXPECT_EQ(r.pc, 0x8004) << std::hex << op;
        }
    }
}

int edTiming(int op, bool repeating)
{
    if (op >= 0x40 && op < 0x80) {
        switch (op & 7) {
        case 0:
        case 1: return 12;
        case 2: return 15;
        case 3: return 20;
        case 4: return 8;
        case 5: return 14;
        case 6: return 8;
        case 7: return op < 0x60 ? 9 : op < 0x70 ? 18 : 8;
        }
    }
    // The mask accepts 0xA0-0xA3, 0xA8-0xAB and the same columns 0x10 higher, where bit 4 marks
    // the repeating forms.
    if ((op & 0xE4) == 0xA0)
        return (op & 0x10) ? (repeating ? 21 : 16) : 16;
    return 8;
}

TEST_F(TimingTest, EdOpcodes)
{
    for (int op = 0; op < 256; ++op) {
        bool block = (op & 0xE4) == 0xA0;
        if (block && (op & 0x10)) {
            // A = 0x55 never matches the zeroes that CPIR compares with.
            Outcome repeating = run({0xED, uint8_t(op)}, 0, 0x0202);
            EXPECT_EQ(repeating.ticks, 21u) << std::hex << op;
            EXPECT_EQ(repeating.pc, 0x8000) << std::hex << op;
            // Bit 1 tells the port instructions, which count in B alone, from the copies and
            // compares, which count in all of BC. Either value leaves exactly one pass.
            uint16_t lastBC = (op & 2) ? 0x0100 : 0x0001;
            Outcome finished = run({0xED, uint8_t(op)}, 0, lastBC);
            EXPECT_EQ(finished.ticks, 16u) << std::hex << op;
            EXPECT_EQ(finished.pc, 0x8002) << std::hex << op;
        } else {
            Outcome r = run({0xED, uint8_t(op)}, 0);
            EXPECT_EQ(r.ticks, uint32_t(edTiming(op, false))) << std::hex << op;
            if (op != 0x4F) {  // LD R,A sets R itself
                EXPECT_EQ(r.refreshes, 2) << std::hex << op;
            }
        }
    }
}

}  // namespace
