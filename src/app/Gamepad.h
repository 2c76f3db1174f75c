#pragma once
// The first game controller as the Kempston joystick, through SDL's game
// controller API: the left stick or the d-pad moves, a face button fires.
// Pads plugged in while running are taken; INPUT/Gamepad 0 leaves them alone.

#include <SDL.h>

#include <string>

class Gamepad {
public:
    ~Gamepad();

    // Once a frame: starts SDL's game controller part once the setting asks
    // for it, reads the pad's state, lets an unplugged pad go and takes the
    // first pad there is when it has none. What the status line should say
    // (a pad taken or gone), or empty.
    std::string poll();
    // The Kempston bits of the pad's state now; 0 without a pad or with
    // the setting off.
    int joystickBits() const;

    SDL_GameController* pad() const { return pad_; }

private:
    bool started_ = false;
    SDL_GameController* pad_ = nullptr;
};

// The Kempston bits (0 right, 1 left, 2 down, 3 up, 4 fire) of a stick at
// (x, y), SDL's -32768 to 32767 with y growing downwards, of the d-pad's four
// directions and of the fire button. Small stick movements count for nothing.
int kempstonBits(int x, int y, bool up, bool down, bool left, bool right, bool fire);
