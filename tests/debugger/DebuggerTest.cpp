// The debugger on the whole machine, driven by classic key codes, with its
// panels read back as text from the frame buffer.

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

// Runs small machine-code programs on a whole machine until the debugger takes it, then presses
// keys and checks registers, tick counts and the text and colours of the panels. A program is
// loaded first, then breakpoints or a stop address are set, and runUntilStopped() steps the frame
// loop until debuggerActive is set. While it is set the frame loop does nothing, so a test must
// leave with Escape or a run key before the machine can go on. This constant is the length of a
// frame in ticks, used to place an instruction at the frame's end and to measure a whole frame.
constexpr uint32_t TPF = 71680;

class DebuggerTest : public ::testing::Test {
protected:
    // The debugger holds on to the machine it was made for, so it is dropped before the machine is
    // replaced and made anew afterwards. The reset comes last and puts the configured memory
    // layout in force.
    void SetUp() override
    {
        MachineConfig config = support::testConfig();
        config.resetTo = ResetRam;  // RAM at 0x0000 for interrupt handlers
        debugger_.reset();
        computer = std::make_unique<Computer>(gfx, config, discardSound());
        debugger_ = std::make_unique<Debugger>(*computer);
        computer->reset();
    }

    // With start false only the bytes are written and PC and SP stay, which suits handlers and
    // subroutines loaded beside the main program. Otherwise the program starts at addr with its
    // stack growing down from F000, clear of the code. Halt and interrupt flags are left alone, so
    // a test that depends on them sets them itself.
    void load(uint16_t addr, std::initializer_list<uint8_t> code, bool start = true)
    {
        uint16_t a = addr;
        for (uint8_t b : code)
            cpu().memory.writeByte(a++, b);
        if (start) {
            cpu().pc = addr;
            cpu().sp = 0xF000;
        }
    }
    // Frame steps of the frame loop until the debugger takes the machine.
    bool runUntilStopped(int steps = 10)
    {
        for (int i = 0; i < steps && !computer->debuggerActive; ++i)
            computer->runStepFrames(nullptr);
        return computer->debuggerActive != 0;
    }
    void press(int key) { debugger().handleKey(key); }
    // Tab until the panel has the keyboard.
    void activate(int panel)
    {
        for (int i = 0; i < 3 && debugger().activePanel != panel; ++i)
            press(KEY_TAB);
    }
    void type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            press(*k);
    }
    // Row `row` of a panel as it shows on the screen.
    std::string line(int panel, int row)
    {
        TextMatrix& p = debugger().panel(panel);
        return fontText(gfx, p.x, p.y + row * 16, p.columns());
    }
    FontCell cell(int panel, int column, int row)
    {
        TextMatrix& p = debugger().panel(panel);
        return fontCellAt(gfx, p.x + column * 8, p.y + row * 16);
    }

    Z80Cpu& cpu() { return computer->cpu; }
    Debugger& debugger() { return *debugger_; }

    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
    std::unique_ptr<Debugger> debugger_;  // goes before its machine
};

TEST_F(DebuggerTest, BreakpointStopsBeforeItsInstructionAndEscapeRunsIt)
{
    load(0x8000, {0x3E, 0x01, 0x3C, 0x18, 0xFD});  // LD A,1; loop: INC A; JR loop
    debugger().toggleBreakpoint(0x8002);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x8002);
    // A is the high byte of AF. It holds the 1 from the load, which proves that the stop came
    // before INC A.
    EXPECT_EQ(cpu().af >> 8, 1) << "INC A has not run";
    EXPECT_FALSE(computer->ula.fullSize());
    EXPECT_EQ(line(0, 0).substr(0, 8), "PC 8002 ");
    EXPECT_EQ(line(0, 1).substr(0, 5), "AF 01");

    // The frame loop waits while the debugger holds the machine.
    computer->runStepFrames(nullptr);
    EXPECT_EQ(cpu().pc, 0x8002);

    press(KEY_ESCAPE);
    EXPECT_FALSE(computer->debuggerActive);
    EXPECT_TRUE(computer->ula.fullSize());
    // Escape runs the instruction at the breakpoint; the loop comes round to it again.
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x8002);
    EXPECT_EQ(cpu().af >> 8, 2);
}

