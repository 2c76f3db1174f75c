// What reaches the window: a picture that changed is shown on the frame it
// changed, and one that did not is not sent again.

#include <gtest/gtest.h>

#include <SDL.h>

#include "app/Tovel.h"
#include "config/Settings.h"
#include "machine/Computer.h"
#include "app/GfxControl.h"
#include "support/AppTest.h"
#include "support/TestMachine.h"

namespace {

class Present : public support::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Stopped for good: the picture stays as screen memory has it.
        app_->computer->memory.writeByte(0x8000, 0xF3);  // DI
        app_->computer->memory.writeByte(0x8001, 0x76);  // HALT
        app_->computer->cpu.pc = 0x8000;
    }

    // Steps until the one that measured the frame rate, so that the text
    // stays as it is for the next nine.
    static void stepPastRateMeasurement()
    {
        do
            app_->step();
        while (app_->computer->flashCounter != 10);
    }
};

TEST_F(Present, AChangedByteIsShownOnItsFrameAndAStillPictureIsNotSentAgain)
{
    GfxControl& gfx = *app_->gfx;
    stepPastRateMeasurement();
    const uint64_t before = gfx.presented();
    app_->step();
    EXPECT_EQ(gfx.presented(), before) << "nothing changed, the text drawn over it included";
    EXPECT_EQ(shown(64, 48), 0u);

    app_->computer->memory.writeByte(0x5800, 0x38);  // the first cell's paper white
    app_->step();
    EXPECT_EQ(gfx.presented(), before + 1);
    EXPECT_EQ(shown(64, 48), settings.palette[7]);
    EXPECT_EQ(shown(79, 63), settings.palette[7]) << "the whole 8 x 8 cell";
    EXPECT_EQ(shown(80, 48), 0u);
}

TEST_F(Present, AnUncoveredWindowIsShownAgain)
{
    GfxControl& gfx = *app_->gfx;
    stepPastRateMeasurement();
    const uint64_t before = gfx.presented();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    handleEvent(app_, e);
    EXPECT_EQ(gfx.presented(), before + 1);
}

}  // namespace
