// The code panel driven by key codes and read back from the picture.

#include "debugger/CodePanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/Debugger.h"
#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

// Builds a machine with a four-instruction program at 8000, opens the debugger on it and turns the
// code panel with key codes. What the panel did is then read from the character cells of the frame
// buffer, from its list of line addresses and from the machine's memory and registers. Panel,
// debugger and machine share one state, so memory and PC are set before entering, and a test that
// changes them afterwards enters again to have the view rebuilt. The two constants place the
// panel's top left pixel, from which the cells are measured, 8 pixels wide and 16 high.
constexpr int PanelX = 0, PanelY = 88;

class CodePanelTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the machine and the debugger that were built
    // while the test settings were in force.
    support::SettingsGuard guard;
    FrameBuffer fb;
    std::unique_ptr<Computer> computer;
    std::unique_ptr<Debugger> debugger;  // goes before its machine
    // Points into the debugger, which owns the panel; valid as long as the debugger is.
    CodePanel* panel = nullptr;

    // The order matters: the settings go in before the machine is configured from them, and the
    // program and PC before enter(), which centres the view on PC. The keyboard starts in the
    // register panel, so one Tab brings it to the code.
    void SetUp() override
    {
        useTestSettings();
        computer = std::make_unique<Computer>(fb, machineConfigFrom(settings), discardSound());
        debugger = std::make_unique<Debugger>(*computer);
        // ld a,01 / ld b,02 / add b / jp 8000
        put(0x8000, {0x3E, 0x01, 0x06, 0x02, 0x80, 0xC3, 0x00, 0x80});
        computer->cpu.pc = 0x8000;
        debugger->enter();
        key(KEY_TAB);  // to the disassembly
        panel = debugger->code.get();
    }

    // The address is a 16-bit copy, so a run of bytes past FFFF would go on at 0000.
    void put(uint16_t address, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            computer->memory.writeByte(address++, b);
    }
    // Reads what the processor would see at these addresses. The cast keeps the sum within 16
    // bits, so a read past FFFF wraps to 0000.
    std::vector<uint8_t> peek(uint16_t address, int n)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < n; ++i)
            out.push_back(computer->memory.readByte(uint16_t(address + i)));
        return out;
    }
    void key(int k) { debugger->handleKey(k); }
    void type(const std::string& text)
    {
        for (char c : text)
            key(c);
    }
    std::string line(int row) { return fontText(fb, PanelX, PanelY + row * 16, CodePanel::Columns); }
    FontCell cell(int column, int row) { return fontCellAt(fb, PanelX + column * 8, PanelY + row * 16); }
};

// line() gives the full width of the panel with its trailing blanks, so an expected text has to be
// filled up to the same width before the two can be equal.
std::string padded(std::string s)
{
    s.resize(CodePanel::Columns, ' ');
    return s;
}

TEST_F(CodePanelTest, CentresTheProgramCounterOnTheCursorLine)
{
    // Row 5 is the cursor line. Below it the addresses grow by the instruction lengths, 2, 2, 1
    // and 3, which puts the line after the jump at 8005 + 3 = 8008; above it the empty memory
    // reads as one-byte nops.
    const char* expected[] = {
        "7FFB  00          nop",        "7FFC  00          nop",
        "7FFD  00          nop",        "7FFE  00          nop",
        "7FFF  00          nop",        "8000> 3E 01       ld  a,01",
        "8002  06 02       ld  b,02",   "8004  80          add b",
        "8005  C3 00 80    jp  8000",   "8008  00          nop",
    };
    for (int row = 0; row < CodePanel::Rows; ++row)
        EXPECT_EQ(line(row), padded(expected[row])) << row;
    EXPECT_EQ(panel->lines[CodePanel::CursorLine], 0x8000);
}

