// The register panel's field grid and the editors, on their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/Context.h"
#include "debugger/Dump.h"
#include "debugger/Editor.h"
#include "devices/HostKeys.h"
#include "support/ScreenText.h"
#include "video/FrameBuffer.h"
#include "z80/Z80TestRig.h"

namespace {

// The name of the selected field, read from the panel: the three characters
// before its highlighted digits.
std::string selectedField(const FrameBuffer& fb, const Context& panel)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const int x = panel.x + (col * 8 + 3) * 8, y = panel.y + row * 16;
            if (fontCellAt(fb, x, y).bg == 0x00FF00u) {
                std::string name = fontText(fb, x - 24, y, 3);
                return name.substr(0, name.find_last_not_of(' ') + 1);
            }
        }
    return "";
}

TEST(RegisterPanel, ArrowsMoveOverTheFieldsAndSkipEmptyCells)
{
    struct Case {
        const char* from;
        int row, column;
        int key;
        const char* to;
    };
    const Case cases[] = {
        {"AF", 1, 0, KEY_RIGHT, "BC"}, {"HL", 1, 3, KEY_RIGHT, "AF"}, {"PC", 0, 0, KEY_DOWN, "AF"},
        {"PC", 0, 0, KEY_UP, "IX"},    {"DE", 1, 2, KEY_DOWN, "DE'"}, {"DE'", 2, 2, KEY_DOWN, "IR"},
        {"IR", 3, 2, KEY_DOWN, "DE"},  {"SP", 0, 1, KEY_RIGHT, "PC"}, {"PC", 0, 0, KEY_LEFT, "SP"},
        {"IX", 3, 0, KEY_LEFT, "IR"},  {"HL", 1, 3, KEY_UP, "HL'"},   {"HL'", 2, 3, KEY_DOWN, "HL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " key " + std::to_string(c.key));
        Z80Rig rig;
        FrameBuffer fb;
        Context panel(fb, 0, 0, rig.cpu);
        panel.row = c.row;
        panel.column = c.column;
        panel.draw(true);
        ASSERT_EQ(selectedField(fb, panel), c.from);
        EXPECT_TRUE(panel.handleKey(c.key));
        EXPECT_EQ(selectedField(fb, panel), c.to);
    }
}

TEST(RegisterPanel, ShowsRegistersFlagsAndInterruptState)
{
    Z80Rig rig;
    Z80Cpu& c = rig.cpu;
    c.pc = 0x1234, c.sp = 0xFFFE, c.frameTicks = 4321;
    c.af = 0x12A9, c.bc = 0x2345, c.de = 0x3456, c.hl = 0x4567;
    c.afAlt = 0x5678, c.bcAlt = 0x6789, c.deAlt = 0x789A, c.hlAlt = 0x89AB;
    c.ix = 0x9ABC, c.iy = 0xABCD, c.i = 0x3F, c.r = 0x85, c.im = 2, c.iff1 = 1, c.iff2 = 0;
    FrameBuffer fb;
    Context panel(fb, 0, 0, c);
    panel.draw(false);
    EXPECT_EQ(fontText(fb, 0, 0, 32, 5), "PC 1234 SP FFFE Time 004321     \n"
                                         "AF 12A9 BC 2345 DE 3456 HL 4567 \n"
                                         "AF'5678 BC'6789 DE'789A HL'89AB \n"
                                         "IX 9ABC IY ABCD IR 3F85 im 02   \n"
                                         "Flag S-1-1O-C iff1 1 iff2 0     ");
    EXPECT_EQ(fontCellAt(fb, 0, 0).bg, 0x000000u) << "inactive: white on black";
}

TEST(RegisterPanel, EditingIrSetsIAndAllOfR)
{
    Z80Rig rig;
    FrameBuffer fb;
    Context panel(fb, 0, 0, rig.cpu);
    panel.row = 3;
    panel.column = 2;
    for (int key : std::initializer_list<int>{KEY_RETURN, 'c', '0', '9', 'a', KEY_RETURN})
        panel.handleKey(key);
    EXPECT_EQ(rig.cpu.i, 0xC0);
    EXPECT_EQ(rig.cpu.r, 0x9A);
    EXPECT_EQ(rig.cpu.r7, 0x80) << "the program reads bit 7 as typed";
}

struct EditorTest : ::testing::Test {
    FrameBuffer fb;
    TextMatrix panel{fb, 0, 0, 69, 9};
    std::string shown(int column, int row, int n) { return fontText(fb, column * 8, row * 16, n); }
};

TEST_F(EditorTest, WordEditorTakesOnlyHexDigitsAndStaysOnItsLastDigit)
{
    uint16_t value = 0xBEEF;
    WordEditor editor(panel, 2, 1, value);
    EXPECT_EQ(editor.text, "BEEF");
    for (int key : std::initializer_list<int>{'g', KEY_BACKSPACE, KEY_DELETE, 'A', ' '})
        EXPECT_TRUE(editor.handleKey(key));
    EXPECT_EQ(editor.text, "BEEF");
    EXPECT_EQ(editor.cursor, 0);
    for (int key : {'1', '2', '3', '4', '5'})
        editor.handleKey(key);
    EXPECT_EQ(editor.text, "1235");
    EXPECT_EQ(editor.cursor, 3);
    EXPECT_EQ(shown(2, 1, 4), "1235");
    EXPECT_EQ(fontCellAt(fb, 5 * 8, 16).bg, 0x000000u) << "the cursor's character is yellow on black";
    EXPECT_EQ(fontCellAt(fb, 4 * 8, 16).bg, 0xFFFF00u) << "the rest black on yellow";
    EXPECT_EQ(value, 0xBEEF) << "nothing is stored before Return";
    EXPECT_FALSE(editor.handleKey(KEY_RETURN));
    EXPECT_EQ(value, 0x1235);
    EXPECT_FALSE(editor.handleKey('1')) << "a finished editor takes no more keys";
}

TEST_F(EditorTest, EscapeLeavesTheValue)
{
    uint16_t value = 0x1111;
    WordEditor editor(panel, 0, 0, value);
    editor.handleKey('f');
    EXPECT_FALSE(editor.handleKey(KEY_ESCAPE));
    EXPECT_TRUE(editor.done);
    EXPECT_EQ(value, 0x1111);
}

TEST_F(EditorTest, DumpEditorStepsOverTheBlanksBetweenPairs)
{
    uint8_t bytes[3] = {0x01, 0x02, 0x03};
    DumpEditor editor(panel, 5, 1, bytes, 3);
    EXPECT_EQ(editor.text, "01 02 03");
    EXPECT_EQ(editor.size, 8);
    const int rightward[] = {1, 3, 4, 6, 7, 7};
    for (int want : rightward) {
        editor.handleKey(KEY_RIGHT);
        EXPECT_EQ(editor.cursor, want);
    }
    const int leftward[] = {6, 4, 3, 1, 0, 0};
    for (int want : leftward) {
        editor.handleKey(KEY_LEFT);
        EXPECT_EQ(editor.cursor, want);
    }
}

// Only hex digits, Return, Escape, Left and Right act in a byte editor, and
// Backspace is a Left: nothing ever shifts, so a key changes at most the
// digit under the cursor and every byte not typed over keeps its value.
TEST_F(EditorTest, DumpEditorChangesOnlyTheDigitsTypedOver)
{
    struct Case {
        std::vector<int> keys;  // from the start of the line, then Return
        uint8_t want[4];
    };
    const Case cases[] = {
        {{'f', 'f'}, {0xFF, 0xA1, 0xA2, 0xA3}},
        {{KEY_DELETE}, {0xA0, 0xA1, 0xA2, 0xA3}},
        {{KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE}, {0xA0, 0xA1, 0xA2, 0xA3}},
        {{KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, '7'}, {0xA7, 0xA1, 0xA2, 0xA3}},  // Backspace moves left
        {{'z', 'g', ' ', '-', 'x', KEY_DELETE}, {0xA0, 0xA1, 0xA2, 0xA3}},
        {{'1', 'z', '2'}, {0x12, 0xA1, 0xA2, 0xA3}},
        {{KEY_RIGHT, KEY_RIGHT, 'b', 'C'}, {0xA0, 0xBC, 0xA2, 0xA3}},  // either case
        {{'1'}, {0x10, 0xA1, 0xA2, 0xA3}},  // half a pair keeps the other digit
    };
    for (const Case& c : cases) {
        std::string trace;
        for (int k : c.keys)
            trace += std::to_string(k) + " ";
        SCOPED_TRACE(trace);
        uint8_t bytes[4] = {0xA0, 0xA1, 0xA2, 0xA3};
        DumpEditor editor(panel, 5, 1, bytes, 4);
        for (int k : c.keys)
            EXPECT_TRUE(editor.handleKey(k));
        EXPECT_EQ(editor.text.size(), 11u);
        EXPECT_FALSE(editor.handleKey(KEY_RETURN));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bytes[i], c.want[i]) << i;
    }
}