TEST_F(DebuggerTest, TheStopAddressStopsOnceAndABreakpointThereKeepsStopping)
{
    load(0x8000, {0x3C, 0x18, 0xFD});  // loop: INC A; JR loop
    cpu().af = 0;
    debugger().setStop(0x8001);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x8001);
    EXPECT_EQ(debugger().stopAddress(), Debugger::NoStop);
    press(KEY_ESCAPE);
    // A frame has time for thousands of rounds of this loop, so 8001 is passed many times without
    // a stop.
    computer->runStepFrames(nullptr);
    EXPECT_FALSE(computer->debuggerActive) << "the stop was used up";

    debugger().toggleBreakpoint(0x8001);
    // Both now name the same address. The breakpoint is the one that counts as hit, so the stop
    // address is not used up and is still set after three rounds.
    debugger().setStop(0x8001);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(runUntilStopped());
        EXPECT_EQ(cpu().pc, 0x8001);
        press(KEY_ESCAPE);
    }
    EXPECT_EQ(debugger().stopAddress(), 0x8001u) << "a breakpoint leaves the stop address alone";
}

TEST_F(DebuggerTest, BreakpointOnAnInterruptHandlerStopsBeforeItsFirstInstruction)
{
    load(0x0038, {0x0C, 0xFB, 0xC9}, false);  // INC C; EI; RET
    // The HALT is at 8003 and the JR at 8004 leads back to it. The processor sleeps there until
    // the frame's interrupt, which in mode 1 calls 0038.
    load(0x8000, {0xED, 0x56, 0xFB, 0x76, 0x18, 0xFD});  // IM 1; EI; loop: HALT; JR loop
    cpu().bc = 0;
    debugger().toggleBreakpoint(0x0038);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x0038);
    EXPECT_EQ(cpu().bc, 0) << "the handler has not run";
    press(KEY_ESCAPE);
    // Escape runs the INC C at the breakpoint, then EI and RET; the next interrupt brings PC back
    // to 0038 with C at 1.
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x0038);
    EXPECT_EQ(cpu().bc, 1) << "one handler ran in between";
}

TEST_F(DebuggerTest, SingleStepOnAHaltWithInterruptsOffAdvancesTheFrameNotThePc)
{
    load(0x8000, {0xF3, 0x76});  // DI; HALT
    // One frame is enough to reach the HALT, and with interrupts off nothing can wake the
    // processor from it.
    computer->runStepFrames(nullptr);
    ASSERT_TRUE(cpu().halted);
    debugger().enter();
    const uint16_t pc = cpu().pc;
    const uint64_t frames = computer->frameTicksTotal;
    const uint64_t total = cpu().totalTicks;
    activate(1);
    // No next instruction will come, so a step here lets a whole frame pass: both counts grow by
    // one frame length while PC and the halt stay as they are.
    press(KEY_F11);
    EXPECT_EQ(cpu().pc, pc);
    EXPECT_TRUE(cpu().halted);
    EXPECT_EQ(computer->frameTicksTotal, frames + TPF);
    EXPECT_EQ(cpu().totalTicks - total, uint64_t(TPF));
    EXPECT_TRUE(computer->debuggerActive) << "still in the debugger";
}

