// The debugger's fuller tools, each driven by keys and read back from the
// screen: step over and out, conditional breakpoints and their list,
// watchpoints, search, page dumps, the stack, labels, the history and the
// T-state counter.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "config/Settings.h"
#include "debugger/Debugger.h"
#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "support/ScreenText.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

// Brings a machine to a known address with stopAt(), then uses the debugger's tools as a user
// would, by single keys and by lines typed on the status row, and looks for the outcome in the
// panels. Commands that take text go through prompt(), which opens the line, types and presses
// Return; a refused text leaves the line open, so a test presses Escape before it goes on. Some
// keys leave the debugger, after which runUntilStopped() must run the machine to the next stop.
// Registers, labels, watchpoints and history belong to the machine, which the tests also read and
// set directly.
class DebuggerTools : public ::testing::Test {
    // The first member is destroyed last, so the guard outlives the machine built from the changed
    // settings.
    const support::SettingsGuard settingsGuard_;

protected:
    // settings is shared by the whole program, so it is filled and adjusted before the machine's
    // configuration is derived from it.
    void SetUp() override
    {
        useTestSettings();
        settings.resetTo = ResetRam;
        computer = std::make_unique<Computer>(gfx, machineConfigFrom(settings), discardSound());
        debugger_ = std::make_unique<Debugger>(*computer);
        computer->reset();
    }
    void TearDown() override { debugger_.reset(); }

    void load(uint16_t addr, std::initializer_list<uint8_t> code)
    {
        for (uint8_t b : code)
            cpu().memory.writeByte(addr++, b);
    }
    // Runs from pc until the machine stops at `at` and the debugger shows
    // it; at pc itself the debugger is opened there.
    void stopAt(uint16_t pc, uint16_t at)
    {
        cpu().pc = pc;
        cpu().sp = 0xF000;
        // With interrupts off no handler can run in between, push onto the stack or add to the
        // tick count.
        cpu().iff1 = 0;
        if (at == pc) {
            debugger().enter();
            return;
        }
        debugger().setStop(at);
        // These assertions leave this helper but not the test that called it.
        ASSERT_TRUE(runUntilStopped());
        ASSERT_EQ(cpu().pc, at);
    }
    bool runUntilStopped(int steps = 20)
    {
        for (int i = 0; i < steps && !computer->debuggerActive; ++i)
            computer->runStepFrames(nullptr);
        return computer->debuggerActive != 0;
    }
    void press(int key) { debugger().handleKey(key); }
    void type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            press(*k);
    }
    // A line typed on the status row after the key that opens it.
    void prompt(int key, const char* text)
    {
        press(key);
        // Without an open line the text would be taken as a string of single-key commands.
        ASSERT_TRUE(debugger().info.prompting());
        type(text);
        press(KEY_RETURN);
    }
    void activate(int panel)
    {
        if (panel == Debugger::InfoPanelIndex)
            press('l');
        for (int i = 0; i < Debugger::Panels && debugger().activePanel != panel; ++i)
            press(KEY_TAB);
    }
    std::string line(int panel, int row)
    {
        TextMatrix& p = debugger().panel(panel);
        return fontText(gfx, p.x, p.y + row * 16, p.columns());
    }
    std::string status() { return line(Debugger::InfoPanelIndex, 0); }
    bool shows(int panel, int row, const std::string& text) { return line(panel, row).find(text) != std::string::npos; }

    Z80Cpu& cpu() { return computer->cpu; }
    Debugger& debugger() { return *debugger_; }

    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
    std::unique_ptr<Debugger> debugger_;
};

TEST_F(DebuggerTools, F8StepsOverACallAndF7StepsOutOfARoutine)
{
    load(0x8000, {0xCD, 0x00, 0x90, 0x00, 0x18, 0xFE});  // CALL #9000; NOP; JR $
    load(0x9000, {0x06, 0x03, 0x10, 0xFE, 0xC9});        // LD B,3; DJNZ $; RET
    stopAt(0x8000, 0x8000);

    // F8 on a call lets the machine run until the call has returned to 8003, so the debugger is
    // left and frames have to run. DJNZ counts B down to 0 inside the routine, which shows that it
    // was carried out and not skipped.
    press(KEY_F8);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(line(0, 0).substr(0, 8), "PC 8003 ");
    EXPECT_EQ(cpu().bc >> 8, 0) << "the routine ran";
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 0, "step done at 8003")) << status();

    // F8 on an instruction that is no call steps it without leaving.
    press(KEY_F8);
    EXPECT_TRUE(computer->debuggerActive);
    EXPECT_EQ(cpu().pc, 0x8004);

    // Into the routine with F11, out again with F7.
    cpu().pc = 0x8000;
    activate(1);
    // The first F11 enters the routine at 9000, the second runs LD B,3 and stops at 9002, with the
    // return address on the stack.
    press(KEY_F11);
    press(KEY_F11);
    ASSERT_EQ(cpu().pc, 0x9002);
    press(KEY_F7);
    EXPECT_FALSE(computer->debuggerActive);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(line(0, 0).substr(0, 8), "PC 8003 ");
    // The RET has taken the return address, so the stack is back where it was before the call.
    EXPECT_EQ(cpu().sp, 0xF000);
}

