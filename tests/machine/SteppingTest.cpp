// What the machine runs to for the debugger: step over, step out, one-time
// stops, conditional breakpoints, and the record it keeps while it runs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

class SteppingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config = support::testConfig();
        config.resetTo = ResetRam;  // RAM at 0x0000 for RST and interrupt handlers
        computer = std::make_unique<Computer>(gfx, config, discardSound());
        computer->reset();
    }
    void load(uint16_t addr, std::vector<uint8_t> code)
    {
        for (uint8_t b : code)
            cpu().memory.writeByte(addr++, b);
    }
    void start(uint16_t pc, uint16_t sp = 0xF000)
    {
        cpu().pc = pc;
        cpu().sp = sp;
        cpu().iff1 = cpu().iff2 = 0;
        cpu().im = 1;
    }
    // Frames until the machine stops; false if it never does.
    bool runToStop(int frames = 50)
    {
        for (int i = 0; i < frames; ++i)
            if (computer->runFrame(0, false))
                return true;
        return false;
    }
    Z80Cpu& cpu() { return computer->cpu; }
    Breakpoints& stops() { return computer->breakpoints; }

    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
};

TEST_F(SteppingTest, StepOverRunsCallsRestartsAndBlockInstructionsToTheNextLine)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> code;  // at #6000, run to `at` first
        uint16_t at;                // the instruction stepped over
        unsigned length;
        uint16_t stopPc;
    };
    const Case cases[] = {
        {"a call", {0xCD, 0x00, 0x70, 0x18, 0xFE}, 0x6000, 3, 0x6003},
        {"a call not taken", {0xCC, 0x00, 0x70, 0x18, 0xFE}, 0x6000, 3, 0x6003},
        {"a restart", {0xFF, 0x18, 0xFE}, 0x6000, 1, 0x6001},
        {"a block copy", {0x01, 0x00, 0x01, 0xED, 0xB0, 0x18, 0xFE}, 0x6003, 2, 0x6005},
        {"an instruction that is none of them", {0x3C, 0x3C, 0x18, 0xFE}, 0x6000, 1, 0x6001},
        {"a recursive call", {0x06, 0x04, 0xCD, 0x20, 0x70, 0x18, 0xFE}, 0x6002, 3, 0x6005},
        {"a call that spans frames and interrupts", {0xFB, 0xCD, 0x40, 0x70, 0x18, 0xFE}, 0x6001, 3, 0x6004},
    };
    load(0x7000, {0x06, 0x05, 0x10, 0xFE, 0xC9});                    // LD B,5; DJNZ $; RET
    load(0x0038, {0xFB, 0xC9});                                      // EI; RET (also RST #38)
    load(0x7020, {0x05, 0xC8, 0xCD, 0x20, 0x70, 0xC9});              // DEC B; RET Z; CALL #7020; RET
    load(0x7040, {0x01, 0x00, 0x40, 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0xC9});  // LD BC,#4000; loop to 0; RET
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(0x6000, c.code);
        start(0x6000);
        cpu().af = 0;  // Z clear: the CALL Z is not taken
        if (c.at != 0x6000) {
            stops().setStop(c.at);
            ASSERT_TRUE(runToStop());
        }
        const uint16_t at = c.at;
        const unsigned length = c.length;
        ASSERT_EQ(cpu().pc, at);
        stops().stepOver(cpu(), length);
        EXPECT_TRUE(stops().goalActive());
        ASSERT_TRUE(runToStop());
        EXPECT_EQ(cpu().pc, c.stopPc);
        EXPECT_EQ(cpu().sp, 0xF000);
        EXPECT_EQ(stops().lastStop().kind, StopReason::Step);
        EXPECT_FALSE(stops().goalActive()) << "a goal reached is used up";
        EXPECT_FALSE(computer->monitored());
    }
}