TEST_F(CodePanelTest, TheSelectedColumnOfTheCursorLineIsHighlighted)
{
    // Cells 0, 6 and 18 are the first of the address, the bytes and the mnemonic. Green marks the
    // selected one of the three on the cursor line, and blue is the ground of the active panel.
    const uint32_t green = 0x00FF00, blue = 0x0000FF;
    // Column 0 (the address) is selected first.
    EXPECT_EQ(cell(0, 5).bg, green);
    EXPECT_EQ(cell(6, 5).bg, blue);
    EXPECT_EQ(cell(18, 5).bg, blue);
    EXPECT_EQ(cell(0, 4).bg, blue);
    key(KEY_RIGHT);
    EXPECT_EQ(cell(0, 5).bg, blue);
    EXPECT_EQ(cell(6, 5).bg, green);
    key(KEY_RIGHT);
    EXPECT_EQ(cell(18, 5).bg, green);
    key(KEY_RIGHT);  // wraps to the address
    EXPECT_EQ(cell(0, 5).bg, green);
    key(KEY_LEFT);  // and back
    EXPECT_EQ(cell(18, 5).bg, green);

    // Inactive: white on black throughout.
    key(KEY_TAB);
    EXPECT_EQ(cell(18, 5).bg, 0u);
    EXPECT_EQ(cell(0, 5).bg, 0u);
}

TEST_F(CodePanelTest, ABreakpointLineIsWhiteOnRedActiveOrNot)
{
    key(KEY_DOWN);  // 8002 on the cursor line
    key(KEY_F9);
    EXPECT_TRUE(debugger->isBreakpoint(0x8002));
    const int row = CodePanel::CursorLine;
    EXPECT_EQ(line(row).substr(0, 4), "8002");
    // Red wins over the green of the selected column, though the address is selected here.
    EXPECT_EQ(cell(0, row).bg, 0xFF0000u);
    EXPECT_EQ(cell(0, row).fg, 0xFFFFFFu);
    key(KEY_TAB);
    EXPECT_EQ(cell(0, row).bg, 0xFF0000u);
    // Three panels share the keyboard, so two more Tabs after the one above come back to the code,
    // where F9 takes the breakpoint away again.
    key(KEY_TAB);
    key(KEY_TAB);
    key(KEY_F9);
    EXPECT_FALSE(debugger->isBreakpoint(0x8002));
    EXPECT_EQ(cell(0, row).bg, 0x00FF00u);
}

TEST_F(CodePanelTest, KeysMoveTheViewByLinesAndPages)
{
    key(KEY_DOWN);
    EXPECT_EQ(panel->lines[0], 0x7FFC);
    EXPECT_EQ(panel->lines[CodePanel::CursorLine], 0x8002);
    key(KEY_UP);
    EXPECT_EQ(panel->lines[0], 0x7FFB);
    key(KEY_PAGEDOWN);
    // Pages overlap by one line: the last line, 8008, becomes the first, and Page Up turns the
    // first back into the last. Walking back from 8008 finds the same starts again, so the view
    // returns to 7FFB.
    EXPECT_EQ(panel->lines[0], 0x8008);  // the old last line
    key(KEY_PAGEUP);
    EXPECT_EQ(panel->lines[9], 0x8008);  // ... and the last again
    EXPECT_EQ(panel->lines[0], 0x7FFB);
    EXPECT_EQ(line(9).substr(0, 4), "8008");
}

