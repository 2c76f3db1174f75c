#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "video/FrameBuffer.h"
#include "support/TestMachine.h"

namespace {

// Every test starts from the defaults and leaves them behind.
class ComputerTest : public ::testing::Test {
    const support::SettingsGuard settingsGuard_;  // first made, last gone

protected:
    void SetUp() override
    {
        useTestSettings();
    }
};

// Only a number after the last ':' is a page; any other suffix is part of the name.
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
        {"c:/roms/a.rom", "c:/roms/a.rom", 0},
        {"a.rom:-1", "a.rom", -1},
        {"a.rom:+1", "a.rom", 1},
        {"a.rom:99999999999999999999999", "a.rom", LONG_MAX},
        {"a.rom:", "a.rom:", 0},
        {"a.rom:abc", "a.rom:abc", 0},
        {"a.rom:3x", "a.rom:3x", 0},
        {"a.rom: 3", "a.rom: 3", 0},
        {"a.rom:-", "a.rom:-", 0},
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
    Computer computer(gfx, discardSound());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Ok!\nLoading ROM /nonexistent/48.rom:1 : Failed!\n");
    computer.runFrame(0, true);
    EXPECT_EQ(computer.frameTicksTotal, 71680u);
}

// A file of three 16 KB pages, each filled with 0xA0 plus its page number.
class RomFiles : public ComputerTest, protected support::ScratchDir {
protected:
    void SetUp() override
    {
        ComputerTest::SetUp();
        std::string pages;
        for (int page = 0; page < 3; ++page)
            pages.append(16384, char(0xA0 + page));
        paged_ = write("paged.rom", pages);
    }
    std::string paged_;
};

TEST_F(RomFiles, EachSlotLoadsThePageItsSuffixNames)
{
    settings.romBasic128 = paged_ + ":0";
    settings.romBasic48 = paged_ + ":1";
    settings.romTrDos = paged_ + ":2";
    settings.romSystem = paged_;
    FrameBuffer gfx;
    ::testing::internal::CaptureStdout();
    Computer computer(gfx, discardSound());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Ok!\nLoading ROM " + paged_ + ":0 : Ok!\nLoading ROM " + paged_ + ":1 : Ok!\nLoading ROM " + paged_ +
                       ":2 : Ok!\nLoading ROM " + paged_ + " : Ok!\n");
    const uint8_t want[4] = {0xA0, 0xA1, 0xA2, 0xA0};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(computer.memory.romPage(slot)[0], want[slot]) << "slot " << slot;
        EXPECT_EQ(computer.memory.romPage(slot)[16383], want[slot]) << "slot " << slot;
    }
}

TEST_F(RomFiles, OnlyAWholePageLoadsAndAnythingLessKeepsTheSlot)
{
    write("short.rom", "ABC");
    write("empty.rom", "");
    write("page and a bit.rom", std::string(16384 + 100, 'x'));
    write("odd:name.rom", std::string(16384, char(0xC0)));
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    uint8_t* slot = computer.memory.romPage(1);
    struct Case {
        std::string rom;
        uint8_t loaded;  // what the slot holds after it, 0x55 when it keeps its fill
    };
    const Case cases[] = {
        {paged_ + ":2", 0xA2},
        {path("odd:name.rom"), 0xC0},  // a suffix that is not a number is part of the name
        {path("short.rom"), 0x55},
        {path("empty.rom"), 0x55},
        {path("page and a bit.rom") + ":1", 0x55},
        {path(), 0x55},
        {path() + ":1", 0x55},
        {paged_ + ":3", 0x55},
        {paged_ + ":99", 0x55},
        {paged_ + ":-1", 0x55},
        {paged_ + ":562949953421311", 0x55},
        {paged_ + ":9223372036854775807", 0x55},
        {paged_ + ":99999999999999999999999", 0x55},
        {paged_ + ":abc", 0x55},
        {paged_ + ":1x", 0x55},
        {paged_ + ":", 0x55},
    };
    for (const Case& c : cases) {
        std::fill(slot, slot + 16384, 0x55);
        ::testing::internal::CaptureStdout();
        computer.loadRom(c.rom.c_str(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Loading ROM " + c.rom + " : " + (c.loaded == 0x55 ? "Failed!\n" : "Ok!\n"));
        EXPECT_EQ(std::count(slot, slot + 16384, c.loaded), 16384) << c.rom;
    }
}

TEST_F(ComputerTest, StepRunsOneFrameNormallyAndSkipPlusOneInFastMode)
{
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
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

// A device that restarts its own clock from the CPU's place in the frame
// when it is reset: it must be reset after the CPU, not only before.
class ClockedDevice : public Device {
public:
    explicit ClockedDevice(Computer& c) : Device(&c, c.bus, true) {}
    void reset() override
    {
        startTicks = computer->cpu.frameTicks;
        startPc = computer->cpu.pc;
    }
    bool readPort(uint16_t, uint8_t*) override { return false; }
    bool writePort(uint16_t, uint8_t) override { return true; }
    void showState(FrameBuffer&, bool) override {}

    uint32_t startTicks = 0xFFFFFFFF;
    uint16_t startPc = 0xFFFF;
};

TEST_F(ComputerTest, ResetResetsTheDevicesAfterTheCpu)
{
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    ClockedDevice device(computer);
    computer.cpu.frameTicks = 1234;
    computer.cpu.pc = 0x8000;
    computer.reset();
    EXPECT_EQ(device.startTicks, 0u);
    EXPECT_EQ(device.startPc, 0x0000);
}

TEST_F(ComputerTest, StatusShowsFrameRateAndCpuLoadBar)
{
    FrameBuffer gfx, expected;
    Computer computer(gfx, discardSound());
    computer.cpu.haltTicks = 71680 / 4;
    computer.drawStatus(500);

    expected.fillBox(16, 450, 25, 2, 0xFF0000);
    expected.fillBox(41, 450, 75, 2, 0x0000FF);
    expected.printOutlined(16, 456, "50.0fps", 0xFFFFFF, 0);
    EXPECT_TRUE(std::equal(gfx.frameBuffer(), gfx.frameBuffer() + 640 * 480, expected.frameBuffer()));
    EXPECT_EQ(computer.cpu.haltTicks, 0u) << "the bar is shown once per halt";
}

TEST_F(ComputerTest, StatusWithoutHaltHasNoBar)
{
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    computer.drawStatus(0);
    EXPECT_EQ(gfx.pixel(16, 450), 0u);
    EXPECT_EQ(gfx.pixel(116, 450), 0u);
}

}  // namespace
