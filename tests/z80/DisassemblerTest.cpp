// The disassembler read against the examples a user knows and against the
// processor it describes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "z80/Disassembler.h"
#include "support/HexText.h"
#include "z80/Z80TestRig.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Disassembler : public ::testing::Test {
protected:
    Z80Rig rig;
    Memory& memory = rig.memory;

    void put(uint16_t address, const Bytes& bytes)
    {
        for (uint8_t b : bytes)
            memory.writeByte(address++, b);
    }

    // The text at address and the instruction's length.
    std::pair<std::string, unsigned> at(uint16_t address)
    {
        std::string text;
        const uint16_t next = disasm::disassemble(memory, address, text);
        return {text, uint16_t(next - address)};
    }
};

using support::hexBytes;

struct Example {
    uint16_t address;
    Bytes bytes;
    const char* text;
};

TEST_F(Disassembler, ShowsEachFormAsTheUserReadsIt)
{
    const Example examples[] = {
        {0x8000, {0x00}, "nop"},
        {0x8000, {0xC3, 0x34, 0x12}, "jp  1234"},
        {0x8000, {0xDD, 0x21, 0x00, 0x40}, "ld  ix,4000"},
        {0x8000, {0xFD, 0x7E, 0xFE}, "ld  a,(iy-02)"},
        {0x8000, {0xDD, 0x66, 0x05}, "ld  h,(ix+05)"},
        {0x8000, {0xFD, 0x74, 0x80}, "ld  (iy-80),h"},
        {0x8000, {0xDD, 0x65}, "ld  hx,lx"},
        {0x8000, {0xDD, 0x40}, "ld  b,b"},
        {0x8000, {0xDD, 0x36, 0xFF, 0x12}, "ld  (ix-01),12"},
        {0x8000, {0xFD, 0x26, 0x12}, "ld  hy,12"},
        {0x8000, {0xDD, 0x34, 0x7F}, "inc (ix+7F)"},
        {0x8000, {0xDD, 0x86, 0x00}, "add (ix+00)"},
        {0x8000, {0xFD, 0x95}, "sub ly"},
        {0x8000, {0xCB, 0x46}, "bit 0,(hl)"},
        {0x8000, {0xCB, 0x30}, "sli b"},
        {0x8000, {0xCB, 0xFF}, "set 7,a"},
        {0x8000, {0xDD, 0xCB, 0x05, 0x06}, "rlc (ix+05)"},
        {0x8000, {0xDD, 0xCB, 0x05, 0x00}, "rlc b,(ix+05)"},
        {0x8000, {0xDD, 0xCB, 0xFB, 0x7E}, "bit 7,(ix-05)"},
        {0x8000, {0xFD, 0xCB, 0x80, 0x41}, "bit 0,(iy-80)"},
        {0x8000, {0xFD, 0xCB, 0x00, 0xCF}, "set 1,a,(iy+00)"},
        {0x8000, {0xED, 0x70}, "in  (c)"},
        {0x8000, {0xED, 0x71}, "out (c),0"},
        {0x8000, {0xED, 0x78}, "in  a,(c)"},
        {0x8000, {0xED, 0x79}, "out (c),a"},
        {0x8000, {0xED, 0x4E}, "im  0/1"},
        {0x8000, {0xED, 0x76}, "im  1"},
        {0x8000, {0xED, 0x43, 0x34, 0x12}, "ld  (1234),bc"},
        {0x8000, {0xED, 0x7B, 0x34, 0x12}, "ld  sp,(1234)"},
        {0x8000, {0xED, 0x6C}, "neg"},
        {0x8000, {0xDD, 0xED, 0x62}, "sbc hl,hl"},
        {0x8000, {0xFD, 0xED, 0x6B, 0x34, 0x12}, "ld  hl,(1234)"},
        {0x8000, {0xED, 0x77}, "nop*"},
        {0x8000, {0xED, 0x00}, "nop*"},
        {0x8000, {0xED, 0xFC}, "nop*"},
        {0x8000, {0xED, 0xFD}, "nop*"},
        {0x8000, {0xED, 0xFE}, "nop*"},
        {0x8000, {0xED, 0xFF}, "nop*"},
        {0x8000, {0x18, 0xFE}, "jr  8000"},
        {0x8000, {0xDD, 0x18, 0xFE}, "jr  8001"},
        {0x8000, {0x10, 0x80}, "djnz 7F82"},
        {0x8000, {0x38, 0x7F}, "jr  c,8081"},
        {0xFFFF, {0x18, 0x00}, "jr  0001"},
        {0x8000, {0xC5}, "push bc"},
        {0x8000, {0xF5}, "push af"},
        {0x8000, {0xDD, 0xE5}, "push ix"},
        {0x8000, {0xFD, 0xE9}, "jp  (iy)"},
        {0x8000, {0xDD, 0xEB}, "ex  de,hl"},
        {0x8000, {0xFD, 0xE3}, "ex  (sp),iy"},
        {0x8000, {0x08}, "ex  af,af'"},
        {0x8000, {0x80}, "add b"},
        {0x8000, {0xFE, 0x10}, "cp  10"},
        {0x8000, {0xDB, 0xFE}, "in  a,(FE)"},
        {0x8000, {0xE2, 0xCD, 0xAB}, "jp  po,ABCD"},
        {0x8000, {0xFC, 0x00, 0x80}, "call m,8000"},
        {0x8000, {0xC7}, "rst 0"},
        {0x8000, {0xFF}, "rst 38"},
        {0x8000, {0xFD, 0xDD, 0x21, 0x00, 0x00}, "ld  ix,0000"},
    };
    for (const Example& e : examples) {
        put(e.address, e.bytes);
        const auto [text, length] = at(e.address);
        EXPECT_EQ(text, e.text) << hexBytes(e.bytes);
        EXPECT_EQ(length, e.bytes.size()) << hexBytes(e.bytes) << e.text;
    }
}

