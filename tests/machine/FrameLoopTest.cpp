// The frame loop: HALT skipping, the frame-end interrupt and TR-DOS ROM
// switching, on the whole machine with small programs in RAM.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"

namespace {

constexpr uint32_t TPF = 71680;

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config = support::testConfig();
        config.resetTo = ResetRam;  // RAM at 0x0000, so IM 2 can read its vector there
        computer_ = std::make_unique<Computer>(gfx_, config, discardSound());
        computer_->reset();
    }

    // Places code at addr and starts there.
    void load(uint16_t addr, std::initializer_list<uint8_t> code)
    {
        uint16_t a = addr;
        for (uint8_t b : code)
            cpu().memory.writeByte(a++, b);
        cpu().pc = addr;
        cpu().sp = 0xF000;
    }
    Z80Cpu& cpu() { return computer_->cpu; }

    FrameBuffer gfx_;
    std::unique_ptr<Computer> computer_;
};

TEST_F(FrameLoop, HaltJumpsToTheFrameEndInFetchesAndCountsThemInR)
{
    load(0x8000, {0xF3, 0x01, 0x00, 0x00, 0x76});  // DI; LD BC,0; HALT
    cpu().r = 0;
    computer_->runFrame(0, true);
    EXPECT_TRUE(cpu().halted);
    EXPECT_EQ(cpu().haltTicks, 18u);  // DI, LD and HALT ran before it stopped
    // The 71662 T-states left take 17916 fetches of 4, one r each; the last
    // one ends 2 T-states into the next frame.
    EXPECT_EQ(cpu().r, uint8_t(3 + 17916));
    EXPECT_EQ(cpu().frameTicks, 2u);
    EXPECT_EQ(cpu().pc, 0x8005);

    // With interrupts off the CPU stays halted, frame after frame.
    const uint64_t total = cpu().totalTicks;
    computer_->runFrame(0, true);
    EXPECT_TRUE(cpu().halted);
    EXPECT_EQ(cpu().pc, 0x8005);
    EXPECT_EQ(cpu().sp, 0xF000) << "no interrupt was taken";
    EXPECT_EQ(cpu().totalTicks - total, uint64_t(TPF));
    EXPECT_EQ(computer_->frameTicksTotal, 2u * TPF);
}

