#include "app/Gamepad.h"

#include "config/Settings.h"

namespace {

// A third of the way: a stick at rest never drifts the joystick.
constexpr int DeadZone = 10000;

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
    if (pad_)
        SDL_GameControllerClose(pad_);
    if (started_)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepad::poll()
{
    // The window ignores the pad's motion events, so SDL's pumping may
    // leave its state alone: it is read here, once a frame.
    if (pad_)
        SDL_GameControllerUpdate();
    if (started_ || !settings.gamepad)
        return;
    started_ = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        printf("No game controllers: %s\n", SDL_GetError());
        return;
    }
}

std::string Gamepad::onEvent(const SDL_Event& event)
{
    if (!started_)
        return {};
    if (event.type == SDL_CONTROLLERDEVICEADDED && !pad_) {
        pad_ = SDL_GameControllerOpen(event.cdevice.which);
        if (!pad_)
            return {};
        const char* name = SDL_GameControllerName(pad_);
        return std::string("Gamepad ") + (name ? name : "") + " is the Kempston joystick";
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED && pad_ &&
        event.cdevice.which == SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_))) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        // Another pad still plugged in takes over.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_IsGameController(i) && (pad_ = SDL_GameControllerOpen(i)))
                return std::string("Gamepad ") + SDL_GameControllerName(pad_) + " is the Kempston joystick";
        return "Gamepad unplugged";
    }
    return {};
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
