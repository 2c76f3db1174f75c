// The first game controller is the Kempston joystick.

#include <gtest/gtest.h>

#include <SDL.h>

#include "app/Gamepad.h"
#include "app/Tovel.h"
#include "machine/Computer.h"
#include "support/AppTest.h"

namespace {

TEST(GamepadMapping, StickAndDPadMoveAFaceButtonFires)
{
    struct Case {
        const char* name;
        int x, y;
        bool up, down, left, right, fire;
        int bits;
    };
    const Case cases[] = {
        {"at rest", 0, 0, false, false, false, false, false, 0},
        {"a stick drifting", 9000, -9000, false, false, false, false, false, 0},
        {"stick right", 32767, 0, false, false, false, false, false, 1},
        {"stick left", -32768, 0, false, false, false, false, false, 2},
        {"stick down", 0, 32767, false, false, false, false, false, 4},
        {"stick up and left", -20000, -20000, false, false, false, false, false, 10},
        {"d-pad up and right, fire", 0, 0, true, false, false, true, true, 25},
        {"d-pad down and left", 0, 0, false, true, true, false, false, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kempstonBits(c.x, c.y, c.up, c.down, c.left, c.right, c.fire), c.bits) << c.name;
}

class GamepadApp : public support::AppTest {
protected:
    // What a step does first; the news it has for the status line.
    std::string deliver() { return app_->gamepad.poll(); }
};

// A virtual pad plugged in while running is taken and drives the Kempston bits.
TEST_F(GamepadApp, APadPluggedInDrivesTheJoystick)
{
    // The window of a headless run never has the focus a pad's input needs.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    deliver();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0)
        GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    EXPECT_NE(deliver().find("is the Kempston joystick"), std::string::npos);
    ASSERT_NE(app_->gamepad.pad(), nullptr) << "the pad was not taken";
    SDL_Joystick* stick = SDL_GameControllerGetJoystick(app_->gamepad.pad());

    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    deliver();
    EXPECT_EQ(app_->gamepad.joystickBits(), 2 | 16);
    app_->step();
    EXPECT_EQ(app_->computer->mouse.joystick, 2 | 16);

    settings.gamepad = 0;
    EXPECT_EQ(app_->gamepad.joystickBits(), 0) << "switched off";
    settings.gamepad = 1;

    SDL_JoystickDetachVirtual(index);
    EXPECT_EQ(deliver(), "Gamepad unplugged");
    EXPECT_EQ(app_->gamepad.pad(), nullptr);
    EXPECT_EQ(app_->gamepad.joystickBits(), 0);
}

}  // namespace