// A frame entered already at or past its length (the length was just
// shortened) still runs one instruction, or one halted fetch, before it ends.
TEST_F(FrameLoop, FrameEnteredPastItsLengthStillRunsOneInstruction)
{
    struct Case {
        const char* what;
        uint8_t halted;
        uint32_t past;
        uint16_t pc;
    };
    for (const Case c : {Case{"running, at the length", 0, 0, 0x8001}, Case{"running, past it", 0, 5, 0x8001},
                         Case{"halted, at the length", 1, 0, 0x8000}, Case{"halted, past it", 1, 7, 0x8000}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        load(0x8000, {0x00, 0x00});  // NOP; NOP
        cpu().halted = c.halted;
        cpu().frameTicks = TPF + c.past;
        cpu().r = 0x10;
        const uint64_t total = cpu().totalTicks;
        computer_->runFrame(0, true);
        EXPECT_EQ(cpu().pc, c.pc);
        EXPECT_EQ(cpu().r, 0x11) << "one opcode fetch";
        EXPECT_EQ(cpu().totalTicks - total, 4u);
        EXPECT_EQ(cpu().frameTicks, c.past + 4);
        EXPECT_EQ(computer_->frameTicksTotal, uint64_t(TPF));
    }
}

TEST_F(FrameLoop, StatusBarShowsTheShareOfTheFrameBeforeHalt)
{
    // Busy for about a quarter of the frame, then EI; HALT.
    load(0x8000, {0x01, 0x00, 0x00,   // LD BC,0
                  0x0B,               // loop: DEC BC (6)
                  0x78,               // LD A,B (4)
                  0xFE, 0xFB,         // CP 0xFB (7): stop when B reaches 0xFB
                  0x20, 0xFA,         // JR NZ,loop (12)
                  0xFB, 0x76});       // EI; HALT
    computer_->runFrame(0, true);
    const uint32_t p = cpu().haltTicks * 100 / TPF;
    ASSERT_GT(p, 5u);
    ASSERT_LT(p, 95u);
    computer_->drawStatus(500);
    EXPECT_EQ(gfx_.pixel(16 + p - 1, 450), 0xFF0000u);
    EXPECT_EQ(gfx_.pixel(16 + p, 450), 0x0000FFu);
    EXPECT_EQ(gfx_.pixel(115, 451), 0x0000FFu);
}

TEST_F(FrameLoop, FrameEndAcceptsTheInterruptInEachMode)
{
    struct Case {
        uint8_t im;
        uint16_t vector;
        uint32_t ticks;
    };
    for (const Case c : {Case{0, 0x0038, 13}, Case{1, 0x0038, 13}, Case{2, 0x1234, 19}}) {
        SetUp();
        // IM 2 reads the vector at I * 256 + 255: 0xFFFF and then, wrapping, 0x0000.
        cpu().memory.writeByte(0xFFFF, 0x34);
        cpu().memory.writeByte(0x0000, 0x12);
        cpu().i = 0xFF;
        const uint8_t imOp = c.im == 0 ? 0x46 : c.im == 1 ? 0x56 : 0x5E;
        load(0x8000, {0xED, imOp, 0xFB, 0x18, 0xFE});  // IM n; EI; JR $
        computer_->runFrame(0, true);
        EXPECT_EQ(cpu().pc, c.vector) << "IM " << int(c.im);
        EXPECT_EQ(cpu().sp, 0xEFFE);
        EXPECT_EQ(cpu().memory.readByte(0xEFFE) | cpu().memory.readByte(0xEFFF) << 8, 0x8003);
        EXPECT_EQ(cpu().iff1, 0);
        EXPECT_EQ(cpu().iff2, 0);
        // The loop is 12 T-states after 12 of setup: it overshoots the frame
        // end, and the overshoot and the interrupt's own time carry over.
        const uint32_t ran = 12 + ((TPF - 12 + 11) / 12) * 12;
        EXPECT_EQ(cpu().frameTicks, ran - TPF + c.ticks) << "IM " << int(c.im);
    }
}

// The acknowledge of an interrupt is an opcode fetch, refresh and all: the
// handler's LD A,R reads one more than the instructions before it fetched.
// Each program starts at T-state 0 with R = 0 and bit 7 set by LD R,A, so
// the count is known exactly: 12 T-states of set-up (IM n, EI), then either
// JR $ (12 T-states, one fetch) until the frame's end or HALT. Both decoders,
// and the frame loop as it runs bare, with a breakpoint elsewhere and with
// the history recording.
TEST_F(FrameLoop, AcceptedInterruptCountsOneRefreshOnEveryPath)
{
    enum Watch { Bare, Breakpoint, History };
    constexpr uint32_t jrLoops = (TPF - 12 + 11) / 12;            // the last one crosses the frame's end
    constexpr uint32_t haltFetches = 1 + (TPF - 16 - 1) / 4 + 1;  // HALT itself, then to the frame's end
    struct Case {
        const char* what;
        uint8_t im;
        uint8_t last;  // 0x18: JR $; 0x76: HALT
        uint32_t fetches;
    };
    for (const auto& [exact, watch] : {std::pair{0, Bare}, std::pair{1, Bare}, std::pair{0, Breakpoint},
                                      std::pair{1, History}}) {
        for (const Case c : {Case{"IM 1, running", 1, 0x18, 3 + jrLoops}, Case{"IM 2, running", 2, 0x18, 3 + jrLoops},
                             Case{"IM 1, halted", 1, 0x76, 3 + haltFetches},
                             Case{"IM 2, halted", 2, 0x76, 3 + haltFetches}}) {
            SCOPED_TRACE(std::string(c.what) + (exact ? ", exact Z80" : "") +
                         (watch == Breakpoint ? ", a breakpoint" : watch == History ? ", history" : ""));
            SetUp();
            support::reconfigure(*computer_, [&](MachineConfig& m) { m.cpu.exactZ80 = exact; });
            if (watch == Breakpoint)
                computer_->breakpoints.toggle(0x1234);
            computer_->history.setRecording(watch == History);
            // IM 2 finds its vector at 0xFFFF and 0x0000: the same handler at 0x0038.
            cpu().i = 0xFF;
            cpu().memory.writeByte(0xFFFF, 0x38);
            cpu().memory.writeByte(0x0000, 0x00);
            load(0x0038, {0xED, 0x5F});  // LD A,R
            load(0x8000, {0xED, uint8_t(c.im == 1 ? 0x56 : 0x5E), 0xFB, c.last, 0xFE});
            cpu().r = 0;
            cpu().r7 = 0x80;
            computer_->runFrame(0, true);
            ASSERT_EQ(cpu().pc, 0x0038);
            computer_->setDebuggerActive(1);
            computer_->runFrame(1, true);
            // The fetches before, the acknowledge, and LD A,R's own two.
            EXPECT_EQ(cpu().af >> 8, 0x80 | ((c.fetches + 1 + 2) & 0x7F));
            computer_->setDebuggerActive(0);
        }
    }
}

TEST_F(FrameLoop, InterruptThatFindsIff1ClearIsLost)
{
    load(0x8000, {0xF3, 0x18, 0xFE});  // DI; JR $
    computer_->runFrame(0, true);
    EXPECT_EQ(cpu().pc, 0x8001);
    // Enabling interrupts in the next frame does not bring back the lost one.
    cpu().memory.writeByte(0x8001, 0xFB);  // EI
    cpu().memory.writeByte(0x8002, 0x18);  // JR $
    cpu().memory.writeByte(0x8003, 0xFE);
    computer_->setDebuggerActive(1);
    computer_->runFrame(1, true);  // one instruction: EI
    computer_->runFrame(1, true);  // JR $
    EXPECT_EQ(cpu().pc, 0x8002);
    EXPECT_EQ(cpu().iff1, 1);
    computer_->setDebuggerActive(0);
    computer_->runFrame(0, true);
    EXPECT_EQ(cpu().pc, 0x0038) << "the next frame end takes it";
}

TEST_F(FrameLoop, TrDosRomComesInAt3DxxAndLeavesAbove3FFF)
{
    computer_->reset(ResetBasic48);
    // Markers: each ROM's byte at 0x3D00 differs. TR-DOS jumps to 0x8000.
    computer_->memory.romPage(1)[0x3D00] = 0x00;  // 48K BASIC: NOP
    uint8_t* trdos = computer_->memory.romPage(2);
    trdos[0x3D00] = 0xC3;  // JP 0x8000
    trdos[0x3D01] = 0x00;
    trdos[0x3D02] = 0x80;
    cpu().memory.writeByte(0x8000, 0x00);
    cpu().pc = 0x3D00;
    computer_->setDebuggerActive(1);

    computer_->runFrame(1, true);
    EXPECT_EQ(cpu().pc, 0x8000) << "the TR-DOS ROM's JP ran, not BASIC's NOP";
    EXPECT_EQ(computer_->memory.currentRomSlot(), 2);
    EXPECT_TRUE(computer_->memory.pagingFlags & BetaPorts);

    computer_->runFrame(1, true);  // leaves before fetching at 0x8000
    EXPECT_EQ(computer_->memory.currentRomSlot(), 1);
    EXPECT_FALSE(computer_->memory.pagingFlags & (TrDos | BetaPorts | ShadowRom));
    EXPECT_TRUE(computer_->memory.pagingFlags & TrDosArmed);
}

TEST_F(FrameLoop, RamAtZeroKeepsItsOwnCodeAt3DxxWith48KBasicChosen)
{
    // The fixture resets to RAM at 0x0000; a program there selects the 48K BASIC.
    computer_->bus.writePort(0x7FFD, 0x10);
    computer_->memory.romPage(2)[0x3D00] = 0xC3;  // the TR-DOS ROM would JP 0x8000
    computer_->memory.romPage(2)[0x3D01] = 0x00;
    computer_->memory.romPage(2)[0x3D02] = 0x80;
    load(0x3D00, {0x00});  // NOP
    computer_->setDebuggerActive(1);
    computer_->runFrame(1, true);
    EXPECT_EQ(cpu().pc, 0x3D01) << "the program's own NOP ran";
    EXPECT_EQ(computer_->memory.currentRomSlot(), Memory::SlotRam0);
    EXPECT_FALSE(computer_->memory.pagingFlags & (TrDos | BetaPorts | ShadowRom));
}

// Every OUT writes the port in its last I/O cycle, which ends the
// instruction (before a repeat's extra 5 T-states); the border takes the
// new colour from that cycle's second T-state.
TEST_F(FrameLoop, BorderChangesInTheOutsWriteCycle)
{
    struct Case {
        const char* what;
        std::initializer_list<uint8_t> code;
        uint32_t writeEnd;  // T-states from the instruction's start to the end of its write
    };
    const Case cases[] = {
        {"OUT (n),A", {0xD3, 0xFE, 0x76}, 11},
        {"OUT (C),A", {0xED, 0x79, 0x76}, 12},
        {"OUTI", {0xED, 0xA3, 0x76}, 16},
        {"OTIR, repeating", {0xED, 0xB3, 0x76}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const Palette& colours = computer_->config.video.palette;
        computer_->bus.writePort(0x00FE, 1);
        computer_->ula.startFrame();
        const int line = 10;  // top border
        const uint32_t start = uint32_t(computer_->ula.lineStartTick(line)) + 10;
        load(0x8000, c.code);
        cpu().af = 0x0200;  // A = 2, red
        cpu().bc = c.writeEnd == 16 ? 0x02FE : 0x00FE;
        cpu().hl = 0x9000;
        cpu().memory.writeByte(0x9000, 2);
        cpu().memory.writeByte(0x9001, 2);
        cpu().frameTicks = start;
        computer_->runFrame(0, true);
        ASSERT_TRUE(cpu().halted);

        auto at = [&](int x, int y) { return gfx_.pixel(2 * x, 2 * y); };
        const int x = 2 * int(10 + c.writeEnd - 3);
        EXPECT_EQ(at(0, 0), colours[1]) << "lines before the OUT keep the old colour";
        EXPECT_EQ(at(x - 1, line), colours[1]);
        EXPECT_EQ(at(x, line), colours[2]);
        EXPECT_EQ(at(319, 239), colours[2]);
    }
}

TEST_F(FrameLoop, TheDebuggerStepsOneInstructionAtATime)
{
    load(0x8000, {0x00, 0x00, 0x00});
    computer_->setDebuggerActive(1);
    computer_->runFrame(0, true);  // the frame loop's call: it waits while the debugger holds the machine
    EXPECT_EQ(cpu().pc, 0x8000);
    EXPECT_EQ(cpu().frameTicks, 0u);
    computer_->runFrame(1, true);
    EXPECT_EQ(cpu().pc, 0x8001);
    EXPECT_EQ(cpu().frameTicks, 4u);
    EXPECT_EQ(computer_->frameTicksTotal, 0u) << "the frame is not over";
}

}  // namespace

namespace {

// Each frame's interrupt moves the border on by one colour, so the picture
// tells which frame was drawn.
TEST_F(FrameLoop, AStepDrawsOnlyItsLastFrame)
{
    load(0x0038, {0xFB, 0xC9});                    // EI; RET
    load(0x8000, {0xED, 0x56, 0xFB, 0xAF,          // IM 1; EI; XOR A
                  0xD3, 0xFE, 0x3C, 0x76, 0x18, 0xFA});  // loop: OUT (0xFE),A; INC A; HALT; JR loop
    auto border = [&] { return gfx_.pixel(0, 0); };
    const Palette& colours = computer_->config.video.palette;

    computer_->fastSkip = 0;
    EXPECT_EQ(computer_->runStepFrames(nullptr), 1);
    EXPECT_EQ(border(), colours[0]);

    computer_->fastSkip = 3;
    EXPECT_EQ(computer_->runStepFrames(nullptr), 4);
    EXPECT_EQ(border(), colours[4]) << "the fourth frame of the step is on screen";

    computer_->fastSkip = -1;
    gfx_.fillBox(0, 0, 640, 480, 0x123456);
    EXPECT_EQ(computer_->runStepFrames(nullptr), 0);
    EXPECT_EQ(border(), 0x123456u);
    EXPECT_EQ(computer_->frameTicksTotal, 5u * TPF);
}

}  // namespace