TEST_F(DebuggerTools, ABreakpointWithAConditionIsTypedListedAndRemoved)
{
    load(0x8000, {0x06, 0x0A, 0x10, 0xFE, 0x18, 0xFE});  // LD B,10; DJNZ $; JR $
    stopAt(0x8000, 0x8000);
    activate(1);
    // Puts 8002 on the cursor line, which is where the condition typed next is attached.
    prompt('g', "8002");
    EXPECT_EQ(debugger().code->lines[CodePanel::CursorLine], 0x8002);
    prompt('c', "b == 3");
    press('l');
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 1, "8002")) << line(3, 1);
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 1, "if b == 3")) << line(3, 1);

    press(KEY_ESCAPE);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x8002);
    // DJNZ at 8002 jumps to itself, so the breakpoint is passed with B at 10, 9 and so on down to
    // 4 before the condition holds.
    EXPECT_EQ(cpu().bc >> 8, 3);
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 0, "breakpoint 1 at 8002")) << status();

    // A slip is told, and the line stays open to mend it.
    activate(1);
    prompt('c', "b == ");
    EXPECT_TRUE(debugger().info.prompting());
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "the condition ends")) << line(3, 4);
    // Escape closes the open line first; the debugger itself stays.
    press(KEY_ESCAPE);
    EXPECT_FALSE(debugger().info.prompting());

    activate(Debugger::InfoPanelIndex);
    press(KEY_DELETE);
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 1, "no breakpoints")) << line(3, 1);
    // With its last breakpoint deleted the machine has nothing left to test for.
    EXPECT_FALSE(computer->breakpoints.armed());
}

TEST_F(DebuggerTools, AWatchpointTypedWithWStopsAfterTheWriteAndSaysWhat)
{
    load(0x8000, {0x3E, 0x07, 0x00, 0x32, 0x01, 0x90, 0x18, 0xFE});  // LD A,7; NOP; LD (#9001),A; JR $
    stopAt(0x8000, 0x8000);
    // The number after the comma is a length, so 2 from 9000 covers 9000 and 9001. For a port the
    // part after the slash is a mask.
    prompt('w', "w 9000,2");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 1, "mem  w  9000-9001")) << line(3, 1);
    prompt('w', "port r fe/ff");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 2, "port r  00FE-00FE/00FF")) << line(3, 2);
    prompt('w', "x 9000");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "r, w or rw first")) << line(3, 4);
    press(KEY_ESCAPE);

    // The Escape above closed the refused line; this one leaves the debugger.
    press(KEY_ESCAPE);
    ASSERT_TRUE(runUntilStopped());
    // The write is done by the instruction at 8003, three bytes long, and the machine stops behind
    // it at 8006.
    EXPECT_EQ(cpu().pc, 0x8006);
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 0, "watch 1: mem write 9001 = 07")) << status();
}

TEST_F(DebuggerTools, SearchFindsTextAndBytesFromTheCursorAndWrapsRound)
{
    load(0xA000, {'H', 'e', 'l', 'l', 'o', 0x3E, 0x05});
    load(0x7000, {'H', 'E', 'L', 'L', 'O'});
    stopAt(0x8000, 0x8000);
    activate(2);
    prompt('g', "9000");
    // The quote makes it a search for text, in which case does not count: it finds Hello and later
    // HELLO. From 9000 upwards A000 comes first; the next search passes FFFF and goes on from 0000
    // to 7000.
    prompt('s', "'hello");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "found at A000")) << line(3, 4);
    EXPECT_EQ(debugger().dump.cursorAddress(), 0xA000u);
    EXPECT_EQ(line(2, debugger().dump.cursorRow + 1).substr(0, 4), "A000");
    press('n');
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "found at 7000, wrapped round")) << line(3, 4);
    prompt('s', "3e 05");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "found at A005")) << line(3, 4);
    // Three digits do not make whole bytes, so the text is refused and the line stays open.
    prompt('s', "3e 0");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "odd number")) << line(3, 4);
    press(KEY_ESCAPE);
    prompt('s', "de ad be ef 01");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "not found")) << line(3, 4);
}