TEST_F(DebuggerTest, SingleStepRunsOneInstructionAndTheFrameEndWhenItIsReached)
{
    load(0x8000, {0x3C, 0x3C, 0x3C});  // INC A x3
    cpu().af = 0;
    // Keeps an interrupt from taking PC away during the first step.
    cpu().iff1 = 0;
    debugger().enter();
    activate(1);
    press(KEY_F11);
    EXPECT_EQ(cpu().pc, 0x8001);
    EXPECT_EQ(cpu().af >> 8, 1);
    EXPECT_EQ(line(0, 0).substr(0, 8), "PC 8001 ") << "the panels follow";

    // The instruction that reaches the frame length ends the frame, with its interrupt.
    load(0x0038, {0x00}, false);
    // INC A takes 4 ticks, so it ends 2 past the frame length. The new frame starts with those 2,
    // and taking the interrupt in mode 1 adds 13, which makes the 15 checked below. PC is at 0038
    // but the NOP there has not run.
    cpu().frameTicks = TPF - 2;
    cpu().iff1 = cpu().iff2 = 1;
    cpu().im = 1;
    press(KEY_F11);
    EXPECT_EQ(cpu().pc, 0x0038);
    EXPECT_EQ(cpu().af >> 8, 2);
    EXPECT_EQ(cpu().frameTicks, 2u + 13u);
}

TEST_F(DebuggerTest, RunToTheProgramCountersOwnLineRunsUntilTheCallReturns)
{
    load(0x8010, {0x04, 0xC9}, false);        // INC B; RET
    load(0x8000, {0xCD, 0x10, 0x80, 0x18, 0xFB});  // loop: CALL 8010; JR loop
    cpu().bc = 0;
    debugger().toggleBreakpoint(0x8000);
    ASSERT_TRUE(runUntilStopped());
    ASSERT_EQ(cpu().pc, 0x8000);
    // Read from the machine and not taken as zero, so the check below counts just the rounds made
    // after F4.
    const uint16_t calls = cpu().bc >> 8;
    activate(1);
    // With the breakpoint gone, the stop that F4 sets is the one thing that can halt the machine.
    // It lies at PC itself, so the run has to leave 8000 first: CALL, INC B, RET and the JR bring
    // it back once.
    press(KEY_F9);  // the breakpoint off: the cursor line is the program counter's
    EXPECT_TRUE(debugger().breakpoints().empty());
    press(KEY_F4);
    EXPECT_FALSE(computer->debuggerActive);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(cpu().pc, 0x8000);
    EXPECT_EQ(cpu().bc >> 8, calls + 1) << "the call ran once";
    EXPECT_EQ(debugger().stopAddress(), Debugger::NoStop);
}

TEST_F(DebuggerTest, BreakpointToggledTwiceIsGoneAndShowsWhiteOnRedMeanwhile)
{
    load(0x8000, {0x00});
    debugger().enter();
    activate(1);
    press(KEY_F9);
    EXPECT_TRUE(debugger().isBreakpoint(0x8000));
    press(KEY_TAB);  // inactive, still red
    // Row 5 is the code panel's cursor line and column 0 the first digit of the address, hence the
    // 8.
    const FontCell mark = cell(1, 0, 5);
    EXPECT_EQ(mark.c, '8');
    EXPECT_EQ(mark.fg, 0xFFFFFFu);
    EXPECT_EQ(mark.bg, 0xFF0000u);
    activate(1);
    press(KEY_F9);
    EXPECT_FALSE(debugger().isBreakpoint(0x8000));
    EXPECT_TRUE(debugger().breakpoints().empty());
}

TEST_F(DebuggerTest, EditingPcInTheRegisterPanel)
{
    load(0x8000, {0x00});
    debugger().enter();
    ASSERT_EQ(debugger().activePanel, 0);
    // The keyboard starts in the register panel with PC selected, so Return opens PC for editing.
    press(KEY_RETURN);
    type("c000");
    EXPECT_EQ(cpu().pc, 0x8000) << "nothing changes before Return";
    press(KEY_RETURN);
    EXPECT_EQ(cpu().pc, 0xC000);
    EXPECT_EQ(line(0, 0).substr(0, 8), "PC C000 ");
    EXPECT_TRUE(computer->debuggerActive);

    press(KEY_RETURN);
    type("1234");
    press(KEY_ESCAPE);
    EXPECT_EQ(cpu().pc, 0xC000) << "Escape cancels";
    EXPECT_TRUE(computer->debuggerActive) << "and only the edit";
    EXPECT_EQ(line(0, 0).substr(0, 8), "PC C000 ");
}

