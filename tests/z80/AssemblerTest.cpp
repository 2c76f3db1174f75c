// Typing the disassembler's text back gives the bytes it came from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "z80/Assembler.h"
#include "z80/Disassembler.h"
#include "support/HexText.h"

namespace {

using Bytes = std::vector<uint8_t>;

using support::hexBytes;

// The text of bytes placed at address, and the instruction's length.
std::string textOf(const Bytes& bytes, uint16_t address, unsigned* length = nullptr)
{
    const disasm::ByteReader read = [&](uint16_t a) -> uint8_t {
        const uint16_t i = uint16_t(a - address);
        return i < bytes.size() ? bytes[i] : 0;
    };
    std::string text;
    const uint16_t next = disasm::disassemble(read, address, text);
    if (length)
        *length = uint16_t(next - address);
    return text;
}

bool mentionsIndex(const std::string& text)
{
    for (const char* name : {"ix", "iy", "hx", "lx", "hy", "ly"})
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}

// Whether another encoding shows the same text (the assembler's header lists
// which one it gives).
bool sharesItsText(const Bytes& x, const std::string& text)
{
    size_t p = 0;
    while (x[p] == 0xDD || x[p] == 0xFD)
        ++p;
    if (p > 1)
        return true;
    const bool indexed = p == 1;
    if (x[p] == 0xED) {
        const uint8_t e = x[p + 1];
        if (indexed)
            return true;
        const std::pair<const char*, uint8_t> first[] = {{"neg", 0x44},   {"retn", 0x45},  {"reti", 0x4D},
                                                         {"im  0", 0x46}, {"im  1", 0x56}, {"im  2", 0x5E},
                                                         {"im  0/1", 0x4E}, {"nop*", 0x00}};
        for (const auto& [shown, op] : first)
            if (text == shown)
                return e != op;
        return e == 0x63 || e == 0x6B;
    }
    if (indexed && x[p] == 0xCB)
        return (x[p + 2] & 0xC0) == 0x40 && (x[p + 2] & 7) != 6;
    return indexed && !mentionsIndex(text);
}

void expectRoundTrip(const Bytes& code, uint16_t address)
{
    unsigned length = 0;
    const std::string text = textOf(code, address, &length);
    const Bytes x(code.begin(), code.begin() + length);
    Bytes y;
    std::string error;
    ASSERT_TRUE(disasm::assemble(text, address, y, error)) << hexBytes(x) << text << ": " << error;
    EXPECT_EQ(textOf(y, address), text) << hexBytes(x) << "gave " << hexBytes(y);
    if (!sharesItsText(x, text)) {
        EXPECT_EQ(hexBytes(y), hexBytes(x)) << text;
    }
}

TEST(Assembler, GivesBackEveryInstructionTheDisassemblerShows)
{
    const Bytes prefixes[] = {{},           {0xCB},       {0xED},       {0xDD},       {0xFD},
                              {0xDD, 0xCB}, {0xFD, 0xCB}, {0xDD, 0xED}, {0xFD, 0xED}, {0xFD, 0xDD}};
    // Small and large operands: positive and negative displacements and jumps.
    const Bytes operands[] = {{0x05, 0x06, 0x07}, {0x80, 0xFF, 0x7F}};
    for (uint16_t address : {0x8000, 0xFFFE}) {
        for (const Bytes& prefix : prefixes) {
            for (unsigned op = 0; op < 256; ++op) {
                for (const Bytes& tail : operands) {
                    Bytes code = prefix;
                    if (prefix.size() == 2 && prefix[1] == 0xCB) {
                        code.push_back(tail[0]);  // the displacement comes first
                        code.push_back(uint8_t(op));
                    } else {
                        code.push_back(uint8_t(op));
                        code.insert(code.end(), tail.begin(), tail.end());
                    }
                    code.insert(code.end(), tail.begin(), tail.end());
                    expectRoundTrip(code, address);
                }
            }
        }
    }
}

TEST(Assembler, ReadsTheTextAsAUserTypesIt)
{
    struct Case {
        const char* text;
        uint16_t address;
        Bytes bytes;
    };
    const Case cases[] = {
        {"LD A,(IX+5)", 0x8000, {0xDD, 0x7E, 0x05}},
        {"  ld a , ( iy - 80 ) ", 0x8000, {0xFD, 0x7E, 0x80}},
        {"ld a,(ix)", 0x8000, {0xDD, 0x7E, 0x00}},
        {"ld hl,#4000", 0x8000, {0x21, 0x00, 0x40}},
        {"ld hl,$4000", 0x8000, {0x21, 0x00, 0x40}},
        {"ld hl,0x4000", 0x8000, {0x21, 0x00, 0x40}},
        {"ld hl,4000h", 0x8000, {0x21, 0x00, 0x40}},
        {"ld hl,0", 0x8000, {0x21, 0x00, 0x00}},
        {"cp c", 0x8000, {0xB9}},
        {"cp 0c", 0x8000, {0xFE, 0x0C}},
        {"cp #c", 0x8000, {0xFE, 0x0C}},
        {"ld a,b", 0x8000, {0x78}},
        {"ld a,BC", 0x8000, {0x3E, 0xBC}},
        {"ld a,(bc)", 0x8000, {0x0A}},
        {"ld a,(BC)", 0x8000, {0x0A}},
        {"ld a,(00BC)", 0x8000, {0x3A, 0xBC, 0x00}},
        {"bit 7,(iy-05)", 0x8000, {0xFD, 0xCB, 0xFB, 0x7E}},
        {"ld (ix+7f),12", 0x8000, {0xDD, 0x36, 0x7F, 0x12}},
        {"jr 8081", 0x8000, {0x18, 0x7F}},
        {"jr 7F82", 0x8000, {0x18, 0x80}},
        {"jr 0005", 0xFFFE, {0x18, 0x05}},
        {"djnz FFF0", 0x0010, {0x10, 0xDE}},
        {"ex af,af'", 0x8000, {0x08}},
        {"rst 38", 0x8000, {0xFF}},
        {"nop*", 0x8000, {0xED, 0x00}},
        {"neg", 0x8000, {0xED, 0x44}},
        {"ld (1234),hl", 0x8000, {0x22, 0x34, 0x12}},
        {"ld (1234),ix", 0x8000, {0xDD, 0x22, 0x34, 0x12}},
        // The accumulator written out, as the usual syntax has it.
        {"add a,5", 0x8000, {0xC6, 0x05}},
        {"adc a,b", 0x8000, {0x88}},
        {"sbc a,(hl)", 0x8000, {0x9E}},
        {"ADD A , (IX+3)", 0x8000, {0xDD, 0x86, 0x03}},
        {"add a,a", 0x8000, {0x87}},
        {"adc a,hx", 0x8000, {0xDD, 0x8C}},
        {"sbc a,0a", 0x8000, {0xDE, 0x0A}},
        {"add hl,bc", 0x8000, {0x09}},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        std::string error;
        EXPECT_TRUE(disasm::assemble(c.text, c.address, bytes, error)) << c.text << ": " << error;
        EXPECT_EQ(hexBytes(bytes), hexBytes(c.bytes)) << c.text;
    }
}

TEST(Assembler, RefusesWhatItCannotAssemble)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "nothing to assemble"},
        {"   ", "nothing to assemble"},
        {"frobnicate", "unknown instruction"},
        {"ld a,bc", "unknown instruction"},
        {"ld bc,de", "unknown instruction"},
        {"ld a,(ix+5", "unknown instruction"},
        {"ld a,b,c", "unknown instruction"},
        {"ld a,", "unknown instruction"},
        {"ld a,0x", "unknown instruction"},
        {"jp", "unknown instruction"},
        {"ld a,100", "number out of range"},
        {"ld hl,10000", "number out of range"},
        {"ld hl,123456789ABCDEF0123", "number out of range"},
        {"ld a,(ix+80)", "number out of range"},
        {"ld a,(ix-81)", "number out of range"},
        {"jr 8082", "jump out of range"},
        {"jr 7F81", "jump out of range"},
        {"jr 18000", "number out of range"},
        {"add a,100", "number out of range"},
        {"add a,hl", "unknown instruction"},
        {"sbc a,", "unknown instruction"},
    };
    for (const auto& [text, reason] : cases) {
        Bytes bytes = {0xAA};
        std::string error;
        EXPECT_FALSE(disasm::assemble(text, 0x8000, bytes, error)) << text;
        EXPECT_EQ(error, reason) << text;
        EXPECT_EQ(bytes, Bytes{0xAA}) << text;
    }
}

}  // namespace
