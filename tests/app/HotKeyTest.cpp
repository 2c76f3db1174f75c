// The hot keys, driven with classic key codes and modifier bits on the real
// application object (SDL and Qt run headless).

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Tovel.h"
#include "config/Settings.h"
#include "machine/Computer.h"
#include "video/GfxControl.h"
#include "support/AppTest.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"

namespace {

class HotKeys : public support::AppTest {
protected:
    static void press(int sym, unsigned mod = 0) { app_->onKeyDown({sym, mod, 0}); }
    // Holds or releases a key in the key-state array the step reads.
    static void hold(SDL_Keycode key, bool down)
    {
        SDL_KeyboardEvent e{};
        e.keysym.sym = key;
        e.state = down ? SDL_PRESSED : SDL_RELEASED;
        app_->keyState.onEvent(e);
    }
    Computer& computer() { return *app_->computer; }
};

TEST_F(HotKeys, PauseStopsTheMachineUntilTheResumingKeyIsReleased)
{
    press(KEY_PAUSE);
    EXPECT_EQ(app_->pauseState, Paused);
    EXPECT_EQ(app_->gfx->pixel(66, 56), 0xFFFFFFu) << "the p of paused is drawn";
    const uint64_t frames = computer().frameTicksTotal;
    app_->step();
    EXPECT_EQ(computer().frameTicksTotal, frames) << "no frame runs while paused";

    press('a');
    EXPECT_EQ(app_->pauseState, Paused) << "other keys are ignored";

    hold(SDLK_PAUSE, true);
    press(KEY_PAUSE);
    EXPECT_EQ(app_->pauseState, Resuming);
    app_->step();
    EXPECT_EQ(app_->pauseState, Resuming) << "still held";
    EXPECT_EQ(computer().frameTicksTotal, frames);
    hold(SDLK_PAUSE, false);
    app_->step();
    EXPECT_EQ(app_->pauseState, Running);
    EXPECT_GT(computer().frameTicksTotal, frames);

    press(KEY_PAUSE);
    press(KEY_ESCAPE);  // Escape resumes too
    EXPECT_EQ(app_->pauseState, Resuming);
}

TEST_F(HotKeys, F12ResetsToTheTargetItsShiftNamesAndKeepsTheSetting)
{
    struct Case {
        unsigned mod;
        int romSlot;
        bool trdos;
    };
    for (const Case c : {Case{0, 0, false}, Case{KMOD_LSHIFT, 1, false}, Case{KMOD_RSHIFT, 2, true}}) {
        computer().cpu.pc = 0x1234;
        press(KEY_F12, c.mod);
        EXPECT_EQ(computer().cpu.pc, 0) << "mod " << c.mod;
        EXPECT_EQ(computer().memory.currentRomSlot(), c.romSlot) << "mod " << c.mod;
        EXPECT_EQ(bool(pagingFlags & TrDos), c.trdos) << "mod " << c.mod;
        EXPECT_EQ(settings.resetTo, ResetBasic128) << "the setting survives";
    }
}

TEST_F(HotKeys, NumLockSwitchesFastModeOnAndOff)
{
    settings.skipFrames = 12;
    press(KEY_NUMLOCK);
    EXPECT_EQ(computer().fastSkip, 12);
    press(KEY_NUMLOCK);
    EXPECT_EQ(computer().fastSkip, 0);
}

TEST_F(HotKeys, F11RaisesTheNmiAndRightShiftEntersTrDosFirst)
{
    computer().cpu.pc = 0x8000;
    computer().cpu.sp = 0xF000;
    press(KEY_F11, KMOD_RSHIFT);
    EXPECT_EQ(computer().cpu.pc, 0x0066);
    EXPECT_EQ(computer().cpu.sp, 0xEFFE);
    EXPECT_EQ(computer().memory.currentRomSlot(), 3) << "TR-DOS active with #7FFD bit 4 clear pages the System ROM";
    EXPECT_TRUE(pagingFlags & TrDos);
    EXPECT_TRUE(pagingFlags & BetaPorts);
}

TEST_F(HotKeys, F11AloneRaisesTheNmiWithThePagingAsItIs)
{
    computer().cpu.pc = 0x8000;
    computer().cpu.sp = 0xF000;
    computer().cpu.iff1 = 1;
    press(KEY_F11);
    EXPECT_EQ(computer().cpu.pc, 0x0066);
    EXPECT_EQ(computer().cpu.iff1, 0);
    EXPECT_EQ(computer().memory.currentRomSlot(), 0);
    EXPECT_FALSE(pagingFlags & TrDos);
}

TEST_F(HotKeys, WindowKeysReleaseCaptureAndSwitchFullScreen)
{
    app_->inFullScreen = 0;
    app_->inputCaptured = 1;
    press(KEY_RALT);  // Right Alt alone is no window key
    EXPECT_EQ(app_->inputCaptured, 1);
    press(KEY_RALT, KMOD_LALT);
    EXPECT_EQ(app_->inputCaptured, 0);

    settings.fullScreenWidth = 800;
    settings.fullScreenHeight = 600;
    press(KEY_RETURN, KMOD_LALT | KMOD_RALT);
    EXPECT_EQ(app_->inFullScreen, 1);
    EXPECT_EQ(app_->inputCaptured, 1);
    EXPECT_EQ(app_->gfx->width(), 800);
    EXPECT_EQ(app_->gfx->height(), 600);
    press(KEY_RALT, KMOD_LALT);
    EXPECT_EQ(app_->inputCaptured, 1) << "full screen keeps the input";

    press(KEY_RETURN, KMOD_LALT | KMOD_RALT);
    EXPECT_EQ(app_->inFullScreen, 0);
    EXPECT_EQ(app_->inputCaptured, 1);
    EXPECT_EQ(app_->gfx->width(), 640);
    EXPECT_EQ(app_->gfx->height(), 480);
}

TEST_F(HotKeys, F8NamesItsScreenshotsInTurn)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    std::string dir = ::testing::TempDir() + "shots-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    app_->screenshotCounter = 0;
    ::testing::internal::CaptureStdout();
    press(KEY_F8);
    press(KEY_F8);
    const std::string out = ::testing::internal::GetCapturedStdout();
    struct stat st;
    EXPECT_EQ(stat("scrshot000.bmp", &st), 0);
    EXPECT_EQ(st.st_size, 1228854);
    EXPECT_EQ(stat("scrshot001.bmp", &st), 0);
    EXPECT_EQ(out, "Saving scrshot000Saving scrshot001");
    ASSERT_EQ(chdir(old), 0);
}