TEST_F(DebuggerTest, ARegisterEditRedrawsEveryPanelAndTheCodeFollowsPc)
{
    load(0x8000, {0x00});
    load(0xC000, {0xC9}, false);
    debugger().enter();
    ASSERT_EQ(line(1, 5).substr(0, 5), "8000>");
    press(KEY_RETURN);
    type("c000");
    press(KEY_RETURN);
    EXPECT_EQ(line(1, 5).substr(0, 5), "C000>") << "the code panel marks the new PC";
    EXPECT_EQ(line(1, 5).substr(18, 3), "ret");
    // The new view lies around C000, so the old mark must be gone from the whole panel; a row left
    // over from the last drawing would show here.
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(line(1, row).find("8000>"), std::string::npos) << row;

    // An edit of another register leaves the code where the user put it.
    activate(1);
    // Moves the view one line away from PC. After the edit of AF, C001 is still on the cursor line
    // with the PC mark one row higher.
    press(KEY_DOWN);
    activate(0);
    press(KEY_DOWN);  // to AF
    press(KEY_RETURN);
    type("1234");
    press(KEY_RETURN);
    EXPECT_EQ(line(1, 5).substr(0, 4), "C001");
    EXPECT_EQ(line(1, 4).substr(0, 5), "C000>");
}

TEST_F(DebuggerTest, TheDumpsAddressEditorPutsTheRowOfTheAddressOnTheCursorRow)
{
    debugger().enter();
    activate(2);
    // Screen row 0 of the dump is its heading, so three steps down from the first data row put the
    // cursor on screen row 4.
    for (int i = 0; i < 3; ++i)
        press(KEY_DOWN);
    press(KEY_RETURN);
    type("8005");
    press(KEY_RETURN);
    // A row starts at a multiple of 16, so 8005 lies in the row of 8000. The cursor row stays
    // where it was, and the first row is three rows lower in memory: 8000 - 30 = 7FD0.
    EXPECT_EQ(line(2, 4).substr(0, 4), "8000");
    EXPECT_EQ(line(2, 1).substr(0, 4), "7FD0");
    EXPECT_EQ(cell(2, 0, 4).bg, 0x00FF00u) << "the cursor row's address is selected";
}

TEST_F(DebuggerTest, DumpHomeAndEndPutTheCursorOnTheFirstAndLastRow)
{
    debugger().enter();
    activate(2);
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_END);
    // Eight data rows, 0 to 7, stand on screen rows 1 to 8. End on the last one does not scroll.
    EXPECT_EQ(debugger().dump.cursorRow, 7);
    EXPECT_EQ(cell(2, 0, 8).bg, 0x00FF00u);
    press(KEY_END);
    EXPECT_EQ(debugger().dump.cursorRow, 7);
    EXPECT_EQ(debugger().dump.top, 0) << "the rows stay";
    press(KEY_HOME);
    EXPECT_EQ(debugger().dump.cursorRow, 0);
    EXPECT_EQ(cell(2, 0, 1).bg, 0x00FF00u);
}

TEST_F(DebuggerTest, DumpPageUpNearZeroWrapsToTheTopOfMemory)
{
    debugger().enter();
    activate(2);
    press(KEY_RETURN);
    type("0040");
    press(KEY_RETURN);
    EXPECT_EQ(line(2, 1).substr(0, 4), "0040");
    press(KEY_PAGEUP);
    // A page is eight rows, 80 hex bytes. 0040 - 0080 wraps to FFC0, and the last row is FFC0 +
    // 70, which wraps to 0030.
    EXPECT_EQ(line(2, 1).substr(0, 4), "FFC0");
    EXPECT_EQ(line(2, 8).substr(0, 4), "0030");
    press(KEY_PAGEDOWN);
    EXPECT_EQ(line(2, 1).substr(0, 4), "0040");
}