// Bytes that read as different instructions from different starts: of the
// walks that end on the cursor line, the panel takes one through PC and the
// breakpoints rather than one that steps over them.
TEST_F(CodePanelTest, TheViewLandsOnThePcAndBreakpointsWhereAWalkCan)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> before;  // up to 8000
        uint16_t breakpoint;
        std::vector<int> keys;  // in the code panel, after entering
        const char* mustShow;   // with the breakpoint's colour
    };
    // From 7FF0 the loads fall in step with 7FF3 and one runs over 8000;
    // from 7FF4 they end on it.
    const std::vector<uint8_t> odd = {0x00, 0x00, 0x00, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E,
                                      0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E};
    // Loads from 7FF6 and from 7FF7 both end on 8000.
    const std::vector<uint8_t> twoWays = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x3E,
                                          0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x00};
    const Case cases[] = {
        {"entering at PC", odd, 0x8000, {}, "8000>"},
        {"a bytes edit below PC", odd, 0x8000, {KEY_DOWN, KEY_RIGHT, KEY_RETURN, KEY_RETURN}, "8000>"},
        {"a breakpoint on one of two walks", twoWays, 0x7FF9, {}, "7FF9 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(0x7FF0, c.before);
        debugger->toggleBreakpoint(c.breakpoint);
        debugger->enter();
        for (int k : c.keys)
            key(k);
        // Stays -1 when no row starts with the wanted text, and the colour is then not looked up,
        // as there is no such row.
        int shown = -1;
        for (int row = 0; row < CodePanel::Rows; ++row)
            if (line(row).substr(0, 5) == c.mustShow)
                shown = row;
        EXPECT_GE(shown, 0) << line(0) << "\n" << line(5) << "\n" << line(9);
        if (shown >= 0) {
            EXPECT_EQ(cell(0, shown).bg, 0xFF0000u);
        }
        if (!c.keys.empty()) {
            EXPECT_EQ(panel->lines[CodePanel::CursorLine], 0x8002) << "the cursor stays on the edited line";
        }
        // Takes the breakpoint off again and leaves the debugger, so that the next case starts
        // with its own breakpoint alone.
        debugger->toggleBreakpoint(c.breakpoint);
        key(KEY_ESCAPE);
    }
}

TEST_F(CodePanelTest, HomeAndEndPutTheCursorOnTheFirstAndLastLine)
{
    const struct {
        int key;
        uint16_t cursor;
    } steps[] = {{KEY_END, 0x8008}, {KEY_HOME, 0x7FFF}, {KEY_HOME, 0x7FFA}, {KEY_END, 0x7FFE}};
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(panel->lines[CodePanel::CursorLine], s.cursor) << s.key;
    }
    EXPECT_EQ(line(CodePanel::CursorLine).substr(0, 4), "7FFE");
    EXPECT_EQ(cell(0, CodePanel::CursorLine).bg, 0x00FF00u);
}

TEST_F(CodePanelTest, SingleStepFollowsTheProgramCounter)
{
    key(KEY_F11);
    EXPECT_EQ(computer->cpu.pc, 0x8002);
    EXPECT_EQ(panel->lines[CodePanel::CursorLine], 0x8002);
    EXPECT_EQ(line(CodePanel::CursorLine).substr(0, 5), "8002>");
    EXPECT_EQ(line(CodePanel::CursorLine - 1).substr(0, 5), "8000 ");
}

TEST_F(CodePanelTest, RunToTheCursorOrTheNextLineSetsTheStopAndLeaves)
{
    key(KEY_DOWN);
    key(KEY_F4);
    EXPECT_EQ(debugger->stopAddress(), 0x8002u);
    EXPECT_EQ(computer->debuggerActive, 0);

    // No frame has run since F4, so PC is still 8000 and the view is centred there again.
    debugger->enter();
    key(KEY_F10);
    EXPECT_EQ(debugger->stopAddress(), 0x8002u);  // the line below the program counter
    EXPECT_EQ(computer->debuggerActive, 0);
}

TEST_F(CodePanelTest, TheAddressEditorShowsTheAddressTyped)
{
    // The address column is selected on entering, so Return opens the address editor.
    key(KEY_RETURN);
    type("9000");
    key(KEY_RETURN);
    EXPECT_EQ(panel->lines[CodePanel::CursorLine], 0x9000);
    EXPECT_EQ(line(CodePanel::CursorLine).substr(0, 4), "9000");
}