TEST_F(DebuggerTools, TheDumpShowsAnyRamOrRomPageByPageAndOffset)
{
    // Written through the page pointers, since neither byte need be visible in the 64K address
    // space.
    computer->memory.ramPage(6)[0x0010] = 0x5A;  // page 6 is not paged in
    computer->memory.romPage(1)[0x0020] = 0xA5;
    stopAt(0x8000, 0x8000);
    activate(2);
    prompt('g', "6:0010");
    EXPECT_EQ(line(2, 0).substr(0, 4), "P06 ");
    // Row 0 is the heading, so a data row stands one screen row below its number.
    EXPECT_EQ(line(2, debugger().dump.cursorRow + 1).substr(0, 8), "0010 5A ");
    prompt('g', "r1:0020");
    EXPECT_EQ(line(2, 0).substr(0, 4), "R1  ");
    EXPECT_EQ(line(2, debugger().dump.cursorRow + 1).substr(0, 8), "0020 A5 ");
    // Page numbers are hexadecimal, so 100 is the first one past the last page, FF.
    prompt('g', "100:0000");
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 4, "RAM pages are 00 to FF")) << line(3, 4);
    press(KEY_ESCAPE);
    prompt('g', "8000");
    EXPECT_EQ(line(2, 0).substr(0, 4), "addr") << "an address shows the 64K again";
}

TEST_F(DebuggerTools, TheStackMarksWordsThatFollowACall)
{
    load(0x8000, {0xCD, 0x00, 0x90, 0x18, 0xFE});  // CALL #9000; JR $
    load(0x9000, {0x00, 0xC9});
    load(0xEFFC, {0x34, 0x12});  // below the return address: a plain word
    stopAt(0x8000, 0x9000);
    // CALL pushed 8003 at EFFE. Moving SP down by hand brings the plain word below it into view,
    // stored low byte first and so read as 1234. The mark goes to 8003 because a CALL ends just
    // before it; 1234 gets none.
    cpu().sp = 0xEFFC;
    press('k');
    EXPECT_EQ(line(3, 1).substr(0, 10), "EFFC 1234 ");
    // Words fill a row from left to right, so the second one starts one stack column further on.
    EXPECT_EQ(line(3, 1).substr(InfoPanel::Columns / InfoPanel::StackColumns, 10), "EFFE 8003<");
}

TEST_F(DebuggerTools, LabelsShowInTheCodeAndAreTakenWhereAnAddressIsTyped)
{
    computer->symbols.add("MAIN", 0x8000);
    computer->symbols.add("PRINT", 0x9000);
    load(0x8000, {0xCD, 0x00, 0x90, 0x18, 0xFE});  // CALL PRINT; JR $
    load(0x9000, {0xC9});
    stopAt(0x8000, 0x8000);
    // The label takes the place of the bytes on its own line, and the call shows the name of its
    // target.
    EXPECT_EQ(line(1, CodePanel::CursorLine).substr(0, 32), "8000> MAIN:       call PRINT    ");
    activate(1);
    // Typed in lower case, it still finds PRINT.
    prompt('g', "print");
    EXPECT_EQ(debugger().code->lines[CodePanel::CursorLine], 0x9000);
    EXPECT_EQ(line(1, CodePanel::CursorLine).substr(6, 6), "PRINT:");
    prompt('w', "w MAIN+1");
    EXPECT_EQ(computer->watchpoints.list().at(0).first, 0x8001);
}

TEST_F(DebuggerTools, TheHistoryShowsTheLastInstructionsAndTheCounterTimesThem)
{
    load(0x8000, {0x3E, 0x01, 0x3C, 0x00, 0x18, 0xFE});  // LD A,1; INC A; NOP; JR $
    stopAt(0x8000, 0x8000);
    activate(1);
    press('h');
    EXPECT_TRUE(computer->history.recording());
    // Sets the counter to zero, so that it times just the three steps that follow.
    press('t');
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 0, "T 0000000000")) << status();
    press(KEY_F11);
    press(KEY_F11);
    press(KEY_F11);
    EXPECT_TRUE(shows(Debugger::InfoPanelIndex, 0, "T 0000000015")) << status();  // 7 + 4 + 4
    // The newest instruction is on the last row and older ones are above it, so three rows up from
    // the bottom edge is the first step. Each is shown as it was run, its bytes without blanks
    // between them.
    EXPECT_EQ(line(1, CodePanel::Rows - 1).substr(0, 26), "8003  00          nop     ");
    EXPECT_EQ(line(1, CodePanel::Rows - 3).substr(0, 26), "8000  3E01        ld  a,01");
    EXPECT_TRUE(shows(1, 0, "history 3/1000")) << line(1, 0);
    // A second h brings back the disassembly, centred on PC, which now stands behind the three
    // instructions.
    press('h');
    EXPECT_EQ(line(1, CodePanel::CursorLine).substr(0, 5), "8004>");
}

}  // namespace