TEST_F(DebuggerTest, DumpEditsWriteRamAndLeaveRomAsTheProcessorWould)
{
    // Filled through the page pointer, since a write through the address space would not reach
    // ROM. The values 30 to 3F are also the characters shown in the text column.
    uint8_t* rom = computer->memory.romPage(1);
    for (int b = 0; b < 16; ++b)
        rom[b] = uint8_t(0x30 + b);
    computer->reset(ResetBasic48);  // that ROM at 0x0000
    struct Case {
        const char* address;
        uint16_t at;
        const char* shown;  // the row's data afterwards
    };
    for (const Case c : {Case{"0000", 0x0000, "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?"},
                         Case{"8000", 0x8000, "A5 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \xA5..............."}}) {
        SCOPED_TRACE(c.address);
        debugger().enter();
        activate(2);
        press(KEY_RETURN);
        type(c.address);
        press(KEY_RETURN);
        press(KEY_RIGHT);  // to the data
        press(KEY_RETURN);
        type("a50a");  // the cursor steps over the blank between pairs
        press(KEY_RETURN);
        // Skips the four address digits and the blank. In the text column 0A shows as a dot, as
        // the zeros do, and A5 as its own character.
        EXPECT_EQ(line(2, 1).substr(5), c.shown);
        for (int b = 0; b < 16; ++b) {
            // Address 0000 is the ROM case, where the row must be as it was filled; at 8000 the
            // two typed bytes are followed by zeros.
            const uint8_t want = c.at ? (b == 0 ? 0xA5 : b == 1 ? 0x0A : 0) : uint8_t(0x30 + b);
            EXPECT_EQ(computer->memory.readByte(uint16_t(c.at + b)), want) << b;
        }
        // The next case types an address first, so that column has to be selected again.
        press(KEY_LEFT);  // back to the address column
        press(KEY_ESCAPE);
    }
}

TEST_F(DebuggerTest, TheStopInstructionOpensTheDebuggerBeforeTheNextAndEscapeRunsIt)
{
    load(0x8000, {0xED, 0xFC, 0x00, 0xF3, 0x76});  // ED FC; NOP; DI; HALT
    ASSERT_TRUE(runUntilStopped(1));
    // The instruction is two bytes long, so the debugger opens at 8002 with the NOP still to run.
    EXPECT_EQ(cpu().pc, 0x8002);
    EXPECT_EQ(debugger().stopAddress(), Debugger::NoStop);
    press(KEY_ESCAPE);
    computer->runStepFrames(nullptr);
    EXPECT_FALSE(computer->debuggerActive);
    EXPECT_TRUE(cpu().halted);
    // The HALT is at 8004, and PC stands behind it while the processor is halted.
    EXPECT_EQ(cpu().pc, 0x8005);

    // Switched off it is a spare opcode like any other.
    support::reconfigure(*computer, [](MachineConfig& m) { m.cpu.extCommands = false; });
    load(0x8000, {0xED, 0xFC, 0x00, 0xF3, 0x76});
    // load() sets PC and SP but not the halt flag, and a processor still halted from the first
    // half would not run the program.
    cpu().halted = 0;
    computer->runStepFrames(nullptr);
    EXPECT_FALSE(computer->debuggerActive);
    EXPECT_EQ(cpu().pc, 0x8005);
}

TEST_F(DebuggerTest, TheStopInstructionStopsEvenWhenItEndsTheFrame)
{
    // At 8 ticks for a two-byte ED opcode, the first value ends exactly on the frame length, the
    // second one tick short of it and the third six ticks past it.
    for (uint32_t before : {8u, 9u, 2u}) {
        SCOPED_TRACE(before);
        load(0x8000, {0xED, 0xFC, 0x00, 0x18, 0xFD});  // ED FC; loop: NOP; JR loop
        cpu().frameTicks = TPF - before;
        // An interrupt taken at the frame's end would otherwise move PC away from 8002.
        cpu().iff1 = 0;
        const uint64_t frames = computer->frameTicksTotal;
        ASSERT_TRUE(runUntilStopped(1));
        EXPECT_EQ(cpu().pc, 0x8002);
        EXPECT_EQ(computer->frameTicksTotal, frames) << "the frame is left unfinished";
        press(KEY_ESCAPE);
    }
}

