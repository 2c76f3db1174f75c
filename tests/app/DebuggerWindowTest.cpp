// The debugger as the window program drives it: the step's sleep while it
// holds the machine, and the keys the program hands it and its menu.

#include <gtest/gtest.h>

#include "app/FastMenu.h"
#include "app/Tovel.h"
#include "config/Settings.h"
#include "debugger/Debugger.h"
#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "support/AppTest.h"
#include "support/ScreenText.h"

namespace {

class DebuggerWindow : public support::AppTest {
protected:
    static void press(int sym, unsigned mod = 0) { app_->onKeyDown({sym, mod, 0}); }
    Computer& computer() { return *app_->computer; }
    Debugger& debugger() { return *app_->debugger; }
    void TearDown() override
    {
        app_->keyRepeat.cancel();
        AppTest::TearDown();
    }
};

// While nothing runs the step sleeps until the host has something to say,
// but wakes in time for the next key repeat.
TEST_F(DebuggerWindow, TheStepSleepsWhileTheDebuggerHoldsTheMachine)
{
    EXPECT_EQ(app_->idleWaitMs(1000), 0) << "running: no sleep";
    press(KEY_DELETE);
    ASSERT_TRUE(computer().debuggerActive);
    EXPECT_GT(app_->idleWaitMs(1000), 0);

    app_->keyRepeat.press({KEY_DOWN, 0, 0}, 1000);
    EXPECT_EQ(app_->idleWaitMs(1000 + KeyRepeat::Delay - 7), 7);
    EXPECT_LE(app_->idleWaitMs(1000 + KeyRepeat::Delay), 1) << "a repeat due now";

    press(KEY_ESCAPE);
    EXPECT_FALSE(computer().debuggerActive);
    EXPECT_EQ(app_->idleWaitMs(1000), 0);
}

TEST_F(DebuggerWindow, AStepWithTheDebuggerOpenRunsNothing)
{
    press(KEY_DELETE);
    const uint64_t frames = computer().frameTicksTotal;
    const uint16_t pc = computer().cpu.pc;
    app_->step();
    EXPECT_EQ(computer().frameTicksTotal, frames);
    EXPECT_EQ(computer().cpu.pc, pc);
    EXPECT_TRUE(computer().debuggerActive);
    press(KEY_ESCAPE);
}

// Keypad Enter is Return wherever the program takes Return itself.
TEST_F(DebuggerWindow, KeypadEnterActsAsReturn)
{
    press(KEY_DELETE);
    press(KEY_KP_ENTER);
    EXPECT_TRUE(debugger().context.editor) << "the register editor opened";
    for (int k : {'c', '0', '0', '0'})
        press(k);
    press(KEY_KP_ENTER);
    EXPECT_FALSE(debugger().context.editor);
    EXPECT_EQ(computer().cpu.pc, 0xC000);
    press(KEY_ESCAPE);

    MenuItem* const current = fastSettingsPage.current;
    press(KEY_F4);
    for (int i = 0; i < 16; ++i)
        app_->menu->handleKey({KEY_UP, 0, 0});  // past the four window scales, the disk, input, tape and sound switches and the exact Z80
    const int before = settings.extCommands;
    press(KEY_KP_ENTER);
    EXPECT_EQ(settings.extCommands, !before) << "the menu's item was chosen";
    app_->menu->open(nullptr);
    fastSettingsPage.current = current;
    app_->pause(false);
}

}  // namespace
