// Symbol files of the usual assemblers, and addresses typed as labels.

#include "machine/Symbols.h"

#include <gtest/gtest.h>

#include "support/Scratch.h"

namespace {

TEST(Symbols, EachFileFormGivesItsLabel)
{
    struct Case {
        const char* line;
        const char* name;  // null: not a label
        uint16_t address;
    };
    const Case cases[] = {
        {"START: EQU 0x00008000", "START", 0x8000},           // sjasmplus --sym
        {"start EQU 08000H", "start", 0x8000},                 // pasmo --equ
        {"loop: equ $8003 ; comment", "loop", 0x8003},
        {"PRINT EQU 3333", "PRINT", 3333},                     // a bare EQU value is decimal
        {"_main = $80A3 ; addr, public, , main_c, code_compiler, main.c:5", "_main", 0x80A3},  // z88dk map
        {"font: = #3D00", "font", 0x3D00},
        {"ATTR = 22528", "ATTR", 22528},
        {"8000 begin", "begin", 0x8000},                       // bare hex first
        {"C000: TOP", "TOP", 0xC000},
        {"0x5C00 VARS", "VARS", 0x5C00},
        {"main.loop: EQU #8010", "main.loop", 0x8010},         // a local label with its module
        {"BIG EQU #10000", nullptr, 0},                        // a constant, no address
        {"ORG 8000", nullptr, 0},
        {"LD A,5", nullptr, 0},
        {"= 5", nullptr, 0},
        {"1abc EQU 5", nullptr, 0},
        {"; only a comment", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Symbols s;
        const Symbols::Loaded loaded = s.add(c.line);
        if (!c.name) {
            EXPECT_TRUE(s.empty());
            continue;
        }
        EXPECT_EQ(loaded.labels, 1u);
        ASSERT_TRUE(s.address(c.name));
        EXPECT_EQ(*s.address(c.name), c.address);
        ASSERT_NE(s.name(c.address), nullptr);
        EXPECT_EQ(*s.name(c.address), c.name);
    }
}

TEST(Symbols, AFileLoadsWholeAndABadOneChangesNothing)
{
    support::ScratchDir dir;
    const std::string path = dir.write("game.sym",
                                       "; sjasmplus\r\nSTART: EQU 0x00008000\r\nFIRST: EQU 0x00008000\r\n"
                                       "\r\nnonsense here\nLOOP: EQU 0x00008005\n");
    Symbols s;
    s.add("OLD", 0x1234);
    std::string error;
    Symbols::Loaded loaded;
    ASSERT_TRUE(s.load(path, error, &loaded)) << error;
    EXPECT_EQ(loaded.labels, 3u);
    EXPECT_EQ(loaded.skipped, 1u);
    EXPECT_FALSE(s.address("OLD")) << "a load replaces the table";
    EXPECT_EQ(*s.name(0x8000), "START") << "the first name of an address is the one shown";
    EXPECT_EQ(s.describe(0x8003, 8), "START+3");
    EXPECT_EQ(s.describe(0x8005, 8), "LOOP");
    EXPECT_EQ(s.describe(0x8003), "");
    EXPECT_EQ(s.describe(0x7FFF, 8), "");

    EXPECT_FALSE(s.load(dir / "missing.sym", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(s.load(dir.path(), error)) << "a folder";
    EXPECT_EQ(s.size(), 3u) << "a failed load keeps the table";
}

TEST(Symbols, TypedAddressesTakeLabelsNumbersAndOffsets)
{
    Symbols s;
    s.add("PRINT", 0x8000);
    s.add("CAFE", 0x9000);  // a label that reads as hex wins over the number
    struct Case {
        const char* text;
        int address;  // -1: none
    };
    const Case cases[] = {
        {"PRINT", 0x8000}, {"print", 0x8000}, {"PRINT+3", 0x8003}, {"PRINT - 10", 0x7FF0}, {"8000", 0x8000},
        {"#8000", 0x8000}, {"$8000", 0x8000}, {"0x8000", 0x8000}, {"8000h", 0x8000}, {"CAFE", 0x9000},
        {"BEEF", 0xBEEF}, {"FFFF+1", 0x0000}, {"NOWHERE", -1}, {"10000", -1}, {"PRINT+", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = s.parseAddress(c.text);
        if (c.address < 0)
            EXPECT_FALSE(a);
        else
            EXPECT_EQ(a.value_or(0xDEAD), c.address);
    }
}

}  // namespace