TEST_F(DebuggerTest, TheStopInstructionReplacesTheStopAddressAndLeavesBreakpoints)
{
    load(0x8000, {0xED, 0xFC, 0x00, 0x00, 0x18, 0xFA});  // loop: ED FC; NOP; NOP; JR loop
    debugger().toggleBreakpoint(0x8003);
    debugger().setStop(0x8004);
    ASSERT_TRUE(runUntilStopped(1));
    EXPECT_EQ(cpu().pc, 0x8002);
    press(KEY_ESCAPE);
    ASSERT_TRUE(runUntilStopped(1));
    EXPECT_EQ(cpu().pc, 0x8003);
    press(KEY_ESCAPE);
    ASSERT_TRUE(runUntilStopped(1));
    // The JR at 8004 runs without a stop and leads back to 8000, where ED FC stops the machine
    // again.
    EXPECT_EQ(cpu().pc, 0x8002) << "0x8004 was no longer the stop";
}

TEST_F(DebuggerTest, TotalTicksAfterResetCountFromTheStart)
{
    load(0x8000, {0x18, 0xFE});  // JR $
    for (int i = 0; i < 3; ++i)
        computer->runStepFrames(nullptr);
    computer->reset();
    const uint64_t before = cpu().totalTicks;
    EXPECT_GE(before, 3u * TPF) << "reset keeps the count";
    // ED FF puts the 64-bit tick count into DE', HL', DE and HL, highest word first. The reset
    // leaves PC at 0000, which is RAM here, so the program needs no start of its own.
    load(0x0000, {0xED, 0xFF}, false);
    debugger().setStop(0x0002);
    ASSERT_TRUE(runUntilStopped(1));
    const uint64_t read = uint64_t(cpu().deAlt) << 48 | uint64_t(cpu().hlAlt) << 32 | uint64_t(cpu().de) << 16 | cpu().hl;
    // The count is the one from before the instruction, without its own ticks.
    EXPECT_EQ(read, before);
}

TEST_F(DebuggerTest, EnteringShrinksThePictureBesideThePanelsAndTabMovesTheKeyboard)
{
    load(0x8000, {0x18, 0xFE});  // JR $
    for (uint16_t a = 0x4000; a < 0x5800; ++a)
        computer->memory.writeByte(a, uint8_t(a * 7));
    for (uint16_t a = 0x5800; a < 0x5B00; ++a)
        computer->memory.writeByte(a, uint8_t(a));
    computer->runStepFrames(nullptr);
    computer->runStepFrames(nullptr);
    // Copied before entering, because the debugger draws into the same buffer.
    std::vector<uint32_t> picture(gfx.pixels(), gfx.pixels() + FrameBuffer::Width * FrameBuffer::Height);

    debugger().enter();
    // The top right quarter holds the picture at half size, and nothing else.
    for (int i = 0; i < 240; ++i)
        for (int j = 0; j < 320; ++j)
            ASSERT_EQ(gfx.pixel(639 - j, i), picture[size_t(2 * i * FrameBuffer::Width + 639 - 2 * j)]) << i << " " << j;
    EXPECT_EQ(gfx.pixel(600, 470), Debugger::Backdrop) << "the bottom right quarter is backdrop";
    EXPECT_EQ(gfx.pixel(10, 84), Debugger::Backdrop) << "so is the left half between the panels";

    // Only the panel with the keyboard is white on bright blue.
    for (int active : {0, 1, 2, 0}) {
        SCOPED_TRACE(active);
        EXPECT_EQ(debugger().activePanel, active);
        for (int p = 0; p < 3; ++p) {
            TextMatrix& panel = debugger().panel(p);
            // The bottom right pixel of a panel is taken as a sample of its ground colour.
            const uint32_t corner = gfx.pixel(panel.x + panel.width - 1, panel.y + panel.height - 1);
            EXPECT_EQ(corner, p == active ? 0x0000FFu : 0x000000u) << "panel " << p;
        }
        press(KEY_TAB);
    }
}

}  // namespace
