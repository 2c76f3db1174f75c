#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "machine/FrameRate.h"
#include "video/FrameBuffer.h"

namespace {

// Every test starts from the defaults and leaves them behind.
class ComputerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings::defaults();
        settings.romBasic128 = settings.romBasic48 = settings.romTrDos = "";
    }
    void TearDown() override { settings = Settings::defaults(); }
};

TEST(RomPath, PageSuffixFollowsTheLastColon)
{
    struct Case {
        const char* path;
        const char* file;
        long page;
    };
    const Case cases[] = {
        {"pentagon.rom", "pentagon.rom", 0},
        {"pentagon.rom:1", "pentagon.rom", 1},
        {"../../src/pentagon.rom:0", "../../src/pentagon.rom", 0},
        {"c:/roms/a.rom:2", "c:/roms/a.rom", 2},
        {"a.rom:", "a.rom", 0},
        {"a.rom:x", "a.rom", 0},
        {"a.rom:3x", "a.rom", 3},
    };
    for (const Case& c : cases) {
        const RomPath r = splitRomPath(c.path);
        EXPECT_EQ(r.file, c.file) << c.path;
        EXPECT_EQ(r.page, c.page) << c.path;
    }
}

TEST_F(ComputerTest, MissingRomReportsFailedAndTheMachineStillStarts)
{
    settings.romBasic48 = "/nonexistent/48.rom:1";
    FrameBuffer gfx;
    ::testing::internal::CaptureStdout();
    Computer computer(gfx);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Loading ROM /nonexistent/48.rom:1 : Failed!\n");
    EXPECT_FALSE(computer.runFrame(0, true));
}

TEST_F(ComputerTest, StepRunsOneFrameNormallyAndSkipPlusOneInFastMode)
{
    FrameBuffer gfx;
    Computer computer(gfx);
    struct Case {
        int fastSkip;
        int frames;
    };
    for (const Case c : {Case{0, 1}, Case{3, 4}, Case{-1, 0}}) {
        computer.fastSkip = c.fastSkip;
        const uint64_t before = computer.frameTicksTotal;
        EXPECT_EQ(computer.runStepFrames(nullptr), c.frames) << "fastSkip " << c.fastSkip;
        EXPECT_EQ(computer.frameTicksTotal - before, uint64_t(c.frames) * 71680u);
    }
}

TEST_F(ComputerTest, FramesDoNotRunWhileTheDebuggerHoldsTheMachine)
{
    FrameBuffer gfx;
    Computer computer(gfx);
    computer.setDebuggerActive(1);
    EXPECT_FALSE(computer.runFrame(0, true));
    EXPECT_EQ(computer.frameTicksTotal, 0u);
}

TEST(FrameRate, TenFramesIn200msIsFiftyFramesPerSecond)
{
    FrameRate rate;
    EXPECT_EQ(rate.fpsTenths(), 0u);
    rate.measure(1000, 1);
    rate.measure(201000, 1);
    EXPECT_EQ(rate.fpsTenths(), 500u);
    rate.measure(201000, 1);  // same microsecond: keeps the last figure
    EXPECT_EQ(rate.fpsTenths(), 500u);
    rate.measure(0xFFFFFFFFu - 99999, 1);
    rate.measure(100000, 1);  // the clock wrapped between the two
    EXPECT_EQ(rate.fpsTenths(), 500u);
    rate.measure(300000, 32);  // fast mode counts the skipped frames
    EXPECT_EQ(rate.fpsTenths(), 16000u);
}

TEST_F(ComputerTest, StatusShowsFrameRateAndCpuLoadBar)
{
    FrameBuffer gfx, expected;
    Computer computer(gfx);
    computer.haltTicks = 71680 / 4;
    computer.drawStatus(500);

    expected.fillBox(16, 450, 25, 2, 0xFF0000);
    expected.fillBox(41, 450, 75, 2, 0x0000FF);
    expected.printOutlined(16, 456, "50.0fps", 0xFFFFFF, 0);
    EXPECT_TRUE(std::equal(gfx.frameBuffer(), gfx.frameBuffer() + 640 * 480, expected.frameBuffer()));
    EXPECT_EQ(computer.haltTicks, 0u) << "the bar is shown once per halt";
}

TEST_F(ComputerTest, StatusWithoutHaltHasNoBar)
{
    FrameBuffer gfx;
    Computer computer(gfx);
    computer.drawStatus(0);
    EXPECT_EQ(gfx.pixel(16, 450), 0u);
    EXPECT_EQ(gfx.pixel(116, 450), 0u);
}

}  // namespace