// A shot that cannot be written is said where the user looks: in the window.
TEST_F(HotKeys, F8SaysOnTheStatusLineWhenTheShotCannotBeWritten)
{
    // White pixels right of the frame rate on the status line.
    auto statusInk = [] {
        int n = 0;
        for (int y = 456; y < 472; ++y)
            for (int x = 104; x < 640; ++x)
                n += app_->gfx->pixel(x, y) == 0xFFFFFFu;
        return n;
    };
    support::ScratchDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    app_->screenshotCounter = 0;
    ::testing::internal::CaptureStdout();
    press(KEY_F8);
    app_->step();
    EXPECT_EQ(statusInk(), 0) << "a shot that was written says nothing there";

    ASSERT_EQ(mkdir("scrshot001.bmp", 0755), 0);  // a folder in the way, for root too
    press(KEY_F8);
    app_->step();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Saving scrshot000Saving scrshot001: Failed!\n");
    EXPECT_GT(statusInk(), 100) << "the reason is drawn on the status line";
    app_->step();
    EXPECT_GT(statusInk(), 100) << "and stays for a while";
    ASSERT_EQ(chdir(old), 0);
    app_->statusMessage.clear();
}

TEST_F(HotKeys, DeleteOpensTheDebuggerWhichThenTakesEveryKeyUntilEscape)
{
    computer().cpu.pc = 0x8000;
    const uint64_t presented = app_->gfx->presented();
    press(KEY_DELETE);
    ASSERT_TRUE(computer().debuggerActive);
    EXPECT_GT(app_->gfx->presented(), presented) << "the debugger shows itself in the window";
    press(KEY_PAUSE);
    EXPECT_EQ(app_->pauseState, Running) << "Pause is the debugger's now, which has no use for it";
    press(KEY_RETURN);  // edit PC
    for (int key : {int('4'), int('0'), int('0'), int('0'), int(KEY_RETURN)})
        press(key);
    EXPECT_EQ(computer().cpu.pc, 0x4000);
    const uint64_t frames = computer().frameTicksTotal;
    app_->step();
    EXPECT_EQ(computer().frameTicksTotal, frames) << "the machine stands still";
    press(KEY_ESCAPE);
    EXPECT_FALSE(computer().debuggerActive);
    EXPECT_EQ(app_->pauseState, Running);
    app_->step();
    EXPECT_GT(computer().frameTicksTotal, frames);
}

}  // namespace