TEST_F(EditorTest, DumpEditorShowsTypedDigitsAsTheDumpDoes)
{
    uint8_t bytes[2] = {0x12, 0x34};
    DumpEditor editor(panel, 0, 0, bytes, 2);
    for (int k : std::initializer_list<int>{'a', KEY_DELETE, KEY_BACKSPACE, 'e', KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE})
        editor.handleKey(k);
    EXPECT_EQ(editor.text, "E2 34");
    EXPECT_EQ(editor.cursor, 3);
    EXPECT_EQ(shown(0, 0, 5), "E2 34");
}

// A text that no key can make (a blank or a sign in a pair) still never
// writes a byte it does not spell.
TEST_F(EditorTest, DumpEditorKeepsTheByteOfAPairThatDoesNotRead)
{
    uint8_t bytes[3] = {0x01, 0x02, 0x03};
    DumpEditor editor(panel, 0, 0, bytes, 3);
    editor.text = "4  zz 5F";
    editor.handleKey(KEY_RETURN);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0x5F);
}

TEST(DumpPanel, ShowsNulAndNewlineAsDotsAndEveryOtherByteAsItsGlyph)
{
    Z80Rig rig;
    FrameBuffer fb;
    const uint8_t row[16] = {0x00, 0x0A, 0x41, 0x0D, 0x09, 0xFE, 0x20, 0x7A,
                             0x01, 0x2E, 0x30, 0x80, 0x0A, 0x00, 0x5C, 0x7F};
    for (int i = 0; i < 16; ++i)
        rig.memory.writeByte(uint16_t(0x9000 + i), row[i]);
    Dump dump(fb, 0, 0, nullptr, rig.memory);
    dump.top = 0x9000;
    dump.draw(false);
    EXPECT_EQ(fontText(fb, 0, 0, 69), "addr +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F 0123456789ABCDEF");
    EXPECT_EQ(fontCellAt(fb, 0, 0).fg, 0xFF0000u) << "the heading in bright red";
    EXPECT_EQ(fontText(fb, 0, 16, 69), std::string("9000 00 0A 41 0D 09 FE 20 7A 01 2E 30 80 0A 00 5C 7F ..A\r\t\xFE z\x01.0\x80..\\\x7F"));
}

}  // namespace
