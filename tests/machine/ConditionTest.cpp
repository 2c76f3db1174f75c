// Breakpoint and watchpoint conditions: what they read, how they bind, and
// what a slip in typing one is told.

#include "machine/Condition.h"

#include <gtest/gtest.h>

#include "bus/IOManager.h"
#include "devices/Memory.h"
#include "machine/Symbols.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "z80/Z80Cpu.h"

namespace {

class ConditionTest : public ::testing::Test {
    const support::SettingsGuard settingsGuard_;

protected:
    void SetUp() override
    {
        useTestSettings();
        memory.resetTo(ResetRam);
        cpu.af = 0x3F41;  // A #3F, F: Z and C
        cpu.bc = 0x1234;
        cpu.de = 0x5678;
        cpu.hl = 0x8000;
        cpu.ix = 0x9000;
        cpu.iy = 0xA0B0;
        cpu.sp = 0xF000;
        cpu.pc = 0x6000;
        cpu.afAlt = 0x0102;
        cpu.bcAlt = 0x0304;
        cpu.deAlt = 0x0506;
        cpu.hlAlt = 0x0708;
        cpu.i = 0x3F;
        cpu.r = 0x85;
        cpu.r7 = 0x00;
        memory.writeByte(0x8000, 0xAA);
        memory.writeByte(0x8001, 0xBB);
        memory.writeByte(0x5C00, 0x07);
        memory.writeByte(0xF000, 0x34);
        memory.writeByte(0xF001, 0x12);
        symbols.add("SCREEN", 0x4000);
        symbols.add("buffer", 0x8000);
    }

    Memory memory;
    IOManager io;
    Z80Cpu cpu{memory, io};
    Symbols symbols;
};

TEST_F(ConditionTest, ValuesOfRegistersFlagsMemoryAndNumbers)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"A", 0x3F}, {"f", 0x41}, {"B", 0x12}, {"C", 0x34}, {"D", 0x56}, {"E", 0x78}, {"H", 0x80}, {"L", 0x00},
        {"AF", 0x3F41}, {"BC", 0x1234}, {"de", 0x5678}, {"HL", 0x8000}, {"IX", 0x9000}, {"IY", 0xA0B0},
        {"IXH", 0x90}, {"IYL", 0xB0}, {"XH", 0x90}, {"SP", 0xF000}, {"PC", 0x6000}, {"$", 0x6000},
        {"I", 0x3F}, {"R", 0x05},  // bit 7 of R is r7's
        {"A'", 0x01}, {"F'", 0x02}, {"AF'", 0x0102}, {"BC'", 0x0304}, {"C'", 0x04}, {"DE'", 0x0506},
        {"HL'", 0x0708}, {"L'", 0x08},
        {"ZF", 1}, {"CF", 1}, {"SF", 0}, {"NF", 0}, {"HF", 0}, {"PF", 0}, {"VF", 0},
        {"Z", 1}, {"NZ", 0}, {"NC", 0}, {"PO", 1}, {"PE", 0}, {"P", 1}, {"M", 0},
        {"(HL)", 0xAA}, {"(#5C00)", 0x07}, {"b@(HL+1)", 0xBB}, {"w@(SP)", 0x1234}, {"w(HL)", 0xBBAA},
        {"byte(buffer)", 0xAA}, {"word(SP)", 0x1234},
        {"123", 123}, {"#7B", 0x7B}, {"$7b", 0x7B}, {"0x7B", 0x7B}, {"7Bh", 0x7B}, {"0FFFFh", 0xFFFF},
        {"%1111011", 0x7B},
        {"SCREEN", 0x4000}, {"screen", 0x4000}, {"SCREEN+#20", 0x4020},
        {"1 + 2 * 3", 7}, {"[1 + 2] * 3", 9}, {"10 - 4 - 3", 3}, {"7 / 2", 3}, {"7 / 0", 0},
        {"#F0 | #0F", 0xFF}, {"#FF & #0F ^ #03", 0x0C}, {"-1", -1}, {"~0", -1}, {"!0", 1}, {"not 5", 0},
        {"A == #3F", 1}, {"A = 63", 1}, {"A != 63", 0}, {"A <> 63", 0}, {"A < 64", 1}, {"A <= 63", 1},
        {"A > 63", 0}, {"A >= 64", 0},
        {"A == #3F && (HL) == #AA", 1}, {"A == 0 || B == #12", 1}, {"A == 0 or B == 0", 0},
        {"Z and CF and not NZ", 1}, {"A == 0 || B == #12 && C == 0", 0},  // && binds tighter
        {"HL == buffer && w@(SP) == #1234", 1},
        {"  BC >= #1000  ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto condition = Condition::parse(c.text, error, &symbols);
        ASSERT_TRUE(condition) << error;
        EXPECT_EQ(condition->evaluate(cpu), c.value);
        EXPECT_EQ(condition->holds(cpu), c.value != 0);
    }
}

TEST_F(ConditionTest, BlankHoldsAlwaysAndKeepsNoText)
{
    std::string error = "old";
    const auto condition = Condition::parse("   ", error);
    ASSERT_TRUE(condition);
    EXPECT_TRUE(condition->empty());
    EXPECT_TRUE(condition->holds(cpu));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Condition().holds(cpu));
}

TEST_F(ConditionTest, ASlipSaysWhatAndWhere)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"A ==", "column 5: the condition ends where a value was expected"},
        {"A == FOO", "column 6: unknown name 'FOO'"},
        {"(HL", "column 4: ')' expected"},
        {"[A + 1", "column 7: ']' expected"},
        {"A == 12G", "column 6: '12G' is not a number"},
        {"A == #", "column 7: digits expected"},
        {"A B", "column 3: 'B' where an operator or the end was expected"},
        {"A == @", "column 6: '@' where a value was expected"},
        {"== 1", "column 1: '=' where a value was expected"},
        {"A == 5 )", "column 8: ')' where an operator or the end was expected"},
        {"SCREEN", "column 1: unknown name 'SCREEN'"},  // no symbols given below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(Condition::parse(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ConditionTest, HugeOrDeepInputIsRefusedNotFollowed)
{
    std::string error;
    EXPECT_FALSE(Condition::parse(std::string(10000, '('), error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    std::string sum = "1";
    for (int i = 0; i < 300; ++i)
        sum += "+1";
    EXPECT_FALSE(Condition::parse(sum, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    EXPECT_FALSE(Condition::parse("A == 99999999999", error));
}

}  // namespace