TEST_F(Disassembler, APrefixRunIsPartOfItsInstruction)
{
    put(0x8000, {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0x21, 0x00, 0x00});
    const auto [text, length] = at(0x8000);
    EXPECT_EQ(text, "ld  ix,0000");
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(disasm::formatBytes(memory, 0x8000, length), ".. 21 00 00");
}

TEST_F(Disassembler, MemoryFullOfPrefixesStillEnds)
{
    for (unsigned a = 0; a < 0x10000; ++a)
        memory.writeByte(uint16_t(a), 0xFD);
    const auto [text, length] = at(0x1234);
    EXPECT_EQ(text, "???");
    EXPECT_EQ(length, 0xFFFFu);
    EXPECT_EQ(disasm::previous(memory, 0x1234), 0x1224);
}

TEST_F(Disassembler, FormatsUpToFourBytesInFull)
{
    put(0x8000, {0xDD, 0xCB, 0x05, 0x06, 0x77});
    const std::pair<unsigned, const char*> cases[] = {
        {1, "DD"}, {2, "DD CB"}, {3, "DD CB 05"}, {4, "DD CB 05 06"}, {5, ".. 05 06 77"}};
    for (const auto& [length, text] : cases)
        EXPECT_EQ(disasm::formatBytes(memory, 0x8000, length), text) << length;
}

TEST_F(Disassembler, PreviousFindsTheInstructionBefore)
{
    // Memory starts as NOPs: one-byte instructions everywhere.
    EXPECT_EQ(disasm::previous(memory, 0x8003), 0x8002);
    EXPECT_EQ(disasm::previous(memory, 0x0000), 0xFFFF);

    put(0x9000, {0xC3, 0x34, 0x12, 0xDD, 0x21, 0x00, 0x40, 0x00});
    EXPECT_EQ(disasm::previous(memory, 0x9003), 0x9000);
    EXPECT_EQ(disasm::previous(memory, 0x9007), 0x9003);
    // Inside an instruction: the start of the one it belongs to.
    EXPECT_EQ(disasm::previous(memory, 0x9005), 0x9003);
    EXPECT_EQ(disasm::topFor(memory, 0x9008), 0x8FFE);  // 9007, 9003, 9000, 8FFF, 8FFE
}

// What follows the prefixes: the main map, the ED group, or a group in which
// nothing jumps (CB, DD CB, FD CB).
enum class Group { Main, Ed, Bits };

// Whether the instruction moves the program counter elsewhere than to the
// next instruction, or may on a condition.
bool jumps(Group group, uint8_t op)
{
    switch (group) {
    case Group::Main:
        return op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20 || (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC2 ||
               (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7 || op == 0xC3 || op == 0xC9 || op == 0xCD || op == 0xE9;
    case Group::Ed:
        return (op & 0xC7) == 0x45 || (op & 0xF4) == 0xB0;  // RETN, RETI; the repeating block instructions
    case Group::Bits:
        return false;
    }
    return false;
}

TEST_F(Disassembler, LengthIsHowFarTheProcessorMoves)
{
    struct Prefix {
        const char* name;
        Bytes bytes;  // DD CB and FD CB with their displacement
        Group group;
    };
    const Prefix prefixes[] = {
        {"", {}, Group::Main},
        {"CB", {0xCB}, Group::Bits},
        {"ED", {0xED}, Group::Ed},
        {"DD", {0xDD}, Group::Main},
        {"FD", {0xFD}, Group::Main},
        {"DD CB", {0xDD, 0xCB, 0x05}, Group::Bits},
        {"FD CB", {0xFD, 0xCB, 0xFB}, Group::Bits},
        {"DD ED", {0xDD, 0xED}, Group::Ed},
    };
    for (const Prefix& prefix : prefixes) {
        for (unsigned op = 0; op < 256; ++op) {
            if (jumps(prefix.group, uint8_t(op)))
                continue;
            Bytes code = prefix.bytes;
            code.push_back(uint8_t(op));
            code.insert(code.end(), {0x05, 0x06, 0x07, 0x08});
            put(0x8000, code);

            Z80Cpu& cpu = rig.cpu;
            cpu.pc = 0x8000;
            cpu.sp = 0xC000;
            cpu.bc = cpu.de = cpu.hl = cpu.ix = cpu.iy = 0x4000;
            cpu.halted = 0;
            cpu.step();

            const auto [text, length] = at(0x8000);
            const std::string what = std::string(prefix.name) + " " + hexBytes({uint8_t(op)}) + text;
            EXPECT_EQ(length, unsigned(cpu.pc - 0x8000)) << what;
            EXPECT_NE(text, "???") << what;
            EXPECT_LE(text.size(), 17u) << what;  // the panel's mnemonic column
        }
    }
}

}  // namespace
