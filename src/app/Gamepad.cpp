#include "app/Gamepad.h"

#include <cstdio>

#include "config/Settings.h"

namespace {

// A third of the way: a stick at rest never drifts the joystick.
constexpr int DeadZone = 10000;

std::string taken(SDL_GameController* pad)
{
    const char* name = SDL_GameControllerName(pad);
    return std::string("Gamepad ") + (name ? name : "") + " is the Kempston joystick";
}

}  // namespace

int kempstonBits(int x, int y, bool up, bool down, bool left, bool right, bool fire)
{
    int bits = 0;
    if (right || x > DeadZone)
        bits |= 1;
    if (left || x < -DeadZone)
        bits |= 2;
    if (down || y > DeadZone)
        bits |= 4;
    if (up || y < -DeadZone)
        bits |= 8;
    if (fire)
        bits |= 16;
    return bits;
}

Gamepad::~Gamepad()
{
    // The subsystem stays until SDL_Quit: taken down and started again
    // within one run, SDL no longer reports the pads plugged in.
    if (pad_)
        SDL_GameControllerClose(pad_);
}

std::string Gamepad::poll()
{
    if (!settings.gamepad)
        return {};
    if (!started_) {
        started_ = true;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            printf("No game controllers: %s\n", SDL_GetError());
    }
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return {};
    // The window ignores the pad's own events, so its state is read here.
    SDL_GameControllerUpdate();
    std::string said;
    if (pad_ && !SDL_GameControllerGetAttached(pad_)) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        said = "Gamepad unplugged";
    }
    // The first pad there is, plugged in before the start or since.
    if (!pad_) {
        for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
            if (SDL_IsGameController(i))
                pad_ = SDL_GameControllerOpen(i);
        if (pad_)
            said = taken(pad_);
    }
    return said;
}

int Gamepad::joystickBits() const
{
    if (!pad_ || !settings.gamepad)
        return 0;
    auto held = [this](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad_, b) != 0; };
    return kempstonBits(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX),
                        SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY), held(SDL_CONTROLLER_BUTTON_DPAD_UP),
                        held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), held(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                        held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                        held(SDL_CONTROLLER_BUTTON_A) || held(SDL_CONTROLLER_BUTTON_B) ||
                            held(SDL_CONTROLLER_BUTTON_X) || held(SDL_CONTROLLER_BUTTON_Y));
}