TEST_F(CodePanelTest, TheBytesEditorWritesFourBytesAtTheCursorLine)
{
    key(KEY_RIGHT);
    key(KEY_RETURN);
    type("c9");
    key(KEY_RETURN);
    // Two digits replace the first byte; the other three are written back as they were. The line
    // then shows C9 alone, since ret is one byte long.
    EXPECT_EQ(peek(0x8000, 5), (std::vector<uint8_t>{0xC9, 0x01, 0x06, 0x02, 0x80}));
    EXPECT_EQ(line(CodePanel::CursorLine), padded("8000> C9          ret"));
}

TEST_F(CodePanelTest, TypedInstructionsAreAssembledAtTheCursorLine)
{
    key(CodePanel::AssembleKey);
    type("ld a,(ix+05)");
    key(KEY_RETURN);
    // The three bytes cover 8000 to 8002. The 02 at 8003 is what remains of ld b,02 and becomes
    // the start of the next line.
    EXPECT_EQ(peek(0x8000, 4), (std::vector<uint8_t>{0xDD, 0x7E, 0x05, 0x02}));
    // The next instruction is ready for the next line of code.
    EXPECT_EQ(panel->lines[CodePanel::CursorLine], 0x8003);
    EXPECT_EQ(line(CodePanel::CursorLine - 1), padded("8000> DD 7E 05    ld  a,(ix+05)"));

    // Return on the mnemonic column opens the same line.
    key(KEY_RIGHT);
    key(KEY_RIGHT);
    key(KEY_RETURN);
    type("nop");
    key(KEY_RETURN);
    EXPECT_EQ(peek(0x8003, 1), std::vector<uint8_t>{0x00});
}

TEST_F(CodePanelTest, RefusedTextChangesNothingAndSaysWhy)
{
    const std::vector<uint8_t> before = peek(0x8000, 8);
    key(CodePanel::AssembleKey);
    type("ld a,bc");
    key(KEY_RETURN);
    EXPECT_EQ(peek(0x8000, 8), before);
    // The message takes the row below the cursor line, and goes when the mended text is accepted.
    EXPECT_NE(line(CodePanel::CursorLine + 1).find("unknown instruction"), std::string::npos)
        << line(CodePanel::CursorLine + 1);
    // The text stays to be mended: Backspace twice and a number.
    key(KEY_BACKSPACE);
    key(KEY_BACKSPACE);
    type("0c");
    key(KEY_RETURN);
    EXPECT_EQ(peek(0x8000, 2), (std::vector<uint8_t>{0x3E, 0x0C}));
    EXPECT_EQ(line(CodePanel::CursorLine + 1).find("unknown"), std::string::npos);

    key(CodePanel::AssembleKey);
    // The line is now 8002, where a relative jump counts from 8004 and reaches 7F84 to 8083, far
    // short of 9000.
    type("jr 9000");
    key(KEY_RETURN);
    EXPECT_NE(line(CodePanel::CursorLine + 1).find("jump out of range"), std::string::npos);
    key(KEY_ESCAPE);  // closes the editor, leaves memory alone
    EXPECT_EQ(peek(0x8002, 3), (std::vector<uint8_t>{0x06, 0x02, 0x80}));
    EXPECT_EQ(computer->debuggerActive, 1);
    EXPECT_FALSE(panel->editor);
}

TEST_F(CodePanelTest, RomStaysUnwritten)
{
    computer->cpu.pc = 0x0010;
    debugger->enter();
    // Compared with what was there before, so the test needs no particular ROM contents.
    const std::vector<uint8_t> before = peek(0x0010, 2);
    key(CodePanel::AssembleKey);
    type("ld a,55");
    key(KEY_RETURN);
    EXPECT_EQ(peek(0x0010, 2), before);
    EXPECT_NE(line(CodePanel::CursorLine + 1).find("ROM"), std::string::npos) << line(CodePanel::CursorLine + 1);
}

}  // namespace
