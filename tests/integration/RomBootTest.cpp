// The real ROMs, run on the whole machine.

#include <gtest/gtest.h>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "video/FrameBuffer.h"
#include "support/TestMachine.h"

namespace {

class RomBoot : public ::testing::Test {
    const support::SettingsGuard settingsGuard_;  // first made, last gone

protected:
    void SetUp() override
    {
        dir_ = testDataDir();
        if (dir_.empty())
            GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
        useTestSettings();
    }

    void run(Computer& c, int frames)
    {
        for (int f = 0; f < frames; ++f)
            c.runStepFrames(nullptr);
    }

    std::string dir_;
};

TEST_F(RomBoot, The48kRomShowsItsCopyrightOnTheBottomLine)
{
    settings.romBasic48 = dir_ + "/roms/48.rom";
    settings.resetTo = ResetBasic48;
    const CharSet chars = charSetOf(support::readFile(settings.romBasic48));
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.reset();
    run(computer, 100);

    const std::string copyright = "\x7F 1982 Sinclair Research Ltd    ";
    EXPECT_EQ(screenMemoryRow(computer.memory.ramPage(5), chars, 23), copyright)
        << screenMemoryText(computer.memory.ramPage(5), chars);
    EXPECT_EQ(frameBufferRow(gfx, chars, 23), copyright) << frameBufferText(gfx, chars);
}

TEST_F(RomBoot, The128kPairShowsItsMenu)
{
    settings.romBasic128 = dir_ + "/roms/128-0.rom";
    settings.romBasic48 = dir_ + "/roms/128-1.rom";
    const CharSet chars = charSetOf(support::readFile(settings.romBasic48));
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.reset();
    run(computer, 150);

    const std::string screen = screenMemoryText(computer.memory.ramPage(5), chars);
    for (const char* item : {"Tape Loader", "128 BASIC", "Calculator", "48 BASIC", "Tape Tester"})
        EXPECT_NE(screen.find(item), std::string::npos) << item << " not in\n" << screen;
    EXPECT_EQ(frameBufferText(gfx, chars), screen);
}

}  // namespace