TEST_F(SteppingTest, StepOutStopsAtTheReturnOfTheCurrentRoutineOnly)
{
    // The caller at #6000 called #7000, which has just started.
    load(0x6000, {0xCD, 0x00, 0x70, 0x18, 0xFE});
    load(0x7000, {0xC5, 0xC8, 0xCD, 0x00, 0x71, 0xC1, 0xC9});  // PUSH BC; RET Z; CALL #7100; POP BC; RET
    load(0x7100, {0xC5, 0xC1, 0xC9});                          // PUSH BC; POP BC; RET
    start(0x7000, 0xEFFE);
    load(0xEFFE, {0x03, 0x60});
    cpu().af = 0;
    stops().stepOut(cpu().sp);
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(cpu().pc, 0x6003);
    EXPECT_EQ(cpu().sp, 0xF000);
    EXPECT_EQ(stops().lastStop().kind, StopReason::Step);
}

TEST_F(SteppingTest, ABreakpointOnTheWayEndsTheStep)
{
    load(0x6000, {0xCD, 0x00, 0x70, 0x18, 0xFE});
    load(0x7000, {0x00, 0x00, 0xC9});
    start(0x6000);
    const int id = stops().add(0x7001);
    stops().stepOver(cpu(), 3);
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(cpu().pc, 0x7001);
    EXPECT_EQ(stops().lastStop().kind, StopReason::Breakpoint);
    EXPECT_EQ(stops().lastStop().id, id);
    EXPECT_FALSE(stops().goalActive());
}

TEST_F(SteppingTest, AConditionalBreakpointStopsOnlyWhereItsConditionHolds)
{
    // LD B,10; loop: DJNZ loop; JR $
    load(0x6000, {0x06, 0x0A, 0x10, 0xFE, 0x18, 0xFE});
    start(0x6000);
    std::string error;
    const int never = stops().add(0x6002, *Condition::parse("B == 99", error));
    const int id = stops().add(0x6002, *Condition::parse("B == 3 && NZ", error));
    EXPECT_EQ(stops().addresses(), std::vector<uint16_t>{0x6002}) << "one address for both";
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(cpu().pc, 0x6002);
    EXPECT_EQ(cpu().bc >> 8, 3);
    EXPECT_EQ(stops().lastStop().id, id);

    EXPECT_TRUE(stops().remove(id));
    EXPECT_TRUE(stops().contains(0x6002)) << "the other one is still there";
    EXPECT_TRUE(stops().remove(never));
    EXPECT_FALSE(stops().armed());
    EXPECT_FALSE(stops().remove(never));
}

TEST_F(SteppingTest, OneTimeStopsGoTogether)
{
    load(0x6000, {0x00, 0x00, 0x00, 0x18, 0xFE});
    start(0x6000);
    stops().setStop(0x6002);
    stops().addStop(0x6001);
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(cpu().pc, 0x6001);
    EXPECT_EQ(stops().lastStop().kind, StopReason::Stop);
    EXPECT_EQ(stops().stopAddress(), Breakpoints::NoStop);
    EXPECT_FALSE(stops().armed());
}

TEST_F(SteppingTest, TheHistoryKeepsTheLastThousandInstructionsAndTheCounterTimesThem)
{
    std::vector<uint8_t> code(1200, 0x00);  // NOPs
    code.push_back(0x18);                   // JR $
    code.push_back(0xFE);
    load(0x6000, code);
    start(0x6000);
    computer->history.setRecording(true);
    EXPECT_TRUE(computer->monitored());
    computer->zeroTStates();
    stops().setStop(0x6000 + 1200);
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(computer->tStates(), 1200u * 4);
    ASSERT_EQ(computer->history.size(), History::Size);
    EXPECT_EQ(computer->history.back(0).pc, 0x6000 + 1199);
    EXPECT_EQ(computer->history.back(0).bytes[1], 0x18) << "the bytes as they were";
    EXPECT_EQ(computer->history.back(History::Size - 1).pc, 0x6000 + 200);

    computer->history.setRecording(false);
    EXPECT_EQ(computer->history.size(), History::Size) << "kept to look at";
    computer->history.setRecording(true);
    EXPECT_EQ(computer->history.size(), 0) << "a new recording starts empty";
}

}  // namespace
